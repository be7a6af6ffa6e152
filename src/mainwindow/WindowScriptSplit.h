#pragma once

#include "parsing/ScriptSplitter.h"

class QWidget;

namespace cvls {

class Prompts;
class clsAppOptions;

// Splits the editor's text as the options say: with its script commands when
// "Script commands" is on (includes relative to scriptPath, empty for a new
// script), else exactly as SplitScript. A script whose commands cannot be
// followed is explained in a message box; the list is then left as it was
// and -1 returned.
qsizetype SplitWindowScript(StatementList &statements, const QString &text, const clsAppOptions &options,
                            const QString &scriptPath, Prompts &prompts, QWidget *owner);

// A statement tab's tooltip: where the statement came from when the script's
// commands were followed, then its text.
QString StatementTabTip(const SQLStatement &statement);

} // namespace cvls
