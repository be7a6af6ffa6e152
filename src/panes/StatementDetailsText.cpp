/*
 * Builds a statement's message text by putting lines drawn from its execution details under the
 * recorded message; with no details, or none worth a line, the message comes back unchanged.
 */
#include "panes/StatementDetailsText.h"

#include "execution/StatementExecutor.h"
#include "parsing/ScriptSplitter.h"

#include <QStringList>

namespace cvls {

QString ElapsedText(qint64 ms)
{
    // 999 gives "999 ms" and 1000 gives "1.000 s"; three decimals keep the milliseconds.
    if (ms < 1000)
        return QStringLiteral("%1 ms").arg(ms);
    return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 3);
}

QString StatementMessageText(const SQLStatement &statement)
{
    const StatementDetails *d = statement.Details.get();
    if (!d)
        return statement.Message;
    QStringList lines;
    // A negative time or row count gets no line, but zero is a real value and does.
    if (d->elapsedMs >= 0)
        lines << QStringLiteral("Time: ") + ElapsedText(d->elapsedMs);
    if (d->rowsAffected >= 0)
        lines << QStringLiteral("Rows affected: %1").arg(d->rowsAffected);
    const qsizetype sets = (statement.Results ? 1 : 0) + d->moreResults.size();
    if (sets > 1)
        lines << QStringLiteral("Result sets: %1").arg(sets);
    // The failure description usually names them already; once is enough.
    if (!d->sqlstate.isEmpty() && !statement.Message.contains(QStringLiteral("SQLSTATE ") + d->sqlstate))
        lines << QStringLiteral("SQLSTATE: %1, native code: %2").arg(d->sqlstate).arg(d->nativeCode);
    // The timeout is tested first, so with both flags set only its line appears.
    if (d->timedOut)
        lines << QStringLiteral("Stopped by the query timeout.");
    else if (d->cancelled)
        lines << QStringLiteral("Cancelled.");
    if (!d->notices.isEmpty()) {
        lines << QStringLiteral("Messages from the database:");
        for (const QString &notice : d->notices)
            lines << QStringLiteral("  ") + notice;
    }
    if (lines.isEmpty())
        return statement.Message;
    return statement.Message + QStringLiteral("\n\n") + lines.join(u'\n');
}

} // namespace cvls
