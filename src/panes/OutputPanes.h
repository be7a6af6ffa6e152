#pragma once

#include "panes/ResultGridView.h"
#include "parsing/ScriptSplitter.h"

#include <QElapsedTimer>
#include <QList>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <memory>

class QButtonGroup;
class QComboBox;
class QPlainTextEdit;
class QToolButton;

namespace cvls {

class Prompts;
class ResultGridModel;
class ResultSet;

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
    // The rows of a running statement as they arrive: the first `rows` of
    // results, which is still being built. Called again with the same set,
    // the grid grows.
    // A large result's new rows are shown at most every rows / 50,000 ms
    // (the view's work for each announcement grows with the rows it has),
    // the last ones at the latest when that time is up.
    void showGrowing(const std::shared_ptr<const ResultSet> &results, qsizetype rows);

    // Where the data pane goes: the grid, under the result set selector
    // when the statement returned several.
    void placeGrid(const QRect &area);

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
    // Above the grid when a statement returned several result sets.
    QComboBox *cboResultSet = nullptr;

Q_SIGNALS:
    // The user clicked a pane button.
    void paneButtonClicked(int32_t pane);

private:
    void createPaneButtons();
    void addStatementActions();
    void showResultSets(const SQLStatement &statement);
    void showResultSet(int index);

    void showPendingRows();

    QButtonGroup *mButtons = nullptr;
    // Rows of the growing result not shown yet, and when rows were last shown.
    qsizetype mPendingRows = 0;
    QElapsedTimer mSinceRowsShown;
    QTimer mMoreRows;
    QRect mGridArea;
    // The result sets the selector offers.
    QList<std::shared_ptr<ResultSet>> mSets;
};

} // namespace cvls
