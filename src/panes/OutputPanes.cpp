/*
 * Shows one statement's SQL text, rows or message in a shared area, with three exclusive buttons
 * to tell which. The SQL and the message share one read-only text box; rows go to the grid, with a
 * combo box above it when there are several result sets. ShowStatementResult() displays a finished
 * statement, showRunning() one that has just started, and showGrowing() a result whose rows are
 * still arriving. Each sets the button, the visible widgets and the enabled buttons together, and
 * placeGrid() shares out the grid's area whenever the combo box appears or goes in the course of
 * this.
 */
#include "panes/OutputPanes.h"

#include "ui/Icons.h"
#include "layout/PaneLayout.h"
#include "panes/ResultGridModel.h"
#include "panes/ResultGridColumns.h"
#include "panes/ResultGridView.h"
#include "panes/StatementDetailsText.h"
#include "execution/ResultSet.h"
#include "execution/StatementExecutor.h"

#include <algorithm>

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QToolButton>

namespace cvls {

OutputPanes::OutputPanes(QWidget *parent) : QWidget(parent)
{
    mMoreRows.setParent(this);
    mMoreRows.setObjectName(QStringLiteral("moreRows"));
    mMoreRows.setSingleShot(true);
    connect(&mMoreRows, &QTimer::timeout, this, &OutputPanes::showPendingRows);
    setObjectName(QStringLiteral("Frame1"));
    createPaneButtons();

    rtbStatement = new QPlainTextEdit(this);
    rtbStatement->setObjectName(QStringLiteral("rtbStatement"));
    rtbStatement->setReadOnly(true);
    rtbStatement->setFocusPolicy(Qt::ClickFocus);
    rtbStatement->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Needs rtbStatement, which owns the actions and is the target of their connections.
    addStatementActions();

    lvwData = new ResultGridView(this);
    lvwData->setObjectName(QStringLiteral("lvwData"));
    gridModel = new ResultGridModel(lvwData);
    lvwData->setModel(gridModel);
    lvwData->setFocusPolicy(Qt::ClickFocus);
    lvwData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwData->setAlternatingRowColors(true);
    lvwData->setRowHeight(lvwData->fontMetrics().height() + 4);
    lvwData->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lvwData->horizontalHeader()->setHighlightSections(false);
    lvwData->hide();

    cboResultSet = new QComboBox(this);
    cboResultSet->setObjectName(QStringLiteral("cboResultSet"));
    cboResultSet->setFocusPolicy(Qt::ClickFocus);
    cboResultSet->hide();
    connect(cboResultSet, &QComboBox::activated, this, &OutputPanes::showResultSet);
}

void OutputPanes::createPaneButtons()
{
    mButtons = new QButtonGroup(this);
    mButtons->setExclusive(true);
    const struct
    {
        // The address of the member, so that the loop below can store each new button in its own
        // field.
        QToolButton **button;
        const char *name;
        const char *image;
        const char *tip;
        int32_t pane;
        int top;
    } defs[] = {
        {&radSQL, "radSQL", "SQL", "Display SQL Pane - F6", opSQL, 0},
        {&radGrid, "radGrid", "GRID", "Display Data Pane - F7", opData, 360},
        {&radMsg, "radMsg", "MSG", "Display Message Pane - F8", opMessage, 720},
    };
    for (const auto &d : defs) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(d.name));
        b->setCheckable(true);
        b->setAutoRaise(false);
        b->setIcon(ToolbarImage(QString::fromLatin1(d.image)));
        b->setIconSize(QSize(16, 16));
        b->setToolTip(QString::fromLatin1(d.tip));
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(0, twipsToPixels(d.top), twipsToPixels(300), twipsToPixels(300));
        // The pane constant is the button's id in the group, so idClicked and checkedId() give a
        // pane with no lookup.
        mButtons->addButton(b, d.pane);
        *d.button = b;
    }
    radSQL->setChecked(true);
    // idClicked follows a user's click and not setChecked(), so the methods below can check a
    // button without asking for the pane again.
    connect(mButtons, &QButtonGroup::idClicked, this,
            [this](int id) { Q_EMIT paneButtonClicked(id); });
}

void OutputPanes::addStatementActions()
{
    // Statement text and message: Copy and Select all, nothing to edit.
    // The keys are only shown: the text box takes them itself, and a
    // shortcut here would clash with the window's Edit commands.
    const auto keys = [](QKeySequence::StandardKey key) {
        // A menu shows what follows the tab in its shortcut column.
        return QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
    };
    auto *copy = new QAction(QStringLiteral("&Copy") + keys(QKeySequence::Copy), rtbStatement);
    copy->setObjectName(QStringLiteral("statementCopy"));
    // Nothing is selected at first; copyAvailable switches the action on and off from then on.
    copy->setEnabled(false);
    auto *all = new QAction(QStringLiteral("Select &all") + keys(QKeySequence::SelectAll),
                            rtbStatement);
    all->setObjectName(QStringLiteral("statementSelectAll"));
    connect(copy, &QAction::triggered, rtbStatement, &QPlainTextEdit::copy);
    connect(all, &QAction::triggered, rtbStatement, &QPlainTextEdit::selectAll);
    connect(rtbStatement, &QPlainTextEdit::copyAvailable, copy, &QAction::setEnabled);
    rtbStatement->addActions({copy, all});
    rtbStatement->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void OutputPanes::placeGrid(const QRect &area)
{
    // Kept so that the area can be divided again when the combo box is shown or hidden without a
    // resize.
    mGridArea = area;
    // isVisibleTo ignores whether this widget is itself on screen, so the layout also comes out
    // right before the window is shown.
    if (cboResultSet->isVisibleTo(this)) {
        // The limit keeps the grid's height from going negative: with a hint of 24 and an area of
        // 10, the combo box gets 10 and the grid 0.
        const int h = std::min(cboResultSet->sizeHint().height(), area.height());
        cboResultSet->setGeometry(area.left(), area.top(), area.width(), h);
        lvwData->setGeometry(area.adjusted(0, h, 0, 0));
    } else {
        lvwData->setGeometry(area);
    }
}

void OutputPanes::showResultSets(const SQLStatement &statement)
{
    // The statement's own result comes first and any further ones after it, so the combo box index
    // is also the index into mSets.
    mSets.clear();
    if (statement.Results)
        mSets.append(statement.Results);
    if (statement.Details)
        mSets.append(statement.Details->moreResults);
    cboResultSet->clear();
    // The box is filled only when there is a choice to make; ShowStatementResult() reads its count
    // to decide whether to show it.
    if (mSets.size() > 1) {
        for (qsizetype i = 0; i < mSets.size(); ++i)
            cboResultSet->addItem(QStringLiteral("Result set %1 of %2: %3 rows")
                                      .arg(i + 1)
                                      .arg(mSets.size())
                                      .arg(mSets[i]->rowCount()));
    }
    showResultSet(0);
}

void OutputPanes::showResultSet(int index)
{
    // An index out of range, index 0 of an empty mSets included, passes null in place of a set.
    RecordsetToListView(*lvwData, index >= 0 && index < mSets.size() ? mSets[index] : nullptr);
}

void OutputPanes::ShowStatementResult(StatementList &statements, qsizetype index, int32_t pane)
{
    // A bad index or an empty statement leaves the panes showing what they did before.
    if (index < 0 || index >= statements.size())
        return;
    SQLStatement &s = statements[index];
    if (s.Status == ssEmpty)
        return;
    switch (pane) {
    case opData:
        radGrid->setChecked(true);
        showResultSets(s);
        break;
    case opMessage:
        radMsg->setChecked(true);
        rtbStatement->setPlainText(StatementMessageText(s));
        break;
    default:
        radSQL->setChecked(true);
        rtbStatement->setPlainText(s.SQLText.toString());
        // Any other pane value is shown as SQL, and changed here so that the tests below and the
        // pane stored in the statement agree with what is seen.
        pane = opSQL;
        break;
    }
    s.Pane = pane;
    // Statement text keeps its lines; a long database message is wrapped.
    rtbStatement->setLineWrapMode(pane == opMessage ? QPlainTextEdit::WidgetWidth
                                                    : QPlainTextEdit::NoWrap);
    rtbStatement->setVisible(pane == opSQL || pane == opMessage);
    lvwData->setVisible(pane == opData);
    const bool several = pane == opData && cboResultSet->count() > 1;
    // Divides the area again only when the combo box changes state. It must be shown or hidden
    // first, because placeGrid() looks at its visibility.
    if (several != cboResultSet->isVisibleTo(this)) {
        cboResultSet->setVisible(several);
        placeGrid(mGridArea);
    }
    // The Data button needs rows to show, whatever pane was asked for; the other two work for any
    // statement that is not empty.
    radGrid->setEnabled(s.Status == ssRows && s.Results);
    radMsg->setEnabled(s.Status != ssEmpty);
    radSQL->setEnabled(s.Status != ssEmpty);
    for (QToolButton *b : {radSQL, radGrid, radMsg})
        b->setFocusPolicy(Qt::NoFocus);
}

void OutputPanes::showRunning(const QString &sqlText)
{
    radSQL->setChecked(true);
    rtbStatement->setLineWrapMode(QPlainTextEdit::NoWrap);
    rtbStatement->setPlainText(sqlText);
    rtbStatement->setVisible(true);
    lvwData->setVisible(false);
    cboResultSet->setVisible(false);
    radSQL->setEnabled(true);
    // There are no rows or message yet; showGrowing() enables the Data button once rows arrive.
    radGrid->setEnabled(false);
    radMsg->setEnabled(false);
}

namespace {
// Rows per millisecond between two announcements of a growing result.
constexpr qint64 kRowsPerMsOfWait = 50000;
} // namespace

void OutputPanes::showGrowing(const std::shared_ptr<const ResultSet> &results, qsizetype rows)
{
    // The same set announced again only has more rows to reveal; a different set, or one already
    // complete in the model, starts over in the other branch.
    if (gridModel->resultSet() == results && !gridModel->isComplete()) {
        mPendingRows = rows;
        // The more rows are shown, the longer the gap between updates: 5,000,000 rows ask for 100
        // ms, so if 30 ms have passed the wait is 70. Below 50,000 rows the division gives 0 and
        // every announcement is shown at once.
        const qint64 wait = qint64(gridModel->rowCount()) / kRowsPerMsOfWait - mSinceRowsShown.elapsed();
        if (wait <= 0)
            showPendingRows();
        else if (!mMoreRows.isActive())
            mMoreRows.start(int(std::min<qint64>(wait, 1000)));
        // The grid is already in front, so the buttons and visibility are right; a hidden grid
        // goes on to be brought forward.
        if (lvwData->isVisibleTo(this))
            return;
    } else {
        // A pending update belongs to the set being replaced, and its row count must not be
        // applied to the new one.
        mMoreRows.stop();
        gridModel->setGrowingResultSet(results, rows);
        mSinceRowsShown.start();
        // Fitted once, from the first rows; later announcements leave the widths alone, so columns
        // do not shift as rows arrive.
        FitColumns(*lvwData, *results, rows);
    }
    radGrid->setChecked(true);
    rtbStatement->setVisible(false);
    if (cboResultSet->isVisibleTo(this)) {
        cboResultSet->setVisible(false);
        placeGrid(mGridArea);
    }
    lvwData->setVisible(true);
    radSQL->setEnabled(true);
    radGrid->setEnabled(true);
    radMsg->setEnabled(false);
}

void OutputPanes::showPendingRows()
{
    // showGrowing() also calls this directly, possibly with the timer still running; stopping it
    // avoids a second update for the same rows.
    mMoreRows.stop();
    // A set that has ended or was replaced meanwhile is shown whole.
    if (gridModel->isComplete())
        return;
    gridModel->showMoreRows(mPendingRows);
    // Restarted after the rows are added, so the time this took does not count towards the next
    // wait.
    mSinceRowsShown.start();
}

void OutputPanes::setPrompts(Prompts *prompts)
{
    lvwData->setPrompts(prompts);
}

int32_t OutputPanes::selectedPane() const
{
    // The button group is the record of the current pane; the constructor checks radSQL, so there
    // is an answer from the start.
    return mButtons->checkedId();
}

QToolButton *OutputPanes::button(int32_t pane) const
{
    switch (pane) {
    case opSQL: return radSQL;
    case opData: return radGrid;
    case opMessage: return radMsg;
    // Callers must be ready for null when the pane is none of the three.
    default: return nullptr;
    }
}

} // namespace cvls
