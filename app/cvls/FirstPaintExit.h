#pragma once

// For the start-up benchmark (CVLS_FIRST_PAINT_EXIT set): installed on the
// application, prints the monotonic clock in ns once the first paint is done,
// and ends the program. The benchmark's minimal window uses it too, so both
// programs are timed the same way.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <ctime>

class FirstPaintExit : public QObject
{
protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && !mSeen) {
            mSeen = true;
            QTimer::singleShot(0, [] {
                timespec t{};
                clock_gettime(CLOCK_MONOTONIC, &t);
                std::printf("%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool mSeen = false;
};
