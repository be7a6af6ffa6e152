#include "ui/SqlHighlighter.h"

#include "parsing/CommentBoundary.h"
#include "parsing/Tokenizer.h"

#include <QColor>
#include <QTextDocument>
#include <QVarLengthArray>
#include <algorithm>
#include <vector>

namespace cvls {

namespace {

// Reserved words of standard SQL, and the few non-reserved ones every script
// uses (VIEW, KEY, SCHEMA, TRANSACTION, WORK).
const char *const kKeywords[] = {
    "ABS", "ABSOLUTE", "ACTION", "ADD", "ALL", "ALLOCATE", "ALTER", "AND", "ANY", "ARE", "ARRAY",
    "AS", "ASC", "ASENSITIVE", "ASYMMETRIC", "AT", "ATOMIC", "AUTHORIZATION", "AVG", "BEGIN",
    "BETWEEN", "BIGINT", "BINARY", "BLOB", "BOOLEAN", "BOTH", "BY", "CALL", "CALLED", "CASCADE",
    "CASCADED", "CASE", "CAST", "CHAR", "CHARACTER", "CHECK", "CLOB", "CLOSE", "COALESCE",
    "COLLATE", "COLUMN", "COMMIT", "CONDITION", "CONNECT", "CONSTRAINT", "CONTINUE", "CONVERT",
    "CORRESPONDING", "COUNT", "CREATE", "CROSS", "CUBE", "CURRENT", "CURRENT_DATE",
    "CURRENT_ROLE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "CYCLE",
    "DATE", "DAY", "DEALLOCATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DELETE", "DEREF",
    "DESC", "DESCRIBE", "DETERMINISTIC", "DISCONNECT", "DISTINCT", "DOUBLE", "DROP", "DYNAMIC",
    "EACH", "ELEMENT", "ELSE", "END", "ESCAPE", "EXCEPT", "EXEC", "EXECUTE", "EXISTS", "EXTERNAL",
    "EXTRACT", "FALSE", "FETCH", "FILTER", "FIRST", "FLOAT", "FOR", "FOREIGN", "FREE", "FROM",
    "FULL", "FUNCTION", "GET", "GLOBAL", "GRANT", "GROUP", "GROUPING", "HAVING", "HOLD", "HOUR",
    "IDENTITY", "IN", "INDICATOR", "INNER", "INOUT", "INSENSITIVE", "INSERT", "INT", "INTEGER",
    "INTERSECT", "INTERVAL", "INTO", "IS", "JOIN", "KEY", "LANGUAGE", "LARGE", "LAST", "LATERAL",
    "LEADING", "LEFT", "LIKE", "LOCAL", "LOCALTIME", "LOCALTIMESTAMP", "LOWER", "MATCH", "MAX",
    "MEMBER", "MERGE", "METHOD", "MIN", "MINUTE", "MODIFIES", "MODULE", "MONTH", "MULTISET",
    "NATIONAL", "NATURAL", "NCHAR", "NCLOB", "NEW", "NEXT", "NO", "NONE", "NOT", "NULL",
    "NULLIF", "NUMERIC", "OF", "OFFSET", "OLD", "ON", "ONLY", "OPEN", "OR", "ORDER", "OUT",
    "OUTER", "OVER", "OVERLAPS", "PARAMETER", "PARTITION", "POSITION", "PRECISION", "PREPARE",
    "PRIMARY", "PROCEDURE", "RANGE", "READS", "REAL", "RECURSIVE", "REF", "REFERENCES",
    "REFERENCING", "RELEASE", "RESTRICT", "RETURN", "RETURNS", "REVOKE", "RIGHT", "ROLLBACK",
    "ROLLUP", "ROW", "ROWS", "SAVEPOINT", "SCHEMA", "SCOPE", "SCROLL", "SEARCH", "SECOND",
    "SELECT", "SENSITIVE", "SESSION_USER", "SET", "SIMILAR", "SMALLINT", "SOME", "SPECIFIC",
    "SQL", "SQLEXCEPTION", "SQLSTATE", "SQLWARNING", "START", "STATIC", "SUBSTRING", "SUM",
    "SYMMETRIC", "SYSTEM", "SYSTEM_USER", "TABLE", "TABLESAMPLE", "THEN", "TIME", "TIMESTAMP",
    "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "TO", "TRAILING", "TRANSACTION", "TRANSLATION", "TREAT",
    "TRIGGER", "TRIM", "TRUE", "TRUNCATE", "UNION", "UNIQUE", "UNKNOWN", "UNNEST", "UPDATE",
    "UPPER", "USER", "USING", "VALUE", "VALUES", "VARCHAR", "VARYING", "VIEW", "WHEN", "WHENEVER",
    "WHERE", "WINDOW", "WITH", "WITHIN", "WITHOUT", "WORK", "YEAR",
};

int compareWord(QStringView a, QLatin1String b)
{
    return a.compare(b, Qt::CaseInsensitive);
}

const std::vector<QLatin1String> &keywordTable()
{
    // Sorted with the comparison used to search, which folds to lower case
    // ("_" sorts differently against upper and lower case letters).
    static const std::vector<QLatin1String> table = [] {
        std::vector<QLatin1String> t;
        for (const char *k : kKeywords)
            t.emplace_back(k);
        std::sort(t.begin(), t.end(), [](QLatin1String a, QLatin1String b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        return t;
    }();
    return table;
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}
bool isWordStart(char16_t c)
{
    return isAsciiLetter(c) || c == u'_' || (c >= 128 && QChar::isLetter(c));
}
bool isWordPart(char16_t c)
{
    return isWordStart(c) || isDigit(c) || c == u'$' || (c >= 128 && QChar::isLetterOrNumber(c));
}

// Upper case of the character starting at pos of a token `length` units long.
char32_t upperCode(QStringView s, qsizetype pos, qsizetype length)
{
    const char32_t c = length == 2 && s[pos].isHighSurrogate()
        ? QChar::surrogateToUcs4(s[pos], s[pos + 1])
        : s[pos].unicode();
    return QChar::toUpper(c);
}

// The delimiter as the splitter compares it: one token, case ignored; no
// token matches a delimiter of more (or fewer) than one token.
class DelimiterMatch
{
public:
    explicit DelimiterMatch(QStringView d) : mText(d)
    {
        if (d.isEmpty())
            return;
        const TokenRun run = tokenRunAt(d, 0);
        mValid = run.cls != tkNull && run.length == d.size();
        mClass = run.cls;
    }
    bool valid() const { return mValid; }
    bool matches(QStringView s, qsizetype pos, const TokenRun &run) const
    {
        if (!mValid || run.cls != mClass || run.length != mText.size())
            return false;
        if (run.cls == tkOther)
            return upperCode(s, pos, run.length) == upperCode(mText, 0, mText.size());
        for (qsizetype i = 0; i < run.length; ++i) {
            if (QChar::toUpper(s[pos + i].unicode()) != QChar::toUpper(mText[i].unicode()))
                return false;
        }
        return true;
    }

private:
    QStringView mText;
    bool mValid = false;
    TokenClass mClass = tkNull;
};

// The characters of a line that survive comment removal, with their places
// in the line, so that spans found in them can be put back.
struct KeptText
{
    QVarLengthArray<char16_t, 512> chars;
    QVarLengthArray<int, 512> where;

    void append(QStringView line, qsizetype from, qsizetype to)
    {
        for (qsizetype i = from; i < to; ++i) {
            chars.append(line[i].unicode());
            where.append(int(i));
        }
    }
    QStringView view() const { return QStringView(chars.constData(), chars.size()); }

    // Adds [from, to) of the kept text as spans of the line, one per piece
    // that a comment did not cut.
    void addSpan(QList<SqlSpan> &spans, qsizetype from, qsizetype to, SqlSpanKind kind) const
    {
        while (from < to) {
            qsizetype end = from + 1;
            while (end < to && where[end] == where[end - 1] + 1)
                ++end;
            spans.append({where[from], int(where[end - 1] - where[from] + 1), kind});
            from = end;
        }
    }
};

void scanCode(const KeptText &kept, QList<SqlSpan> &spans)
{
    const QStringView s = kept.view();
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = s[i].unicode();
        if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            kept.addSpan(spans, i, n, SqlSpanKind::LineComment);
            return;
        }
        if (c == u'\'' || c == u'"') {
            // A doubled quote stays inside; an unclosed one runs to the line's end.
            qsizetype j = i + 1;
            while (j < n) {
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            if (c == u'\'')
                kept.addSpan(spans, i, j, SqlSpanKind::String);
            i = j;
            continue;
        }
        if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(s[i + 1].unicode()))) {
            qsizetype j = i;
            while (j < n && isDigit(s[j].unicode()))
                ++j;
            if (j < n && s[j] == u'.') {
                ++j;
                while (j < n && isDigit(s[j].unicode()))
                    ++j;
            }
            if (j < n && (s[j] == u'e' || s[j] == u'E')) {
                qsizetype k = j + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-'))
                    ++k;
                if (k < n && isDigit(s[k].unicode())) {
                    j = k;
                    while (j < n && isDigit(s[j].unicode()))
                        ++j;
                }
            }
            if (j < n && isWordPart(s[j].unicode())) {
                // "10abc" is a name, not a number.
                while (j < n && isWordPart(s[j].unicode()))
                    ++j;
            } else {
                kept.addSpan(spans, i, j, SqlSpanKind::Number);
            }
            i = j;
            continue;
        }
        if (isWordStart(c)) {
            qsizetype j = i + 1;
            while (j < n && isWordPart(s[j].unicode()))
                ++j;
            if (IsSqlKeyword(s.sliced(i, j - i)))
                kept.addSpan(spans, i, j, SqlSpanKind::Keyword);
            i = j;
            continue;
        }
        ++i;
    }
}

void markDelimiters(const KeptText &kept, const DelimiterMatch &delimiter, QList<SqlSpan> &spans)
{
    const QStringView s = kept.view();
    qsizetype pos = 0;
    while (pos < s.size()) {
        const TokenRun run = tokenRunAt(s, pos);
        if (delimiter.matches(s, pos, run))
            kept.addSpan(spans, pos, pos + run.length, SqlSpanKind::Delimiter);
        pos += run.length;
    }
}

QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t),
                            float(a.greenF() * (1 - t) + b.greenF() * t),
                            float(a.blueF() * (1 - t) + b.blueF() * t));
}

} // namespace

bool IsSqlKeyword(QStringView word)
{
    if (word.size() < 2 || word.size() > 17)
        return false;
    const auto &table = keywordTable();
    const auto it = std::lower_bound(table.begin(), table.end(), word,
                                     [](QLatin1String k, QStringView w) { return compareWord(w, k) > 0; });
    return it != table.end() && compareWord(word, *it) == 0;
}

bool ScanSqlLine(QStringView line, bool inComment, QStringView delimiter, QList<SqlSpan> &spans)
{
    spans.clear();
    const char16_t *p = line.utf16();
    const qsizetype n = line.size();
    KeptText kept;
    bool keeping = !inComment;
    qsizetype partStart = 0;    // where the kept part or the comment (with its "/*") began
    qsizetype boundaryEnd = 0;  // a boundary's characters are used up
    for (qsizetype k = 0; k < n; ++k) {
        if (p[k] != u'*')
            continue;
        const qsizetype boundary = CommentBoundaryAt(p, n, k, boundaryEnd);
        if (boundary < 0)
            continue;
        if (keeping) {
            kept.append(line, partStart, boundary);
            partStart = boundary;
        } else {
            spans.append({int(partStart), int(boundary + 2 - partStart), SqlSpanKind::BlockComment});
            partStart = boundary + 2;
        }
        keeping = !keeping;
        boundaryEnd = boundary + 2;
        k = boundary + 1;
    }
    if (keeping)
        kept.append(line, partStart, n);
    else if (n > partStart)
        spans.append({int(partStart), int(n - partStart), SqlSpanKind::BlockComment});

    if (!kept.chars.isEmpty()) {
        scanCode(kept, spans);
        const DelimiterMatch match(delimiter);
        if (match.valid())
            markDelimiters(kept, match, spans);
    }
    return !keeping;
}

SqlHighlighter::SqlHighlighter(QObject *parent) : QSyntaxHighlighter(parent)
{
    setColours(QPalette());
}

void SqlHighlighter::setActive(bool on)
{
    if (on == mActive)
        return;
    mActive = on;
    if (document())
        rehighlight();
}

void SqlHighlighter::setDelimiter(const QString &delimiter)
{
    if (delimiter == mDelimiter)
        return;
    mDelimiter = delimiter;
    if (document() && mActive)
        rehighlight();
}

void SqlHighlighter::setColours(const QPalette &palette)
{
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    const bool dark = base.lightnessF() < 0.5;
    // Hues that keep their contrast against the base colour of either kind.
    const QColor keyword = dark ? QColor(0x7a, 0xb4, 0xff) : QColor(0x00, 0x33, 0xb3);
    const QColor string = dark ? QColor(0xe6, 0xa2, 0x6c) : QColor(0xa3, 0x15, 0x15);
    const QColor number = dark ? QColor(0x6f, 0xd6, 0xc0) : QColor(0x09, 0x78, 0x6b);
    const QColor comment = mix(text, base, 0.45);

    auto fmt = [this](SqlSpanKind k) -> QTextCharFormat & { return mFormats[size_t(k)]; };
    for (auto &f : mFormats)
        f = QTextCharFormat();
    fmt(SqlSpanKind::Keyword).setForeground(keyword);
    fmt(SqlSpanKind::String).setForeground(string);
    fmt(SqlSpanKind::Number).setForeground(number);
    fmt(SqlSpanKind::LineComment).setForeground(comment);
    fmt(SqlSpanKind::LineComment).setFontItalic(true);
    fmt(SqlSpanKind::BlockComment).setForeground(comment);
    fmt(SqlSpanKind::BlockComment).setFontItalic(true);
    fmt(SqlSpanKind::Delimiter).setForeground(text);
    fmt(SqlSpanKind::Delimiter).setBackground(mix(base, palette.color(QPalette::Highlight), 0.3));
    fmt(SqlSpanKind::Delimiter).setFontWeight(QFont::Bold);
    if (document() && mActive)
        rehighlight();
}

void SqlHighlighter::highlightBlock(const QString &text)
{
    if (!mActive) {
        setCurrentBlockState(kCode);
        return;
    }
    const bool inComment = previousBlockState() == kInComment;
    const bool endsInComment = ScanSqlLine(text, inComment, mDelimiter, mSpans);
    for (const SqlSpan &s : mSpans)
        setFormat(s.start, s.length, mFormats[size_t(s.kind)]);
    setCurrentBlockState(endsInComment ? kInComment : kCode);
}

} // namespace cvls
