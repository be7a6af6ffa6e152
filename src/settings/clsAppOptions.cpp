/*
 * Loads the program's options from the settings store into members and writes them back as one
 * batch. The constructor fills the members through a Reader; several values pass through the
 * class's own setters, so range checks apply to stored values too. Save() gathers the members into
 * one list of writes and hands it over in a single call, which the destructor triggers if nobody
 * has called Save() on a ReadWrite object. Fractions are stored as whole hundredths, so load()
 * divides by 100 what hundredths() produced.
 */
#include "settings/clsAppOptions.h"

#include "common/AppError.h"
#include "documents/RecentFiles.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace cvls {

namespace {

constexpr int errTypeMismatch = 13;
constexpr int errOverflow = 6;

// A decimal text as a whole 32-bit number: nearest, halves to even.
int32_t wholeNumber(const QString &text)
{
    bool ok = false;
    // The C locale makes the dot the decimal sign whatever the user's language setting is.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    // This test has to come before the range test: NaN compares false with both limits and would
    // reach the cast, where its conversion is undefined.
    if (!ok || !std::isfinite(value))
        throw AppError(errTypeMismatch, QStringLiteral("Type mismatch"));
    // Relies on the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(value);
    // The limits are tested after rounding, so 2147483647.4 still fits, while 2147483647.5 rounds
    // to 2147483648 and overflows.
    if (rounded < double(std::numeric_limits<int32_t>::min())
        || rounded > double(std::numeric_limits<int32_t>::max()))
        throw AppError(errOverflow, QStringLiteral("Overflow"));
    return static_cast<int32_t>(rounded);
}

// Hundredths of `value` in 16 bits: nearest, halves to even, saturating at the
// 16-bit limits rather than wrapping. The value is taken as the decimal it
// stands for (its shortest round-trip form), not as its binary fraction: the
// float 0.025f lies a little above 0.025, and the double 8.005 a little above
// 8.005, yet both are halves that go to the even neighbour (2 and 800).
template<typename T> int16_t hundredths(T value)
{
    // Both limits are 64-bit so that kMax + 1 cannot wrap and std::clamp gets three arguments of
    // one type.
    constexpr int64_t kMax = std::numeric_limits<int16_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int16_t>::min();
    // NaN and the infinities have no decimal digits for the loop below to read, so they are
    // settled first.
    if (std::isnan(value))
        return 0;
    if (std::isinf(value))
        return value > 0 ? kMax : kMin;

    // "-d.ddde-xx": at most 17 significant digits for a double.
    char buf[64];
    // The value must be passed as T, not widened: the float 0.025f prints as "2.5e-02", but the
    // same number as a double prints a long tail above 0.025 and would no longer count as a half.
    const auto written
        = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
    const char *p = buf;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    // Collects the digits without the point and counts those behind it: "2.5e-02" gives digits 25
    // and fractionDigits 1, and with exponent -2 the scale below is -2 - 1 + 2 = -1.
    int64_t digits = 0;
    int fractionDigits = 0;
    bool inFraction = false;
    for (; p < written && *p != 'e'; ++p) {
        if (*p == '.') {
            inFraction = true;
            continue;
        }
        digits = digits * 10 + (*p - '0');
        fractionDigits += inFraction;
    }
    int exponent = 0;
    if (p < written) {
        ++p; // 'e'
        // from_chars accepts a minus sign but not a plus, so the plus is stepped over here.
        if (p < written && *p == '+')
            ++p;
        std::from_chars(p, written, exponent);
    }

    // |value| * 100 = digits * 10^scale
    const int scale = exponent - fractionDigits + 2;
    int64_t magnitude;
    if (scale >= 0) {
        magnitude = digits;
        // Stops as soon as the result is beyond the 16-bit range, so a large exponent cannot
        // overflow 64 bits: 1e300 ends at 100000 and is clamped later. For 12.0, digits 12 and
        // scale 2 give 1200.
        for (int i = 0; i < scale && magnitude <= kMax + 1; ++i)
            magnitude *= 10;
    } else if (scale < -18) {
        // At most 17 digits divided by 10^19 or more is far below one half, and such a divisor
        // would not fit 64 bits.
        magnitude = 0;
    } else {
        int64_t divisor = 1;
        for (int i = 0; i < -scale; ++i)
            divisor *= 10;
        magnitude = digits / divisor;
        const int64_t twiceRest = 2 * (digits % divisor);
        // Compares twice the remainder with the divisor to stay in whole numbers. For 0.025, 25 /
        // 10 leaves 2 and a rest of 5, an exact half, and 2 is even, so it stays 2; for 0.455, 455
        // / 10 leaves 45, which is odd and becomes 46.
        if (twiceRest > divisor || (twiceRest == divisor && magnitude % 2 != 0))
            ++magnitude;
    }
    // The sign comes back only after rounding, so -0.025 and 0.025 round to the same size.
    const int64_t h = negative ? -magnitude : magnitude;
    return static_cast<int16_t>(std::clamp(h, kMin, kMax));
}

// Reading helpers: a value of an unexpected kind counts as absent.
class Reader
{
public:
    // A missing value and a stored 0 look the same here; where the difference matters, use
    // storedNumber().
    int32_t number(const QString &name) const
    {
        const RegValue v = get(name);
        return v.type() == RegValue::Int32 ? v.toInt() : 0;
    }
    // An empty optional tells the caller to keep the member's default. A value that exists but
    // carries no data counts as a stored 0, and since get() returns an empty value both for that
    // and for a missing one, contains() has to tell them apart.
    std::optional<int32_t> storedNumber(const QString &name) const
    {
        const RegValue v = get(name);
        if (v.type() == RegValue::Int32)
            return v.toInt();
        if (v.isEmpty() && mSnapshot.contains(HKEY_CURRENT_USER, keyOf(name), valueOf(name)))
            return 0;
        return std::nullopt;
    }
    bool flag(const QString &name) const { return number(name) != 0; }
    QString text(const QString &name) const { return get(name).toText(); }
    RegValue get(const QString &name, const RegValue &fallback = {}) const
    {
        return mSnapshot.value(HKEY_CURRENT_USER, keyOf(name), valueOf(name), fallback);
    }
    // "Sub\\Name" is Name under the subkey Sub of the program's key.
    static QString keyOf(const QString &name)
    {
        // Splits at the last backslash, so "Schema\\PanelWidth" gives the subkey Schema, and
        // deeper subkeys would stay together in the key part.
        const qsizetype slash = name.lastIndexOf(u'\\');
        return slash < 0 ? kOptionsKey.toString() : kOptionsKey.toString() + u'\\' + name.left(slash);
    }
    // Without a backslash lastIndexOf() is -1, so mid(0) returns the whole name.
    static QString valueOf(const QString &name) { return name.mid(name.lastIndexOf(u'\\') + 1); }

private:
    RegSnapshot mSnapshot;
};

} // namespace

// The defaults given in the class are in place before load() runs, so values it leaves alone keep
// them. Both modes load; they differ only in saving.
clsAppOptions::clsAppOptions(Mode mode)
    : mMode(mode)
{
    load();
}

clsAppOptions::~clsAppOptions()
{
    if (mMode != Mode::ReadWrite || mSaved)
        return;
    // An exception leaving a destructor would end the program, so failures are reported and
    // dropped here.
    try {
        Save();
    } catch (const AppError &e) {
        std::fprintf(stderr, "Settings not saved: %s\n", qPrintable(e.description()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Settings not saved: %s\n", e.what());
    }
}

// Values read with number(), flag() or text() fall to 0, false or empty text when missing, whereas
// those read with storedNumber() keep the default set in the class.
void clsAppOptions::load()
{
    const Reader r;
    mWindowLeft = r.number(QStringLiteral("WinPosX"));
    mWindowTop = r.number(QStringLiteral("WinPosY"));
    mWindowWidth = r.number(QStringLiteral("WinPosWidth"));
    mWindowHeight = r.number(QStringLiteral("WinPosHeight"));
    // A stored 45 becomes 0.45.
    mDividorPosition = float(r.number(QStringLiteral("DividorPos"))) / 100.0f;
    mMoveToSQLOnTabClick = r.flag(QStringLiteral("Tab2SQL"));
    mDefaultErrorAction = r.number(QStringLiteral("ErrorAction"));
    mLastErrorPromptAction = r.number(QStringLiteral("LastErrorPromptAction"));
    {
        // "GO" only when the value is missing (or of a kind that is no text);
        // a value without data is empty text.
        const RegValue v = r.get(QStringLiteral("Delimitor"), RegValue(QStringLiteral("GO")));
        mDelimitor = v.type() == RegValue::Text ? v.toText()
            : v.isEmpty()                       ? QString()
                                                : QStringLiteral("GO");
    }
    mDelimitorPostfix = r.flag(QStringLiteral("DelimitorPostfix"));
    {
        const RegValue v = r.get(QStringLiteral("LastConnType"));
        // The number 2 and the text "2" are both accepted. The comparison is exact, and anything
        // other than 1 or 2 becomes 0.
        const QString t = v.type() == RegValue::Int32 ? QString::number(v.toInt()) : v.toText();
        mLastConnType = t == u"2" ? 2 : t == u"1" ? 1 : 0;
    }
    mLastConnText = r.text(QStringLiteral("LastConnText"));
    mLastConnUserID = r.text(QStringLiteral("LastConnUID"));
    // A stored zero or negative number leaves the default of 15 seconds in place.
    if (auto v = r.storedNumber(QStringLiteral("LoginTimeout")); v && *v > 0)
        mLoginTimeout = int32_t(*v);
    mAutoOpenFile = r.flag(QStringLiteral("AutoOpen_File"));
    mAutoOpenConn = r.flag(QStringLiteral("AutoOpen_Conn"));
    // Slot 0 is stored as "MRU1", slot 3 as "MRU4".
    for (int i = 0; i < 4; ++i)
        mMRU[i] = r.text(QStringLiteral("MRU%1").arg(i + 1));
    if (auto v = r.storedNumber(QStringLiteral("SyntaxHighlighting")))
        mSyntaxHighlighting = *v != 0;
    if (auto v = r.storedNumber(QStringLiteral("QueryTimeout")))
        setQueryTimeout(int32_t(*v));
    // Going through the setter matters: a stored 1 also marks the option as stored, so that Save()
    // goes on writing it. ListFailuresInReport below works the same way.
    if (auto v = r.storedNumber(QStringLiteral("OneTransactionPerRun")))
        setOneTransactionPerRun(*v != 0);
    if (auto v = r.storedNumber(QStringLiteral("ScriptCommands")))
        mScriptCommands = *v != 0;
    if (auto v = r.storedNumber(QStringLiteral("ListFailuresInReport")))
        setListFailuresInReport(*v != 0);
    if (auto v = r.storedNumber(QStringLiteral("KeepHistory")))
        mKeepHistory = *v != 0;
    if (auto v = r.storedNumber(QStringLiteral("HistoryDays")))
        setHistoryDays(int32_t(*v));
    // The schema panel's and completion's settings in a key of their own.
    if (auto v = r.storedNumber(QStringLiteral("Schema\\CompleteWhileTyping")))
        mCompleteWhileTyping = *v != 0;
    mSchemaPanelVisible = r.flag(QStringLiteral("Schema\\PanelVisible"));
    if (auto v = r.storedNumber(QStringLiteral("Schema\\PanelWidth")))
        setSchemaPanelWidth(int32_t(*v));
    mKeepLastRuns = r.flag(QStringLiteral("Output\\KeepLastRuns"));

    const QString fontName = r.text(QStringLiteral("FontName"));
    // The name decides whether a font was stored at all: when it is blank the other font values
    // are not read, and Font() supplies the default font when first asked.
    if (fontName.trimmed().isEmpty())
        return;
    // A font value that is missing (or refused by the font) keeps the font's
    // current attribute.
    ScriptFont &font = *Font();
    if (auto v = r.storedNumber(QStringLiteral("FontBold")))
        font.setBold(*v != 0);
    if (auto v = r.storedNumber(QStringLiteral("FontCharset")))
        font.setCharset(*v);
    if (auto v = r.storedNumber(QStringLiteral("FontItalic")))
        font.setItalic(*v != 0);
    // Hundredths again: 825 is a size of 8.25.
    if (auto v = r.storedNumber(QStringLiteral("FontSize")))
        font.setSize(double(*v) / 100.0);
    font.setName(fontName);
    if (auto v = r.storedNumber(QStringLiteral("FontStrikethrough")))
        font.setStrikethrough(*v != 0);
    if (auto v = r.storedNumber(QStringLiteral("FontUnderline")))
        font.setUnderline(*v != 0);
}

void clsAppOptions::Save()
{
    if (mMode == Mode::ReadOnly)
        return;
    // Set before anything is written, so a Save() that throws is not tried again by the
    // destructor. Changes made after a Save() are kept only if Save() is called again.
    mSaved = true;
    // Font() creates the default font if none is held, so the font values below always have an
    // object to read from.
    ScriptFont &font = *Font();
    const QString key = kOptionsKey.toString();
    // Builds a write under the main key; the entries for subkeys name their key in full instead.
    auto w = [&](const char *name, RegValue value) {
        return RegWrite {key, QString::fromLatin1(name), std::move(value)};
    };
    const QList<RegWrite> writes {
        w("WinPosX", mWindowLeft),
        w("WinPosY", mWindowTop),
        w("WinPosWidth", mWindowWidth),
        w("WinPosHeight", mWindowHeight),
        w("DividorPos", hundredths(mDividorPosition)),
        w("Tab2SQL", mMoveToSQLOnTabClick),
        w("ErrorAction", mDefaultErrorAction),
        w("LastErrorPromptAction", mLastErrorPromptAction),
        w("Delimitor", mDelimitor),
        w("DelimitorPostfix", mDelimitorPostfix),
        w("LastConnType", mLastConnType),
        w("LastConnText", mLastConnText),
        w("LastConnUID", mLastConnUserID),
        w("AutoOpen_File", mAutoOpenFile),
        w("AutoOpen_Conn", mAutoOpenConn),
        w("MRU1", mMRU[0]),
        w("MRU2", mMRU[1]),
        w("MRU3", mMRU[2]),
        w("MRU4", mMRU[3]),
        w("FontBold", font.Bold()),
        w("FontCharset", static_cast<int16_t>(font.Charset())),
        w("FontItalic", font.Italic()),
        w("FontName", font.Name()),
        w("FontSize", hundredths(font.Size())),
        w("FontStrikethrough", font.Strikethrough()),
        w("FontUnderline", font.Underline()),
        w("SyntaxHighlighting", mSyntaxHighlighting),
        w("QueryTimeout", mQueryTimeout),
        w("ScriptCommands", mScriptCommands),
        w("KeepHistory", mKeepHistory),
        w("HistoryDays", mHistoryDays),
        {key + QStringLiteral("\\Schema"), QStringLiteral("CompleteWhileTyping"), mCompleteWhileTyping},
        {key + QStringLiteral("\\Schema"), QStringLiteral("PanelVisible"), mSchemaPanelVisible},
        {key + QStringLiteral("\\Schema"), QStringLiteral("PanelWidth"), mSchemaPanelWidth},
        {key + QStringLiteral("\\Output"), QStringLiteral("KeepLastRuns"), mKeepLastRuns},
    };
    // Settings written before the option existed stay as they were until it
    // is turned on.
    QList<RegWrite> all = writes;
    // Once the option has been on it is also written when off, otherwise an earlier stored 1 would
    // come back at the next start.
    if (mOneTransactionStored)
        all.append(w("OneTransactionPerRun", mOneTransactionPerRun));
    if (mListFailuresStored)
        all.append(w("ListFailuresInReport", mListFailuresInReport));
    // One true in the result is enough to hold back the warning.
    const QList<bool> stored = SetRegValues(HKEY_CURRENT_USER, all);
    if (!stored.contains(true))
        qWarning("Settings could not be written to %s", qPrintable(RegStoreFilePath()));
}

void clsAppOptions::setOneTransactionPerRun(bool on)
{
    mOneTransactionPerRun = on;
    // Once true, this stays true for the life of the object; turning the option off does not clear
    // it.
    mOneTransactionStored = mOneTransactionStored || on;
}

void clsAppOptions::setListFailuresInReport(bool on)
{
    mListFailuresInReport = on;
    // Latches like mOneTransactionStored, and Save() uses it the same way.
    mListFailuresStored = mListFailuresStored || on;
}

void clsAppOptions::setQueryTimeout(int32_t seconds)
{
    // Values outside the range are not clamped to the nearest limit: 86400 is accepted, but 86401
    // and -1 both become 0, which means no limit.
    mQueryTimeout = seconds >= 0 && seconds <= kMaxQueryTimeout ? seconds : 0;
}

void clsAppOptions::setHistoryDays(int32_t days)
{
    // The fallback is 90, not the value held before: with 30 held, setting 0 gives 90.
    mHistoryDays = days >= 1 && days <= kMaxHistoryDays ? days : 90;
}

QString clsAppOptions::CurrentSearchDirectory() const
{
    if (!mCurrentSearchDirectory.isEmpty())
        return mCurrentSearchDirectory;
    // applicationDirPath() needs an application object, so without one the working directory is
    // used.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                        : QDir::currentPath();
}

void clsAppOptions::setCurrentSearchDirectory(const QString &folder)
{
    mCurrentSearchDirectory = folder;
}

// The returned pointer shares the held object, so changes made through it are what Save() writes.
std::shared_ptr<ScriptFont> clsAppOptions::Font()
{
    if (!mFont)
        mFont = std::make_shared<ScriptFont>();
    return mFont;
}

void clsAppOptions::setFont(std::shared_ptr<ScriptFont> font)
{
    // Holders of the previous font keep that object and no longer affect what is saved. After a
    // null pointer, the next Font() call creates a default font.
    mFont = std::move(font);
}

QString clsAppOptions::LastConnType() const
{
    return QString::number(mLastConnType);
}

void clsAppOptions::setLastConnType(const QString &type)
{
    // wholeNumber() throws before the assignment, which is how the held value survives a bad text.
    mLastConnType = wholeNumber(type);
}

void clsAppOptions::setLastConnText(const QString &text)
{
    // Trimming is only for the test; the text is kept with its surrounding blanks.
    if (!text.trimmed().isEmpty())
        mLastConnText = text;
}

void clsAppOptions::setLastConnUserID(const QString &userId)
{
    if (!userId.trimmed().isEmpty())
        mLastConnUserID = userId;
}

void clsAppOptions::setWindow_Left(const QString &twips)
{
    // The same conversion serves all four placement setters: "1200.5" becomes 1200 and "1201.5"
    // becomes 1202.
    mWindowLeft = wholeNumber(twips);
}

void clsAppOptions::setWindow_Top(const QString &twips)
{
    mWindowTop = wholeNumber(twips);
}

void clsAppOptions::setWindow_Width(const QString &twips)
{
    mWindowWidth = wholeNumber(twips);
}

void clsAppOptions::setWindow_Height(const QString &twips)
{
    mWindowHeight = wholeNumber(twips);
}

QString clsAppOptions::GetMRU(int index) const
{
    if (index < 0 || index > 3)
        return QString();
    // An unused slot may hold a null string; it is returned as empty but not null, so that
    // isNull() on the result means a wrong index.
    return mMRU[index].isNull() ? QStringLiteral("") : mMRU[index];
}

void clsAppOptions::AddMRU(const QString &path)
{
    // isFile() is false for folders as well as for missing paths, so neither gets into the list.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    AddRecentFile(mMRU, path);
}

void clsAppOptions::RemoveMRU(const QString &path)
{
    // The disk is not consulted, unlike in AddMRU, so a deleted file can still be taken out.
    RemoveRecentFile(mMRU, path);
}

} // namespace cvls
