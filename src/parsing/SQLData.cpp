/*
 * Cuts a script into statements at a delimiter token, after taking out block comments and code-0
 * characters. SplitScript() walks the resulting buffer token by token and makes each statement a
 * slice of it, so the statements share that one buffer and keep it alive. Positions are kept
 * twice: in the comment-free text and, through SourceMapper, in the text as given. Removal and
 * mapping both walk KeptRuns, so they agree on what was left out.
 */
#include "parsing/SQLData.h"

#include "parsing/Utils_StrTokenize.h"

namespace cvls {

const QString kParsedMessage = QStringLiteral("Successfully parsed");

TextSlice::TextSlice(QString text)
    : mBuffer(std::make_shared<const QString>(std::move(text)))
{
    mLength = mBuffer->size();
}

// Many slices can share one buffer; offset and length are taken as given, so the caller keeps them
// inside it.
TextSlice::TextSlice(std::shared_ptr<const QString> buffer, qsizetype offset, qsizetype length)
    : mBuffer(std::move(buffer)), mOffset(offset), mLength(length)
{
}

namespace {

// Walks the text that survives comment removal, as runs [begin, end) of the
// given text that hold no code-0 character (the tokenizer drops those, so
// leaving them out keeps token offsets and buffer offsets the same).
//
// "/*" and "*/" are plain boundaries that alternately end and resume the kept
// text; where the two overlap ("*/*", "/*/") the "/*" wins.
class KeptRuns
{
public:
    explicit KeptRuns(QStringView text) : mText(text) {}

    bool next(qsizetype &begin, qsizetype &end)
    {
        for (;;) {
            if (mPartPos < mPartEnd) {
                if (mText[mPartPos].unicode() == 0) {
                    ++mPartPos;
                    continue;
                }
                const qsizetype nul =
                    mText.sliced(mPartPos, mPartEnd - mPartPos).indexOf(QChar(u'\0'));
                begin = mPartPos;
                end = nul < 0 ? mPartEnd : mPartPos + nul;
                mPartPos = end;
                return true;
            }
            if (mDone)
                return false;
            qsizetype bBegin, bEnd;
            const bool found = findBoundary(mScan, bBegin, bEnd);
            if (!found)
                bBegin = bEnd = mText.size();
            if (mKeeping) {
                mPartPos = mScan;
                mPartEnd = bBegin;
            }
            mKeeping = !mKeeping;
            mScan = bEnd;
            mDone = !found;
        }
    }

private:
    bool findBoundary(qsizetype from, qsizetype &begin, qsizetype &end) const
    {
        const qsizetype n = mText.size();
        for (;;) {
            const qsizetype k = mText.indexOf(QChar(u'*'), from);
            if (k < 0)
                return false;
            if (k - 1 >= from && mText[k - 1] == u'/') {
                begin = k - 1;
            } else if (k + 1 < n && mText[k + 1] == u'/') {
                // "*/*": the "/*" takes precedence over the "*/".
                begin = (k + 2 < n && mText[k + 2] == u'*') ? k + 1 : k;
            } else {
                from = k + 1;
                continue;
            }
            end = begin + 2;
            return true;
        }
    }

    QStringView mText;
    qsizetype mScan = 0;
    qsizetype mPartPos = 0;
    qsizetype mPartEnd = 0;
    bool mKeeping = true;
    bool mDone = false;
};

// Translates ascending offsets of the comment-free text back to offsets of the
// text as given, by walking the kept runs a second time.
class SourceMapper
{
public:
    explicit SourceMapper(QStringView text) : mRuns(text)
    {
        mHaveRun = mRuns.next(mBegin, mEnd);
    }

    qsizetype sourceOffset(qsizetype cleanOffset)
    {
        if (!mHaveRun)
            return 0;
        while (cleanOffset >= mCleanStart + (mEnd - mBegin)) {
            qsizetype b, e;
            if (!mRuns.next(b, e))
                break;
            mCleanStart += mEnd - mBegin;
            mBegin = b;
            mEnd = e;
        }
        return mBegin + (cleanOffset - mCleanStart);
    }

private:
    KeptRuns mRuns;
    bool mHaveRun = false;
    qsizetype mBegin = 0, mEnd = 0, mCleanStart = 0;
};

std::shared_ptr<const QString> removeComments(const QString &text, bool &unchanged)
{
    KeptRuns runs(text);
    qsizetype b = 0, e = 0;
    if (!runs.next(b, e)) {
        // A text that held only comments is not empty but yields nothing, so its positions still
        // go through the mapper.
        unchanged = text.isEmpty();
        return std::make_shared<const QString>();
    }
    qsizetype b2, e2;
    const bool more = runs.next(b2, e2);
    // Only a single run over the whole text proves that nothing was taken out, hence the second
    // run read ahead of any copying.
    if (!more && b == 0 && e == text.size()) {
        unchanged = true;
        return std::make_shared<const QString>(text); // shares the data, no copy
    }
    unchanged = false;
    QString clean;
    clean.reserve(text.size());
    clean.append(QStringView(text).sliced(b, e - b));
    if (more) {
        clean.append(QStringView(text).sliced(b2, e2 - b2));
        while (runs.next(b, e))
            clean.append(QStringView(text).sliced(b, e - b));
    }
    // The statements keep this buffer alive, and its spare room with it. With 800 characters kept
    // of 1000 at least 200 are spare, more than 100, so it is trimmed.
    if (clean.capacity() - clean.size() > clean.size() / 8)
        clean.squeeze();
    return std::make_shared<const QString>(std::move(clean));
}

// The delimiter as one token, upper-cased; invalid when it is not exactly one
// token, since then no token can equal it.
struct Delimiter
{
    explicit Delimiter(const QString &text)
    {
        if (text.isEmpty())
            return;
        const TokenRun run = tokenRunAt(text, 0);
        // A delimiter that the tokenizer cuts in two leaves valid false, and the script then
        // becomes one statement.
        if (run.cls == tkNull || run.length != text.size())
            return;
        valid = true;
        cls = run.cls;
        upper.resize(text.size());
        for (qsizetype i = 0; i < text.size(); ++i)
            upper[i] = text[i].toUpper();
    }

    bool matches(QStringView s, qsizetype pos, const TokenRun &run) const noexcept
    {
        if (!valid || run.length != upper.size() || run.cls != cls)
            return false;
        const QChar *u = upper.constData();
        for (qsizetype i = 0; i < run.length; ++i) {
            if (s[pos + i] != u[i] && s[pos + i].toUpper() != u[i])
                return false;
        }
        return true;
    }

    bool valid = false;
    TokenClass cls = tkNull;
    QString upper;
};

inline bool isBlankToken(QStringView s, qsizetype pos, const TokenRun &run) noexcept
{
    return run.cls == tkSpace || s[pos] == u'\r' || s[pos] == u'\n';
}

} // namespace

// Always leaves a record in statements; 0 is returned when it is only the empty one. For " a; b"
// split at ';' (a token of its own) the slices are [1, 2) and [4, 5), with postfix [1, 3) for the
// first.
qsizetype SplitScript(StatementList &statements, const QString &text, const QString &delimiter,
                      bool postfix)
{
    statements = StatementList();

    bool unchanged = false;
    const std::shared_ptr<const QString> buffer = removeComments(text, unchanged);
    const QStringView s(*buffer);
    const qsizetype n = s.size();
    const Delimiter delim(delimiter);
    SourceMapper mapper(text);
    // startPos only grows, which is the order the mapper needs.
    auto sourcePos = [&](qsizetype cleanPos) {
        return unchanged ? cleanPos : mapper.sourceOffset(cleanPos);
    };

    qsizetype startPos = 0;     // first token of the statement being collected
    qsizetype stmtStart = -1;   // where its text starts; -1 while it has none
    bool atStart = true;
    auto closeStatement = [&](qsizetype end) {
        SQLStatement st;
        st.SQLText = TextSlice(buffer, stmtStart, end - stmtStart);
        st.Message = kParsedMessage;
        st.Status = ssOK;
        st.Pane = opSQL;
        st.StartPos = startPos;
        st.SourcePos = sourcePos(startPos);
        statements.append(std::move(st));
        stmtStart = -1;
    };

    qsizetype pos = 0;
    while (pos < n) {
        TokenRun run = tokenRunAt(s, pos);
        if (delim.matches(s, pos, run)) {
            if (stmtStart >= 0)
                closeStatement(postfix ? pos + run.length : pos);
            atStart = true;
            pos += run.length;
            continue;
        }
        if (atStart) {
            while (isBlankToken(s, pos, run)) {
                pos += run.length;
                if (pos >= n)
                    break;
                run = tokenRunAt(s, pos);
            }
            startPos = pos;
            if (pos >= n)
                break;
        }
        // A delimiter right after the blanks closes nothing: the statement is empty.
        if (!delim.matches(s, pos, run)) {
            if (stmtStart < 0)
                stmtStart = pos;
            // Not reached for such a delimiter, so blanks after it are still skipped.
            atStart = false;
        }
        pos += run.length;
    }
    // A last statement needs no delimiter; blanks at the end of the text stay part of it.
    if (stmtStart >= 0)
        closeStatement(n);

    if (statements.isEmpty()) {
        SQLStatement empty;
        empty.StartPos = startPos;
        empty.SourcePos = sourcePos(startPos);
        statements.append(std::move(empty));
        return 0;
    }
    return statements.size();
}

} // namespace cvls
