#include "ui/SqlHighlighter.h"

#include "parsing/CommentBoundary.h"
#include "parsing/Tokenizer.h"

#include <QColor>
#include <QSignalBlocker>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextLayout>
#include <QVarLengthArray>
#include <algorithm>
#include <limits>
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

QStringList SqlKeywords()
{
    QStringList out;
    for (QLatin1String k : keywordTable())
        out.append(QString(k).toUpper());
    return out;
}

bool IsSqlKeyword(QStringView word)
{
    if (word.size() < 2 || word.size() > 17)
        return false;
    const auto &table = keywordTable();
    const auto it = std::lower_bound(table.begin(), table.end(), word,
                                     [](QLatin1String k, QStringView w) { return compareWord(w, k) > 0; });
    return it != table.end() && compareWord(word, *it) == 0;
}

namespace {
// Calls at(i) for each comment boundary of the line, left to right, i being
// where its two characters start.
template <class At>
void forEachCommentBoundary(QStringView line, At at)
{
    const char16_t *p = line.utf16();
    const qsizetype n = line.size();
    qsizetype boundaryEnd = 0; // a boundary's characters are used up
    for (qsizetype k = 0; k < n; ++k) {
        if (p[k] != u'*')
            continue;
        const qsizetype boundary = CommentBoundaryAt(p, n, k, boundaryEnd);
        if (boundary < 0)
            continue;
        at(boundary);
        boundaryEnd = boundary + 2;
        k = boundary + 1;
    }
}
} // namespace

bool ScanSqlLine(QStringView line, bool inComment, QStringView delimiter, QList<SqlSpan> &spans)
{
    spans.clear();
    const qsizetype n = line.size();
    KeptText kept;
    bool keeping = !inComment;
    qsizetype partStart = 0; // where the kept part or the comment (with its "/*") began
    forEachCommentBoundary(line, [&](qsizetype boundary) {
        if (keeping) {
            kept.append(line, partStart, boundary);
            partStart = boundary;
        } else {
            spans.append({int(partStart), int(boundary + 2 - partStart), SqlSpanKind::BlockComment});
            partStart = boundary + 2;
        }
        keeping = !keeping;
    });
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

bool SqlLineEndsInComment(QStringView line, bool inComment)
{
    bool inside = inComment;
    forEachCommentBoundary(line, [&](qsizetype) { inside = !inside; });
    return inside;
}

namespace {

// A line's block state: its comment state at both ends, whether it is
// formatted or only its comment state is known, whether its layout may hold
// formats of ours, and the generation of settings it was done with. A new
// line has -1; an edited one keeps only its "may hold formats" bit.
constexpr int kEnds = 1;
constexpr int kStarts = 2;
constexpr int kFormatted = 4;
constexpr int kHasFormats = 8;
constexpr int kGenerationShift = 4;
constexpr int kLastGeneration = (1 << 27) - 1;

int generationOf(int state)
{
    return state < 0 ? 0 : state >> kGenerationShift;
}
bool mayHoldFormats(int state)
{
    return state >= 0 && (state & kHasFormats);
}
int makeState(int generation, bool starts, bool ends, bool formatted, bool holdsFormats)
{
    return (generation << kGenerationShift) | (starts ? kStarts : 0) | (ends ? kEnds : 0)
        | (formatted ? kFormatted : 0) | (holdsFormats ? kHasFormats : 0);
}
bool knowsState(const QTextBlock &block, bool inComment, int generation)
{
    const int s = block.userState();
    return generationOf(s) == generation && bool(s & kStarts) == inComment;
}

} // namespace

// Setting a layout's formats notes a change of the document that only
// markContentsDirty passes on to the document's layout (and clears) without
// reporting an edit. Runs of formatted lines are passed on as they end, so
// that lines in between, already laid out, are not laid out again.
class SqlHighlighter::Flush
{
public:
    explicit Flush(QTextDocument *doc) : mDoc(doc) {}
    ~Flush() { now(); }
    void add(const QTextBlock &block, bool laidOut)
    {
        const int pos = block.position();
        if (mFrom < 0 || pos != mTo) {
            now();
            mFrom = pos;
        }
        mTo = pos + block.length();
        mLaidOut = mLaidOut || laidOut;
    }
    void now()
    {
        if (mFrom < 0)
            return;
        if (mLaidOut) {
            mDoc->markContentsDirty(mFrom, mTo - mFrom);
        } else {
            // No line of the run has been laid out, so nothing shown
            // changes: the note is cleared without the repaint of the whole
            // view the layout would ask for. A run of one line is widened to
            // two, as the layout lays a single changed line out at once.
            int from = mFrom;
            int to = mTo;
            if (mDoc->findBlock(from) == mDoc->findBlock(to - 1)) {
                if (to < mDoc->characterCount())
                    ++to;
                else if (from > 0)
                    --from;
            }
            const QSignalBlocker quiet(mDoc->documentLayout());
            mDoc->markContentsDirty(from, to - from);
        }
        mFrom = -1;
        mLaidOut = false;
    }

private:
    QTextDocument *mDoc;
    int mFrom = -1;
    int mTo = 0;
    bool mLaidOut = false;
};

SqlHighlighter::SqlHighlighter(QObject *parent) : QObject(parent), mTimer(new QTimer(this))
{
    mTimer->setSingleShot(true);
    mTimer->setInterval(0);
    connect(mTimer, &QTimer::timeout, this, &SqlHighlighter::slice);
    setColours(QPalette());
}

SqlHighlighter::~SqlHighlighter() = default;

void SqlHighlighter::setDocument(QTextDocument *document)
{
    if (mDocument)
        disconnect(mDocument, nullptr, this, nullptr);
    mDocument = document;
    mTimer->stop();
    if (!mDocument)
        return;
    // Formats reach the screen through the document's layout; make sure
    // there is one, or their notes would pile up until the next edit.
    mDocument->documentLayout();
    connect(mDocument, &QTextDocument::contentsChange, this, &SqlHighlighter::contentsChange);
    connect(mDocument, &QObject::destroyed, this, [this] {
        mDocument = nullptr;
        mTimer->stop();
    });
    mBlockCount = mDocument->blockCount();
    checkLimit();
    restart();
}

void SqlHighlighter::setFormatAllLimit(int lines)
{
    mFormatAllLines = std::max(0, lines);
    checkLimit();
}

void SqlHighlighter::setLinesToCome(int lines)
{
    mLinesToCome = std::max(0, lines);
    checkLimit();
}

void SqlHighlighter::checkLimit()
{
    const bool only = mDocument && std::max(mDocument->blockCount(), mLinesToCome) > mFormatAllLines;
    if (only == mOnlyAskedFor)
        return;
    mOnlyAskedFor = only;
    // Back under the limit, lines that only got their comment state are
    // not done: the slices go over every line again.
    if (!only && mDocument) {
        mFrontier = 0;
        scheduleSlices();
    }
}

void SqlHighlighter::setActive(bool on)
{
    if (on == mActive)
        return;
    mActive = on;
    restart();
}

void SqlHighlighter::setDelimiter(const QString &delimiter)
{
    if (delimiter == mDelimiter)
        return;
    mDelimiter = delimiter;
    if (mActive)
        restart();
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
    if (mActive)
        restart();
}

bool SqlHighlighter::endsInComment(const QTextBlock &block)
{
    const int s = block.userState();
    return s >= 0 && (s & kEnds);
}

bool SqlHighlighter::isDone(const QTextBlock &block, bool inComment) const
{
    return knowsState(block, inComment, mGeneration) && (block.userState() & kFormatted);
}

bool SqlHighlighter::isSettled(const QTextBlock &block, bool inComment) const
{
    return mOnlyAskedFor ? knowsState(block, inComment, mGeneration) : isDone(block, inComment);
}

bool SqlHighlighter::isComplete() const
{
    return !mDocument || mFrontier >= mDocument->blockCount();
}

bool SqlHighlighter::formatBlock(const QTextBlock &block, bool inComment, Flush &flush)
{
    const int old = block.userState();
    bool ends = false;
    QList<QTextLayout::FormatRange> ranges;
    if (mActive) {
        const QString text = block.text();
        ends = ScanSqlLine(text, inComment, mDelimiter, mSpans);
        ++mLinesScanned;
        if (!mSpans.isEmpty()) {
            // Later spans win, character by character; equal neighbours join.
            QVarLengthArray<signed char, 256> kinds(text.size());
            std::fill(kinds.begin(), kinds.end(), static_cast<signed char>(-1));
            for (const SqlSpan &s : std::as_const(mSpans))
                std::fill_n(kinds.begin() + s.start, s.length, static_cast<signed char>(s.kind));
            for (qsizetype i = 0; i < kinds.size();) {
                qsizetype j = i + 1;
                while (j < kinds.size() && kinds[j] == kinds[i])
                    ++j;
                if (kinds[i] >= 0)
                    ranges.append({int(i), int(j - i), mFormats[size_t(kinds[i])]});
                i = j;
            }
        }
    }
    // A line that never held formats of ours needs no layout to be made
    // for it (a line's layout is made on first asking).
    if (!ranges.isEmpty() || mayHoldFormats(old)) {
        QTextLayout *layout = block.layout();
        if (layout->formats() != ranges) {
            const bool laidOut = layout->lineCount() > 0;
            layout->setFormats(ranges);
            flush.add(block, laidOut);
        }
    }
    QTextBlock(block).setUserState(makeState(mGeneration, inComment, ends, true, !ranges.isEmpty()));
    return ends;
}

bool SqlHighlighter::stateOfBlock(const QTextBlock &block, bool inComment)
{
    const bool ends = mActive && SqlLineEndsInComment(block.text(), inComment);
    QTextBlock(block).setUserState(
        makeState(mGeneration, inComment, ends, false, mayHoldFormats(block.userState())));
    return ends;
}

bool SqlHighlighter::updateBlock(const QTextBlock &block, bool inComment, Flush &flush)
{
    // A line formatted before may be in view; its formats must not go stale.
    const int s = block.userState();
    if (!mOnlyAskedFor || (s >= 0 && (s & (kFormatted | kHasFormats))))
        return formatBlock(block, inComment, flush);
    return stateOfBlock(block, inComment);
}

void SqlHighlighter::advance(int maxLines, const QElapsedTimer *clock)
{
    if (isComplete())
        return;
    Flush flush(mDocument);
    QTextBlock block = mDocument->findBlockByNumber(mFrontier);
    bool inComment = mFrontier > 0 && endsInComment(block.previous());
    for (int n = 0; block.isValid() && n < maxLines; ++n) {
        if (!isSettled(block, inComment))
            updateBlock(block, inComment, flush);
        else
            flush.now();
        inComment = endsInComment(block);
        block = block.next();
        ++mFrontier;
        if (clock && (n & 31) == 31 && clock->elapsed() >= kSliceMs)
            break;
    }
}

void SqlHighlighter::slice()
{
    QElapsedTimer clock;
    clock.start();
    advance(std::numeric_limits<int>::max(), &clock);
    if (!isComplete())
        scheduleSlices();
}

void SqlHighlighter::finish()
{
    advance(std::numeric_limits<int>::max());
    mTimer->stop();
}

void SqlHighlighter::scheduleSlices()
{
    if (!mTimer->isActive())
        mTimer->start();
}

void SqlHighlighter::restart()
{
    if (++mGeneration > kLastGeneration)
        mGeneration = 1;
    mFrontier = 0;
    if (!mDocument)
        return;
    advance(kLinesAtOnce);
    if (!isComplete())
        scheduleSlices();
}

void SqlHighlighter::formatLines(int first, int last)
{
    if (!mDocument)
        return;
    first = std::max(first, 0);
    last = std::min(last, mDocument->blockCount() - 1);
    if (first > last)
        return;
    // Every line before the frontier is formatted; past the limit, it only
    // has its comment state, so the lines asked for there are looked at too.
    int start = mFrontier;
    if (mOnlyAskedFor)
        start = std::min(start, first);
    else if (last < mFrontier)
        return;
    Flush flush(mDocument);
    QTextBlock block = mDocument->findBlockByNumber(start);
    bool inComment = start > 0 && endsInComment(block.previous());
    bool unbroken = true; // every line so far is done: the frontier follows
    for (int n = start; block.isValid() && n <= last; ++n) {
        if (n < first) {
            // Above what is asked for, only the comment state is needed.
            if (!knowsState(block, inComment, mGeneration))
                stateOfBlock(block, inComment);
        } else if (!isDone(block, inComment)) {
            formatBlock(block, inComment, flush);
        }
        if (n >= mFrontier) {
            if (unbroken && isSettled(block, inComment))
                mFrontier = n + 1;
            else
                unbroken = false;
        }
        inComment = endsInComment(block);
        block = block.next();
    }
    if (!isComplete())
        scheduleSlices();
}

void SqlHighlighter::contentsChange(int from, int removed, int added)
{
    Q_UNUSED(removed);
    if (!mDocument)
        return;
    const int count = mDocument->blockCount();
    const int delta = count - mBlockCount;
    mBlockCount = count;
    checkLimit();
    const QTextBlock first = mDocument->findBlock(from);
    if (!first.isValid())
        return;
    QTextBlock last = mDocument->findBlock(from + added);
    if (!last.isValid())
        last = mDocument->lastBlock();
    const int firstLine = first.blockNumber();
    const int lastLine = last.blockNumber();

    // The changed lines are new text: nothing known about them holds.
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        b.setUserState(mayHoldFormats(b.userState()) ? kHasFormats : -1);
        if (b == last)
            break;
    }

    const int oldFrontier = mFrontier;
    Flush flush(mDocument);
    QTextBlock block = first;
    bool inComment = firstLine > 0 && endsInComment(first.previous());
    if (firstLine > oldFrontier) {
        // Ahead of the slices: show the typed text formatted now, with the
        // comment state as far as it is known; the slices check it later.
        for (int n = 0; n < kLinesAtOnce; ++n) {
            inComment = updateBlock(block, inComment, flush);
            if (block == last)
                break;
            block = block.next();
        }
        scheduleSlices();
        return;
    }

    // From the change on, until a line after it is found done with the
    // comment state it gets now, or the lines to do at once are used up.
    int line = firstLine;
    bool settled = false;
    for (int n = 0;; ++n) {
        if (!block.isValid()) {
            settled = true;
            break;
        }
        if (line > lastLine && isSettled(block, inComment)) {
            settled = true;
            break;
        }
        if (n == kLinesAtOnce)
            break;
        inComment = updateBlock(block, inComment, flush);
        block = block.next();
        ++line;
    }
    // Where the chain settled, the lines that were done before the change
    // (the frontier moved with the lines inserted or removed) still are.
    const int oldLastLine = lastLine - delta;
    mFrontier = settled && oldFrontier > oldLastLine ? std::max(line, oldFrontier + delta) : line;
    if (!isComplete())
        scheduleSlices();
}

} // namespace cvls
