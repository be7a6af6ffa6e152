/*
 * Filters font attributes through shared checks before they reach an object's own copy or the
 * common defaults. Bulk updates pass over a bad name, size or charset and still take the rest,
 * with no report to the caller. Listeners are told after the new value is stored, and not when
 * nothing differs. The defaults sit behind a mutex and are copied at construction, so later
 * changes to them leave existing fonts alone.
 */
#include "settings/ScriptFont.h"

#include <QMutex>
#include <cmath>

namespace cvls {

namespace {

QMutex defaultsMutex;
FontAttributes &defaults()
{
    static FontAttributes attributes;
    return attributes;
}

bool acceptableName(const QString &name)
{
    return !name.trimmed().isEmpty();
}

bool acceptableSize(double points)
{
    return std::isfinite(points) && points >= 1.0 && points <= 2048.0;
}

bool acceptableCharset(int charset)
{
    return charset >= 0 && charset <= 255;
}

double fourPlaces(double points)
{
    return std::nearbyint(points * 10000.0) / 10000.0;
}

// `base` with every attribute of `in` that a font can take.
FontAttributes merged(FontAttributes base, const FontAttributes &in)
{
    if (acceptableName(in.Name))
        base.Name = in.Name;
    if (acceptableSize(in.Size))
        base.Size = fourPlaces(in.Size);
    if (acceptableCharset(in.Charset))
        base.Charset = in.Charset;
    // Flags have no invalid state, so an `in` left at its initial values clears them in `base`.
    base.Bold = in.Bold;
    base.Italic = in.Italic;
    base.Underline = in.Underline;
    base.Strikethrough = in.Strikethrough;
    return base;
}

} // namespace

ScriptFont::ScriptFont(QObject *parent)
    : ScriptFont(defaultAttributes(), parent)
{
}

ScriptFont::ScriptFont(const FontAttributes &attributes, QObject *parent)
    : QObject(parent)
    , mAttr(merged(defaultAttributes(), attributes))
{
}

template<typename T> static bool assign(ScriptFont *font, T &member, const T &value)
{
    // An equal value counts as accepted: true, but no signal.
    if (member == value)
        return true;
    member = value;
    Q_EMIT font->changed();
    return true;
}

bool ScriptFont::setName(const QString &name)
{
    return acceptableName(name) && assign(this, mAttr.Name, name);
}

bool ScriptFont::setSize(double points)
{
    // The range is checked before rounding, so 0.99999 is refused although it rounds to 1.0;
    // 10.00001 becomes 10.0 and emits nothing if that is already stored.
    return acceptableSize(points) && assign(this, mAttr.Size, fourPlaces(points));
}

bool ScriptFont::setBold(bool on)
{
    return assign(this, mAttr.Bold, on);
}

bool ScriptFont::setItalic(bool on)
{
    return assign(this, mAttr.Italic, on);
}

bool ScriptFont::setUnderline(bool on)
{
    return assign(this, mAttr.Underline, on);
}

bool ScriptFont::setStrikethrough(bool on)
{
    return assign(this, mAttr.Strikethrough, on);
}

bool ScriptFont::setCharset(int charset)
{
    return acceptableCharset(charset) && assign(this, mAttr.Charset, charset);
}

void ScriptFont::setAttributes(const FontAttributes &attributes)
{
    const FontAttributes next = merged(mAttr, attributes);
    if (next == mAttr)
        return;
    mAttr = next;
    Q_EMIT changed();
}

void ScriptFont::setDefaultAttributes(const FontAttributes &attributes)
{
    QMutexLocker lock(&defaultsMutex);
    // Uses defaults() directly, since defaultAttributes() would lock the non-recursive mutex again
    // and hang.
    defaults() = merged(defaults(), attributes);
}

FontAttributes ScriptFont::defaultAttributes()
{
    QMutexLocker lock(&defaultsMutex);
    return defaults();
}

} // namespace cvls
