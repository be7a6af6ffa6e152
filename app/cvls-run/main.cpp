// cvls-run: runs a SQL script over ODBC without the window, or splits it
// only, or lists the data sources.
#include "RunOutput.h"

#include "connections/ConnectionStrings.h"
#include "connections/utils_ODBC.h"
#include "execution/BatchRunner.h"
#include "execution/Connection.h"
#include "execution/ErrorAction.h"
#include "parsing/SQLData.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cstdio>

using namespace cvls;
using namespace cvls::run;

namespace {

enum ExitCode { exitOk = 0, exitFailed = 1, exitUsage = 2 };

const char kUsage[] =
    "usage: cvls-run [--connect STRING | --dsn NAME | --mdb FILE] [--user NAME]\n"
    "                [--password-env VAR] [--delimiter TEXT] [--postfix]\n"
    "                [--on-error abort|continue] [--format text|json|csv] FILE\n"
    "       cvls-run --parse-only [--delimiter TEXT] [--postfix] [--format text|json] FILE\n"
    "       cvls-run --list-dsn\n";

int fail(const QString &message)
{
    std::fprintf(stderr, "cvls-run: %s\n", message.toUtf8().constData());
    return exitUsage;
}

// Script files are 8-bit text: UTF-8 when they decode as such, else Latin-1.
bool readScript(const QString &path, QString &text, QString &error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = decoder(bytes);
    if (decoder.hasError())
        text = QString::fromLatin1(bytes);
    return true;
}

// A driver's message could quote what it was given: never let a password out.
QString scrubbed(QString text, const QString &password)
{
    if (password.size() >= 3)
        text.replace(password, QStringLiteral("***"));
    return text;
}

int listDataSources()
{
    Sink out(stdout);
    for (const DataSourceInfo &ds : GetDataSourceNames()) {
        out.put(ds.name);
        out.put('\t');
        out.put(ds.description);
        out.put('\n');
    }
    return exitOk;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cvls-run"));

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption connectOpt(QStringLiteral("connect"), {}, QStringLiteral("STRING"));
    const QCommandLineOption dsnOpt(QStringLiteral("dsn"), {}, QStringLiteral("NAME"));
    const QCommandLineOption mdbOpt(QStringLiteral("mdb"), {}, QStringLiteral("FILE"));
    const QCommandLineOption userOpt(QStringLiteral("user"), {}, QStringLiteral("NAME"));
    const QCommandLineOption passwordEnvOpt(QStringLiteral("password-env"), {}, QStringLiteral("VAR"));
    const QCommandLineOption delimiterOpt(QStringLiteral("delimiter"), {}, QStringLiteral("TEXT"),
                                          QStringLiteral("GO"));
    const QCommandLineOption postfixOpt(QStringLiteral("postfix"));
    const QCommandLineOption onErrorOpt(QStringLiteral("on-error"), {}, QStringLiteral("ACTION"),
                                        QStringLiteral("abort"));
    const QCommandLineOption formatOpt(QStringLiteral("format"), {}, QStringLiteral("FORMAT"),
                                       QStringLiteral("text"));
    const QCommandLineOption parseOnlyOpt(QStringLiteral("parse-only"));
    const QCommandLineOption listDsnOpt(QStringLiteral("list-dsn"));
    const QCommandLineOption helpOpt(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({connectOpt, dsnOpt, mdbOpt, userOpt, passwordEnvOpt, delimiterOpt, postfixOpt,
                       onErrorOpt, formatOpt, parseOnlyOpt, listDsnOpt, helpOpt});

    if (!parser.parse(QCoreApplication::arguments())) {
        std::fputs(kUsage, stderr);
        return fail(parser.errorText());
    }
    if (parser.isSet(helpOpt)) {
        std::fputs(kUsage, stdout);
        return exitOk;
    }
    if (parser.isSet(listDsnOpt)) {
        if (!parser.positionalArguments().isEmpty())
            return fail(QStringLiteral("--list-dsn takes no file"));
        return listDataSources();
    }

    const QStringList files = parser.positionalArguments();
    if (files.size() != 1) {
        std::fputs(kUsage, stderr);
        return fail(files.isEmpty() ? QStringLiteral("no script file given")
                                    : QStringLiteral("exactly one script file expected"));
    }
    Format format;
    const QString formatName = parser.value(formatOpt);
    if (formatName == QLatin1String("text"))
        format = Format::Text;
    else if (formatName == QLatin1String("json"))
        format = Format::Json;
    else if (formatName == QLatin1String("csv"))
        format = Format::Csv;
    else
        return fail(QStringLiteral("unknown format \"%1\" (text, json or csv)").arg(formatName));

    const QString onError = parser.value(onErrorOpt);
    if (onError != QLatin1String("abort") && onError != QLatin1String("continue"))
        return fail(QStringLiteral("--on-error takes abort or continue"));
    const QString delimiter = parser.value(delimiterOpt);
    if (delimiter.trimmed().isEmpty())
        return fail(QStringLiteral("the delimiter must not be empty"));

    const bool parseOnly = parser.isSet(parseOnlyOpt);
    const int sources = int(parser.isSet(connectOpt)) + int(parser.isSet(dsnOpt)) + int(parser.isSet(mdbOpt));
    if (!parseOnly && sources != 1)
        return fail(QStringLiteral("give exactly one of --connect, --dsn or --mdb"));
    if (parseOnly && sources != 0)
        return fail(QStringLiteral("--parse-only does not connect"));

    QString script, error;
    if (!readScript(files.first(), script, error))
        return fail(error);

    StatementList statements;
    SplitScript(statements, script, delimiter, parser.isSet(postfixOpt));

    Sink out(stdout);
    Sink err(stderr);
    auto output = RunOutput::create(format, out, err);

    if (parseOnly) {
        output->begin(files.first());
        for (qsizetype i = 0; i < statements.size(); ++i)
            output->statement(i, statements[i]);
        RunReport none;
        output->end(none);
        out.flush();
        return out.failed() ? exitUsage : exitOk;
    }

    QString connectionString;
    if (parser.isSet(connectOpt))
        connectionString = parser.value(connectOpt);
    else if (parser.isSet(dsnOpt))
        connectionString = DsnConnectionString(parser.value(dsnOpt));
    else {
        const QString mdb = parser.value(mdbOpt);
        if (!QFileInfo(mdb).isFile())
            return fail(QStringLiteral("cannot find %1").arg(mdb));
        connectionString = AccessConnectionString(mdb);
    }
    QString password;
    if (parser.isSet(passwordEnvOpt)) {
        const QString var = parser.value(passwordEnvOpt);
        if (!qEnvironmentVariableIsSet(var.toLocal8Bit().constData()))
            return fail(QStringLiteral("the environment variable %1 is not set").arg(var));
        password = qEnvironmentVariable(var.toLocal8Bit().constData());
    }

    Connection connection;
    if (!connection.Open(connectionString, parser.value(userOpt), password, &error)) {
        return fail(QStringLiteral("cannot connect with \"%1\": %2")
                        .arg(StripPassword(connectionString), scrubbed(error, password).replace(u'\n', u' ')));
    }
    password.fill(u' ');

    // Statements are written as soon as the next one starts, and their rows
    // are dropped then, so a long script never holds all its results.
    qsizetype written = 0;
    auto writeUpTo = [&](qsizetype end) {
        for (; written < end && written < statements.size(); ++written) {
            output->statement(written, statements[written]);
            statements[written].Results.reset();
        }
    };
    int32_t lastAction = onError == QLatin1String("continue") ? eaContinue : eaAbort;
    const int32_t answer = lastAction;
    RunCallbacks callbacks;
    callbacks.progress = [&](qsizetype index, qsizetype, const QString &) { writeUpTo(index); };
    callbacks.prompt = [answer](int32_t, qsizetype) { return answer; };

    output->begin(files.first());
    const RunReport report = RunStatements(statements, connection, lastAction, callbacks);
    writeUpTo(statements.size());
    output->end(report);
    out.flush();
    err.flush();
    connection.Close();
    if (out.failed())
        return exitUsage;
    return report.errors == 0 && !report.aborted ? exitOk : exitFailed;
}
