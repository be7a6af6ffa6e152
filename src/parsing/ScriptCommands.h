#pragma once

#include "parsing/ScriptSplitter.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>

namespace cvls {

// What ":on error" asked for the statements after it.
enum class ScriptErrorMode : int8_t {
    Prompt, // as without the command: ask, or what the run was told
    Exit,   // stop at the failure
    Ignore, // go on after every failure
};

// Where a statement of a script with commands came from, and what the
// commands above it asked of its run.
struct StatementOrigin
{
    QString file;          // as shown: the script's name, or an include's path
    qsizetype line = 0;    // 1-based line of the statement's first token
    qsizetype repeat = 1;  // run `repeat` of `repeats` ("GO 3")
    qsizetype repeats = 1;
    ScriptErrorMode onError = ScriptErrorMode::Prompt;
    // From an included file: its SourcePos is the ":r" line's, and no caret
    // in the script stands in it.
    bool included = false;
    // Characters of its text as written (before its variables were
    // substituted), to find its end in the script.
    qsizetype sourceLength = 0;
    // Set when the statement cannot be sent (a variable without value); the
    // run fails it with this message without sending anything.
    QString failure;

    // "name.sql, line 12", with ", run 2 of 3" for a repeated statement.
    QString where() const;
};

// What statements next to each other share of their origins.
struct StatementOriginContext
{
    QString file;
    qsizetype repeat = 1;
    qsizetype repeats = 1;
    ScriptErrorMode onError = ScriptErrorMode::Prompt;
    bool included = false;
    QString failure;
    // For the statement whose line or length the handle cannot hold.
    qsizetype line = -1;
    qsizetype sourceLength = -1;
};

// Lets s.Origin->line read as a pointer to the origin would.
struct StatementOriginRef::Arrow
{
    StatementOrigin origin;
    const StatementOrigin *operator->() const noexcept { return &origin; }
};

// Reads an included file's text; throws AppError naming the reason.
using IncludeReader = std::function<QString(const QString &path)>;

struct ScriptCommandOptions
{
    QString delimiter = QStringLiteral("GO");
    bool postfix = false;
    // Variables given from outside (cvls-run's --var): they win over
    // ":setvar" of the same name.
    QList<QPair<QString, QString>> variables;
    // The script's own file, for includes relative to it and for origins;
    // empty for a text that has no file (includes are then relative to the
    // current folder).
    QString scriptPath;
    // The script's name in origins and messages when it has no file.
    QString untitledName = QStringLiteral("(script)");
};

// Splits a script that may hold command lines (":setvar", ":r", ":on error")
// and counted delimiters ("GO 3"). Command lines are taken out, included
// files put in their place, and the result is split as SplitScript does;
// each statement then gets its variables substituted and an Origin. Throws
// AppError (errInvalidArgument) for a command it cannot follow: a malformed
// or unknown command, a missing include or an include cycle, naming the
// files and lines that led there. Returns the number of statements.
qsizetype SplitScriptWithCommands(StatementList &statements, const QString &text,
                                  const ScriptCommandOptions &options, const IncludeReader &reader);

// Whether name can be a variable's name: a letter or underscore, then
// letters, digits, underscores and hyphens.
bool IsScriptVariableName(QStringView name);

} // namespace cvls
