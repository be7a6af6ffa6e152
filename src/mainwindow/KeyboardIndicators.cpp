/*
 * Keeps the insert and caps lock panels in step with the keyboard through an event filter on the
 * whole application. Key presses and releases pass through eventFilter(), which handles the
 * editor's Insert key itself and reads caps lock from the other key events without consuming them.
 */
#include "mainwindow/KeyboardIndicators.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

namespace cvls {

namespace {
constexpr quint32 kX11LockMask = 0x2;
}

KeyboardIndicators::KeyboardIndicators(QPlainTextEdit *editor, QLabel *insertPanel,
                                       QLabel *capsPanel, QObject *parent)
    : QObject(parent), mEditor(editor), mInsert(insertPanel), mCaps(capsPanel)
{
    // Installed on the application, not the editor, so caps lock is also seen while another widget
    // of the window has the focus.
    qApp->installEventFilter(this);
    showOverwrite(mEditor->overwriteMode());
    // The real state is not known until the first key event arrives.
    showCapsLock(false);
}

bool KeyboardIndicators::capsLockFromNative(const QString &platform, quint32 nativeModifiers)
{
    // The platform is checked first because native modifier bits mean different things on each
    // one.
    return platform == QLatin1String("xcb") && (nativeModifiers & kX11LockMask);
}

void KeyboardIndicators::showOverwrite(bool overwrite)
{
    mInsert->setText(overwrite ? QStringLiteral("OVR") : QStringLiteral("INS"));
}

void KeyboardIndicators::showCapsLock(bool on)
{
    mCaps->setText(QStringLiteral("CAPS"));
    mCaps->setEnabled(on);
}

bool KeyboardIndicators::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == mEditor && type == QEvent::KeyPress && key->key() == Qt::Key_Insert
        && key->modifiers() == Qt::NoModifier) {
        mEditor->setOverwriteMode(!mEditor->overwriteMode());
        showOverwrite(mEditor->overwriteMode());
        // Consumed, so the editor does not get this key press; Insert with a modifier passes on.
        return true;
    }
    // Key events reach the application filter once per receiver; only those
    // aimed at this window count.
    auto *widget = qobject_cast<QWidget *>(watched);
    // The cast also drops receivers that are not widgets, such as the native window object that
    // gets the event first.
    if (!widget || widget->window() != mEditor->window())
        return false;
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb"))
        return false;
    // The event carries the state before it: the lock key's own press turns
    // it over.
    bool on = capsLockFromNative(platform, key->nativeModifiers());
    if (key->key() == Qt::Key_CapsLock) {
        // The press has already set the panel, and the state before the release could turn it
        // back.
        if (type != QEvent::KeyPress)
            return false;
        on = !on;
    }
    showCapsLock(on);
    return false;
}

} // namespace cvls
