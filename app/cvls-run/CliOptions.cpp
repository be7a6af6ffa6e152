/*
 * Turns the argument list into a CliOptions, or into one fixed error line. The arguments are read
 * twice, by QCommandLineParser for the values and by walkArguments for the error text and the
 * script's position; both work from the table in optionRules, so they agree on what is an option
 * and what is its value. ParseCommandLine then copies the values, checks each of them, and leaves
 * the combinations to settleMode. ApplySettingsDefaults has to run after it, because it relies on
 * the "given" flags set there, and a later parse would reset what it filled in.
 */
#include "CliOptions.h"

#include "parsing/ScriptCommands.h"
#include "settings/RunnerDefaults.h"

#include <QCommandLineParser>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace cvls::cli {

// The text is a string literal, so the caller has nothing to free. It is kept by hand apart from
// optionRules: a new option has to be added in both places.
const char *UsageText()
{
    return "usage: cvls-run (--connect STRING | --dsn NAME | --mdb FILE) [--user NAME]\n"
           "                [--password-env VAR] [--delimiter TEXT] [--postfix|--no-postfix]\n"
           "                [--on-error abort|continue] [--timeout SECONDS]\n"
           "                [--single-transaction] [--format text|json|csv]\n"
           "                [--script-commands] [--var NAME=VALUE]... [--no-history] FILE\n"
           "       cvls-run --parse-only [--delimiter TEXT] [--postfix|--no-postfix]\n"
           "                [--script-commands] [--var NAME=VALUE]...\n"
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
           "  --single-transaction  run FILE as one transaction: commit at the end, roll\n"
           "                    back when the run is aborted, cancelled or interrupted\n"
           "  --no-history      do not record the run's statements in the run history\n"
           "  --parse-only      split FILE into statements and print them; nothing is run\n"
           "  --list-dsn        list the ODBC data sources (name, tab, driver)\n"
           "  --delimiter TEXT  the statement delimiter, one token (case ignored; default:\n"
           "                    the window program's setting, GO when there is none)\n"
           "  --postfix         keep the delimiter at the end of each statement's text\n"
           "  --no-postfix      do not keep it (default: the window program's setting)\n"
           "  --format FORMAT   text (default), json, or csv (rows only; runs only)\n"
           "  --script-commands lines starting with ':' are commands: :setvar NAME VALUE,\n"
           "                    :r FILE, :on error exit|ignore; $(NAME) is replaced; the\n"
           "                    delimiter followed by a count (GO 3) repeats the statement\n"
           "  --var NAME=VALUE  set a variable, winning over :setvar (repeatable; implies\n"
           "                    --script-commands)\n"
           "  --help            show this help\n"
           "  --version         show the version\n"
           "\n"
           "Ctrl+C (SIGINT) or SIGTERM cancels the statement that is running and ends the\n"
           "run after it; what ran is printed.\n"
           "\n"
           "Exit status: 0 when every statement succeeded, 1 when one failed or the run\n"
           "was aborted, 2 on a usage error, a file that cannot be read or a failed\n"
           "connection, 3 when the output could not be written (the run stops at the\n"
           "first failed write), 130 (SIGINT) or 143 (SIGTERM) when a signal stopped\n"
           "the run.\n";
}

namespace {

// The options cvls-run knows: name(s), whether it takes a value.
struct OptionRule
{
    // Without dashes, as QCommandLineParser wants them; findRule is given names with the dashes
    // already cut off.
    QStringList names;
    // True: the value follows an '=' or is the next argument. False: an '=' after the name is an
    // error.
    bool takesValue;
};

const QList<OptionRule> &optionRules()
{
    // Built on the first call and kept, so the pointers findRule hands out stay valid. "password"
    // is listed although walkArguments refuses it: the refusal has its own message, which points
    // to --password-env.
    static const QList<OptionRule> rules{
        {{QStringLiteral("h"), QStringLiteral("help")}, false},
        {{QStringLiteral("version")}, false},
        {{QStringLiteral("parse-only")}, false},
        {{QStringLiteral("list-dsn")}, false},
        {{QStringLiteral("postfix")}, false},
        {{QStringLiteral("no-postfix")}, false},
        {{QStringLiteral("delimiter")}, true},
        {{QStringLiteral("format")}, true},
        {{QStringLiteral("connect")}, true},
        {{QStringLiteral("dsn")}, true},
        {{QStringLiteral("mdb")}, true},
        {{QStringLiteral("user")}, true},
        {{QStringLiteral("password-env")}, true},
        {{QStringLiteral("password")}, true},
        {{QStringLiteral("on-error")}, true},
        {{QStringLiteral("timeout")}, true},
        {{QStringLiteral("single-transaction")}, false},
        {{QStringLiteral("script-commands")}, false},
        {{QStringLiteral("var")}, true},
        {{QStringLiteral("no-history")}, false},
    };
    return rules;
}

// The name comes without dashes and is compared with case, so "DSN" finds nothing. Null means the
// option is unknown.
const OptionRule *findRule(QStringView name)
{
    for (const OptionRule &rule : optionRules())
        if (rule.names.contains(name))
            return &rule;
    return nullptr;
}

// QCommandLineParser reads the arguments, but two things it cannot give:
// - messages in our words: its own are translated sentences that differ
//   between cases and Qt versions, while ours are one fixed line each
//   (scripts and tests match them), so a failed parse is described again
//   here, from the first argument that is wrong;
// - where the script's name stood among the arguments: main takes the
//   name's bytes from there, since a name that is not valid in the locale's
//   encoding does not survive the trip through QString.
// Both need the same walk over the arguments, done here once.
struct ArgumentWalk
{
    // Empty while nothing is wrong; once set it is not replaced.
    QString error;           // the first argument that is wrong, described
    // An index into the list without the program's name; -1 when there is no such argument.
    qsizetype fileArgument = -1; // the last argument that is not an option
};

ArgumentWalk walkArguments(const QStringList &arguments)
{
    ArgumentWalk walk;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // A lone "-" is a file argument, as it is for QCommandLineParser, and so is whatever
        // follows "--", even when it starts with a dash.
        if (optionsEnded || !arg.startsWith(u'-') || arg == u'-') {
            walk.fileArgument = i;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Only the first error is kept. The walk still goes on, but the position it finds then no
        // longer matters, since ParseCommandLine fails on the error.
        if (!walk.error.isEmpty())
            continue;
        // Only long options can carry a value after '='. In "--timeout=5" eq is 9 and the name
        // "--timeout"; for "-h=5" eq stays -1 and the whole argument is taken as the name.
        const qsizetype eq = arg.startsWith(QLatin1String("--")) ? arg.indexOf(u'=') : -1;
        const QString name = eq > 0 ? arg.left(eq) : arg;
        const qsizetype dashes = name.startsWith(QLatin1String("--")) ? 2 : 1;
        const OptionRule *rule = findRule(QStringView(name).sliced(dashes));
        // The order matters: --password is in the table, so it must be caught before the general
        // rules. A single dash takes just one letter: "-h" passes, while "-dsn" is unknown
        // although the table has "dsn". The last test also moves i past a value given as its own
        // argument. Without that step, "run.sql --user ann" would give 2 as the file's position
        // instead of 0. The value is taken whatever it looks like, even with a leading dash.
        if (name == QLatin1String("--password"))
            walk.error = QStringLiteral("no password on the command line: use --password-env VAR");
        else if (!rule || (dashes == 1 && name.size() != 2))
            walk.error = QStringLiteral("unknown option '%1'").arg(name);
        else if (!rule->takesValue && eq > 0)
            walk.error = QStringLiteral("option %1 takes no value").arg(name);
        else if (rule->takesValue && eq < 0 && ++i >= arguments.size())
            walk.error = QStringLiteral("option %1 needs a value").arg(name);
    }
    return walk;
}

// A value that must be one of a few words.
template <class T>
bool oneOf(const QString &value, std::initializer_list<std::pair<const char *, T>> words, T &out)
{
    // The match is exact, case included. When no word fits, out is left alone, so the default the
    // caller put there stays.
    for (const auto &[word, meaning] : words)
        if (value == QLatin1String(word)) {
            out = meaning;
            return true;
        }
    return false;
}

// Digits are checked first because toInt alone would also take a sign or surrounding blanks, such
// as "+5" or " 5".
bool wholeSeconds(const QString &value, int &seconds)
{
    bool ok = !value.isEmpty()
        && std::all_of(value.begin(), value.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // toInt can still fail on a number too big for an int: "99999999999" is all digits, but ok
    // turns false and seconds becomes 0.
    seconds = ok ? value.toInt(&ok) : 0;
    return ok;
}

// The mode the options ask for, and the script: what each mode cannot take
// is refused.
bool settleMode(CliOptions &options, bool listDsn, const QStringList &files, const ArgumentWalk &walk, QString &error)
{
    // At this point the mode is either ParseOnly or still None; Run and ListDsn are decided below.
    const bool parseOnly = options.mode == Mode::ParseOnly;
    const bool connecting = options.connectBy != ConnectBy::None;
    // The first failing row is reported. The --list-dsn row comes first and the others exclude
    // listDsn, so "--list-dsn --parse-only" is told about --list-dsn and nothing else.
    const struct
    {
        bool fails;
        const char *message;
    } modeChecks[] = {
        {listDsn && (parseOnly || connecting || !files.isEmpty()), "--list-dsn takes no script and no connection"},
        {!listDsn && parseOnly && options.timeoutSeconds > 0, "--parse-only runs nothing: --timeout has nothing to limit"},
        {!listDsn && parseOnly && connecting, "--parse-only runs nothing: leave out the connection"},
        {!listDsn && parseOnly && options.singleTransaction,
         "--parse-only runs nothing: --single-transaction has nothing to commit"},
        {!listDsn && parseOnly && options.format == OutputFormat::Csv,
         "csv output holds rows: it needs a run, not --parse-only"},
        {!listDsn && !parseOnly && !connecting,
         "nothing to do: give --connect, --dsn or --mdb to run, --parse-only or --list-dsn"},
    };
    for (const auto &check : modeChecks)
        if (check.fails) {
            error = QString::fromLatin1(check.message);
            return false;
        }
    // No script is looked for here: the first check has already refused one, so file stays empty
    // and fileArgument -1.
    if (listDsn) {
        options.mode = Mode::ListDsn;
        return true;
    }
    // Past the checks, a command line without --parse-only is known to have a connection, so it
    // can only be a run.
    if (!parseOnly)
        options.mode = Mode::Run;
    // Both remaining modes need exactly one script; two names give "one script file only, 2
    // given".
    if (files.size() != 1) {
        error = files.isEmpty() ? QStringLiteral("no script file given")
                                : QStringLiteral("one script file only, %1 given").arg(files.size());
        return false;
    }
    options.file = files.first();
    // The walk keeps the last file argument, and with exactly one file that is the one in
    // options.file.
    options.fileArgument = walk.fileArgument;
    return true;
}

// The --var pairs, in order; returns the first malformed one, if any.
QString readVariables(const QStringList &pairs, CliOptions &options)
{
    QString badVar;
    for (const QString &pair : pairs) {
        // Only the first '=' splits: "A=b=c" sets A to "b=c", and "A=" sets A to an empty text.
        // Without any '=' the name is empty and the whole pair becomes the value.
        const qsizetype eq = pair.indexOf(u'=');
        const QString name = eq < 0 ? QString() : pair.left(eq);
        if (!IsScriptVariableName(name) && badVar.isEmpty())
            badVar = pair;
        // Malformed pairs are added too, and repeated names are kept in the order given; the check
        // of badVar in ParseCommandLine comes afterwards.
        options.variables.append({name, pair.mid(eq + 1)});
    }
    return badVar;
}

// How to connect: the last given of --connect, --dsn and --mdb (more than
// one is refused later).
void readConnection(const QCommandLineParser &parser, CliOptions &options)
{
    // The names are tried in this fixed order, whatever their order on the command line, so each
    // one that is set replaces the one before it.
    for (const auto &[name, by] : {std::pair{"connect", ConnectBy::ConnectString}, std::pair{"dsn", ConnectBy::Dsn},
                                   std::pair{"mdb", ConnectBy::MdbFile}})
        if (parser.isSet(QLatin1String(name))) {
            options.connectBy = by;
            options.connectValue = parser.value(QLatin1String(name));
        }
}

} // namespace

bool ParseCommandLine(const QStringList &arguments, CliOptions &options, QString &error)
{
    // Starts from the defaults, so nothing from an earlier parse remains. When false is returned,
    // options may be partly filled and should not be used.
    options = CliOptions();
    QCommandLineParser parser;
    // Options may follow the script's name, as in "run.sql --dsn X"; walkArguments reads them the
    // same way.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    // The value name "value" is what makes an option take a value; without one it is a plain
    // switch.
    for (const OptionRule &rule : optionRules())
        parser.addOption(rule.takesValue ? QCommandLineOption(rule.names, QString(), QStringLiteral("value"))
                                         : QCommandLineOption(rule.names));
    // QCommandLineParser skips the first argument: the program's name.
    const bool parsed = parser.parse(QStringList{QStringLiteral("cvls-run")} + arguments);
    const ArgumentWalk walk = walkArguments(arguments);
    // Either reader can refuse the line: --password parses well, and only the walk rejects it. The
    // parser's own text is used only when the walk found nothing to describe.
    if (!parsed || !walk.error.isEmpty()) {
        error = walk.error.isEmpty() ? parser.errorText() : walk.error;
        return false;
    }
    // An option given twice counts with its last value, and one not given yields an empty text.
    auto given = [&](const char *name) { return parser.isSet(QLatin1String(name)); };
    auto value = [&](const char *name) { return parser.value(QLatin1String(name)); };
    const QStringList files = parser.positionalArguments();
    // Values are counted, not options, so "--dsn A --dsn B" makes 2 and is refused as well.
    const qsizetype connections =
        parser.values(QStringLiteral("connect")).size() + parser.values(QStringLiteral("dsn")).size()
        + parser.values(QStringLiteral("mdb")).size();

    options.help = given("help");
    options.version = given("version");
    options.delimiterGiven = given("delimiter");
    // Left at the default otherwise, until ApplySettingsDefaults replaces it.
    if (options.delimiterGiven)
        options.delimiter = value("delimiter");
    // The last of --postfix and --no-postfix wins.
    options.postfixGiven = given("postfix") || given("no-postfix");
    // optionNames lists the options in the order found, and lastIndexOf gives -1 for an absent
    // one. "--postfix" alone compares 0 > -1 and turns it on; "--postfix --no-postfix" compares 0
    // > 1 and turns it off.
    if (options.postfixGiven)
        options.postfix = parser.optionNames().lastIndexOf(QStringLiteral("postfix"))
            > parser.optionNames().lastIndexOf(QStringLiteral("no-postfix"));
    readConnection(parser, options);
    options.user = value("user");
    options.passwordEnv = value("password-env");
    options.history = !given("no-history");
    // An option that was not given counts as known and keeps its default; the same holds for the
    // action and the timeout below.
    const bool formatKnown = !given("format")
        || oneOf(value("format"), {std::pair{"text", OutputFormat::Text}, {"json", OutputFormat::Json}, {"csv", OutputFormat::Csv}},
                 options.format);
    const bool actionKnown = !given("on-error")
        || oneOf(value("on-error"), {std::pair{"abort", false}, {"continue", true}}, options.continueOnError);
    const bool timeoutKnown = !given("timeout") || wholeSeconds(value("timeout"), options.timeoutSeconds);
    options.singleTransaction = given("single-transaction");
    const QString badVar = readVariables(parser.values(QStringLiteral("var")), options);
    // Variables have a use only when script commands are read, so any --var switches them on.
    options.scriptCommands = given("script-commands") || !options.variables.isEmpty();
    const bool listDsn = given("list-dsn");
    if (given("parse-only"))
        options.mode = Mode::ParseOnly;

    // What the options must say, checked in this order: the first that
    // fails is reported.
    const struct
    {
        bool fails;
        QString message;
    } checks[] = {
        {!formatKnown, QStringLiteral("unknown format '%1' (text, json or csv)").arg(value("format"))},
        {!actionKnown, QStringLiteral("unknown --on-error action '%1' (abort or continue)").arg(value("on-error"))},
        {!timeoutKnown,
         QStringLiteral("--timeout needs a whole number of seconds, 0 or more, not '%1'").arg(value("timeout"))},
        {!badVar.isEmpty(),
         QStringLiteral("--var needs NAME=VALUE, NAME a letter or _ then letters, digits, _ or -, not '%1'").arg(badVar)},
        {connections > 1, QStringLiteral("give only one of --connect, --dsn and --mdb")},
        {given("dsn") && value("dsn").isEmpty(), QStringLiteral("--dsn needs the name of a data source")},
        {given("password-env") && options.passwordEnv.isEmpty(),
         QStringLiteral("--password-env needs the name of an environment variable")},
    };
    // One error at a time: "--format xml --timeout x" complains about the format only.
    for (const auto &check : checks)
        if (check.fails) {
            error = check.message;
            return false;
        }
    // Help and version need neither a script nor a connection, so settleMode is skipped. The mode
    // is then not settled, and the caller has to look at these two flags first. The value checks
    // above still apply: "--help --format xml" fails.
    if (options.help || options.version)
        return true;

    return settleMode(options, listDsn, files, walk, error);
}

// Settings fill only what the command line left open, so an explicit --delimiter or --no-postfix
// is kept.
void ApplySettingsDefaults(CliOptions &options)
{
    const RunnerDefaults defaults = ReadRunnerDefaults();
    if (!options.delimiterGiven)
        options.delimiter = defaults.Delimitor;
    if (!options.postfixGiven)
        options.postfix = defaults.DelimitorPostfix;
    // Both have to agree: --no-history wins over a setting that keeps the history, and no option
    // turns it on against the setting.
    options.history = options.history && defaults.KeepHistory;
    // No option sets the days, so the setting replaces the default.
    options.historyDays = defaults.HistoryDays;
}

} // namespace cvls::cli
