#include "parsing/ScriptCommands.h"

#include "common/AppError.h"
#include "common/BufferFill.h"
#include "parsing/CommentBoundary.h"
#include "parsing/Tokenizer.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace cvls {

namespace {

constexpr qsizetype kMaxRepeats = 100000;
constexpr qsizetype kMaxIncludeDepth = 32;

bool isBlank(QChar c) noexcept
{
    return c == u' ' || c == u'\t';
}

bool isNameChar(QChar c, bool first) noexcept
{
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_')
        return true;
    return !first && ((u >= u'0' && u <= u'9') || u == u'-');
}

[[noreturn]] void fail(const QString &message)
{
    throw AppError(errInvalidArgument, message);
}

// Maps in the next stretch of a buffer's reserved room before it is written:
// one call per 2 MB instead of a page fault per page, which on this kind of
// machine costs more than writing the page.
class FillAhead
{
public:
    // used bytes of data are written, out of capacity.
    void before(void *data, qsizetype used, qsizetype capacity) noexcept
    {
        auto *bytes = static_cast<char *>(data);
        if (bytes != mData) {
            mData = bytes;
            mReady = 0;
        }
        if (used + kMargin <= mReady)
            return;
        // Whole huge pages where the room allows.
        const qsizetype from = std::max(mReady, used);
        const uintptr_t base = uintptr_t(bytes);
        const qsizetype to = std::min(
            capacity, qsizetype(((base + uintptr_t(from) + 2 * kStep) & ~uintptr_t(kStep - 1)) - base));
        if (to > from)
            PrepareBufferForFill(bytes + from, to - from);
        mReady = std::max(to, from);
    }

private:
    static constexpr qsizetype kStep = 2 * 1024 * 1024;
    static constexpr qsizetype kMargin = 64 * 1024;
    char *mData = nullptr;
    qsizetype mReady = 0;
};

// Whether a place in the text stands outside block comments (cut the way
// the splitter cuts them), string literals and line comments. Asked for
// ascending places only, so the whole text is read at most once.
class LexState
{
public:
    explicit LexState(QStringView text) : mText(text.utf16()), mSize(text.size()) {}

    bool plainAt(qsizetype pos) noexcept
    {
        advance(pos);
        return !mComment && !mString;
    }
    // A command line is no SQL: its quotes and comment marks count for nothing.
    void skipTo(qsizetype pos) noexcept
    {
        mPos = std::max(mPos, pos);
        mLineComment = false;
    }

private:
    void advance(qsizetype to) noexcept
    {
        const char16_t *p = mText;
        qsizetype i = mPos;
        for (; i < to; ++i) {
            const char16_t c = p[i];
            if (c == u'*') {
                const qsizetype b = CommentBoundaryAt(p, mSize, i, mBoundaryEnd);
                if (b >= 0) {
                    mComment = !mComment;
                    mBoundaryEnd = b + 2;
                    i = b + 1;
                    continue;
                }
            }
            if (mComment)
                continue;
            if (c == u'\n')
                mLineComment = false;
            else if (mLineComment)
                continue;
            else if (c == u'\'')
                mString = !mString;
            else if (!mString && c == u'-' && i + 1 < mSize && p[i + 1] == u'-') {
                mLineComment = true;
                ++i;
            }
        }
        mPos = std::max(i, to);
    }

    const char16_t *mText;
    qsizetype mSize;
    qsizetype mPos = 0;
    qsizetype mBoundaryEnd = 0;
    bool mComment = false;
    bool mString = false;
    bool mLineComment = false;
};

qsizetype countLineBreaks(QStringView text, qsizetype from, qsizetype to)
{
    const char16_t *p = text.utf16();
    qsizetype lines = 0;
    qsizetype i = from;
#ifdef __SSE2__
    // Counted per lane (a match is -1 there), summed up before a lane could
    // overflow: no population count, which is a library call on this target.
    // The stretches between statements are short: the lanes are summed in
    // registers, and the last few characters are one more load that ends at
    // `to`, with the lanes counted already masked off.
    const __m128i lf = _mm_set1_epi16(short(u'\n'));
    const qsizetype start = i;
    while (i + 8 <= to) {
        __m128i counts = _mm_setzero_si128();
        const qsizetype blockEnd = std::min(to, i + 8 * 32766);
        for (; i + 8 <= blockEnd; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            counts = _mm_sub_epi16(counts, _mm_cmpeq_epi16(v, lf));
        }
        if (i < to && i + 8 > to && to - start >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + to - 8));
            const __m128i lane = _mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0);
            const __m128i fresh = _mm_cmpgt_epi16(lane, _mm_set1_epi16(short(i - (to - 8) - 1)));
            counts = _mm_sub_epi16(counts, _mm_and_si128(fresh, _mm_cmpeq_epi16(v, lf)));
            i = to;
        }
        __m128i sums = _mm_madd_epi16(counts, _mm_set1_epi16(1));
        sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
        sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
        lines += _mm_cvtsi128_si32(sums);
    }
#endif
    for (; i < to; ++i)
        lines += p[i] == u'\n';
    return lines;
}

// A piece of the expanded text and where it came from.
struct Chunk
{
    qsizetype outStart;
    qsizetype file;     // index into the shown names
    qsizetype srcStart; // offset in that file
    qsizetype line;     // line of srcStart in that file
    qsizetype mainPos;  // an include's ":r" line in the script; -1 in the script itself
};

// What a command line asked for, at a place of the expanded text.
struct Event
{
    enum Kind { Set, Unset, OnError, Repeat };
    qsizetype outPos;
    Kind kind;
    QString name; // upper-cased
    QString value;
    ScriptErrorMode mode = ScriptErrorMode::Prompt;
    qsizetype count = 1;
};

// Takes the command lines out of a script and puts included files in. A
// script without includes is not copied: its command lines (and the counts
// after delimiters) become cuts the splitter leaves out, found by feed() as
// the split walks the text, and every place is one of the script itself. An
// include needs the copy: feed() then gives the split up, and a copying
// Expander does it all with expandScript().
class Expander
{
public:
    enum class Mode { Cut, Copy };

    Expander(const ScriptCommandOptions &options, const IncludeReader &reader, Mode mode)
        : mOptions(options), mReader(reader), mCutting(mode == Mode::Cut)
    {
        for (const auto &[name, value] : options.variables) {
            mVars.insert(name.toUpper(), value);
            mFixed.insert(name.toUpper());
        }
        const QString delimiter = options.delimiter;
        if (!delimiter.isEmpty() && tokenRunAt(delimiter, 0).length == delimiter.size()
            && tokenRunAt(delimiter, 0).cls != tkNull)
            mDelimiter = delimiter;
        if (!options.scriptPath.isEmpty()) {
            const QFileInfo info(options.scriptPath);
            mMainDir = info.absolutePath();
            mMainShown = info.fileName();
        } else {
            mMainDir = QDir::currentPath();
            mMainShown = options.untitledName;
        }
    }

    // Expands the script itself (copying); afterwards text() is what gets
    // split.
    void expandScript(const QString &text)
    {
        mScript = &text;
        expand(text, mMainShown, mainCanonical(), mMainDir, -1);
    }

    // Without copy: the split of text() without cuts() asks feed() for them.
    void beginScript(const QString &text)
    {
        mScript = &text;
        mShown << mMainShown;
        mStack.append({mMainShown, mainCanonical(), text, 0});
        mMainWalk.emplace(text, mMainDir, 0, -1);
    }
    bool cutting() const { return mCutting; }

    // Where the split asks for the cuts: at every ':' and every place that
    // may start the delimiter followed by a blank (which a count needs).
    TextCutMarks marks()
    {
        TextCutMarks marks;
        marks.mark = u':';
        if (!mDelimiter.isEmpty()) {
            const char16_t first = mDelimiter[0].unicode();
            const char16_t folded = char16_t(first | 0x20);
            marks.folded = first < 128 ? folded : 0;
            // Compared with case ignored, a character beyond ASCII can only
            // equal one that is (the Kelvin sign a "k", the long s an "s").
            marks.beyondAscii = first >= 128 || (mDelimiter.size() == 1 && (folded == u'k' || folded == u's'));
            marks.gap = mDelimiter.size();
        }
        marks.found = [this](qsizetype k) { return visit(*mMainWalk, k) >= 0; };
        return marks;
    }

    const QString &text() const { return mWhole || mCutting ? *mScript : mOut; }
    const TextCuts &cuts() const { return mCuts; }
    const QList<Chunk> &chunks() const { return mChunks; }
    const QList<Event> &events() const { return mEvents; }
    const QStringList &shownFiles() const { return mShown; }
    const QSet<QString> &fixed() const { return mFixed; }
    QHash<QString, QString> fixedValues() const
    {
        QHash<QString, QString> values;
        for (const auto &[name, value] : mOptions.variables)
            values.insert(name.toUpper(), value);
        return values;
    }

private:
    QString mainCanonical() const
    {
        return mOptions.scriptPath.isEmpty() ? QString() : QFileInfo(mOptions.scriptPath).canonicalFilePath();
    }

    struct Frame
    {
        QString shown;
        QString canonical;
        QStringView text;
        qsizetype pos = 0; // the line being read starts here
    };

    // Lines are only counted here, for a message: the walk over the text
    // does not count them.
    QString chain() const
    {
        QStringList steps;
        for (const Frame &f : mStack)
            steps << QStringLiteral("%1, line %2").arg(f.shown).arg(1 + countLineBreaks(f.text, 0, f.pos));
        return steps.join(QStringLiteral(" -> "));
    }

    // One file's walk; a split without copy makes the script's as it goes.
    struct Walk
    {
        Walk(const QString &text, const QString &dir, qsizetype file, qsizetype mainPos)
            : text(text), dir(dir), lex(text), file(file), mainPos(mainPos)
        {
        }
        const QString &text;
        QString dir;
        LexState lex;
        qsizetype file;
        qsizetype mainPos;
        qsizetype copyFrom = 0, copyLine = 1;
        // Line numbers only for the pieces a copy is made of, counted as far
        // as asked.
        qsizetype counted = 0, countedLine = 1;
        qsizetype lineAt(qsizetype pos)
        {
            countedLine += countLineBreaks(text, counted, pos);
            counted = pos;
            return countedLine;
        }
    };

    void expand(const QString &text, const QString &shown, const QString &canonical,
                const QString &dir, qsizetype mainPos)
    {
        const qsizetype file = mShown.size();
        mShown << shown;
        mStack.append({shown, canonical, text, 0});
        Walk w(text, dir, file, mainPos);
        walk(w, text.size());
        if (mNeedsCopy)
            return;
        flush(w, text.size());
        mStack.removeLast();
    }

    void flush(Walk &w, qsizetype upTo)
    {
        if (upTo <= w.copyFrom || mCutting)
            return;
        if (w.mainPos < 0 && w.copyFrom == 0 && upTo == w.text.size() && mOut.isEmpty()) {
            mWhole = true; // nothing to take out: the script is split as it is
        } else {
            if (mOut.isEmpty()) {
                // Mostly the script itself: room for it, mapped in at once.
                mOut.reserve(mScript->size() + 16);
                PrepareBufferForFill(mOut.data(), mOut.capacity() * qsizetype(sizeof(QChar)));
            }
            mChunks.append({mOut.size(), w.file, w.copyFrom, w.copyLine, w.mainPos});
            mOut.append(QStringView(w.text).mid(w.copyFrom, upTo - w.copyFrom));
        }
    }

    // Follows the command lines that start before limit.
    void walk(Walk &w, qsizetype limit)
    {
        const char16_t *p = QStringView(w.text).utf16();
        // Only lines whose first character may start a command or the
        // delimiter are looked at: one search over the text finds them.
        for (qsizetype k = nextMark(p, 0, limit); k < limit; k = nextMark(p, k, limit)) {
            k = visit(w, k);
            if (k < 0)
                return;
        }
    }

    // Follows the line of k when k is its first character that is not
    // blank; returns where to look on, -1 when cutting met an include.
    qsizetype visit(Walk &w, qsizetype k)
    {
        const QString &text = w.text;
        const qsizetype n = text.size();
        const char16_t *p = QStringView(text).utf16();
        qsizetype lineStart = k;
        while (lineStart > 0 && isBlank(p[lineStart - 1]))
            --lineStart;
        if ((lineStart > 0 && p[lineStart - 1] != u'\n') || p[k] == u'\n')
            return k + 1;
        const bool colon = p[k] == u':';
        if (!colon && !mayStartDelimiter(p[k]))
            return k + 1;
        mStack.last().pos = lineStart;
        if (colon && w.lex.plainAt(k)) {
            const qsizetype nl = nextLineBreak(p, k, n);
            const qsizetype lineEnd = nl < 0 ? n : nl;
            flush(w, lineStart);
            mHere = mCutting ? lineStart : mOut.size();
            command(lineView(text, k, lineEnd), w.dir, lineStart, w.mainPos);
            if (mNeedsCopy)
                return -1;
            w.copyFrom = nl < 0 ? n : nl + 1;
            if (!mCutting)
                w.copyLine = w.lineAt(lineStart) + 1;
            cut(lineStart, w.copyFrom);
            w.lex.skipTo(w.copyFrom);
            return w.copyFrom;
        }
        if (colon && !mayStartDelimiter(p[k]))
            return k + 1;
        qsizetype tail = -1, lineEnd = -1;
        const qsizetype count = repeatCount(text, k, tail, lineEnd);
        if (count == 0 || !w.lex.plainAt(k))
            return k + 1;
        flush(w, tail);
        w.copyFrom = lineEnd > lineStart && text[lineEnd - 1] == u'\r' ? lineEnd - 1 : lineEnd;
        if (!mCutting)
            w.copyLine = w.lineAt(lineStart);
        cut(tail, w.copyFrom);
        // Where the split finds the end of a postfix delimiter.
        mEvents.append({mCutting ? w.copyFrom : mOut.size(), Event::Repeat, {}, {}, ScriptErrorMode::Prompt, count});
        w.lex.skipTo(w.copyFrom);
        return w.copyFrom;
    }

    // Most lines start with neither a command nor the delimiter: one look
    // at their first character passes them by.
    bool mayStartDelimiter(char16_t c) const noexcept
    {
        if (mDelimiter.isEmpty())
            return false;
        return c >= 128 || (c | 0x20) == (mDelimiter[0].unicode() | 0x20);
    }

    // The first place at or after from that holds ':', a character beyond
    // ASCII or one that is the delimiter's first when case is ignored (a
    // superset of what mayStartDelimiter() takes); n when there is none.
    qsizetype nextMark(const char16_t *p, qsizetype from, qsizetype n) const noexcept
    {
        const char16_t folded = mDelimiter.isEmpty() ? u':' : char16_t(mDelimiter[0].unicode() | 0x20);
        qsizetype i = from;
#ifdef __SSE2__
        const __m128i colon = _mm_set1_epi16(short(u':'));
        const __m128i fold = _mm_set1_epi16(0x20);
        const __m128i first = _mm_set1_epi16(short(folded));
        const __m128i bias = _mm_set1_epi16(short(0x8000));
        const __m128i ascii = _mm_set1_epi16(short(0x8000 + 127));
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            const __m128i hit = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi16(v, colon), _mm_cmpeq_epi16(_mm_or_si128(v, fold), first)),
                _mm_cmpgt_epi16(_mm_xor_si128(v, bias), ascii));
            const unsigned mask = unsigned(_mm_movemask_epi8(hit));
            if (mask)
                return i + std::countr_zero(mask) / 2;
        }
#endif
        for (; i < n; ++i) {
            const char16_t c = p[i];
            if (c == u':' || c >= 128 || (c | 0x20) == folded)
                return i;
        }
        return n;
    }

    static qsizetype nextLineBreak(const char16_t *p, qsizetype from, qsizetype n) noexcept
    {
        qsizetype i = from;
#ifdef __SSE2__
        const __m128i lf = _mm_set1_epi16(short(u'\n'));
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, lf)));
            if (mask)
                return i + std::countr_zero(mask) / 2;
        }
#endif
        for (; i < n; ++i) {
            if (p[i] == u'\n')
                return i;
        }
        return -1;
    }

    void cut(qsizetype from, qsizetype to)
    {
        if (mCutting && to > from)
            mCuts.append({from, to});
    }

    // The command's text: from the ':' to the end of the line, trailing
    // blanks and carriage return left out.
    static QStringView lineView(const QString &text, qsizetype from, qsizetype to)
    {
        while (to > from && (isBlank(text[to - 1]) || text[to - 1] == u'\r'))
            --to;
        return QStringView(text).mid(from, to - from);
    }

    // For a line that is the delimiter followed by a count ("GO 3"), the
    // count, with tail set to the end of the delimiter and lineEnd to the
    // line's; 0 for any other line.
    qsizetype repeatCount(const QString &text, qsizetype k, qsizetype &tail, qsizetype &lineEnd) const
    {
        const QStringView view(text);
        const qsizetype len = tokenRunAt(view, k).length;
        // Most delimiter lines hold the delimiter alone: the blank after it
        // is looked for before the name is compared.
        if (k + len >= text.size() || !isBlank(text[k + len])
            || view.mid(k, len).compare(mDelimiter, Qt::CaseInsensitive) != 0)
            return 0;
        const qsizetype nl = nextLineBreak(view.utf16(), k + len, text.size());
        lineEnd = nl < 0 ? text.size() : nl;
        qsizetype i = k + len;
        while (i < lineEnd && isBlank(text[i]))
            ++i;
        const qsizetype digits = i;
        while (i < lineEnd && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        if (i == digits)
            return 0;
        const QStringView number = view.mid(digits, i - digits);
        while (i < lineEnd && (isBlank(text[i]) || text[i] == u'\r'))
            ++i;
        if (i != lineEnd)
            return 0;
        bool ok = false;
        const qlonglong count = number.size() <= 9 ? number.toLongLong(&ok) : 0;
        if (!ok || count < 1 || count > kMaxRepeats)
            fail(QStringLiteral("The count after the delimiter must be 1 to %1, not %2, at %3.")
                     .arg(kMaxRepeats)
                     .arg(number.toString(), chain()));
        tail = k + len;
        return count;
    }

    void command(QStringView line, const QString &dir, qsizetype lineStart, qsizetype mainPos)
    {
        qsizetype end = 1;
        while (end < line.size() && !isBlank(line[end]))
            ++end;
        const QStringView word = line.mid(1, end - 1);
        const QStringView rest = line.mid(end).trimmed();
        if (word.compare(u"setvar", Qt::CaseInsensitive) == 0)
            setvar(rest);
        else if (word.compare(u"r", Qt::CaseInsensitive) == 0)
            include(rest, dir, mainPos < 0 ? lineStart : mainPos);
        else if (word.compare(u"on", Qt::CaseInsensitive) == 0)
            onError(rest);
        else
            fail(QStringLiteral("Unknown script command \"%1\" at %2.").arg(line.mid(0, end).toString(), chain()));
    }

    void setvar(QStringView rest)
    {
        qsizetype end = 0;
        while (end < rest.size() && !isBlank(rest[end]))
            ++end;
        const QStringView name = rest.mid(0, end);
        if (!IsScriptVariableName(name))
            fail(QStringLiteral("\":setvar\" needs a variable name (a letter or _, then letters, digits, _ or -) at %1.")
                     .arg(chain()));
        const QString value = unquote(rest.mid(end).trimmed(), u":setvar");
        const QString key = name.toString().toUpper();
        const bool unset = rest.mid(end).trimmed().isEmpty();
        mEvents.append({mHere, unset ? Event::Unset : Event::Set, key, value});
        if (mFixed.contains(key))
            return;
        if (unset)
            mVars.remove(key);
        else
            mVars.insert(key, value);
    }

    // A value as written, or in double quotes (a doubled quote stands for one).
    QString unquote(QStringView value, QStringView command) const
    {
        if (!value.startsWith(u'"'))
            return value.toString();
        QString out;
        qsizetype i = 1;
        for (; i < value.size(); ++i) {
            if (value[i] != u'"') {
                out += value[i];
                continue;
            }
            if (i + 1 < value.size() && value[i + 1] == u'"') {
                out += u'"';
                ++i;
                continue;
            }
            break;
        }
        if (i != value.size() - 1)
            fail(QStringLiteral("\":%1\" value: a quoted value ends with its closing quote, at %2.")
                     .arg(command.mid(1).toString(), chain()));
        return out;
    }

    // $(name) in a path, with the variables as they stand here.
    QString substitutePath(const QString &path) const
    {
        QString out;
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = path.indexOf(QStringLiteral("$("), from);
            const qsizetype close = at < 0 ? -1 : path.indexOf(u')', at + 2);
            if (close < 0 || !IsScriptVariableName(QStringView(path).mid(at + 2, close - at - 2))) {
                out += QStringView(path).mid(from);
                return out;
            }
            const QString name = path.mid(at + 2, close - at - 2);
            const auto found = mVars.constFind(name.toUpper());
            if (found == mVars.cend())
                fail(QStringLiteral("Variable $(%1) in \":r\" is not defined at %2.").arg(name, chain()));
            out += QStringView(path).mid(from, at - from);
            out += *found;
            from = close + 1;
        }
    }

    void include(QStringView rest, const QString &dir, qsizetype mainPos)
    {
        if (mCutting) {
            mNeedsCopy = true;
            return;
        }
        const QString written = substitutePath(unquote(rest, u":r"));
        if (written.isEmpty())
            fail(QStringLiteral("\":r\" needs the name of a file to include, at %1.").arg(chain()));
        const QString path = QDir::cleanPath(QDir(dir).absoluteFilePath(written));
        const QString relative = QDir(mMainDir).relativeFilePath(path);
        const QString shown = relative.startsWith(QLatin1String("..")) ? path : relative;
        const QFileInfo info(path);
        const QString canonical = info.canonicalFilePath();
        for (const Frame &f : mStack) {
            if (!canonical.isEmpty() && f.canonical == canonical)
                fail(QStringLiteral("Include cycle: %1 -> %2.").arg(chain(), shown));
        }
        if (mStack.size() >= kMaxIncludeDepth)
            fail(QStringLiteral("Includes nest deeper than %1 files at %2.").arg(kMaxIncludeDepth).arg(chain()));
        QString text;
        try {
            if (!mReader)
                throw AppError(errInvalidArgument, QStringLiteral("includes cannot be read here"));
            text = mReader(path);
        } catch (const AppError &e) {
            fail(QStringLiteral("Cannot include \"%1\" at %2: %3").arg(shown, chain(), e.description()));
        }
        expand(text, shown, canonical, info.absolutePath(), mainPos);
        // The line after the ":r" starts a line of its own.
        if (!text.isEmpty() && !text.endsWith(u'\n') && !text.endsWith(u'\r'))
            mOut += u'\n';
    }

    void onError(QStringView rest)
    {
        const QList<QStringView> words = rest.split(u' ', Qt::SkipEmptyParts);
        ScriptErrorMode mode = ScriptErrorMode::Prompt;
        if (words.size() == 2 && words[0].compare(u"error", Qt::CaseInsensitive) == 0) {
            if (words[1].compare(u"exit", Qt::CaseInsensitive) == 0)
                mode = ScriptErrorMode::Exit;
            else if (words[1].compare(u"ignore", Qt::CaseInsensitive) == 0)
                mode = ScriptErrorMode::Ignore;
        }
        if (mode == ScriptErrorMode::Prompt)
            fail(QStringLiteral("\":on error\" takes exit or ignore, at %1.").arg(chain()));
        mEvents.append({mHere, Event::OnError, {}, {}, mode});
    }

    const ScriptCommandOptions &mOptions;
    const IncludeReader &mReader;
    const QString *mScript = nullptr;
    QString mDelimiter;
    QString mMainDir;
    QString mMainShown;
    QString mOut;
    bool mWhole = false;
    const bool mCutting;
    bool mNeedsCopy = false;
    TextCuts mCuts;
    std::optional<Walk> mMainWalk;
    qsizetype mHere = 0; // where the command being read stands in text()
    QList<Chunk> mChunks;
    QList<Event> mEvents;
    QStringList mShown;
    QList<Frame> mStack;
    QHash<QString, QString> mVars;
    QSet<QString> mFixed;
};

// Where the next "$(" starts at or after from, or -1. Our own loop: Qt's
// search costs a call and a set-up per use, and a big script has many.
qsizetype findUse(const char16_t *p, qsizetype from, qsizetype n) noexcept
{
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i dollar = _mm_set1_epi16(short(u'$'));
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, dollar)));
        while (mask) {
            const qsizetype at = i + std::countr_zero(mask) / 2;
            if (at + 1 < n && p[at + 1] == u'(')
                return at;
            mask &= mask - 1;
            mask &= mask - 1; // both bytes of the character
        }
    }
#endif
    for (; i + 1 < n; ++i) {
        if (p[i] == u'$' && p[i + 1] == u'(')
            return i;
    }
    return -1;
}

qsizetype findUse(QStringView text, qsizetype from) noexcept
{
    return findUse(text.utf16(), from, text.size());
}

// Variables by upper-cased name. Names are ASCII (IsScriptVariableName), so
// a use is looked up without making a string of its name.
class Variables
{
public:
    explicit Variables(QHash<QString, QString> values) : mValues(std::move(values)) {}

    void set(const QString &key, const QString &value)
    {
        mValues.insert(key, value);
        mRecent = {};
    }
    void remove(const QString &key)
    {
        mValues.remove(key);
        mRecent = {};
    }

    // A script uses a few names over and over: the last ones found are
    // compared first, before the name is hashed.
    const QString *find(QStringView name) const
    {
        for (const Recent &r : mRecent) {
            if (r.value && sameName(name, r.key))
                return r.value;
        }
        constexpr qsizetype kShort = 64;
        char16_t upper[kShort];
        QString key;
        if (name.size() <= kShort) {
            for (qsizetype i = 0; i < name.size(); ++i)
                upper[i] = asciiUpper(name[i].unicode());
            key = QString::fromRawData(reinterpret_cast<const QChar *>(upper), name.size());
        } else {
            key = name.toString().toUpper();
        }
        const auto found = mValues.constFind(key);
        if (found == mValues.cend())
            return nullptr;
        Recent &slot = mRecent[mNextRecent++ % mRecent.size()];
        slot.key = found.key();
        slot.value = &*found;
        return slot.value;
    }

private:
    static char16_t asciiUpper(char16_t c) noexcept { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

    // key is upper-cased; names are ASCII.
    static bool sameName(QStringView name, const QString &key) noexcept
    {
        if (name.size() != key.size())
            return false;
        const char16_t *k = QStringView(key).utf16();
        for (qsizetype i = 0; i < name.size(); ++i) {
            if (asciiUpper(name[i].unicode()) != k[i])
                return false;
        }
        return true;
    }

    struct Recent
    {
        QString key;
        const QString *value = nullptr; // into mValues, until it changes
    };

    QHash<QString, QString> mValues;
    mutable std::array<Recent, 4> mRecent;
    mutable unsigned mNextRecent = 0;
};

// Appends the text with every $(name) replaced to out and returns true; on
// a variable without value, leaves out as it was and sets failure naming it.
// The pieces are found first, so that the text is written once, straight
// into out.
bool substituteInto(QString &out, QStringView text, const Variables &vars, QString &failure)
{
    struct Piece
    {
        qsizetype from, to; // text before the use
        const QString *value;
    };
    QVarLengthArray<Piece, 16> pieces;
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    qsizetype from = 0, search = 0, length = 0;
    for (;;) {
        const qsizetype at = findUse(p, search, n);
        if (at < 0)
            break;
        qsizetype end = at + 2;
        while (end < n && isNameChar(p[end], end == at + 2))
            ++end;
        if (end == at + 2 || end >= n || p[end] != u')') {
            search = end; // no use: stays text
            continue;
        }
        const QStringView name = text.mid(at + 2, end - at - 2);
        const QString *value = vars.find(name);
        if (!value) {
            failure = QStringLiteral("Variable $(%1) is not defined: the statement was not sent.")
                          .arg(name.toString());
            return false;
        }
        pieces.append({from, at, value});
        length += at - from + value->size();
        from = search = end + 1;
    }
    length += n - from;
    const qsizetype mark = out.size();
    out.resize(mark + length);
    QChar *w = out.data() + mark;
    auto put = [&w](const void *data, qsizetype count) {
        if (count > 0)
            std::memcpy(w, data, size_t(count) * sizeof(QChar));
        w += count;
    };
    for (const Piece &piece : pieces) {
        put(p + piece.from, piece.to - piece.from);
        put(piece.value->constData(), piece.value->size());
    }
    put(p + from, n - from);
    return true;
}

// The contexts of a split's origins; deque, so that they stay where they are
// as more come.
using OriginTable = std::deque<StatementOriginContext>;

// Walks the statements of the split text in order, with the commands that
// stand above each: its variables, its ":on error", its count, and where it
// came from.
class Placer
{
public:
    Placer(const Expander &expander, const StatementList &split, OriginTable &table)
        : mX(expander), mText(expander.text()), mChunks(expander.chunks()), mEvents(expander.events()),
          mSplit(split), mTable(table), mCuts(expander.cuts()), mVars(expander.fixedValues())
    {
        if (!mChunks.isEmpty()) {
            mLinePos = mChunks[0].outStart;
            mLine = mChunks[0].line;
        }
    }

    bool repeating() const
    {
        return std::any_of(mEvents.cbegin(), mEvents.cend(), [](const Event &e) { return e.kind == Event::Repeat; });
    }

    // Statement i of the split gets its variables, its SourcePos in the
    // script and its Origin; returns how often it runs (0 for the empty
    // record, which gets no Origin).
    qsizetype place(SQLStatement &st, qsizetype i)
    {
        const qsizetype sp = st.SourcePos;
        // (Past the last command nothing is left to apply.)
        const qsizetype end = st.Status == ssEmpty || mEv >= mEvents.size()
            ? sp
            : ends().sourceOffset(st.StartPos + st.SQLText.size());
        qsizetype repeats = applyCommands(end);
        const Chunk *chunk = locate(st);
        if (st.Status == ssEmpty)
            return 0;
        // A new context only where the file or ":on error" changes.
        const qsizetype file = chunk ? chunk->file : 0;
        const bool included = chunk && chunk->mainPos >= 0;
        if (!mContext || file != mContextFile || included != mContext->included || mMode != mContext->onError) {
            StatementOriginContext &context = mTable.emplace_back();
            context.file = mX.shownFiles().at(file);
            context.included = included;
            context.onError = mMode;
            mContext = &context;
            mContextFile = file;
        }
        const StatementOriginContext *context = mContext;
        const qsizetype length = st.SQLText.size();
        const qsizetype next = i + 1 < mSplit.size() ? mSplit[i + 1].SourcePos
                                                     : std::numeric_limits<qsizetype>::max();
        if (findUse(st.SQLText.view(), 0) >= 0 && usesBetween(sp, next))
            context = substituteIn(st, i, context);
        if (mLine > qsizetype(UINT32_MAX) || length > qsizetype(UINT32_MAX)) {
            StatementOriginContext &wide = mTable.emplace_back(*context);
            wide.line = mLine;
            wide.sourceLength = length;
            context = &wide;
        }
        st.Origin = StatementOriginRef(context, mLine, length);
        if (repeats == 0)
            repeats = repeatsBefore(next);
        return std::max<qsizetype>(repeats, 1);
    }

private:
    // Made once the split has all the cuts.
    CommentFreeOffsets &ends()
    {
        if (!mEnds)
            mEnds.emplace(mText, &mCuts);
        return *mEnds;
    }

    // Follows the commands above a statement's end; a counted delimiter
    // right at its end (kept by postfix) is its own: returns its count.
    qsizetype applyCommands(qsizetype end)
    {
        qsizetype repeats = 0;
        for (; mEv < mEvents.size() && mEvents[mEv].outPos <= end; ++mEv) {
            const Event &e = mEvents[mEv];
            const bool fixed = e.kind != Event::Repeat && mX.fixed().contains(e.name);
            if (e.kind == Event::Repeat) {
                if (e.outPos >= end && repeats == 0)
                    repeats = e.count;
            } else if (e.kind == Event::OnError) {
                mMode = e.mode;
            } else if (e.kind == Event::Set && !fixed) {
                mVars.set(e.name, e.value);
            } else if (e.kind == Event::Unset && !fixed) {
                mVars.remove(e.name);
            }
        }
        return repeats;
    }

    // A counted delimiter that ends the statement before the next one.
    qsizetype repeatsBefore(qsizetype next) const
    {
        for (qsizetype k = mEv; k < mEvents.size() && mEvents[k].outPos <= next; ++k) {
            if (mEvents[k].kind == Event::Repeat)
                return mEvents[k].count;
        }
        return 0;
    }

    // Its line, and its place in the script (an included one stands at its
    // ":r" line); the piece of text it came from, null without copy.
    const Chunk *locate(SQLStatement &st)
    {
        const qsizetype sp = st.SourcePos;
        while (mCh + 1 < mChunks.size() && mChunks[mCh + 1].outStart <= sp) {
            ++mCh;
            mLinePos = mChunks[mCh].outStart;
            mLine = mChunks[mCh].line;
        }
        // The split has just read this stretch of the text: counting is cheap.
        mLine += countLineBreaks(mText, mLinePos, sp);
        mLinePos = std::max(mLinePos, sp);
        if (mChunks.isEmpty())
            return nullptr;
        const Chunk &chunk = mChunks[mCh];
        st.SourcePos = chunk.mainPos >= 0 ? chunk.mainPos : chunk.srcStart + (sp - chunk.outStart);
        return &chunk;
    }

    // Whether "$(" stands in [from, to) of the text as given; the split text
    // can join one across a comment ("$/**/("), which does not count.
    bool usesBetween(qsizetype from, qsizetype to) const
    {
        const qsizetype n = mText.size();
        return findUse(QStringView(mText).utf16(), std::min(from, n), std::min(to, n - 1) + 1) >= 0;
    }

public:
    // Gives the statements whose variables were substituted their texts,
    // all slices of one buffer, which keeps the origins' table as the split's
    // buffer does.
    void finish(StatementList &split, const std::shared_ptr<const OriginTable> &table)
    {
        if (mSubstituted.empty())
            return;
        mOut.squeeze();
        struct Kept
        {
            QString text;
            std::shared_ptr<const OriginTable> table;
        };
        const auto kept = std::make_shared<const Kept>(Kept{std::move(mOut), table});
        const std::shared_ptr<const QString> buffer(kept, &kept->text);
        for (const Substituted &s : mSubstituted)
            split[s.index].SQLText = TextSlice(buffer, s.offset, s.length);
    }

private:
    // The context of the statement: a failed one gets its own, with the
    // message.
    const StatementOriginContext *substituteIn(SQLStatement &st, qsizetype i, const StatementOriginContext *context)
    {
        if (mOut.isEmpty()) {
            // Substituted texts are mostly no longer than what is left of
            // the script: room for them at once, never copied as they grow.
            // Pages not written are never touched.
            constexpr qsizetype kMostRoom = 32 * 1024 * 1024;
            mOut.reserve(std::min(mText.size() - std::min(st.StartPos, mText.size()), kMostRoom) + 64);
        }
        mOutAhead.before(mOut.data(), mOut.size() * qsizetype(sizeof(QChar)), mOut.capacity() * qsizetype(sizeof(QChar)));
        const qsizetype offset = mOut.size();
        QString failure;
        if (substituteInto(mOut, st.SQLText.view(), mVars, failure)) {
            mSubstituted.push_back({i, offset, mOut.size() - offset});
            return context;
        }
        st.Status = ssError;
        st.Message = failure;
        StatementOriginContext &failed = mTable.emplace_back(*context);
        failed.failure = failure;
        return &failed;
    }

    struct Substituted
    {
        qsizetype index, offset, length;
    };

    const Expander &mX;
    const QString &mText;
    const QList<Chunk> &mChunks;
    const QList<Event> &mEvents;
    const StatementList &mSplit;
    OriginTable &mTable;
    const StatementOriginContext *mContext = nullptr;
    qsizetype mContextFile = -1;
    const TextCuts &mCuts;
    std::optional<CommentFreeOffsets> mEnds;
    Variables mVars;
    ScriptErrorMode mMode = ScriptErrorMode::Prompt;
    QString mOut; // the substituted texts, one after the other
    FillAhead mOutAhead;
    std::vector<Substituted> mSubstituted;
    qsizetype mEv = 0, mCh = 0;
    qsizetype mLinePos = 0, mLine = 1;
};

// Splits what the expander made and gives each statement its origin; a
// counted statement is put in the list as often as it runs. -1 when a split
// without copy met an include.
qsizetype placeStatements(StatementList &statements, Expander &expander, const ScriptCommandOptions &options)
{
    StatementList split;
    // Kept alive by the statements' texts: handles point into it.
    const auto table = std::make_shared<OriginTable>();
    Placer placer(expander, split, *table);
    // Without counted delimiters the list is changed where it stands: a big
    // script's second list would cost more than all the rest. Known once
    // the split has found all the commands, before the first is placed.
    std::optional<bool> repeating;
    std::vector<qsizetype> runs; // how often each statement runs, when counted
    qsizetype placed = 0;
    auto placeNext = [&] {
        if (!repeating)
            repeating = placer.repeating();
        const qsizetype count = placer.place(split.data()[placed], placed);
        ++placed;
        if (count == 0)
            return false;
        if (*repeating)
            runs.push_back(count);
        return true;
    };
    // Each statement is placed as the split finds the one after it (its
    // place needs where that one starts), while its text is still in the
    // cache: placing them all afterwards read a big script twice.
    const auto found = [&](qsizetype i) {
        if (i > 0)
            placeNext();
    };
    if (expander.cutting()) {
        if (SplitScript(split, expander.text(), options.delimiter, options.postfix, expander.cuts(),
                        expander.marks(), found, table)
            < 0)
            return -1;
    } else {
        SplitScript(split, expander.text(), options.delimiter, options.postfix, expander.cuts(), found, table);
    }
    while (placed < split.size() && placeNext()) {
    }
    if (!repeating)
        repeating = placer.repeating();
    placer.finish(split, table);
    StatementList result;
    if (!*repeating) {
        result = std::move(split);
    } else {
        result.reserve(split.size());
        for (qsizetype i = 0; i < split.size(); ++i) {
            if (i >= qsizetype(runs.size())) {
                result.append(std::move(split[i])); // the empty record
                break;
            }
            const qsizetype count = runs[size_t(i)];
            for (qsizetype r = 1; r <= count; ++r) {
                result.append(split[i]);
                if (count == 1)
                    break;
                const StatementOriginRef &origin = split[i].Origin;
                StatementOriginContext &context = table->emplace_back(*origin.context());
                context.repeat = r;
                context.repeats = count;
                result.last().Origin = StatementOriginRef(&context, origin.line(), origin.sourceLength());
            }
        }
    }

    statements = std::move(result);
    if (statements.isEmpty())
        statements.append(SQLStatement());
    return statements.first().Status == ssEmpty ? 0 : statements.size();
}

} // namespace

bool IsScriptVariableName(QStringView name)
{
    if (name.isEmpty() || !isNameChar(name[0], true))
        return false;
    return std::all_of(name.begin() + 1, name.end(), [](QChar c) { return isNameChar(c, false); });
}

StatementOrigin StatementOriginRef::value() const
{
    StatementOrigin origin;
    origin.file = mContext->file;
    origin.line = line();
    origin.repeat = mContext->repeat;
    origin.repeats = mContext->repeats;
    origin.onError = mContext->onError;
    origin.included = mContext->included;
    origin.sourceLength = sourceLength();
    origin.failure = mContext->failure;
    return origin;
}

StatementOriginRef::Arrow StatementOriginRef::operator->() const
{
    return Arrow{value()};
}

const QString &StatementOriginRef::file() const noexcept
{
    return mContext->file;
}

qsizetype StatementOriginRef::line() const noexcept
{
    return mContext->line >= 0 ? mContext->line : qsizetype(mLine);
}

qsizetype StatementOriginRef::repeat() const noexcept
{
    return mContext->repeat;
}

qsizetype StatementOriginRef::repeats() const noexcept
{
    return mContext->repeats;
}

ScriptErrorMode StatementOriginRef::onError() const noexcept
{
    return mContext->onError;
}

bool StatementOriginRef::included() const noexcept
{
    return mContext->included;
}

qsizetype StatementOriginRef::sourceLength() const noexcept
{
    return mContext->sourceLength >= 0 ? mContext->sourceLength : qsizetype(mSourceLength);
}

const QString &StatementOriginRef::failure() const noexcept
{
    return mContext->failure;
}

QString StatementOrigin::where() const
{
    QString text = QStringLiteral("%1, line %2").arg(file).arg(line);
    if (repeats > 1)
        text += QStringLiteral(", run %1 of %2").arg(repeat).arg(repeats);
    return text;
}

qsizetype SplitScriptWithCommands(StatementList &statements, const QString &text,
                                  const ScriptCommandOptions &options, const IncludeReader &reader)
{
    Expander cutting(options, reader, Expander::Mode::Cut);
    cutting.beginScript(text);
    const qsizetype count = placeStatements(statements, cutting, options);
    if (count >= 0)
        return count;
    Expander copying(options, reader, Expander::Mode::Copy);
    copying.expandScript(text);
    return placeStatements(statements, copying, options);
}

} // namespace cvls
