#pragma once

// What name completion needs to know about the text around the caret: the
// word being typed, the name before a '.' in front of it, and which table an
// alias stands for in the statement. Works on a slice of the script (the
// statement around the caret), never on the whole of it.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace cvls {

struct CompletionContext
{
    qsizetype wordStart = 0; // where the typed word starts; it ends at the caret
    QString word;            // may be empty
    QString qualifier;       // the name before "name." (unquoted), else empty
    bool inCommentOrString = false;
};

// line: the text of the caret's line; caret: its offset in that line.
CompletionContext FindCompletionContext(QStringView line, qsizetype caret);

// The table that name stands for in statement: a table named after a FROM,
// JOIN, UPDATE or INTO (or in a comma list after FROM) with name as its
// alias or its own name. Empty when none. Quotes around names are dropped.
QString TableForAlias(QStringView statement, QStringView name);

// Of names (sorted case-insensitively), those that start with prefix, in
// order, at most limit of them; found by binary search.
QStringList NamesStartingWith(const QStringList &names, QStringView prefix, qsizetype limit);

} // namespace cvls
