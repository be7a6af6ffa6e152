/*
 * Carries font attributes both ways between Qt and ScriptFont: the system's fixed font seeds the
 * defaults, and a ScriptFont's change signal puts a newly built QFont on the bound widgets.
 */
#include "mainwindow/ScriptFontBinding.h"

#include "settings/ScriptFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QWidget>

namespace cvls {

QFont toQFont(const ScriptFont &font)
{
    QFont f(font.Name());
    f.setPointSizeF(font.Size());
    f.setBold(font.Bold());
    f.setItalic(font.Italic());
    f.setUnderline(font.Underline());
    f.setStrikeOut(font.Strikethrough());
    // Qt picks the script from the text; the character set has no counterpart.
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

void InstallDefaultScriptFont()
{
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    FontAttributes a;
    // QFontInfo names the family actually matched; the QFont itself may hold only an alias.
    a.Name = QFontInfo(fixed).family();
    // pointSizeF() is -1 for a font sized in pixels, which therefore gets 10 points.
    a.Size = fixed.pointSizeF() > 0 ? fixed.pointSizeF() : 10.0;
    a.Bold = fixed.bold();
    a.Italic = fixed.italic();
    ScriptFont::setDefaultAttributes(a);
}

ScriptFontBinding::ScriptFontBinding(std::shared_ptr<ScriptFont> font, QList<QWidget *> widgets,
                                     QObject *parent)
    : QObject(parent), mFont(std::move(font))
{
    for (QWidget *w : widgets)
        mWidgets.append(w);
    // With a null font nothing is connected and apply() returns early, so the widgets keep their
    // own fonts.
    if (mFont)
        connect(mFont.get(), &ScriptFont::changed, this, &ScriptFontBinding::apply);
    apply();
}

void ScriptFontBinding::apply()
{
    if (!mFont)
        return;
    const QFont f = toQFont(*mFont);
    // A widget destroyed since binding has left a null QPointer, which is skipped.
    for (const auto &w : mWidgets)
        if (w)
            w->setFont(f);
}

} // namespace cvls
