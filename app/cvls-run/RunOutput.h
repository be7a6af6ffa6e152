#pragma once

// Output of a script run: text for people, JSON and CSV for programs, each
// in its own file (TextOutput.cpp, JsonOutput.cpp, CsvOutput.cpp; what they
// share in OutputCommon.h). Each statement is written as soon as it is done,
// and flushed by the caller.
// Rows go through Sink, a buffered writer that encodes whole values at once
// (a million-row CSV is mostly this loop).

#include "CliOptions.h"
#include "Sink.h"
#include "execution/BatchRunner.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <memory>

namespace cvls {
class RowReceiver;
}

namespace cvls::cli {

class RunOutput
{
public:
    virtual ~RunOutput() = default;
    // count: the statements the splitter found (0 for the lone empty record).
    virtual void begin(qsizetype count) = 0;
    // One statement of the run, 0-based index, after it ran.
    virtual void statement(qsizetype index, const SQLStatement &statement) = 0;
    // The report, where the run stopped if it stopped early, and the signal
    // that stopped it (null when none did).
    virtual void end(const RunReport &report, const char *signalName) = 0;
    // What ends the output when the process is ended on a signal after the
    // statements counted in soFar were written (soFar says where the run
    // stopped): the rest of stdout (JSON stays one valid document) and the
    // lines for stderr.
    virtual void interrupted(const RunReport &soFar, const char *signalName, QByteArray &out,
                             QByteArray &err) = 0;
    // What ends the output when a signal came before the run began: JSON
    // writes its whole document with nothing run, the others only the
    // stderr line.
    virtual void notStarted(qsizetype count, const char *signalName, QByteArray &out, QByteArray &err);
    // A script with no statement (blanks and comments only): "nothing to
    // run", on stderr, or in JSON a document with a count of 0.
    virtual void nothingToRun(Sink &err);
    // A format that writes rows while they are fetched gives its receiver
    // here; statements are then run with it and their result sets arrive
    // with isStreamed() set.
    virtual RowReceiver *rowReceiver() { return nullptr; }

    static std::unique_ptr<RunOutput> create(OutputFormat format, Sink &out, Sink &err);
};

} // namespace cvls::cli
