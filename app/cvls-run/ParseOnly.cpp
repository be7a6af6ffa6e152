#include "ParseOnly.h"

#include "ParsedOutput.h"
#include "ScriptInput.h"
#include "ScriptSplitting.h"
#include "Sink.h"
#include "common/AppError.h"
#include "documents/ScriptFile.h"
#include "parsing/ScriptSplitter.h"

#include <cstdio>
#include <new>

namespace cvls::cli {

void ReportError(const QString &message)
{
    QString line = message;
    line.replace(u'\r', QStringLiteral("\\r"));
    line.replace(u'\n', QStringLiteral("\\n"));
    Sink err(stderr);
    err.put("cvls-run: ");
    err.putUtf8(line);
    err.put("\n");
}

int RunParseOnly(const CliOptions &options)
{
    return RunParseOnly(options.file, options.delimiter, options.postfix, options.format, options.fileNameBytes,
                        options.scriptCommands ? &options : nullptr);
}

int RunParseOnly(const QString &file, const QString &delimiter, bool postfix, OutputFormat format,
                 const QByteArray &fileNameBytes, const CliOptions *commands)
{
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

} // namespace cvls::cli
