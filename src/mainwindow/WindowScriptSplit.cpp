/*
 * Cuts script text into statements, either with the plain splitter or with the one that follows
 * script commands, and builds the tooltip that tells where a statement came from. The options
 * alone choose the splitter, and a command that fails ends as a warning and -1.
 */
#include "mainwindow/WindowScriptSplit.h"

#include "common/AppError.h"
#include "documents/ScriptFile.h"
#include "panes/StatementTabPaging.h"
#include "parsing/ScriptCommands.h"
#include "settings/clsAppOptions.h"
#include "ui/Prompts.h"

namespace cvls {

qsizetype SplitWindowScript(StatementList &statements, const QString &text, const clsAppOptions &options,
                            const QString &scriptPath, Prompts &prompts, QWidget *owner)
{
    if (!options.ScriptCommands())
        return SplitScript(statements, text, options.Delimitor(), options.DelimitorPostfix());
    ScriptCommandOptions commands;
    commands.delimiter = options.Delimitor();
    commands.postfix = options.DelimitorPostfix();
    commands.scriptPath = scriptPath;
    commands.untitledName = QStringLiteral("Untitled");
    // Only AppError is turned into a message here; any other exception passes on to the caller.
    try {
        // Included files are read as an opened script is.
        return SplitScriptWithCommands(statements, text, commands,
                                       [](const QString &path) { return LoadScriptFile(path).text; });
    } catch (const AppError &e) {
        prompts.message(owner, e.description(), QStringLiteral("Script Commands"), PromptButtons::Ok,
                        PromptIcon::Warning);
        return -1;
    }
}

QString StatementTabTip(const SQLStatement &statement)
{
    const QString text = StatementTabToolTip(statement.SQLText.view());
    // Without an Origin the tip is the text alone; with one, the place stands on its own line
    // above it.
    return statement.Origin ? statement.Origin.value().where() + u'\n' + text : text;
}

} // namespace cvls
