#pragma once

#include "CliOptions.h"
#include "parsing/ScriptSplitter.h"

namespace cvls::cli {

// Splits the script as the command line asks: with its command lines
// (":setvar", ":r", ":on error", "GO n") under --script-commands or --var,
// else exactly as SplitScript. Throws AppError for a command it cannot follow.
qsizetype SplitCommandLineScript(StatementList &statements, const QString &text, const CliOptions &options);

} // namespace cvls::cli
