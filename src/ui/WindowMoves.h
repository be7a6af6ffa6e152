#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>

namespace cvls {

// Calls moved after each move of window. A window dragged to another place
// without a change of size gets no resize, so a placement recorded only on
// resizes would forget the move.
inline void OnWindowMoved(QWidget *window, std::function<void()> moved)
{
    class Watcher : public QObject
    {
    public:
        Watcher(QWidget *window, std::function<void()> moved)
            : QObject(window), mMoved(std::move(moved))
        {
            window->installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Move && watched == parent())
                mMoved();
            return false;
        }

    private:
        std::function<void()> mMoved;
    };
    new Watcher(window, std::move(moved));
}

} // namespace cvls
