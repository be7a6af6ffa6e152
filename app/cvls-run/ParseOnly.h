#pragma once

#include "CliOptions.h"

namespace cvls::cli {

// Loads the script, splits it and prints the statements to stdout. Returns
// the exit code; a file that cannot be read gives one line on stderr.
int RunParseOnly(const CliOptions &options);
// With commands set, the script's commands are followed as they ask.
int RunParseOnly(const QString &file, const QString &delimiter, bool postfix, OutputFormat format,
                 const QByteArray &fileNameBytes = {}, const CliOptions *commands = nullptr);

// The same for a plain split of an open file (fd, taken over) too big to
// hold: read in pieces of pieceBytes, each statement printed once found.
int RunParseOnlyInPieces(int fd, const QString &shown, const QString &delimiter, bool postfix, OutputFormat format,
                         qsizetype pieceBytes);

// One line on stderr: "cvls-run: " and the message, line breaks escaped.
void ReportError(const QString &message);

} // namespace cvls::cli
