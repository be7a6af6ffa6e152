/*
 * Gives database tests throw-away ODBC settings and throw-away PostgreSQL and MariaDB servers. The
 * sandbox keeps drivers and data sources in lists and rewrites the ini files in full after each
 * change, then drops what unixODBC has cached, so the next connection sees the new entries. The
 * environment variables ODBCSYSINI and ODBCINI lead the driver manager there and are shared by the
 * whole process. Each server is set up, started and given a login by its constructor, which
 * records a skip reason when a step fails; the destructor stops the server before it deletes the
 * folder.
 */
#include "support/OdbcSandbox.h"

#include "connections/ConnectionStrings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThread>
#include <QUuid>

#include <arpa/inet.h>
#include <odbcinst.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cvls::test {

namespace {

// Looked at directly, not through the driver manager: driverPath joins file names to it, and both
// server classes check there that their driver exists before they create anything.
const QString kDriverDir = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc");

// Replaces the whole file or leaves the old one: QSaveFile writes to a temporary file that
// commit() renames over the target, so a reader never meets half an ini file.
bool writeText(const QString &path, const QString &text)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The result of write() need not be looked at, because commit() returns false after a failed
    // write.
    f.write(text.toUtf8());
    return f.commit();
}

// Attribute values go into odbc.ini as they stand, without quotes or escapes, so each has to fit
// on one line.
QString iniValue(const QString &v)
{
    return v;
}

// unixODBC keeps every value it reads from the ini files for 20 seconds, in
// the process, whatever happens to the files; only its installer's write
// call drops them. A write into a scratch file of the sandbox makes the
// entries just written count at once, not those of an earlier sandbox.
void forgetCachedIniValues(const QString &dir)
{
    // Made absolute because ODBCSYSINI may hold a relative folder, and encoded as a file name
    // because the installer call takes bytes.
    const QByteArray scratch = QFile::encodeName(QFileInfo(dir).absoluteFilePath() + QStringLiteral("/reset.ini"));
    SQLWritePrivateProfileString("reset", "written", "1", scratch.constData());
}

} // namespace

// The ini folder may be shared with other sandboxes of the process, the work folder is this one's
// own. Both ini files are written at once, so entries left by an earlier sandbox are gone before a
// test starts.
OdbcSandbox::OdbcSandbox()
{
    // Set from outside, or by an earlier sandbox: the variable stays set after that sandbox ends,
    // so a later one takes the same path. Only when it is empty is a new folder made and ODBCINI
    // pointed into it.
    mDir = qEnvironmentVariable("ODBCSYSINI");
    if (mDir.isEmpty()) {
        mOwnDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/cvls-odbc-XXXXXX"));
        mDir = mOwnDir->path();
        qputenv("ODBCSYSINI", mDir.toLocal8Bit());
        qputenv("ODBCINI", (mDir + QStringLiteral("/odbc.ini")).toLocal8Bit());
    }
    // The path can name a folder that no longer exists, such as the temporary one removed together
    // with the sandbox that made it.
    QDir().mkpath(mDir);
    mWork = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/cvls-db-XXXXXX"));

    // Connection strings and data sources refer to drivers by these names. Whether the files are
    // installed is not checked here; a missing one shows only when something connects through it.
    mDrivers = {{QStringLiteral("SQLite3"), driverPath(QStringLiteral("libsqlite3odbc.so"))},
                {QStringLiteral("PostgreSQL Unicode"), driverPath(QStringLiteral("psqlodbcw.so"))},
                {kAccessDriverName, driverPath(QStringLiteral("libmdbodbcW.so"))},
                {QStringLiteral("MariaDB Unicode"), driverPath(QStringLiteral("libmaodbc.so"))}};
    writeDrivers();
    writeDsns();
}

// Adds the driver or replaces the one of that name. A file with a leading slash is used as given;
// "libx.so" becomes "/usr/lib/x86_64-linux-gnu/odbc/libx.so".
void OdbcSandbox::addDriver(const QString &name, const QString &file)
{
    removeDriver(name);
    mDrivers.append({name, file.startsWith(u'/') ? file : driverPath(file)});
    writeDrivers();
}

// An unknown name leaves the list as it is; the file is still written again.
void OdbcSandbox::removeDriver(const QString &name)
{
    mDrivers.removeIf([&name](const auto &d) { return d.first == name; });
    writeDrivers();
}

void OdbcSandbox::writeDrivers()
{
    // Rebuilt from the list each time, so a removed driver's section disappears without any
    // editing of the file. Name and path are filled in by one arg call, so a "%2" inside a name
    // stays plain text.
    QString text;
    for (const auto &d : mDrivers)
        text += QStringLiteral("[%1]\nDescription=%1\nDriver=%2\nSetup=%2\nUsageCount=1\n\n").arg(d.first, d.second);
    writeText(mDir + QStringLiteral("/odbcinst.ini"), text);
    forgetCachedIniValues(mDir);
}

// Empties the user's data source file too, which may lie outside the sandbox when ODBCINI was
// preset. Members are destroyed after this body, so an own ini folder still exists while it is
// written.
OdbcSandbox::~OdbcSandbox()
{
    mDsns.clear();
    writeDsns();
}

QString OdbcSandbox::workDir() const
{
    return mWork->path();
}

QString OdbcSandbox::driverPath(const QString &fileName)
{
    return kDriverDir + u'/' + fileName;
}

// Names the driver by its section in odbcinst.ini, so no data source has to be added first.
QString OdbcSandbox::sqliteConnectionString(const QString &databasePath)
{
    return QStringLiteral("Driver=SQLite3;Database=") + QuoteAttributeValue(databasePath);
}

// Returns an empty string when the sample database is neither there nor can be fetched. The
// script's exit code is not used, only whether the file exists afterwards; after a failure the
// next call runs the script again.
QString OdbcSandbox::fruitMdb()
{
    const QString dir = QStringLiteral(CVLS_TEST_DATA_DIR);
    const QString path = dir + QStringLiteral("/fruit.mdb");
    if (!QFileInfo::exists(path))
        QProcess::execute(QStringLiteral("bash"), {QStringLiteral(CVLS_SOURCE_DIR "/scripts/fetch-test-data.sh"), dir});
    return QFileInfo::exists(path) ? path : QString();
}

void OdbcSandbox::addDsn(const QString &name, const QString &driver, const OdbcAttributes &attributes)
{
    // Names are unique in the list, so the search can stop at the first match. A replaced entry
    // moves to the end.
    for (qsizetype i = 0; i < mDsns.size(); ++i) {
        if (mDsns[i].first == name) {
            mDsns.removeAt(i);
            break;
        }
    }
    mDsns.append({name, {driver, attributes}});
    writeDsns();
}

void OdbcSandbox::clearDsns()
{
    mDsns.clear();
    writeDsns();
}

// Returns a path only; SQLite creates the file when it is first opened. Without a name each call
// gives a fresh one from 12 hex digits of a UUID, while the same given name leads back to the same
// database.
QString OdbcSandbox::newSqliteDatabase(const QString &fileName)
{
    const QString name = fileName.isEmpty()
        ? QStringLiteral("db-%1.sqlite").arg(QUuid::createUuid().toString(QUuid::Id128).left(12))
        : fileName;
    return mWork->filePath(name);
}

// Writes every data source again from the list. An empty list gives an empty file, which is how
// clearDsns and the destructor remove the entries.
void OdbcSandbox::writeDsns()
{
    QString text;
    for (const auto &dsn : mDsns) {
        text += QStringLiteral("[%1]\nDriver=%2\n").arg(dsn.first, dsn.second.first);
        for (const auto &attribute : dsn.second.second)
            text += QStringLiteral("%1=%2\n").arg(attribute.first, iniValue(attribute.second));
        text += u'\n';
    }
    // The fallback serves a preset ODBCSYSINI without ODBCINI. When this is the system file
    // itself, the step that blanks that file must be skipped, or it would erase the entries just
    // written.
    const QString userIni = qEnvironmentVariable("ODBCINI", mDir + QStringLiteral("/odbc.ini"));
    writeText(userIni, text);
    // System DSNs stay empty so only what a test adds is listed.
    if (QFileInfo(userIni).absoluteFilePath() != QFileInfo(mDir + QStringLiteral("/odbc.ini")).absoluteFilePath())
        writeText(mDir + QStringLiteral("/odbc.ini"), QString());
    // Has to follow both writes: values read from the old files could otherwise be served from the
    // cache.
    forgetCachedIniValues(mDir);
}

// ---------------------------------------------------------------------------

namespace {

// Picks the newest installed version that has initdb, so a folder holding only client programs is
// passed over. Empty when there is none.
QString postgresBinDir()
{
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Compared as numbers: by name "9" would come before "16" in descending order. A folder name
    // that is no number counts as 0 and goes last.
    std::sort(versions.begin(), versions.end(),
              [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : versions) {
        const QString bin = root.filePath(v + QStringLiteral("/bin"));
        if (QFileInfo::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return {};
}

// Binds to port 0 on the loopback address, so the kernel picks an unused port, and reads the
// choice back with getsockname. Returns 0 on failure. The port is free again once the socket
// closes and another process may take it first, which is why the servers try several times, each
// with a new port.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Hands over the folder first, then its contents, and stops at the first failure, so false can
// mean a partly changed tree.
bool chownTree(const QString &path, uid_t uid, gid_t gid)
{
    if (::chown(QFile::encodeName(path).constData(), uid, gid) != 0)
        return false;
    QDir dir(path);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // Links to folders are not entered, so the recursion cannot run in a circle or climb out
        // of the tree.
        if (entry.isDir() && !entry.isSymLink()) {
            if (!chownTree(entry.filePath(), uid, gid))
                return false;
        } else if (::chown(QFile::encodeName(entry.filePath()).constData(), uid, gid) != 0) {
            return false;
        }
    }
    return true;
}

// Doubles single quotes and adds the outer ones: it's becomes 'it''s'. Backslashes stay, as
// PostgreSQL takes them literally by default; MariaDbServer::createUser doubles them itself.
QString sqlLiteral(const QString &s)
{
    QString out = s;
    out.replace(u'\'', QStringLiteral("''"));
    return u'\'' + out + u'\'';
}

} // namespace

// The steps build on each other: folder, owner, cluster, server, role. A failing step ends the
// constructor, and the destructor goes by mRunning and mBase to undo what was reached.
PostgresServer::PostgresServer()
{
    const QString bin = postgresBinDir();
    if (bin.isEmpty()) {
        mSkipReason = QStringLiteral("PostgreSQL server binaries not found under /usr/lib/postgresql");
        return;
    }
    // Checked before the slow initdb, since without the driver no test could connect anyway.
    if (!QFileInfo::exists(OdbcSandbox::driverPath(QStringLiteral("psqlodbcw.so")))) {
        mSkipReason = QStringLiteral("PostgreSQL ODBC driver (psqlodbcw.so) not installed");
        return;
    }
    // The server refuses to run as root: then it runs as "postgres" in a
    // folder that user owns, below /tmp which it can reach.
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/cvls-pg-XXXXXX"));
    if (!base.isValid()) {
        mSkipReason = QStringLiteral("cannot create a folder for the PostgreSQL cluster");
        return;
    }
    // The local object would delete the folder when the constructor returns. From here on the
    // destructor removes it by mBase, also after an early return.
    base.setAutoRemove(false);
    mBase = base.path();
    mData = mBase + QStringLiteral("/data");
    mSocketDir = mBase + QStringLiteral("/sock");
    QDir().mkpath(mSocketDir);
    mPassword = QStringLiteral("pw-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);

    // Comes after the socket folder is made, so that it changes owner as well; later files in the
    // cluster are created by the server's own user.
    if (::geteuid() == 0) {
        const passwd *pw = ::getpwnam("postgres");
        if (!pw) {
            mSkipReason = QStringLiteral("running as root and there is no 'postgres' user to run the server");
            return;
        }
        if (!chownTree(mBase, pw->pw_uid, pw->pw_gid)) {
            mSkipReason = QStringLiteral("cannot hand the cluster folder to the 'postgres' user");
            return;
        }
    }
    ::chmod(QFile::encodeName(mBase).constData(), 0700);

    // Socket logins need no password, which lets runSql act as "postgres"; TCP logins, which the
    // ODBC tests use, need the real one. The C locale keeps sort order the same on every machine,
    // and nothing is flushed to disk because the cluster is short-lived.
    QString output;
    if (!run({bin + QStringLiteral("/initdb"), QStringLiteral("-D"), mData, QStringLiteral("-U"),
              QStringLiteral("postgres"), QStringLiteral("--auth-local=trust"),
              QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("--encoding=UTF8"),
              QStringLiteral("--no-locale"), QStringLiteral("--no-sync")},
             &output, 120000)) {
        mSkipReason = QStringLiteral("initdb failed: ") + output.trimmed();
        return;
    }
    for (int attempt = 0; attempt < 5 && !mRunning; ++attempt) {
        mPort = freePort();
        // One string, because pg_ctl takes all server options as a single -o argument.
        const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off")
                                    .arg(mPort)
                                    .arg(mSocketDir);
        // With -w pg_ctl returns only when the server accepts connections or its 60 seconds are
        // over. The limit of run is longer, 90 seconds, so pg_ctl gives up first and its own
        // message reaches the output.
        mRunning = run({bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), mData, QStringLiteral("-o"),
                        options, QStringLiteral("-l"), mBase + QStringLiteral("/log"), QStringLiteral("-w"),
                        QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("start")},
                       &output, 90000);
    }
    if (!mRunning) {
        mSkipReason = QStringLiteral("pg_ctl start failed: ") + output.trimmed();
        return;
    }
    // The role name goes in unquoted, unlike in createRole, so user() must be a plain lower-case
    // identifier.
    if (!runSql(QStringLiteral("CREATE ROLE %1 LOGIN SUPERUSER PASSWORD %2;").arg(user(), sqlLiteral(mPassword)),
                &output)) {
        mSkipReason = QStringLiteral("cannot create the test role: ") + output.trimmed();
        return;
    }
}

PostgresServer::~PostgresServer()
{
    if (mRunning) {
        // Immediate mode ends open sessions and skips the closing checkpoint; the data is deleted
        // next, so nothing needs saving.
        run({postgresBinDir() + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), mData, QStringLiteral("-m"),
             QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
            nullptr, 60000);
    }
    if (!mBase.isEmpty())
        QDir(mBase).removeRecursively();
}

// Holds no user or password; callers hand those to Connection::Open separately.
QString PostgresServer::connectionString() const
{
    return QStringLiteral("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;Database=%2")
        .arg(mPort)
        .arg(database());
}

// The quoted name keeps its case and may hold spaces, but not a double quote. The role is no
// superuser, unlike the one the constructor makes.
bool PostgresServer::createRole(const QString &name, const QString &password)
{
    return runSql(QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD %2;").arg(name, sqlLiteral(password)));
}

// Runs the text as "postgres" over the socket and returns false when any statement fails. Passing
// it in a file avoids limits on the length of arguments.
bool PostgresServer::runSql(const QString &sql, QString *output)
{
    const QString sqlFile = mBase + QStringLiteral("/cmd-%1.sql").arg(QRandomGenerator::global()->generate(), 0, 16);
    writeText(sqlFile, sql);
    // psql is started through run, as the "postgres" user when this process is root, so the file
    // must belong to that user.
    if (::geteuid() == 0) {
        if (const passwd *pw = ::getpwnam("postgres"))
            if (::chown(QFile::encodeName(sqlFile).constData(), pw->pw_uid, pw->pw_gid) != 0)
                return false;
    }
    // Without ON_ERROR_STOP psql would go on after an error and still exit with 0. The options -q,
    // -A and -t leave bare values, so a count arrives as "1" and a line break; -X ignores a
    // personal psqlrc. A folder given to -h means the socket inside it.
    const bool ok = run({postgresBinDir() + QStringLiteral("/psql"), QStringLiteral("-X"), QStringLiteral("-q"),
                         QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-v"),
                         QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), mSocketDir,
                         QStringLiteral("-p"), QString::number(mPort), QStringLiteral("-U"),
                         QStringLiteral("postgres"), QStringLiteral("-d"), QStringLiteral("postgres"),
                         QStringLiteral("-f"), sqlFile},
                        output, 60000);
    QFile::remove(sqlFile);
    return ok;
}

// Looks for the text in the queries other sessions are running now. Its own session is left out,
// because this very query contains the text and would always match. strpos compares plainly, so %
// and _ are no wildcards. A query that fails counts as false.
bool PostgresServer::runsStatement(const QString &text, bool inSleep)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    // PostgreSQL reports this wait event while a session is inside pg_sleep, which tells a
    // statement already sleeping from one that has just begun.
    const QString sleeping = inSleep ? QStringLiteral(" and wait_event = 'PgSleep'") : QString();
    QString out;
    return runSql(QStringLiteral("select count(*) from pg_stat_activity where state = 'active' "
                                 "and pid <> pg_backend_pid() and strpos(query, '%1') > 0%2")
                      .arg(quoted, sleeping),
                  &out)
        && out.trimmed().toInt() > 0;
}

// Looks before it checks the clock, so a statement already running gives true even with a timeout
// of 0. Each look starts psql, so the wait can last longer than timeoutMs.
bool PostgresServer::waitUntilRuns(const QString &text, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!runsStatement(text)) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Runs a program as the server's user and waits for it. The output gets standard output and errors
// together, or a short message when the program did not start or timed out.
bool PostgresServer::run(const QStringList &args, QString *output, int timeoutMs)
{
    QStringList command = args;
    if (::geteuid() == 0)
        command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"),
                              QStringLiteral("--")}
            + command;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The "postgres" user may have no access to the folder the tests were started in.
    p.setWorkingDirectory(QDir::tempPath());
    p.start(command.first(), command.mid(1));
    if (!p.waitForStarted(10000)) {
        if (output)
            *output = QStringLiteral("cannot start %1").arg(command.first());
        return false;
    }
    if (!p.waitForFinished(timeoutMs)) {
        // Waits after the kill, so that the process is gone before its QProcess is destroyed.
        p.kill();
        p.waitForFinished(5000);
        if (output)
            *output = QStringLiteral("%1 timed out").arg(args.first());
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    // Both are needed: the exit code means nothing after a crash.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// ---------------------------------------------------------------------------

namespace {

// Runs a program to its end; false unless it exits with 0.
bool runProgram(const QString &program, const QStringList &args, QString *output, int timeoutMs)
{
    // Runs as the current user, where PostgresServer::run changes away from root.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(QDir::tempPath());
    p.start(program, args);
    bool ok = p.waitForStarted(10000);
    if (ok && !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        ok = false;
    }
    if (output)
        *output = ok ? QString::fromLocal8Bit(p.readAll()) : QStringLiteral("%1 did not run to its end").arg(program);
    return ok && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Looks in fixed folders, since /usr/sbin, where the server lives, is often not in an ordinary
// user's PATH. Empty when no executable is found.
QString mariaDbProgram(const QString &name)
{
    for (const char *dir : {"/usr/sbin/", "/usr/bin/"}) {
        const QString path = QLatin1String(dir) + name;
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return {};
}

} // namespace

// Works like PostgresServer, but mariadbd runs as a direct child held in mServer, under the
// current user, so no files have to change owner.
MariaDbServer::MariaDbServer()
{
    const QString server = mariaDbProgram(QStringLiteral("mariadbd"));
    const QString installDb = mariaDbProgram(QStringLiteral("mariadb-install-db"));
    const QString client = mariaDbProgram(QStringLiteral("mariadb-admin"));
    if (server.isEmpty() || installDb.isEmpty() || client.isEmpty()) {
        mSkipReason = QStringLiteral("MariaDB server programs (package mariadb-server) not installed");
        return;
    }
    if (!QFileInfo::exists(OdbcSandbox::driverPath(QStringLiteral("libmaodbc.so")))) {
        mSkipReason = QStringLiteral("MariaDB ODBC driver (package odbc-mariadb) not installed");
        return;
    }
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/cvls-maria-XXXXXX"));
    if (!base.isValid()) {
        mSkipReason = QStringLiteral("cannot create a folder for the MariaDB server");
        return;
    }
    base.setAutoRemove(false);
    mBase = base.path();
    mPassword = QStringLiteral("pw-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
    // The server refuses to run as root unless told to.
    const QStringList asUser = ::geteuid() == 0 ? QStringList{QStringLiteral("--user=root")} : QStringList{};

    QString output;
    // The "normal" method gives root an empty password, which the client programs here rely on;
    // the default would tie the account to the system's root user. --no-defaults has to come first
    // and keeps the machine's own settings out.
    if (!runProgram(installDb,
                    QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + mBase + QStringLiteral("/data"),
                                QStringLiteral("--auth-root-authentication-method=normal"),
                                QStringLiteral("--skip-test-db"), QStringLiteral("--skip-name-resolve")}
                        + asUser,
                    &output, 120000)) {
        mSkipReason = QStringLiteral("mariadb-install-db failed: ") + output.trimmed();
        return;
    }
    const QString socket = mBase + QStringLiteral("/sock");
    for (int attempt = 0; attempt < 5 && !mRunning; ++attempt) {
        mPort = freePort();
        // Each attempt has its own process object; the one before was killed or never started.
        mServer = std::make_unique<QProcess>();
        mServer->setProcessChannelMode(QProcess::MergedChannels);
        // The server's messages go to a file, because nobody reads a pipe while the tests run.
        // Appending keeps those of earlier attempts.
        mServer->setStandardOutputFile(mBase + QStringLiteral("/log"), QIODevice::Append);
        mServer->start(server, QStringList{QStringLiteral("--no-defaults"),
                                           QStringLiteral("--datadir=") + mBase + QStringLiteral("/data"),
                                           QStringLiteral("--socket=") + socket,
                                           QStringLiteral("--port=") + QString::number(mPort),
                                           QStringLiteral("--bind-address=127.0.0.1"),
                                           QStringLiteral("--pid-file=") + mBase + QStringLiteral("/pid"),
                                           QStringLiteral("--skip-name-resolve"),
                                           QStringLiteral("--innodb-buffer-pool-size=16M")}
                                   + asUser);
        if (!mServer->waitForStarted(10000))
            continue;
        // Waits until the server answers, or gives up when it has died.
        mRunning = runProgram(client,
                              {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket,
                               QStringLiteral("--user=root"), QStringLiteral("--wait=60"),
                               QStringLiteral("--connect-timeout=2"), QStringLiteral("ping")},
                              &output, 90000)
            && mServer->state() == QProcess::Running;
        // A server still alive would keep its data files locked, and the next attempt could not
        // open them.
        if (!mRunning) {
            mServer->kill();
            mServer->waitForFinished(10000);
        }
    }
    if (!mRunning) {
        QFile log(mBase + QStringLiteral("/log"));
        log.open(QIODevice::ReadOnly);
        // Only the last 2000 bytes, where the reason for giving up is normally found.
        mSkipReason = QStringLiteral("mariadbd did not start: ") + QString::fromLocal8Bit(log.readAll().right(2000));
        return;
    }
    // utf8mb4 stores four-byte characters such as emoji. The name is repeated in the grant of
    // createUser, and database() has to match it.
    if (!runSql(QStringLiteral("CREATE DATABASE cvls CHARACTER SET utf8mb4;"), &output)
        || !createUser(user(), mPassword)) {
        mSkipReason = QStringLiteral("cannot create the test database or user: ") + output.trimmed();
        return;
    }
}

MariaDbServer::~MariaDbServer()
{
    // mServer is null when the constructor gave up early. The server gets 30 seconds for an
    // orderly shutdown before it is killed, and must have ended before its folder is removed.
    if (mServer && mServer->state() != QProcess::NotRunning) {
        mServer->terminate();
        if (!mServer->waitForFinished(30000)) {
            mServer->kill();
            mServer->waitForFinished(10000);
        }
    }
    if (!mBase.isEmpty())
        QDir(mBase).removeRecursively();
}

QString MariaDbServer::connectionString() const
{
    return QStringLiteral("Driver={MariaDB Unicode};Server=127.0.0.1;Port=%1;Database=%2").arg(mPort).arg(database());
}

bool MariaDbServer::createUser(const QString &name, const QString &password)
{
    const QString account = QStringLiteral("'%1'@'127.0.0.1'").arg(name);
    // MariaDB treats a backslash in a literal as an escape by default, so it is doubled after
    // sqlLiteral: a\b'c becomes 'a\\b''c'.
    return runSql(QStringLiteral("CREATE USER %1 IDENTIFIED BY %2; GRANT ALL ON cvls.* TO %1;")
                      .arg(account, sqlLiteral(password).replace(u'\\', QStringLiteral("\\\\"))));
}

// Acts as root over the socket. The text is one argument and passes no shell, so it needs no extra
// quoting and may hold several statements; rows come back without column names. Without the client
// program it returns false and leaves the output alone.
bool MariaDbServer::runSql(const QString &sql, QString *output)
{
    const QString client = mariaDbProgram(QStringLiteral("mariadb"));
    if (client.isEmpty())
        return false;
    return runProgram(client,
                      {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + mBase + QStringLiteral("/sock"),
                       QStringLiteral("--user=root"), QStringLiteral("--batch"), QStringLiteral("--skip-column-names"),
                       QStringLiteral("--execute=") + sql},
                      output, 60000);
}

} // namespace cvls::test
