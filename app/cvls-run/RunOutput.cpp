/*
 * Picks the writer for the chosen output format and holds the default endings for runs that never
 * started or had nothing to run.
 */
#include "RunOutput.h"

#include "OutputCommon.h"

namespace cvls::cli {

void RunOutput::notStarted(qsizetype, const char *signalName, QByteArray &, QByteArray &err)
{
    // Leaves out untouched, so stdout gets nothing.
    err = interruptedLine(signalName);
}

void RunOutput::nothingToRun(Sink &err)
{
    err.put("cvls-run: nothing to run\n");
}

std::unique_ptr<RunOutput> RunOutput::create(OutputFormat format, Sink &out, Sink &err)
{
    switch (format) {
    case OutputFormat::Json:
        return MakeJsonOutput(out, err);
    case OutputFormat::Csv:
        return MakeCsvOutput(out, err);
    default:
        return MakeTextOutput(out, err);
    }
}

} // namespace cvls::cli
