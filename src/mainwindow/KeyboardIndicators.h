#pragma once

#include <QObject>

class QLabel;
class QPlainTextEdit;

namespace cvls {

// The "INS"/"OVR" and "CAPS" status panels. The Insert key toggles the
// editor's overwrite mode; caps lock is read from the key events where the
// platform reports it (X11 puts its lock bit into every key event), and the
// panel is greyed while it is off.
class KeyboardIndicators : public QObject
{
    Q_OBJECT
public:
    KeyboardIndicators(QPlainTextEdit *editor, QLabel *insertPanel, QLabel *capsPanel,
                       QObject *parent = nullptr);

    // Caps lock from a key event's native modifiers; false where the
    // platform does not tell it.
    static bool capsLockFromNative(const QString &platform, quint32 nativeModifiers);

    void showOverwrite(bool overwrite);
    void showCapsLock(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPlainTextEdit *mEditor;
    QLabel *mInsert;
    QLabel *mCaps;
};

} // namespace cvls
