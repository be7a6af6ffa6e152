/*
 * Builds the history dock and keeps its list in step with the filters. Showing the panel calls
 * refresh(), which reloads the connection names and then calls search(); search() turns the three
 * filters into a query and hands the rows to fill(). Typing reaches search() through a single-shot
 * timer, while Enter and the two combo boxes call it at once. The first entry of each combo box
 * means no restriction, and several tests below rely on that.
 */
#include "panes/HistoryPanel.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace cvls {

namespace {

// The order must match the header labels set in the constructor.
enum Column { colTime, colOutcome, colStatement, colRows, colMs, colConnection, colScript };

QString outcomeText(HistoryEntry::Outcome outcome)
{
    switch (outcome) {
    case HistoryEntry::Outcome::Succeeded:
        return QStringLiteral("Succeeded");
    case HistoryEntry::Outcome::Failed:
        return QStringLiteral("Failed");
    case HistoryEntry::Outcome::Cancelled:
        return QStringLiteral("Cancelled");
    }
    // Reached only by a value outside the three outcomes; the cell is then blank.
    return {};
}

// One line of a statement for the list; the whole text is its tooltip.
QString oneLine(const QString &statement)
{
    // Runs of white space, line breaks included, become single spaces before the length is
    // measured, so indentation does not use up the 300 characters.
    QString line = statement.simplified();
    if (line.size() > 300)
        line = line.left(300) + QStringLiteral("...");
    return line;
}

} // namespace

HistoryPanel::HistoryPanel(const QString &historyPath, QWidget *parent)
    : QDockWidget(QStringLiteral("History"), parent), mHistory(historyPath)
{
    setObjectName(QStringLiteral("dockHistory"));
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    // Must come before the connections below: it creates mSearch, mConnection and mOutcome.
    layout->addWidget(buildFilters());

    mList = new QTreeWidget(body);
    mList->setObjectName(QStringLiteral("lstHistory"));
    mList->setRootIsDecorated(false);
    mList->setUniformRowHeights(true);
    mList->setAlternatingRowColors(true);
    mList->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Outcome"), QStringLiteral("Statement"),
                            QStringLiteral("Rows"), QStringLiteral("ms"), QStringLiteral("Connection"),
                            QStringLiteral("Script")});
    mList->header()->setStretchLastSection(false);
    mList->setColumnWidth(colTime, mList->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 16);
    mList->setColumnWidth(colStatement, 320);
    layout->addWidget(mList, 1);
    // Double click and Enter both activate.
    connect(mList, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        // The user data holds the statement as recorded; the visible text is flattened and may be
        // cut short.
        if (item)
            Q_EMIT insertRequested(item->data(colStatement, Qt::UserRole).toString());
    });

    mStatus = new QLabel(body);
    mStatus->setObjectName(QStringLiteral("lblHistoryStatus"));
    mStatus->setWordWrap(true);
    layout->addWidget(mStatus);
    setWidget(body);

    // Each keystroke does not search a large file: a pause in typing does.
    mTyping.setSingleShot(true);
    mTyping.setInterval(250);
    connect(&mTyping, &QTimer::timeout, this, &HistoryPanel::search);
    // start() restarts a running timer, so keys at 0, 100 and 200 ms lead to one search, at 450
    // ms.
    connect(mSearch, &QLineEdit::textChanged, this, [this] { mTyping.start(); });
    // The Tab key stays the editor's: the panel is reached by Tools >
    // History and its access keys, and Enter in the search box moves to
    // the list.
    for (QWidget *w : std::initializer_list<QWidget *>{mSearch, mConnection, mOutcome, mList})
        w->setFocusPolicy(Qt::ClickFocus);
    // Searches first, so that the focus lands on a list that matches the text just typed, not one
    // still waiting for the timer.
    connect(mSearch, &QLineEdit::returnPressed, this, [this] {
        search();
        mList->setFocus();
    });
    // activated comes only from the user's choice, so refresh() can clear and refill the box
    // without starting searches on the way.
    connect(mConnection, &QComboBox::activated, this, &HistoryPanel::search);
    connect(mOutcome, &QComboBox::activated, this, &HistoryPanel::search);
}

QWidget *HistoryPanel::buildFilters()
{
    auto *filters = new QWidget(this);
    auto *form = new QFormLayout(filters);
    form->setContentsMargins(0, 0, 0, 0);
    mSearch = new QLineEdit(filters);
    mSearch->setObjectName(QStringLiteral("txtHistorySearch"));
    mSearch->setPlaceholderText(QStringLiteral("Part of a statement"));
    mSearch->setClearButtonEnabled(true);
    mConnection = new QComboBox(filters);
    mConnection->setObjectName(QStringLiteral("cboHistoryConnection"));
    mConnection->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    mConnection->setMinimumContentsLength(20);
    mOutcome = new QComboBox(filters);
    mOutcome->setObjectName(QStringLiteral("cboHistoryOutcome"));
    // The item data carries the filter: -1 for none, otherwise the outcome's own number, which
    // search() casts back.
    mOutcome->addItem(QStringLiteral("All outcomes"), -1);
    for (auto o : {HistoryEntry::Outcome::Succeeded, HistoryEntry::Outcome::Failed, HistoryEntry::Outcome::Cancelled})
        mOutcome->addItem(outcomeText(o), int(o));
    form->addRow(QStringLiteral("Statement te&xt:"), mSearch);
    form->addRow(QStringLiteral("Co&nnection:"), mConnection);
    form->addRow(QStringLiteral("O&utcome:"), mOutcome);
    return filters;
}

void HistoryPanel::showEvent(QShowEvent *event)
{
    QDockWidget::showEvent(event);
    refresh();
}

void HistoryPanel::refresh()
{
    // The choice is remembered by name, as its position may differ once the list is read again.
    // Index 0 is "All connections" and -1 an empty box; neither is a name to restore.
    const QString chosen = mConnection->currentIndex() > 0 ? mConnection->currentText() : QString();
    mConnection->clear();
    mConnection->addItem(QStringLiteral("All connections"));
    if (QFileInfo::exists(mHistory.path()))
        mConnection->addItems(mHistory.connections());
    // findText gives -1 when the connection is no longer in the history; the filter then falls
    // back to all connections.
    const int again = chosen.isEmpty() ? 0 : mConnection->findText(chosen, Qt::MatchExactly);
    mConnection->setCurrentIndex(again < 0 ? 0 : again);
    search();
}

void HistoryPanel::search()
{
    // Enter or a combo box may get here while a typing pause is still running; without this the
    // same search would run again when it ends.
    mTyping.stop();
    // No file means that nothing was recorded, which is reported as such and not as a read error.
    if (!QFileInfo::exists(mHistory.path())) {
        fill({});
        mStatus->setText(QStringLiteral("No statement has been recorded yet."));
        return;
    }
    HistoryQuery query;
    query.text = mSearch->text();
    if (mConnection->currentIndex() > 0)
        query.connection = mConnection->currentText();
    if (const int outcome = mOutcome->currentData().toInt(); outcome >= 0)
        query.outcome = HistoryEntry::Outcome(outcome);
    query.limit = kMaxListed;
    QString error;
    const std::vector<HistoryEntry> rows = mHistory.search(query, &error);
    fill(rows);
    // An error comes before the counts, since a failed read would otherwise look like a search
    // that found nothing. A list that reaches the limit of 1000 is called the newest, as older
    // matches may have been left out.
    if (!error.isEmpty())
        mStatus->setText(QStringLiteral("The history cannot be read: %1").arg(error));
    else if (rows.size() >= size_t(kMaxListed))
        mStatus->setText(QStringLiteral("The newest %1 statements found.").arg(kMaxListed));
    else
        mStatus->setText(QStringLiteral("%1 statement(s) found.").arg(rows.size()));
}

void HistoryPanel::fill(const std::vector<HistoryEntry> &rows)
{
    // clear() deletes the old items; the new ones belong to the tree once they are added.
    mList->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(qsizetype(rows.size()));
    for (const HistoryEntry &e : rows) {
        auto *item = new QTreeWidgetItem;
        item->setText(colTime, QDateTime::fromMSecsSinceEpoch(e.when).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        item->setText(colOutcome, outcomeText(e.outcome));
        item->setText(colStatement, oneLine(e.statement));
        item->setData(colStatement, Qt::UserRole, e.statement);
        item->setToolTip(colStatement, e.message.isEmpty() ? e.statement : e.statement + QStringLiteral("\n\n") + e.message);
        // A negative count means there is none to show and leaves the cell blank; 0 is shown as 0.
        // The elapsed time follows the same rule.
        item->setText(colRows, e.rowsAffected >= 0 ? QString::number(e.rowsAffected) : QString());
        item->setText(colMs, e.elapsedMs >= 0 ? QString::number(e.elapsedMs) : QString());
        item->setText(colConnection, e.connection);
        item->setText(colScript, e.scriptFile);
        item->setToolTip(colScript, e.scriptFile);
        items.append(item);
    }
    mList->addTopLevelItems(items);
    // With a current row set, Enter in the search box followed by Enter in the list inserts the
    // first match.
    if (!items.isEmpty())
        mList->setCurrentItem(items.first());
}

} // namespace cvls
