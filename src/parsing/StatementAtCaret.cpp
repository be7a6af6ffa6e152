#include "parsing/StatementAtCaret.h"

#include "parsing/CommentBoundary.h"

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

} // namespace

qsizetype StatementAtCaret(const StatementList &statements, QStringView text, qsizetype caret)
{
    if (statements.isEmpty() || statements.front().Status == ssEmpty)
        return -1;
    const auto after = std::upper_bound(
        statements.cbegin(), statements.cend(), caret,
        [](qsizetype pos, const SQLStatement &s) { return pos < s.SourcePos; });
    const qsizetype k = (after - statements.cbegin()) - 1;
    if (k < 0)
        return 0;
    if (k + 1 < statements.size() && inIndentBefore(text, caret, statements.at(k + 1).SourcePos))
        return k + 1;
    return k;
}

qsizetype StatementSourceEnd(const SQLStatement &statement, QStringView text)
{
    // The splitter's walk over the kept text, from the statement's first
    // character: comments and code-0 characters are skipped, not counted.
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    qsizetype remaining = statement.SQLText.size();
    qsizetype runStart = std::clamp<qsizetype>(statement.SourcePos, 0, n);
    qsizetype pos = runStart;
    qsizetype usedUpTo = runStart;
    bool keeping = true;
    auto consume = [&](qsizetype runEnd, qsizetype &end) {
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
