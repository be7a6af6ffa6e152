/*
 * Splits a long list of statements into pages of tabs and turns a statement index into its key and
 * caption, and a key back into its index. Indexes are zero-based and only captions add one, so
 * index 0 has key "_0" and caption "SQL 01".
 */
#include "panes/StatementTabPaging.h"

#include <algorithm>

namespace cvls {

const QString kPrevTabKey = QStringLiteral("PREV");
const QString kNextTabKey = QStringLiteral("NEXT");

QString StripUnderscore(const QString &text)
{
    return text.startsWith(QLatin1Char('_')) ? text.mid(1) : text;
}

QString StatementTabKey(qsizetype index)
{
    return QLatin1Char('_') + QString::number(index);
}

qsizetype StatementIndexFromKey(const QString &key)
{
    // Without the underscore even a bare "12" is refused; "_12" gives 12, and "_-3" parses but is
    // turned down as negative.
    if (!key.startsWith(QLatin1Char('_')))
        return -1;
    bool ok = false;
    const qlonglong index = StripUnderscore(key).toLongLong(&ok);
    return ok && index >= 0 ? qsizetype(index) : -1;
}

QString StatementTabCaption(qsizetype index)
{
    return QStringLiteral("SQL %1").arg(qlonglong(index + 1), 2, 10, QLatin1Char('0'));
}

QString StatementTabToolTip(QStringView sqlText)
{
    // A tooltip taller or wider than the screen helps nobody.
    constexpr qsizetype kMaxChars = 2000;
    constexpr qsizetype kMaxLines = 30;
    QStringView cut = sqlText.left(kMaxChars);
    qsizetype lines = 0;
    for (qsizetype i = 0; i < cut.size(); ++i) {
        // The 30th line break ends the text and is itself dropped, leaving 30 lines.
        if (cut[i] == QLatin1Char('\n') && ++lines == kMaxLines) {
            cut = cut.left(i);
            break;
        }
    }
    QString tip = cut.toString();
    if (cut.size() < sqlText.size())
        tip += QStringLiteral("\n...");
    return tip;
}

TabPage StatementTabPage(qsizetype upperBound, qsizetype pageStart)
{
    TabPage page;
    if (pageStart != 0)
        page.tabs.append({kPrevTabKey, QStringLiteral("Last %1 ...").arg(kTabPageSize)});
    page.firstStatementTab = page.tabs.size();
    // upperBound is inclusive. With upperBound 449 and pageStart 400, last is 449: the page has
    // the PREV tab, 50 statement tabs and no NEXT tab.
    const qsizetype last = std::min(pageStart + kTabPageSize - 1, upperBound);
    for (qsizetype i = pageStart; i <= last; ++i)
        page.tabs.append({StatementTabKey(i), StatementTabCaption(i), i});
    if (upperBound >= pageStart + kTabPageSize)
        page.tabs.append({kNextTabKey, QStringLiteral("Next %1 ...").arg(kTabPageSize)});
    return page;
}

} // namespace cvls
