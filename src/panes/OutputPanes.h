#pragma once

#include "panes/ResultGridView.h"
#include "parsing/ScriptSplitter.h"

#include <QWidget>

class QButtonGroup;
class QPlainTextEdit;
class QToolButton;

namespace cvls {

class Prompts;
class ResultGridModel;

// `Frame1`: the pane buttons beside the statement text / message box and the
// data grid. It shows one statement at a time and remembers nothing itself:
// the statement's record keeps its text, message, rows and last pane.
class OutputPanes : public QWidget
{
    Q_OBJECT
public:
    explicit OutputPanes(QWidget *parent = nullptr);

    // Puts statement `index` of `statements` into `pane` and sets the buttons
    // to match; an index out of range or an empty record changes nothing.
    void ShowStatementResult(StatementList &statements, qsizetype index, int32_t pane);

    // A statement that is running: its text, the other panes off until its
    // outcome is known.
    void showRunning(const QString &sqlText);

    // The pane whose button is selected.
    int32_t selectedPane() const;
    QToolButton *button(int32_t pane) const;
    // Where the grid's export asks for its file.
    void setPrompts(Prompts *prompts);

    QToolButton *radSQL = nullptr;
    QToolButton *radGrid = nullptr;
    QToolButton *radMsg = nullptr;
    QPlainTextEdit *rtbStatement = nullptr;
    ResultGridView *lvwData = nullptr;
    ResultGridModel *gridModel = nullptr;

Q_SIGNALS:
    // The user clicked a pane button.
    void paneButtonClicked(int32_t pane);

private:
    QButtonGroup *mButtons = nullptr;
};

} // namespace cvls
