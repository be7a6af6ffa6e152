#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace cvls {

// The text without its first character when that is "_".
QString StripUnderscore(const QString &text);

constexpr qsizetype kTabPageSize = 200;
extern const QString kPrevTabKey; // "PREV"
extern const QString kNextTabKey; // "NEXT"

// "_" + index.
QString StatementTabKey(qsizetype index);
// The statement index a key names, or -1 for the paging keys and anything else.
qsizetype StatementIndexFromKey(const QString &key);
// "SQL 01", "SQL 99", "SQL 100": the statement number with at least two digits.
QString StatementTabCaption(qsizetype index);
// The statement text cut to something a tooltip can show.
QString StatementTabToolTip(QStringView sqlText);

// One page of the tab strip, as plain data.
struct TabEntry
{
    QString key;
    QString caption;
    qsizetype statement = -1; // -1 for the paging tabs
};
struct TabPage
{
    QList<TabEntry> tabs;
    // Position of the page's first statement tab.
    qsizetype firstStatementTab = 0;
};
// The tabs of the page starting at pageStart for a list whose last index is
// upperBound.
TabPage StatementTabPage(qsizetype upperBound, qsizetype pageStart);

} // namespace cvls
