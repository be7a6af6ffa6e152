// cvls-run: the headless companion of the window program. Reads the command
// line into options, then runs the mode they ask for.
#include "CliOptions.h"
#include "ParseOnly.h"
#include "RunInterrupt.h"
#include "RunScript.h"
#include "common/ProgramVersion.h"
#include "odbc/SqliteMemoryStatistics.h"

#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace cvls::cli;

namespace {

// A standard stream the parent closed is held by a descriptor that fails
// every write: otherwise the next file opened (the database itself) would
// take its number and receive the output.
void holdClosedStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (held >= 0 && held != fd) {
                ::dup2(held, fd);
                ::close(held);
            }
        }
}

} // namespace

int main(int argc, char **argv)
{
    // Before any thread starts: the SQLite library takes this setting only
    // while nothing uses it, and the run history may start it at any time.
    cvls::odbc::TurnOffSqliteMemoryStatistics();
    holdClosedStreams();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    CliOptions options;
    QString error;
    if (!ParseCommandLine(arguments, options, error)) {
        ReportError(error + QStringLiteral(" (see cvls-run --help)"));
        return exitUsage;
    }
    if (options.fileArgument >= 0)
        options.fileNameBytes = QByteArray(argv[options.fileArgument + 1]);
    if (options.help) {
        std::fputs(UsageText(), stdout);
        return std::fflush(stdout) == 0 ? exitOk : exitUsage;
    }
    if (options.version) {
        std::fputs((cvls::ProgramVersionLine() + QLatin1Char('\n')).toUtf8().constData(), stdout);
        return std::fflush(stdout) == 0 ? exitOk : exitUsage;
    }
    if (options.mode == Mode::Run)
        StartInterruptWatcher();
    ApplySettingsDefaults(options);
    switch (options.mode) {
    case Mode::ParseOnly:
        return RunParseOnly(options);
    case Mode::Run:
        return RunScriptFile(options);
    case Mode::ListDsn:
        return ListDataSources();
    case Mode::None:
        break;
    }
    return exitUsage;
}
