#include "parsing/ScriptSplitter.h"

#include "common/BufferFill.h"
#include "parsing/CommentBoundary.h"
#include "parsing/Tokenizer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define CVLS_HAVE_SSE2 1
#endif

namespace cvls {

const QString kParsedMessage = QStringLiteral("Successfully parsed");

TextSlice::TextSlice(QString text)
    : mBuffer(std::make_shared<const QString>(std::move(text)))
{
    mLength = mBuffer->size();
}

TextSlice::TextSlice(std::shared_ptr<const QString> buffer, qsizetype offset, qsizetype length)
    : mBuffer(std::move(buffer)), mOffset(offset), mLength(length)
{
}

namespace {

// First index >= from holding a or b, or n. Our own loop on purpose: two of
// Qt's one-character searches (one per character, each result kept until
// passed) made the 40 MB split benchmark 30 % slower (228 ms against 175 ms).
qsizetype findEither(const char16_t *p, qsizetype from, qsizetype n, char16_t a, char16_t b) noexcept
{
    qsizetype i = from;
#ifdef CVLS_HAVE_SSE2
    const __m128i va = _mm_set1_epi16(short(a));
    const __m128i vb = _mm_set1_epi16(short(b));
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb));
        const unsigned mask = unsigned(_mm_movemask_epi8(hit));
        if (mask)
            return i + std::countr_zero(mask) / 2;
    }
#endif
    for (; i < n; ++i) {
        if (p[i] == a || p[i] == b)
            return i;
    }
    return n;
}

// Walks the text that survives comment removal, as runs [begin, end) of the
// given text that hold no code-0 character (the tokenizer drops those, so
// leaving them out keeps token offsets and buffer offsets the same). A run that
// follows a dropped code-0 character says so: the tokenizer ends a run of
// letters, digits or blanks there, so "G", code 0, "O" is not "GO".
//
// "/*" and "*/" are plain boundaries that alternately end and resume the kept
// text; where the two overlap ("*/*", "/*/") the "/*" wins.
//
// Cuts are left out whole: what they hold counts for nothing. With marks,
// the cuts are listed as the walk meets their marks.
class KeptRuns
{
public:
    explicit KeptRuns(QStringView text, const TextCuts *cuts = nullptr, const TextCutMarks *marks = nullptr)
        : mText(text.utf16()), mSize(text.size()),
          mCuts(cuts && (marks || !cuts->isEmpty()) ? cuts : nullptr), mMarks(marks)
    {
        nextCut();
    }
    // For the next piece of a text cut where no boundary spans the cut: goes on
    // from where the pieces before left off.
    KeptRuns(QStringView text, bool keeping, bool nulPending)
        : mText(text.utf16()), mSize(text.size()), mKeeping(keeping), mNulPending(nulPending), mCuts(nullptr)
    {
        nextCut();
    }
    bool keeping() const noexcept { return mKeeping; }
    bool nulPending() const noexcept { return mNulPending; }
    // Whether the marks' finder gave up (the runs then end early).
    bool abandoned() const noexcept { return mAbandoned; }

    // Throws what the marks' finder throws. The walk without marks stays
    // small enough to be inlined where it is used.
    bool next(qsizetype &begin, qsizetype &end, bool &afterNul)
    {
        if (mMarks)
            return nextMarked(begin, end, afterNul);
        return step<false>(begin, end, afterNul);
    }

private:
    [[gnu::noinline]] bool nextMarked(qsizetype &begin, qsizetype &end, bool &afterNul)
    {
        return step<true>(begin, end, afterNul);
    }

    template <bool Marked>
    bool step(qsizetype &begin, qsizetype &end, bool &afterNul)
    {
        const qsizetype n = mSize;
        while (!mDone) {
            qsizetype k;
            if constexpr (Marked)
                k = findMarked(mPos, mCutFrom);
            else
                k = findEither(mText, mPos, mCutFrom, u'*', u'\0');
            if (k == mCutFrom && k < n) {
                const qsizetype runStart = mRunStart;
                mPos = mBoundaryEnd = mRunStart = std::min(n, mCuts->at(mCut).to);
                ++mCut;
                nextCut();
                if (mKeeping && emit(runStart, k, begin, end, afterNul))
                    return true;
                continue;
            }
            if (k == n) {
                mDone = true;
                return mKeeping && emit(mRunStart, n, begin, end, afterNul);
            }
            if (Marked && isMark(mText[k])) {
                if (!askAbout(k)) {
                    mDone = mAbandoned = true;
                    return false;
                }
                // A cut it listed starts where the walk stands or soon
                // after: the walk goes on up to it.
                nextCut();
                if (mCutFrom <= k)
                    continue;
                if (mText[k] != u'*' && mText[k] != u'\0') {
                    mPos = k + 1;
                    continue;
                }
            }
            mPos = k + 1;
            if (mText[k] == u'\0') {
                if (mKeeping) {
                    const qsizetype runStart = mRunStart;
                    mRunStart = k + 1;
                    const bool emitted = emit(runStart, k, begin, end, afterNul);
                    mNulPending = true;
                    if (emitted)
                        return true;
                }
                continue;
            }
            const qsizetype boundary = CommentBoundaryAt(mText, n, k, mBoundaryEnd);
            if (boundary < 0)
                continue;
            const bool wasKeeping = mKeeping;
            const qsizetype runStart = mRunStart;
            mKeeping = !mKeeping;
            mPos = mBoundaryEnd = mRunStart = boundary + 2;
            if (wasKeeping && emit(runStart, boundary, begin, end, afterNul))
                return true;
        }
        return false;
    }

    // First index >= from (and < to, else to) holding '*', code 0 or a mark.
    qsizetype findMarked(qsizetype from, qsizetype to) const noexcept
    {
        const char16_t *p = mText;
        const char16_t mark = mMarks->mark, folded = mMarks->folded;
        qsizetype i = from;
#ifdef CVLS_HAVE_SSE2
        const __m128i star = _mm_set1_epi16(short(u'*'));
        const __m128i zero = _mm_setzero_si128();
        const __m128i vmark = _mm_set1_epi16(short(mark));
        const __m128i vfolded = _mm_set1_epi16(short(folded));
        const __m128i bit5 = _mm_set1_epi16(0x20);
        const __m128i bias = _mm_set1_epi16(short(0x8000));
        const __m128i ascii = _mm_set1_epi16(short(0x8000 + 127));
        const bool beyond = mMarks->beyondAscii;
        for (; i + 8 <= to; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, star), _mm_cmpeq_epi16(v, zero)),
                                       _mm_or_si128(_mm_cmpeq_epi16(v, vmark),
                                                    _mm_cmpeq_epi16(_mm_or_si128(v, bit5), vfolded)));
            if (beyond)
                hit = _mm_or_si128(hit, _mm_cmpgt_epi16(_mm_xor_si128(v, bias), ascii));
            const unsigned mask = unsigned(_mm_movemask_epi8(hit));
            if (mask)
                return i + std::countr_zero(mask) / 2;
        }
#endif
        for (; i < to; ++i) {
            const char16_t c = p[i];
            if (c == u'*' || c == u'\0' || isMark(c))
                return i;
        }
        return to;
    }

    bool isMark(char16_t c) const noexcept
    {
        return (mMarks->mark && c == mMarks->mark) || (mMarks->folded && (c | 0x20) == mMarks->folded)
            || (c >= 128 && mMarks->beyondAscii);
    }

    // The finder is asked about a mark at k, other than mark itself, only
    // when the character its gap away is blank. False when it gave up.
    bool askAbout(qsizetype k) const
    {
        if (!(mMarks->mark && mText[k] == mMarks->mark)) {
            const qsizetype at = k + mMarks->gap;
            if (at >= mSize || (mText[at] != u' ' && mText[at] != u'\t'))
                return true;
        }
        return mMarks->found(k);
    }

    // Where the next cut starts (the end of the text when none is left).
    void nextCut() noexcept
    {
        while (mCuts && mCut < mCuts->size() && mCuts->at(mCut).to <= mPos)
            ++mCut;
        mCutFrom = mCuts && mCut < mCuts->size() ? std::clamp(mCuts->at(mCut).from, mPos, mSize) : mSize;
    }

    bool emit(qsizetype from, qsizetype to, qsizetype &begin, qsizetype &end, bool &afterNul) noexcept
    {
        if (to <= from)
            return false;
        begin = from;
        end = to;
        afterNul = mNulPending;
        mNulPending = false;
        return true;
    }

    const char16_t *mText;
    qsizetype mSize;
    qsizetype mPos = 0;         // where the search goes on
    qsizetype mBoundaryEnd = 0; // end of the last boundary: its characters are used up
    qsizetype mRunStart = 0;    // start of the run being collected (kept parts only)
    bool mKeeping = true;
    bool mDone = false;
    bool mNulPending = false;   // a code-0 character was dropped since the last run
    const TextCuts *mCuts;
    qsizetype mCut = 0;         // the next cut
    qsizetype mCutFrom = 0;     // where it starts
    const TextCutMarks *mMarks = nullptr;
    bool mAbandoned = false;
};

// Positions of the comment-free text before which a code-0 character was
// dropped; none at all for the usual text without such characters.
class TokenBreaks
{
public:
    bool any() const noexcept { return !mBits.empty(); }
    bool at(qsizetype pos) const noexcept
    {
        return !mBits.empty() && (mBits[size_t(pos) >> 6] >> (pos & 63)) & 1u;
    }
    void set(qsizetype pos, qsizetype capacity)
    {
        if (mBits.empty())
            mBits.assign(size_t(capacity / 64 + 1), 0);
        mBits[size_t(pos) >> 6] |= uint64_t(1) << (pos & 63);
    }

private:
    std::vector<uint64_t> mBits;
};

// The token run at pos, ended early where a code-0 character was dropped.
inline TokenRun runAt(QStringView s, qsizetype pos, const TokenBreaks &breaks) noexcept
{
    if (!breaks.any())
        return tokenRunAt(s, pos);
    const char16_t *p = s.utf16();
    const qsizetype n = s.size();
    const TokenClass cls = detail::charClass(p[pos]);
    qsizetype end = pos + 1;
    if (cls == tkSpace || cls == tkWord || cls == tkDigits) {
        while (end < n && !breaks.at(end) && detail::charClass(p[end]) == cls)
            ++end;
    } else if (QChar::isHighSurrogate(p[pos]) && end < n && !breaks.at(end)
               && QChar::isLowSurrogate(p[end])) {
        ++end;
    }
    return {end - pos, cls};
}

// Translates ascending offsets of the comment-free text back to offsets of the
// text as given, by walking the kept runs a second time.
class SourceMapper
{
public:
    explicit SourceMapper(QStringView text, const TextCuts *cuts = nullptr) : mRuns(text, cuts) {}

    qsizetype sourceOffset(qsizetype cleanOffset) noexcept
    {
        if (!mStarted) {
            mStarted = true;
            bool afterNul;
            mHaveRun = mRuns.next(mBegin, mEnd, afterNul);
        }
        if (!mHaveRun)
            return 0;
        while (cleanOffset >= mCleanStart + (mEnd - mBegin)) {
            qsizetype b, e;
            bool afterNul;
            if (!mRuns.next(b, e, afterNul))
                break;
            mCleanStart += mEnd - mBegin;
            mBegin = b;
            mEnd = e;
        }
        return mBegin + (cleanOffset - mCleanStart);
    }

private:
    KeptRuns mRuns;
    bool mStarted = false;
    bool mHaveRun = false;
    qsizetype mBegin = 0, mEnd = 0, mCleanStart = 0;
};

// The comment-free text: the given text itself (shared, not copied) when no
// comment or code-0 character is in it, else a copy of the kept runs.
// Null when the marks' finder gave up.
std::shared_ptr<const QString> removeComments(const QString &text, bool &unchanged,
                                              TokenBreaks &breaks, const TextCuts *cuts,
                                              const TextCutMarks *marks)
{
    KeptRuns runs(text, cuts, marks);
    qsizetype b = 0, e = 0;
    bool afterNul = false;
    if (!runs.next(b, e, afterNul)) {
        if (runs.abandoned())
            return nullptr;
        unchanged = text.isEmpty();
        return std::make_shared<const QString>();
    }
    qsizetype b2 = 0, e2 = 0;
    bool afterNul2 = false;
    const bool more = runs.next(b2, e2, afterNul2);
    if (runs.abandoned())
        return nullptr;
    unchanged = !more && b == 0 && e == text.size();
    if (unchanged)
        return std::make_shared<const QString>(text); // shares the data

    // Sized for the whole text, filled, then cut back: the unused tail is never
    // touched and goes back to the system when the string is squeezed.
    QString clean(text.size(), Qt::Uninitialized);
    PrepareBufferForFill(clean.data(), text.size() * qsizetype(sizeof(QChar)));
    QChar *const first = clean.data();
    QChar *out = first;
    auto copy = [&](qsizetype from, qsizetype to, bool brk) {
        if (brk && out != first)
            breaks.set(out - first, text.size());
        std::memcpy(out, text.constData() + from, size_t(to - from) * sizeof(QChar));
        out += to - from;
    };
    copy(b, e, afterNul);
    if (more) {
        copy(b2, e2, afterNul2);
        while (runs.next(b, e, afterNul))
            copy(b, e, afterNul);
        if (runs.abandoned())
            return nullptr;
    }
    clean.resize(out - first);
    clean.squeeze();
    return std::make_shared<const QString>(std::move(clean));
}

constexpr char16_t asciiUpper(char16_t c) noexcept
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

inline bool isRunClass(TokenClass c) noexcept
{
    return c == tkSpace || c == tkWord || c == tkDigits;
}

// The delimiter as one token, upper-cased; invalid when it is not exactly one
// token, since then no token can equal it.
class Delimiter
{
public:
    explicit Delimiter(const QString &text)
    {
        if (text.isEmpty())
            return;
        const TokenRun run = tokenRunAt(text, 0);
        if (run.cls == tkNull || run.length != text.size())
            return;
        mValid = true;
        mClass = run.cls;
        mUpper.resize(text.size());
        for (qsizetype i = 0; i < text.size(); ++i)
            mUpper[i] = text[i].toUpper();
        // Letters, digits and blanks are ASCII; other tokens are one character
        // (two UTF-16 units for one beyond 16 bits).
        const char16_t c = text[0].unicode();
        mAscii = c < 128;
        mFirstUpper = asciiUpper(c);
        mFirstLower = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        mUpperCode = QChar::toUpper(codeAt(text, 0, text.size()));
    }

    qsizetype length() const noexcept { return mUpper.size(); }

    // Whether the token run at pos is the delimiter.
    bool matches(QStringView s, qsizetype pos, const TokenRun &run) const noexcept
    {
        if (!mValid || run.length != mUpper.size() || run.cls != mClass)
            return false;
        const QChar *u = mUpper.constData();
        if (mAscii) {
            for (qsizetype i = 0; i < run.length; ++i) {
                if (asciiUpper(s[pos + i].unicode()) != u[i].unicode())
                    return false;
            }
            return true;
        }
        return QChar::toUpper(codeAt(s, pos, run.length)) == mUpperCode;
    }

    // Start of the first delimiter token at or after pos, which is a token
    // boundary; n when there is none. Token boundaries only depend on the
    // neighbouring characters, so candidates are checked where they stand.
    qsizetype find(QStringView s, qsizetype pos, const TokenBreaks &breaks) const noexcept
    {
        const qsizetype n = s.size();
        if (!mValid)
            return n;
        if (!mAscii) {
            while (pos < n) {
                const TokenRun run = runAt(s, pos, breaks);
                if (matches(s, pos, run))
                    return pos;
                pos += run.length;
            }
            return n;
        }
        const char16_t *p = s.utf16();
        const qsizetype len = mUpper.size();
        const bool runClass = isRunClass(mClass);
        while ((pos = findEither(p, pos, n, mFirstUpper, mFirstLower)) < n) {
            if (pos + len <= n && isTokenAt(p, n, pos, len, runClass, breaks)) {
                bool equal = true;
                for (qsizetype i = 1; i < len && equal; ++i)
                    equal = asciiUpper(p[pos + i]) == mUpper[i].unicode();
                if (equal)
                    return pos;
            }
            ++pos;
        }
        return n;
    }

private:
    // The character of a one-character token of `length` UTF-16 units at pos.
    static char32_t codeAt(QStringView s, qsizetype pos, qsizetype length) noexcept
    {
        return length == 2 ? QChar::surrogateToUcs4(s[pos], s[pos + 1]) : s[pos].unicode();
    }

    // Whether [pos, pos + len) can be one whole token of the delimiter's class.
    bool isTokenAt(const char16_t *p, qsizetype n, qsizetype pos, qsizetype len, bool runClass,
                   const TokenBreaks &breaks) const noexcept
    {
        if (!runClass)
            return true;
        if (pos > 0 && !breaks.at(pos) && detail::charClass(p[pos - 1]) == mClass)
            return false;
        if (pos + len < n && !breaks.at(pos + len) && detail::charClass(p[pos + len]) == mClass)
            return false;
        for (qsizetype i = 1; i < len; ++i) {
            if (breaks.at(pos + i))
                return false;
        }
        return true;
    }

    bool mValid = false;
    bool mAscii = false;
    TokenClass mClass = tkNull;
    QString mUpper;
    char16_t mFirstUpper = 0, mFirstLower = 0;
    char32_t mUpperCode = 0; // the character of a non-ASCII delimiter, upper-cased
};

inline bool isBlankToken(QStringView s, qsizetype pos, const TokenRun &run) noexcept
{
    return run.cls == tkSpace || s[pos] == u'\r' || s[pos] == u'\n';
}

// Walks the tokens of the comment-free text and reports each statement as
// the range [begin, end) of its text; begin is also its StartPos, next where
// the scan goes on (n for the last). The sink returns false to stop. Returns
// the StartPos of the statement left open at the end (which then has no text).
template <typename Sink>
qsizetype scanStatements(QStringView s, const TokenBreaks &breaks, const Delimiter &delim,
                         bool postfix, Sink &&sink)
{
    const qsizetype n = s.size();
    qsizetype startPos = 0;
    qsizetype pos = 0;
    while (pos < n) {
        // At the start of a statement: blanks before it belong to no statement,
        // and a delimiter there closes nothing.
        TokenRun run = runAt(s, pos, breaks);
        if (delim.matches(s, pos, run)) {
            pos += run.length;
            continue;
        }
        while (isBlankToken(s, pos, run)) {
            pos += run.length;
            if (pos >= n)
                break;
            run = runAt(s, pos, breaks);
        }
        startPos = pos;
        if (pos >= n)
            break;
        if (delim.matches(s, pos, run)) {
            pos += run.length;
            continue;
        }
        // Inside a statement every token up to the delimiter is part of its text.
        const qsizetype end = delim.find(s, pos + run.length, breaks);
        if (end >= n) {
            sink(startPos, n, n);
            return startPos;
        }
        if (!sink(startPos, postfix ? end + delim.length() : end, end + delim.length()))
            return startPos;
        pos = end + delim.length();
    }
    return startPos;
}

} // namespace

qsizetype SplitScript(StatementList &statements, const QString &text, const QString &delimiter,
                      bool postfix)
{
    return SplitScript(statements, text, delimiter, postfix, TextCuts());
}

namespace {

template <typename Found>
qsizetype splitScript(StatementList &statements, const QString &text, const QString &delimiter,
                      bool postfix, const TextCuts &cuts, const Found &found, std::shared_ptr<const void> keep = {},
                      const TextCutMarks *marks = nullptr)
{
    statements = StatementList();

    bool unchanged = false;
    TokenBreaks breaks;
    std::shared_ptr<const QString> buffer = removeComments(text, unchanged, breaks, &cuts, marks);
    if (!buffer)
        return -1;
    if (keep) {
        struct Kept
        {
            std::shared_ptr<const QString> text;
            std::shared_ptr<const void> keep;
        };
        const auto kept = std::make_shared<const Kept>(Kept{std::move(buffer), std::move(keep)});
        buffer = std::shared_ptr<const QString>(kept, kept->text.get());
    }
    const QStringView s(*buffer);
    const Delimiter delim(delimiter);

    // Counting first lets the list be allocated once at its exact size.
    qsizetype count = 0;
    scanStatements(s, breaks, delim, postfix, [&](qsizetype, qsizetype, qsizetype) {
        ++count;
        return true;
    });

    SourceMapper mapper(text, &cuts);
    auto sourcePos = [&](qsizetype cleanPos) {
        return unchanged ? cleanPos : mapper.sourceOffset(cleanPos);
    };

    statements.reserve(qMax<qsizetype>(count, 1));
    PrepareBufferForFill(statements.data(), statements.capacity() * qsizetype(sizeof(SQLStatement)));
    const qsizetype openStart = scanStatements(s, breaks, delim, postfix, [&](qsizetype begin, qsizetype end, qsizetype) {
        SQLStatement &st = statements.emplace_back();
        st.SQLText = TextSlice(buffer, begin, end - begin);
        st.Message = kParsedMessage;
        st.Status = ssOK;
        st.Pane = opSQL;
        st.StartPos = begin;
        st.SourcePos = sourcePos(begin);
        found(statements.size() - 1);
        return true;
    });

    if (statements.isEmpty()) {
        // The one empty record keeps where the last (empty) statement began.
        SQLStatement &empty = statements.emplace_back();
        empty.StartPos = openStart;
        empty.SourcePos = sourcePos(openStart);
        return 0;
    }
    return statements.size();
}

} // namespace

qsizetype SplitScript(StatementList &statements, const QString &text, const QString &delimiter,
                      bool postfix, const TextCuts &cuts)
{
    return splitScript(statements, text, delimiter, postfix, cuts, [](qsizetype) {});
}

qsizetype SplitScript(StatementList &statements, const QString &text, const QString &delimiter,
                      bool postfix, const TextCuts &cuts, const std::function<void(qsizetype)> &found,
                      std::shared_ptr<const void> keep)
{
    return splitScript(statements, text, delimiter, postfix, cuts, found, std::move(keep));
}

qsizetype SplitScript(StatementList &statements, const QString &text, const QString &delimiter,
                      bool postfix, const TextCuts &cuts, const TextCutMarks &marks,
                      const std::function<void(qsizetype)> &found, std::shared_ptr<const void> keep)
{
    return splitScript(statements, text, delimiter, postfix, cuts, found, std::move(keep), &marks);
}

struct ScriptSplitStream::Impl
{
    // The delimiter token is checked against the character after it (and a
    // pair of surrogates is one character): a statement ending this close to
    // the end of what is held waits for the next piece.
    static constexpr qsizetype kLookahead = 2;

    Impl(const QString &delimiter, bool postfix, StatementFound found)
        : delim(delimiter), postfix(postfix), found(std::move(found))
    {
    }

    void cleanUp(QStringView source)
    {
        KeptRuns runs(source, keeping, nulPending);
        qsizetype b = 0, e = 0;
        bool afterNul = false;
        while (runs.next(b, e, afterNul)) {
            const qsizetype at = cleanBase + clean.size();
            if (afterNul && at > 0)
                breakAt.push_back(at);
            clean.append(source.sliced(b, e - b));
        }
        keeping = runs.keeping();
        nulPending = runs.nulPending();
    }

    void scan(bool atEnd)
    {
        TokenBreaks breaks;
        for (const qsizetype at : breakAt)
            breaks.set(at - cleanBase, clean.size());
        const QStringView s(clean);
        const qsizetype n = s.size();
        qsizetype resume = 0;
        const qsizetype open = scanStatements(s, breaks, delim, postfix,
                                              [&](qsizetype begin, qsizetype end, qsizetype next) {
            if (!atEnd && next + kLookahead > n)
                return false;
            found(cleanBase + begin, s.sliced(begin, end - begin));
            ++count;
            resume = next;
            return true;
        });
        if (atEnd) {
            openStart = cleanBase + open;
            return;
        }
        if (resume == 0)
            return;
        clean.remove(0, resume);
        cleanBase += resume;
        std::erase_if(breakAt, [&](qsizetype at) { return at < cleanBase; });
    }

    Delimiter delim;
    bool postfix;
    StatementFound found;
    QString pending;        // source held back: a comment boundary may span its cut
    bool keeping = true;    // outside a comment where the source handed over ends
    bool nulPending = false;
    QString clean;          // comment-free text from the first statement not yet found
    qsizetype cleanBase = 0; // offset of clean in the whole comment-free text
    std::vector<qsizetype> breakAt; // whole-text offsets where a code-0 character went
    qsizetype count = 0;
    qsizetype openStart = 0;
};

ScriptSplitStream::ScriptSplitStream(const QString &delimiter, bool postfix, StatementFound found)
    : d(std::make_unique<Impl>(delimiter, postfix, std::move(found)))
{
}

ScriptSplitStream::~ScriptSplitStream() = default;

void ScriptSplitStream::append(QStringView piece)
{
    QString joined;
    QStringView source = piece;
    if (!d->pending.isEmpty()) {
        joined.reserve(d->pending.size() + piece.size());
        joined.append(d->pending);
        joined.append(piece);
        source = joined;
    }
    // Cut after a character that is neither '/' nor '*': no "/*" or "*/" can
    // then span the cut, so each side is cleaned alone.
    qsizetype cut = source.size();
    while (cut > 0 && (source[cut - 1] == u'/' || source[cut - 1] == u'*'))
        --cut;
    d->cleanUp(source.first(cut));
    d->pending = source.sliced(cut).toString();
    d->scan(false);
}

qsizetype ScriptSplitStream::finish()
{
    d->cleanUp(d->pending);
    d->pending.clear();
    d->scan(true);
    return d->count;
}

qsizetype ScriptSplitStream::openStart() const
{
    return d->openStart;
}

struct CommentFreeOffsets::Impl
{
    Impl(QStringView text, const TextCuts *cuts) : mapper(text, cuts) {}
    SourceMapper mapper;
};

CommentFreeOffsets::CommentFreeOffsets(QStringView text, const TextCuts *cuts)
    : d(std::make_unique<Impl>(text, cuts))
{
}
CommentFreeOffsets::~CommentFreeOffsets() = default;

qsizetype CommentFreeOffsets::sourceOffset(qsizetype cleanOffset)
{
    return d->mapper.sourceOffset(cleanOffset);
}

} // namespace cvls
