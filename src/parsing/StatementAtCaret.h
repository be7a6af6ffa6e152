#pragma once

#include "parsing/ScriptSplitter.h"

#include <QStringView>

namespace cvls {

// The statement that a caret at `caret` (an offset in `text`, the text the
// list was split from) stands in: the one whose text holds it; on its
// delimiter's line, or in blanks or comments before the next statement, the
// one before; in the indentation of a statement's first line, that one;
// before the first statement, the first. -1 when the text holds none.
qsizetype StatementAtCaret(const StatementList &statements, QStringView text, qsizetype caret);

// The same for a text whose statements start at `starts` (ascending
// offsets); -1 when there are none.
qsizetype StatementAtCaret(const QList<qsizetype> &starts, QStringView text, qsizetype caret);

// Where the statement's text ends in the text it was split from: comments and
// code-0 characters inside it, which its SQLText lacks, are counted; a
// statement of a script with commands ends as written, and one included
// ends with its ":r" line.
qsizetype StatementSourceEnd(const SQLStatement &statement, QStringView text);

} // namespace cvls
