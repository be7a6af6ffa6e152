/*
 * Splits a script without running it and prints the statements found, as text or JSON.
 * RunParseOnly() sends a big regular file through RunParseOnlyInPieces(), which reads it several
 * times in fixed-size pieces and prints each statement as it is found; other input is loaded
 * whole, split into a list and then printed. With script commands the whole-file way is always
 * taken. Load, split and output errors end as one line from ReportError() and the exit code
 * exitUsage.
 */
#include "ParseOnly.h"

#include "ParsedOutput.h"
#include "ScriptInput.h"
#include "ScriptSplitting.h"
#include "Sink.h"
#include "common/AppError.h"
#include "documents/ScriptFile.h"
#include "parsing/ScriptSplitter.h"

#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace cvls::cli {

namespace {

// Above this size a script is read and split in pieces: whole, its text and
// the list of its statements take several times the file's size.
constexpr qint64 kStreamFrom = qint64(64) << 20;
constexpr qsizetype kPieceBytes = qsizetype(8) << 20;

// Hands the file's bytes to each from the start, piece by piece.
void readPieces(QFile &in, const QString &shown, qsizetype pieceBytes,
                const std::function<void(QByteArrayView)> &each)
{
    auto failed = [&] {
        throw AppError(errFileAccess, QStringLiteral("Cannot open \"%1\": %2.").arg(shown, in.errorString()),
                       QStringLiteral("LoadScriptFile"));
    };
    // Each pass over the file calls this function again, so it must go back to the start first.
    if (!in.seek(0))
        failed();
    QByteArray piece(pieceBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(piece.data(), pieceBytes);
        if (n < 0)
            failed();
        if (n == 0)
            return;
        each(QByteArrayView(piece.constData(), n));
    }
}

// Splits the open file in pieces and prints as the whole-file path does. The
// JSON form names the count first, so it splits twice.
int parseInPieces(QFile &in, const QString &shown, const QString &delimiter, bool postfix, OutputFormat format,
                  qsizetype pieceBytes)
{
    ScriptPieceDecoder decoder;
    // A full pass before any output: a read error met here is reported while stdout is still
    // empty.
    readPieces(in, shown, pieceBytes, [&](QByteArrayView piece) { decoder.check(piece); });
    QString text;
    auto split = [&](const ScriptSplitStream::StatementFound &found, qsizetype &openStart) {
        // One decoder serves all the passes, so it is rewound for each, while the splitter is made
        // new and carries nothing over from the pass before.
        decoder.rewind();
        ScriptSplitStream splitter(delimiter, postfix, found);
        readPieces(in, shown, pieceBytes, [&](QByteArrayView piece) {
            decoder.decode(piece, text);
            splitter.append(text);
        });
        const qsizetype count = splitter.finish();
        // Read only after finish(), when the splitter has seen the whole text.
        openStart = splitter.openStart();
        return count;
    };

    Sink out(stdout);
    qsizetype index = 0;
    qsizetype openStart = 0;
    qsizetype count = 0;
    if (format == OutputFormat::Json) {
        // The counting pass prints nothing and leaves index at 0, so the second pass numbers its
        // records from 0.
        count = split([](qsizetype, QStringView) {}, openStart);
        WriteStatementsJsonStart(out, count);
        split([&](qsizetype startPos, QStringView text) {
            WriteStatementJson(out, index++, startPos, ssOK, kParsedMessage, text);
        }, openStart);
        // A script with no statement still gets one record, with status ssEmpty and the position
        // openStart, while the printed count stays 0.
        if (count == 0)
            WriteStatementJson(out, 0, openStart, ssEmpty, QString(), QString());
        WriteStatementsJsonEnd(out);
    } else {
        count = split([&](qsizetype startPos, QStringView text) {
            WriteStatementText(out, index++, startPos, ssOK, kParsedMessage, text);
        }, openStart);
        if (count == 0)
            WriteStatementText(out, 0, openStart, ssEmpty, QString(), QString());
        WriteStatementsTextEnd(out, count);
    }
    // Flushed by hand because the exit code depends on it: a full disk or closed pipe must not end
    // as exitOk.
    if (!out.flush()) {
        ReportError(QStringLiteral("cannot write the output"));
        return exitUsage;
    }
    return exitOk;
}

} // namespace

void ReportError(const QString &message)
{
    QString line = message;
    // Escaped rather than removed, so a file name with a line break in it stays readable and the
    // message stays on one line.
    line.replace(u'\r', QStringLiteral("\\r"));
    line.replace(u'\n', QStringLiteral("\\n"));
    Sink err(stderr);
    err.put("cvls-run: ");
    err.putUtf8(line);
    err.put("\n");
}

int RunParseOnly(const CliOptions &options)
{
    // The pointer doubles as the switch: null means a plain split by delimiter.
    return RunParseOnly(options.file, options.delimiter, options.postfix, options.format, options.fileNameBytes,
                        options.scriptCommands ? &options : nullptr);
}

int RunParseOnly(const QString &file, const QString &delimiter, bool postfix, OutputFormat format,
                 const QByteArray &fileNameBytes, const CliOptions *commands)
{
    if (!commands) {
        // The raw bytes from the command line win when there are any, since a name that isn't
        // valid in the locale's encoding may not survive the way through QString.
        const QByteArray name = fileNameBytes.isEmpty() ? QFile::encodeName(file) : fileNameBytes;
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        // The order matters: st is filled only once fstat() succeeds. The size means something
        // only for a regular file, so pipes and devices go the whole-file way. The limit is 64 <<
        // 20 = 67108864 bytes, and a file of exactly that size is already read in pieces. On this
        // branch fd now belongs to the callee and must not be closed here.
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kStreamFrom)
            return RunParseOnlyInPieces(fd, fileNameBytes.isEmpty() ? file : ShownFileName(fileNameBytes),
                                        delimiter, postfix, format, kPieceBytes);
        if (fd >= 0)
            ::close(fd);
        // Anything else, failures included, goes the whole-file way.
    }
    ScriptFileText script;
    try {
        script = LoadCommandLineScript(file, fileNameBytes);
    } catch (const AppError &e) {
        ReportError(e.description());
        return exitUsage;
    }
    StatementList statements;
    qsizetype count = 0;
    try {
        count = commands ? SplitCommandLineScript(statements, script.text, *commands)
                         : SplitScript(statements, script.text, delimiter, postfix);
    } catch (const AppError &e) {
        ReportError(e.description());
        return exitUsage;
    } catch (const std::bad_alloc &) {
        ReportError(QStringLiteral("Cannot split \"%1\": there is not enough memory.").arg(fileNameBytes.isEmpty() ? file : ShownFileName(fileNameBytes)));
        return exitUsage;
    }
    script.text = QString(); // the statements share what they need

    Sink out(stdout);
    if (format == OutputFormat::Json)
        WriteStatementsJson(out, statements, count);
    else
        WriteStatementsText(out, statements, count);
    if (!out.flush()) {
        ReportError(QStringLiteral("cannot write the output"));
        return exitUsage;
    }
    return exitOk;
}

int RunParseOnlyInPieces(int fd, const QString &shown, const QString &delimiter, bool postfix, OutputFormat format,
                         qsizetype pieceBytes)
{
    QFile in;
    // AutoCloseHandle passes fd to the QFile, which closes it on every way out of this function,
    // exceptions included.
    in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    try {
        return parseInPieces(in, shown, delimiter, postfix, format, pieceBytes);
    } catch (const AppError &e) {
        ReportError(e.description());
    } catch (const std::bad_alloc &) {
        ReportError(QStringLiteral("Cannot split \"%1\": there is not enough memory.").arg(shown));
    }
    return exitUsage;
}

} // namespace cvls::cli
