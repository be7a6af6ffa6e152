#pragma once

#include <QtGlobal>

namespace cvls {

// Where the "/*" or "*/" that uses the '*' at k begins, or -1 when that '*'
// is in neither. Characters before usedUpTo belong to an earlier boundary.
// Where the two overlap ("*/*") the "/*" wins. The splitter and the editor's
// highlighter both ask this, so what looks like a comment is what is removed.
inline qsizetype CommentBoundaryAt(const char16_t *p, qsizetype n, qsizetype k,
                                   qsizetype usedUpTo) noexcept
{
    if (k - 1 >= usedUpTo && p[k - 1] == u'/')
        return k - 1;
    if (k + 1 < n && p[k + 1] == u'/')
        return (k + 2 < n && p[k + 2] == u'*') ? k + 1 : k;
    return -1;
}

} // namespace cvls
