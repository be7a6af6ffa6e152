#pragma once

#include "execution/BatchRunner.h"

#include <functional>

class QWidget;

namespace cvls {

class clsAppOptions;
class Prompts;

// Runs the statement list on the executor with the window's side of a run:
// the error prompt (one dialog for the whole run, preset from and written
// back to LastErrorPromptAction) and the progress text.
RunReport RunWithPrompts(StatementList &statements, StatementExecutor &executor,
                         clsAppOptions &options, Prompts &prompts, QWidget *owner,
                         const std::function<void(const QString &)> &showProgress);

} // namespace cvls
