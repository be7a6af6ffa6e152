/*
 * Chooses between plain splitting and splitting that also follows script commands, and passes on
 * the count that the chosen splitter returns.
 */
#include "ScriptSplitting.h"

#include "documents/ScriptFile.h"
#include "parsing/ScriptCommands.h"

namespace cvls::cli {

qsizetype SplitCommandLineScript(StatementList &statements, const QString &text, const CliOptions &options)
{
    // Without script commands only the delimiter and the postfix reach the splitter; the variables
    // and the script's path play no part.
    if (!options.scriptCommands)
        return SplitScript(statements, text, options.delimiter, options.postfix);
    ScriptCommandOptions commands;
    commands.delimiter = options.delimiter;
    commands.postfix = options.postfix;
    commands.variables = options.variables;
    commands.scriptPath = options.file;
    // Included files are read as the script itself is.
    return SplitScriptWithCommands(statements, text, commands,
                                   [](const QString &path) { return LoadScriptFile(path).text; });
}

} // namespace cvls::cli
