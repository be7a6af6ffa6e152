/*
 * Converts between REGEDIT4 text and a document of keys with their values. parse hands the text to
 * a Parser, whose run takes it line by line and fills the document; the first bad line ends it
 * with an error. serialize goes the other way and picks for each value's data a form that parse
 * turns back into the same kind and bytes. Keys and values sit in lists in the order they were
 * added, with indexes on case-folded names beside them, so list and index must change together.
 */
#include "settings/RegFileFormat.h"

#include <QtEndian>

namespace cvls {

namespace {

// Line length at which appendHexList breaks, tested after each comma. A continuation line begins
// with two blanks and takes three characters a byte, so it breaks after 25 bytes, at 77 characters
// plus the backslash.
constexpr int kWrapColumn = 76;

// The hash key of a name: names that differ only in letter case share it.
QString foldedName(const QString &name)
{
    return name.toCaseFolded();
}

// Drops empty parts, so "A\\B\" and "A\B" are one key.
QString normalizedKey(const QString &name)
{
    const QChar sep = QLatin1Char('\\');
    if (!name.startsWith(sep) && !name.endsWith(sep) && !name.contains(QStringLiteral("\\\\")))
        return name; // the usual case, without splitting
    return name.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

// Returns -1 for a character that is no hex digit; callers must test for it before they shift the
// result into a number.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Escapes exactly the two characters that parseQuoted accepts after a backslash, so a\b is written
// as "a\\b" and read back as a\b.
QByteArray quoted(const QByteArray &utf8)
{
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out.append('"');
    for (char c : utf8) {
        if (c == '"' || c == '\\')
            out.append('\\');
        out.append(c);
    }
    out.append('"');
    return out;
}

// A text can go between quotes when it is UTF-8 without control characters
// (tab aside): then it reads back as the same bytes.
bool fitsQuoted(const QByteArray &text)
{
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            return false;
    }
    // Bytes that are not valid UTF-8 decode to replacement characters, so the way back no longer
    // equals the input and serialize falls back to a hex list.
    return QString::fromUtf8(text).toUtf8() == text;
}

QByteArray nameField(const QString &name)
{
    // "@" stands for a key's default value; parseValue reads it back as an empty name.
    return name.isEmpty() ? QByteArray("@") : quoted(name.toUtf8());
}

// line arrives with the name and type prefix in it, and both count towards the width. Full lines
// move to out, while the unfinished last one stays in line for the caller to append.
void appendHexList(QByteArray &line, QByteArray &out, const QByteArray &data)
{
    static const char digits[] = "0123456789abcdef";
    for (qsizetype i = 0; i < data.size(); ++i) {
        const auto u = static_cast<unsigned char>(data[i]);
        const bool last = i + 1 == data.size();
        line.append(digits[u >> 4]);
        line.append(digits[u & 15]);
        // The last byte gets neither comma nor break, so a backslash is written only when more
        // bytes follow.
        if (!last) {
            line.append(',');
            if (line.size() >= kWrapColumn) {
                out.append(line);
                out.append("\\\n");
                line = "  ";
            }
        }
    }
}

} // namespace

class RegDocument::Parser
{
public:
    explicit Parser(const QByteArray &text)
        : mText(text)
    {
        // Skips a UTF-8 byte order mark, which would otherwise keep the first line from equalling
        // REGEDIT4.
        if (mText.startsWith("\xEF\xBB\xBF"))
            mPos = 3;
    }

    std::optional<RegDocument> run(QString *error)
    {
        RegDocument doc;
        // Index of the key that value lines belong to; -1 until the first key line.
        qsizetype current = -1;
        bool sawHeader = false;
        QByteArray line;
        while (nextLine(line)) {
            const QByteArray t = line.trimmed();
            if (!sawHeader) {
                if (t.isEmpty())
                    continue;
                if (t != "REGEDIT4")
                    return fail(error, QStringLiteral("the first line is not REGEDIT4"));
                sawHeader = true;
                continue;
            }
            if (t.isEmpty() || t.startsWith(';'))
                continue;
            if (t.startsWith('[')) {
                // Besides "[]" this refuses lines that begin with "[-", the form that deletes a
                // key in registry files.
                if (!t.endsWith(']') || t.size() < 3 || t.at(1) == '-')
                    return fail(error, QStringLiteral("bad key line"));
                const QString name
                    = normalizedKey(QString::fromUtf8(QByteArrayView(t).sliced(1, t.size() - 2)));
                if (name.isEmpty()
                    || !name.startsWith(QStringLiteral("HKEY_"), Qt::CaseInsensitive))
                    return fail(error, QStringLiteral("bad key name"));
                // A key that turns up again gets its old index, so its later values join the
                // earlier ones or replace those of the same name.
                current = doc.addNormalizedKey(name);
                continue;
            }
            if (current < 0)
                return fail(error, QStringLiteral("a value outside any key"));
            StoredValue value;
            // A continued hex list makes this read further lines, so the error below may carry the
            // number of the last line read, not of the one where the value began.
            if (!parseValue(t, value))
                return fail(error, QStringLiteral("bad value line"));
            doc.setValueAt(current, value);
        }
        if (!sawHeader && mSawContent)
            return fail(error, QStringLiteral("the first line is not REGEDIT4"));
        // A text that is empty or has nothing but blank lines also gets here and gives an empty
        // document, not an error.
        return doc;
    }

private:
    bool nextLine(QByteArray &line)
    {
        if (mPos >= mText.size())
            return false;
        qsizetype end = mText.indexOf('\n', mPos);
        // Without a final line break the rest of the text is the last line. A text that ends in
        // one yields no extra empty line, because mPos is then at the end.
        if (end < 0)
            end = mText.size();
        line = mText.mid(mPos, end - mPos);
        if (line.endsWith('\r'))
            line.chop(1);
        mPos = end + 1;
        ++mLine;
        if (!line.trimmed().isEmpty())
            mSawContent = true;
        return true;
    }

    std::optional<RegDocument> fail(QString *error, const QString &what) const
    {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(mLine).arg(what);
        return std::nullopt;
    }

    // A quoted text from `pos` (at the opening quote); `pos` ends after it.
    static bool parseQuoted(const QByteArray &t, qsizetype &pos, QByteArray &out)
    {
        if (pos >= t.size() || t[pos] != '"')
            return false;
        ++pos;
        while (pos < t.size()) {
            const char c = t[pos++];
            if (c == '"')
                return true;
            if (c == '\\') {
                // A backslash before any other character is an error, so a path must be written
                // with doubled backslashes: "C:\x" fails the whole line.
                if (pos >= t.size() || (t[pos] != '"' && t[pos] != '\\'))
                    return false;
                out.append(t[pos++]);
            } else {
                out.append(c);
            }
        }
        // The text ran out before the closing quote.
        return false;
    }

    bool parseValue(const QByteArray &t, StoredValue &value)
    {
        qsizetype pos = 0;
        if (t.startsWith('@')) {
            pos = 1;
        } else {
            QByteArray name;
            if (!parseQuoted(t, pos, name))
                return false;
            value.name = QString::fromUtf8(name);
        }
        while (pos < t.size() && (t[pos] == ' ' || t[pos] == '\t'))
            ++pos;
        if (pos >= t.size() || t[pos] != '=')
            return false;
        ++pos;
        while (pos < t.size() && (t[pos] == ' ' || t[pos] == '\t'))
            ++pos;
        const QByteArray rest = t.mid(pos);

        if (rest.startsWith('"')) {
            qsizetype p = 0;
            QByteArray text;
            if (!parseQuoted(rest, p, text) || !rest.mid(p).trimmed().isEmpty())
                return false;
            value.kind = 1;
            value.data = text;
            // The terminating zero belongs to the stored data but not to the file; serialize takes
            // it off again.
            value.data.append('\0');
            return true;
        }
        if (rest.startsWith("dword:")) {
            const QByteArray digits = rest.mid(6).trimmed();
            // Eight hex digits fill 32 bits, so the shifts below cannot push any out. "dword:1f"
            // gives n = 31, stored as the bytes 1f 00 00 00.
            if (digits.isEmpty() || digits.size() > 8)
                return false;
            uint32_t n = 0;
            for (char c : digits) {
                const int d = hexDigit(c);
                if (d < 0)
                    return false;
                n = (n << 4) | uint32_t(d);
            }
            value.kind = 4;
            value.data.resize(4);
            qToLittleEndian<uint32_t>(n, value.data.data());
            return true;
        }
        if (!rest.startsWith("hex"))
            return false;
        qsizetype p = 3;
        // Plain "hex:" means kind 3. A hex number in parentheses replaces it, so "hex(7):" gives
        // kind 7.
        value.kind = 3;
        if (p < rest.size() && rest[p] == '(') {
            const qsizetype close = rest.indexOf(')', p);
            if (close < 0 || close - p - 1 < 1 || close - p - 1 > 8)
                return false;
            uint32_t n = 0;
            for (qsizetype i = p + 1; i < close; ++i) {
                const int d = hexDigit(rest[i]);
                if (d < 0)
                    return false;
                n = (n << 4) | uint32_t(d);
            }
            value.kind = n;
            p = close + 1;
        }
        if (p >= rest.size() || rest[p] != ':')
            return false;
        return parseHexList(rest.mid(p + 1), value.data);
    }

    // Comma-separated bytes; a line ending in a backslash goes on.
    bool parseHexList(QByteArray list, QByteArray &out)
    {
        // Each round handles one line, and a continuation line takes the place of list. "01,02,\"
        // followed by "  03" gives the bytes 01 02 03; the empty item behind the comma is skipped,
        // whereas "01,,02" is refused.
        for (;;) {
            list = list.trimmed();
            const bool continued = list.endsWith('\\');
            if (continued)
                list.chop(1);
            const auto items = list.split(',');
            for (qsizetype i = 0; i < items.size(); ++i) {
                const QByteArray item = items[i].trimmed();
                if (item.isEmpty()) {
                    // Only a trailing comma (before a continuation or at the
                    // end) or a wholly empty list leaves an empty item.
                    if (i + 1 == items.size())
                        continue;
                    return false;
                }
                if (item.size() != 2 || hexDigit(item[0]) < 0 || hexDigit(item[1]) < 0)
                    return false;
                out.append(char(hexDigit(item[0]) * 16 + hexDigit(item[1])));
            }
            if (!continued)
                return true;
            // A backslash on the last line of the text announces bytes that do not come, so the
            // value is refused.
            if (!nextLine(list))
                return false;
        }
    }

    // Held by reference, so the text must outlive the parser; in parse the parser is a temporary
    // that ends before the text does.
    const QByteArray &mText;
    qsizetype mPos = 0;
    qsizetype mLine = 0;
    bool mSawContent = false;
};

std::optional<RegDocument> RegDocument::parse(const QByteArray &text, QString *error)
{
    return Parser(text).run(error);
}

QByteArray RegDocument::serialize() const
{
    QByteArray out("REGEDIT4\n\n");
    for (const StoredKey &key : mKeys) {
        out.append('[');
        out.append(key.name.toUtf8());
        out.append("]\n");
        for (const StoredValue &v : key.values) {
            QByteArray line = nameField(v.name);
            line.append('=');
            // The quoted form needs a terminating zero, since parseValue adds one on reading. Text
            // without it goes out as "hex(1):" and keeps its exact length.
            if (v.kind == 1 && v.data.endsWith('\0') && fitsQuoted(v.data.chopped(1))) {
                line.append(quoted(v.data.chopped(1)));
            } else if (v.kind == 4 && v.data.size() == 4) {
                // Padded to eight digits, so 31 is written as 0000001f. Data of kind 4 with
                // another size takes the hex form below, as "hex(4):".
                line.append("dword:");
                line.append(QByteArray::number(qFromLittleEndian<uint32_t>(v.data.constData()), 16)
                                .rightJustified(8, '0'));
            } else {
                line.append(v.kind == 3 ? QByteArray("hex:")
                                        : "hex(" + QByteArray::number(v.kind, 16) + "):");
                appendHexList(line, out, v.data);
            }
            out.append(line);
            out.append('\n');
        }
        out.append('\n');
    }
    return out;
}

qsizetype RegDocument::indexOfKey(const QString &normalizedName) const
{
    return mKeyIndex.value(foldedName(normalizedName), -1);
}

qsizetype RegDocument::addNormalizedKey(const QString &normalizedName)
{
    const QString folded = foldedName(normalizedName);
    // A name that differs in letter case finds the existing key, whose first spelling is kept.
    if (const auto it = mKeyIndex.constFind(folded); it != mKeyIndex.cend())
        return *it;
    mKeys.append(StoredKey {normalizedName, {}});
    // The index stores positions in mKeys, so it stays right only as long as keys are appended and
    // not moved or removed.
    mKeyIndex.insert(folded, mKeys.size() - 1);
    return mKeys.size() - 1;
}

void RegDocument::setValueAt(qsizetype keyIndex, const StoredValue &value)
{
    // keyIndex is not checked here; it has to come from addNormalizedKey.
    StoredKey &key = mKeys[keyIndex];
    ValueSlot slot {keyIndex, foldedName(value.name)};
    // Replacing changes kind and data but leaves the value at its place in the list, under the
    // spelling it was first given.
    if (const auto it = mValueIndex.constFind(slot); it != mValueIndex.cend()) {
        StoredValue &v = key.values[*it];
        v.kind = value.kind;
        v.data = value.data;
        return;
    }
    key.values.append(value);
    mValueIndex.insert(std::move(slot), key.values.size() - 1);
}

const StoredValue *RegDocument::findValue(const QString &keyName, const QString &valueName) const
{
    const qsizetype k = indexOfKey(normalizedKey(keyName));
    if (k < 0)
        return nullptr;
    // The slot joins the key's position with the folded value name, so equal names under different
    // keys stay apart.
    const qsizetype v = mValueIndex.value(ValueSlot {k, foldedName(valueName)}, -1);
    // Points into the document's own list, so adding keys or values later may leave the pointer
    // dangling.
    return v < 0 ? nullptr : &mKeys[k].values[v];
}

bool RegDocument::keyExists(const QString &keyName) const
{
    const QString name = normalizedKey(keyName);
    if (indexOfKey(name) >= 0)
        return true;
    // A key also exists when just a key below it is stored: HKEY_CURRENT_USER\A\B makes
    // HKEY_CURRENT_USER\A exist. The appended backslash keeps \AB from counting as below \A.
    const QString below = name + QLatin1Char('\\');
    for (const StoredKey &k : mKeys)
        if (k.name.startsWith(below, Qt::CaseInsensitive))
            return true;
    return false;
}

StoredKey &RegDocument::addKey(const QString &keyName)
{
    // The reference may dangle once another key is added. A value appended directly to the key's
    // list is missing from mValueIndex, so findValue does not see it; setValue enters both.
    return mKeys[addNormalizedKey(normalizedKey(keyName))];
}

void RegDocument::setValue(const QString &keyName, const StoredValue &value)
{
    setValueAt(addNormalizedKey(normalizedKey(keyName)), value);
}

} // namespace cvls
