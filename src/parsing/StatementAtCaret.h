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

// Where the statement's text ends in the text it was split from: comments and
// code-0 characters inside it, which its SQLText lacks, are counted.
qsizetype StatementSourceEnd(const SQLStatement &statement, QStringView text);

} // namespace cvls
