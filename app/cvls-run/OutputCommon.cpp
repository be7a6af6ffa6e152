/*
 * Turns a run's report into byte lines and collects a statement's result sets. reportAndStop()
 * builds on reportLines() and adds the stop and transaction lines only when they have text.
 */
#include "OutputCommon.h"

#include "execution/ResultSet.h"

namespace cvls::cli {

QByteArray reportLines(const RunReport &report)
{
    QString text = report.text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.toUtf8() + '\n';
}

QByteArray interruptedLine(const char *signalName)
{
    return QByteArray("cvls-run: interrupted by ") + signalName + '\n';
}

QByteArray reportAndStop(const RunReport &report)
{
    QByteArray lines = reportLines(report);
    const QString stop = report.stopText();
    if (!stop.isEmpty())
        lines += stop.toUtf8() + '\n';
    const QString transaction = report.transactionText();
    if (!transaction.isEmpty())
        lines += oneLine(transaction).toUtf8() + '\n';
    return lines;
}

QString oneLine(QString text)
{
    // The pair goes first so that it leaves one space: "a\r\nb" becomes "a b", where replacing the
    // two characters singly would give two spaces.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
    return text;
}

QList<const ResultSet *> resultSetsOf(const SQLStatement &s)
{
    QList<const ResultSet *> sets;
    if (s.Results)
        sets.append(s.Results.get());
    // Null entries are skipped, so callers can use each pointer without a check.
    if (s.Details)
        for (const auto &more : s.Details->moreResults)
            if (more)
                sets.append(more.get());
    return sets;
}

} // namespace cvls::cli
