/*
 * Maps a caret to the statement it stands in, and a statement back to the place where its text
 * ends in the source. Both StatementAtCaret overloads hand their start offsets to atCaret, which
 * bisects them and lets inIndentBefore decide whether the caret belongs to the following
 * statement. StatementSourceEnd walks the source from the statement's start until as many kept
 * characters have passed as the statement holds.
 */
#include "parsing/StatementAtCaret.h"

#include "parsing/CommentBoundary.h"
#include "parsing/ScriptCommands.h"

#include <algorithm>

namespace cvls {

namespace {

bool isIndent(QChar c) noexcept
{
    return c == u' ' || c == u'\t';
}

// Whether only spaces and tabs stand between the start of the caret's line
// and `next`, so the caret sits in the indentation before it.
bool inIndentBefore(QStringView text, qsizetype caret, qsizetype next) noexcept
{
    // The first check keeps text[i] in bounds should a start lie beyond the text.
    if (next > text.size() || caret > next)
        return false;
    for (qsizetype i = caret; i < next; ++i) {
        if (!isIndent(text[i]))
            return false;
    }
    for (qsizetype i = caret - 1; i >= 0; --i) {
        if (text[i] == u'\n' || text[i] == u'\r')
            return true;
        if (!isIndent(text[i]))
            return false;
    }
    return true;
}

// The rule of StatementAtCaret over the ascending starts a list gives.
template <typename Starts, typename StartOf>
qsizetype atCaret(const Starts &starts, StartOf startOf, QStringView text, qsizetype caret)
{
    // Finds the first start beyond the caret, so the starts must ascend. Take "a;", a line break
    // and "  b", with starts 0 and 5: caret 4 gives k = 0, then moves on to 1 because blanks alone
    // lead from the line's start to b; caret 2, on the line break, stays at 0.
    const auto after = std::upper_bound(starts.cbegin(), starts.cend(), caret,
                                        [&](qsizetype pos, const auto &s) { return pos < startOf(s); });
    const qsizetype k = (after - starts.cbegin()) - 1;
    if (k < 0)
        return 0;
    if (k + 1 < starts.size() && inIndentBefore(text, caret, startOf(starts.at(k + 1))))
        return k + 1;
    return k;
}

} // namespace

qsizetype StatementAtCaret(const StatementList &statements, QStringView text, qsizetype caret)
{
    if (statements.isEmpty() || statements.front().Status == ssEmpty)
        return -1;
    return atCaret(statements, [](const SQLStatement &s) { return s.SourcePos; }, text, caret);
}

qsizetype StatementAtCaret(const QList<qsizetype> &starts, QStringView text, qsizetype caret)
{
    if (starts.isEmpty())
        return -1;
    return atCaret(starts, [](qsizetype s) { return s; }, text, caret);
}

qsizetype StatementSourceEnd(const SQLStatement &statement, QStringView text)
{
    // The splitter's walk over the kept text, from the statement's first
    // character: comments and code-0 characters are skipped, not counted.
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    const StatementOriginRef &origin = statement.Origin;
    if (origin && origin.included()) {
        // It stands for its ":r" line.
        const qsizetype from = std::clamp<qsizetype>(statement.SourcePos, 0, n);
        const qsizetype nl = text.indexOf(u'\n', from);
        return nl < 0 ? n : nl;
    }
    qsizetype remaining = origin ? origin.sourceLength() : statement.SQLText.size();
    qsizetype runStart = std::clamp<qsizetype>(statement.SourcePos, 0, n);
    qsizetype pos = runStart;
    qsizetype usedUpTo = runStart;
    bool keeping = true;
    auto consume = [&](qsizetype runEnd, qsizetype &end) {
        // Equality counts as done, so a statement that fills the run exactly ends before the
        // comment that follows it.
        if (remaining <= runEnd - runStart) {
            end = runStart + remaining;
            return true;
        }
        remaining -= runEnd - runStart;
        return false;
    };
    qsizetype end = runStart;
    if (remaining <= 0)
        return end;
    while (pos < n) {
        const char16_t c = p[pos];
        const qsizetype k = pos++;
        if (c == u'\0') {
            if (keeping) {
                if (consume(k, end))
                    return end;
                runStart = k + 1;
            }
            continue;
        }
        if (c != u'*')
            continue;
        const qsizetype boundary = CommentBoundaryAt(p, n, k, usedUpTo);
        if (boundary < 0)
            continue;
        if (keeping && consume(boundary, end))
            return end;
        keeping = !keeping;
        pos = usedUpTo = runStart = boundary + 2;
    }
    if (keeping && consume(n, end))
        return end;
    return n;
}

} // namespace cvls
