#include "CliOptions.h"

#include "settings/RunnerDefaults.h"

#include <algorithm>

namespace cvls::cli {

const char *UsageText()
{
    return "usage: cvls-run (--connect STRING | --dsn NAME | --mdb FILE) [--user NAME]\n"
           "                [--password-env VAR] [--delimiter TEXT] [--postfix|--no-postfix]\n"
           "                [--on-error abort|continue] [--timeout SECONDS]\n"
           "                [--format text|json|csv] FILE\n"
           "       cvls-run --parse-only [--delimiter TEXT] [--postfix|--no-postfix]\n"
           "                [--format text|json] FILE\n"
           "       cvls-run --list-dsn\n"
           "\n"
           "  --connect STRING  run FILE on the connection string STRING\n"
           "  --dsn NAME        run FILE on the ODBC data source NAME\n"
           "  --mdb FILE        run FILE on the Access database FILE\n"
           "  --user NAME       the user ID to connect with\n"
           "  --password-env VAR  take the password from the environment variable VAR\n"
           "  --on-error ACTION abort (default) or continue after a failed statement\n"
           "  --timeout SECONDS let each statement run at most SECONDS (one that runs\n"
           "                    longer is cancelled and fails); 0 (default): no limit\n"
           "  --parse-only      split FILE into statements and print them; nothing is run\n"
           "  --list-dsn        list the ODBC data sources (name, tab, driver)\n"
           "  --delimiter TEXT  the statement delimiter, one token (case ignored; default:\n"
           "                    the window program's setting, GO when there is none)\n"
           "  --postfix         keep the delimiter at the end of each statement's text\n"
           "  --no-postfix      do not keep it (default: the window program's setting)\n"
           "  --format FORMAT   text (default), json, or csv (rows only; runs only)\n"
           "  --help            show this help\n"
           "  --version         show the version\n"
           "\n"
           "Ctrl+C (SIGINT) or SIGTERM cancels the statement that is running and ends the\n"
           "run after it; what ran is printed.\n"
           "\n"
           "Exit status: 0 when every statement succeeded, 1 when one failed or the run\n"
           "was aborted, 2 on a usage error, a file that cannot be read or a failed\n"
           "connection, 130 (SIGINT) or 143 (SIGTERM) when a signal stopped the run.\n";
}

bool ParseCommandLine(const QStringList &arguments, CliOptions &options, QString &error)
{
    options = CliOptions();
    QStringList files;
    qsizetype fileArgument = -1;
    bool optionsEnded = false;
    bool listDsn = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (optionsEnded || !arg.startsWith(u'-') || arg == u'-') {
            files.append(arg);
            fileArgument = i;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name = arg;
        QString value;
        bool hasValue = false;
        const qsizetype eq = arg.indexOf(u'=');
        if (arg.startsWith(QLatin1String("--")) && eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
            hasValue = true;
        }
        auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("option %1 needs a value").arg(name);
                return false;
            }
            value = arguments[++i];
            return true;
        };
        auto noValue = [&]() -> bool {
            if (hasValue)
                error = QStringLiteral("option %1 takes no value").arg(name);
            return !hasValue;
        };

        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            if (!noValue())
                return false;
            options.help = true;
        } else if (name == QLatin1String("--version")) {
            if (!noValue())
                return false;
            options.version = true;
        } else if (name == QLatin1String("--parse-only")) {
            if (!noValue())
                return false;
            options.mode = Mode::ParseOnly;
        } else if (name == QLatin1String("--postfix")) {
            if (!noValue())
                return false;
            options.postfix = true;
            options.postfixGiven = true;
        } else if (name == QLatin1String("--no-postfix")) {
            if (!noValue())
                return false;
            options.postfix = false;
            options.postfixGiven = true;
        } else if (name == QLatin1String("--delimiter")) {
            if (!takeValue())
                return false;
            options.delimiter = value;
            options.delimiterGiven = true;
        } else if (name == QLatin1String("--format")) {
            if (!takeValue())
                return false;
            if (value == QLatin1String("text"))
                options.format = OutputFormat::Text;
            else if (value == QLatin1String("json"))
                options.format = OutputFormat::Json;
            else if (value == QLatin1String("csv"))
                options.format = OutputFormat::Csv;
            else {
                error = QStringLiteral("unknown format '%1' (text, json or csv)").arg(value);
                return false;
            }
        } else if (name == QLatin1String("--connect") || name == QLatin1String("--dsn")
                   || name == QLatin1String("--mdb")) {
            if (!takeValue())
                return false;
            if (options.connectBy != ConnectBy::None) {
                error = QStringLiteral("give only one of --connect, --dsn and --mdb");
                return false;
            }
            options.connectBy = name == QLatin1String("--connect") ? ConnectBy::ConnectString
                : name == QLatin1String("--dsn")                  ? ConnectBy::Dsn
                                                                   : ConnectBy::MdbFile;
            options.connectValue = value;
            if (options.connectBy == ConnectBy::Dsn && value.isEmpty()) {
                error = QStringLiteral("--dsn needs the name of a data source");
                return false;
            }
        } else if (name == QLatin1String("--user")) {
            if (!takeValue())
                return false;
            options.user = value;
        } else if (name == QLatin1String("--password-env")) {
            if (!takeValue())
                return false;
            if (value.isEmpty()) {
                error = QStringLiteral("--password-env needs the name of an environment variable");
                return false;
            }
            options.passwordEnv = value;
        } else if (name == QLatin1String("--on-error")) {
            if (!takeValue())
                return false;
            if (value == QLatin1String("abort"))
                options.continueOnError = false;
            else if (value == QLatin1String("continue"))
                options.continueOnError = true;
            else {
                error = QStringLiteral("unknown --on-error action '%1' (abort or continue)").arg(value);
                return false;
            }
        } else if (name == QLatin1String("--timeout")) {
            if (!takeValue())
                return false;
            bool ok = !value.isEmpty()
                && std::all_of(value.begin(), value.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
            const int seconds = ok ? value.toInt(&ok) : 0;
            if (!ok) {
                error = QStringLiteral("--timeout needs a whole number of seconds, 0 or more, not '%1'").arg(value);
                return false;
            }
            options.timeoutSeconds = seconds;
        } else if (name == QLatin1String("--list-dsn")) {
            if (!noValue())
                return false;
            listDsn = true;
        } else if (name == QLatin1String("--password")) {
            error = QStringLiteral("no password on the command line: use --password-env VAR");
            return false;
        } else {
            error = QStringLiteral("unknown option '%1'").arg(name);
            return false;
        }
    }
    if (options.help || options.version)
        return true;
    if (listDsn) {
        if (options.mode == Mode::ParseOnly || options.connectBy != ConnectBy::None || !files.isEmpty()) {
            error = QStringLiteral("--list-dsn takes no script and no connection");
            return false;
        }
        options.mode = Mode::ListDsn;
        return true;
    }
    if (options.mode == Mode::ParseOnly) {
        if (options.timeoutSeconds > 0) {
            error = QStringLiteral("--parse-only runs nothing: --timeout has nothing to limit");
            return false;
        }
        if (options.connectBy != ConnectBy::None) {
            error = QStringLiteral("--parse-only runs nothing: leave out the connection");
            return false;
        }
        if (options.format == OutputFormat::Csv) {
            error = QStringLiteral("csv output holds rows: it needs a run, not --parse-only");
            return false;
        }
    } else if (options.connectBy != ConnectBy::None) {
        options.mode = Mode::Run;
    }
    if (options.mode == Mode::None) {
        error = QStringLiteral("nothing to do: give --connect, --dsn or --mdb to run, --parse-only or --list-dsn");
        return false;
    }
    if (files.size() != 1) {
        error = files.isEmpty() ? QStringLiteral("no script file given")
                                : QStringLiteral("one script file only, %1 given").arg(files.size());
        return false;
    }
    options.file = files.first();
    options.fileArgument = fileArgument;
    return true;
}

void ApplySettingsDefaults(CliOptions &options)
{
    if (options.delimiterGiven && options.postfixGiven)
        return;
    const RunnerDefaults defaults = ReadRunnerDefaults();
    if (!options.delimiterGiven)
        options.delimiter = defaults.Delimitor;
    if (!options.postfixGiven)
        options.postfix = defaults.DelimitorPostfix;
}

} // namespace cvls::cli
