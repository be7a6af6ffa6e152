#pragma once

// What the output formats share: the report's lines, the line a signal
// leaves on stderr, and a statement's result sets in order.

#include "RunOutput.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace cvls {
class ResultSet;
}

namespace cvls::cli {

// The report's lines, "\n" ends each.
QByteArray reportLines(const RunReport &report);
// "cvls-run: interrupted by SIGINT" and its line end.
QByteArray interruptedLine(const char *signalName);
// The report, then where and why the run stopped early, if it did.
QByteArray reportAndStop(const RunReport &report);
// One line per message: a line break inside one would start a line that
// reads as something else.
QString oneLine(QString text);
// Every result set of a statement, the first one first.
QList<const ResultSet *> resultSetsOf(const SQLStatement &s);

std::unique_ptr<RunOutput> MakeTextOutput(Sink &out, Sink &err);
std::unique_ptr<RunOutput> MakeJsonOutput(Sink &out, Sink &err);
std::unique_ptr<RunOutput> MakeCsvOutput(Sink &out, Sink &err);

} // namespace cvls::cli
