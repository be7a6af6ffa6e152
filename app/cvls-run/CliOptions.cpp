#include "CliOptions.h"

#include "settings/RunnerDefaults.h"

namespace cvls::cli {

const char *UsageText()
{
    return "usage: cvls-run --parse-only [--delimiter TEXT] [--postfix|--no-postfix]\n"
           "                [--format text|json] FILE\n"
           "\n"
           "  --parse-only      split FILE into statements and print them; nothing is run\n"
           "  --delimiter TEXT  the statement delimiter, one token (case ignored; default:\n"
           "                    the window program's setting, GO when there is none)\n"
           "  --postfix         keep the delimiter at the end of each statement's text\n"
           "  --no-postfix      do not keep it (default: the window program's setting)\n"
           "  --format FORMAT   text (default) or json\n"
           "  --help            show this help\n"
           "\n"
           "Exit status: 0 on success, 2 on a usage error or a file that cannot be read.\n";
}

bool ParseCommandLine(const QStringList &arguments, CliOptions &options, QString &error)
{
    options = CliOptions();
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (optionsEnded || !arg.startsWith(u'-') || arg == u'-') {
            files.append(arg);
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
            else {
                error = QStringLiteral("unknown format '%1' (text or json)").arg(value);
                return false;
            }
        } else {
            error = QStringLiteral("unknown option '%1'").arg(name);
            return false;
        }
    }
    if (options.help)
        return true;
    if (options.mode == Mode::None) {
        error = QStringLiteral("nothing to do: give --parse-only");
        return false;
    }
    if (files.size() != 1) {
        error = files.isEmpty() ? QStringLiteral("no script file given")
                                : QStringLiteral("one script file only, %1 given").arg(files.size());
        return false;
    }
    options.file = files.first();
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
