#pragma once

#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

class QWidget;

namespace cvls {

class ScriptFont;

// The toolkit's side of the shared editor font.
QFont toQFont(const ScriptFont &font);
// Makes the system's fixed-pitch font the default of every new ScriptFont.
// Call before the options object is created.
void InstallDefaultScriptFont();

// Keeps widgets showing the shared font: applied now and after every change.
class ScriptFontBinding : public QObject
{
    Q_OBJECT
public:
    ScriptFontBinding(std::shared_ptr<ScriptFont> font, QList<QWidget *> widgets,
                      QObject *parent = nullptr);
    const std::shared_ptr<ScriptFont> &font() const { return mFont; }

private:
    void apply();

    std::shared_ptr<ScriptFont> mFont;
    QList<QPointer<QWidget>> mWidgets;
};

} // namespace cvls
