#pragma once

#include "history/RunHistory.h"

#include <QDockWidget>
#include <QTimer>

class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;

namespace cvls {

// The run history as a side panel: the statements run before, newest first,
// narrowed by a text, a connection and an outcome. Activating one (double
// click, Enter) asks for its text to be put into the editor.
class HistoryPanel : public QDockWidget
{
    Q_OBJECT
public:
    explicit HistoryPanel(const QString &historyPath, QWidget *parent = nullptr);

    // Reads the file again: the connections offered and the list.
    void refresh();
    // The list as the filters say, now (typing waits a moment first).
    void search();

    QLineEdit *searchBox() const { return mSearch; }
    QComboBox *connectionFilter() const { return mConnection; }
    QComboBox *outcomeFilter() const { return mOutcome; }
    QTreeWidget *list() const { return mList; }
    QLabel *statusLine() const { return mStatus; }
    // At most this many statements are listed.
    static constexpr int kMaxListed = 1000;

Q_SIGNALS:
    void insertRequested(const QString &statement);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildFilters();
    void fill(const std::vector<HistoryEntry> &rows);

    RunHistory mHistory; // read only: never opened for writing here
    QLineEdit *mSearch = nullptr;
    QComboBox *mConnection = nullptr;
    QComboBox *mOutcome = nullptr;
    QTreeWidget *mList = nullptr;
    QLabel *mStatus = nullptr;
    QTimer mTyping;
};

} // namespace cvls
