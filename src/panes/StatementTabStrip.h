#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

class QTabBar;

namespace cvls {

// A tooltip text as markup that shows it exactly, never read as markup itself.
QString PlainTipMarkup(const QString &text);

// The tab strip `tabs`: a row of tabs along the top, each found by its key,
// and below it a framed client area on which the window lays the panes.
class StatementTabStrip : public QWidget
{
    Q_OBJECT
public:
    explicit StatementTabStrip(QWidget *parent = nullptr);

    // Rebuilding: clear, add, then select. Nothing is reported while adding.
    void clear();
    void addTab(const QString &key, const QString &caption, const QIcon &icon = {},
                const QString &toolTip = {});
    // Ends a rebuild started by clear(): lays the row out once.
    void finishBuilding();

    int count() const;
    // Zero-based positions; -1 when nothing is selected.
    int selectedIndex() const;
    // Selecting reports selected(), as a user's click does.
    void select(int index);
    QString key(int index) const;
    QString caption(int index) const;
    QString toolTip(int index) const;
    QIcon icon(int index) const;
    void setIcon(int index, const QIcon &icon);
    QString selectedKey() const { return key(selectedIndex()); }

    // Height of the tab row in pixels, with the header over it.
    int tabRowHeight() const;
    // A widget over the tab row (null: none), there while it is not hidden;
    // the strip takes it as its child. After showing or hiding it, the
    // window lays the panes out again and the strip places its row.
    void setHeader(QWidget *header);
    void placeRow();
    QTabBar *tabBar() const { return mBar; }

Q_SIGNALS:
    // A tab was selected, by the user or by select().
    void selected(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int headerHeight() const;

    QTabBar *mBar;
    QWidget *mHeader = nullptr;
    bool mBuilding = false;
    int mRowHeight = 0;
};

} // namespace cvls
