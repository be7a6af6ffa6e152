#pragma once

#include "CliOptions.h"

namespace cvls::cli {

// Loads the script, splits it and prints the statements to stdout. Returns
// the exit code; a file that cannot be read gives one line on stderr.
int RunParseOnly(const CliOptions &options);
int RunParseOnly(const QString &file, const QString &delimiter, bool postfix, OutputFormat format,
                 const QByteArray &fileNameBytes = {});

// One line on stderr: "cvls-run: " and the message, line breaks escaped.
void ReportError(const QString &message);

} // namespace cvls::cli
