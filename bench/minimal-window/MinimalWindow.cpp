// The smallest Qt Widgets program the window's start-up is compared with: a
// QMainWindow holding a QPlainTextEdit with the script named on the command
// line. With CVLS_FIRST_PAINT_EXIT set it prints the monotonic clock (ns)
// once its first paint is done and ends, as cvls does.
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    auto *editor = new QPlainTextEdit(&window);
    window.setCentralWidget(editor);
    if (argc > 1) {
        QFile f(QString::fromLocal8Bit(argv[1]));
        if (f.open(QIODevice::ReadOnly))
            editor->setPlainText(QString::fromUtf8(f.readAll()));
    }
    FirstPaintExit probe;
    if (qEnvironmentVariableIsSet("CVLS_FIRST_PAINT_EXIT"))
        app.installEventFilter(&probe);
    window.resize(900, 650);
    window.show();
    return QApplication::exec();
}
