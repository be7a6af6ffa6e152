#include "execution/Connection.h"

#include "execution/ResultSet.h"
#include "execution/ResultSetBuilder.h"
#include "execution/RowFetcher.h"
#include "execution/RowReceiver.h"
#include "odbc/ConnectionAttributes.h"
#include "odbc/DriverProbe.h"
#include "odbc/DriverTextCalls.h"
#include "odbc/OdbcHandle.h"
#include "odbc/SqliteMemoryStatistics.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <mutex>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace cvls {

using odbc::DriverText;
using odbc::Handle;
using odbc::OdbcFailure;

namespace {

const std::initializer_list<QStringView> kUserKeys = {u"UID", u"User ID", u"User", u"Username",
                                                      u"User Name"};
const std::initializer_list<QStringView> kPasswordKeys = {u"PWD", u"Password"};

// Rows per round trip when PostgreSQL's driver reads a result through a
// cursor: few enough to keep its buffer small, enough that the round trips
// cost little.
constexpr int kPostgresFetchRows = 10000;

using namespace std::chrono_literals;
constexpr auto kDriverGrace = 1000ms;
// A cancel reaches the driver only once its statement has run this long.
constexpr auto kCancelSettle = 50ms;

// Brace-quoted only when needed: the PostgreSQL driver, for one, takes
// braces around a user name literally.
void appendAttribute(QString &full, QStringView key, QStringView value)
{
    if (!full.isEmpty() && !full.endsWith(u';'))
        full += u';';
    full += key.toString() + u'=' + QuoteAttributeValue(value);
}

// A completed connection string as the driver returned it: used only when it
// looks like one (some drivers return nothing or an unset buffer).
bool isUsableOutString(QStringView text)
{
    if (text.isEmpty())
        return false;
    bool hasEquals = false;
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c < 0x20 || c == 0x7f || c == 0xfffd || c >= 0xfff0)
            return false;
        if (c == u'=')
            hasEquals = true;
    }
    return hasEquals;
}

// The first word of sql after blanks and comments.
QStringView firstWord(QStringView sql)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        if (sql[i].isSpace()) {
            ++i;
        } else if (sql.mid(i).startsWith(u"--")) {
            const qsizetype end = sql.indexOf(u'\n', i);
            i = end < 0 ? n : end + 1;
        } else if (sql.mid(i).startsWith(u"/*")) {
            const qsizetype end = sql.indexOf(u"*/", i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    qsizetype end = i;
    while (end < n && sql[end].isLetter())
        ++end;
    return sql.mid(i, end - i);
}

// A statement without a result that starts with one of these changes rows
// (a WITH without a result ends in one of them).
bool startsLikeRowChange(QStringView sql)
{
    static const QStringView kWords[] = {u"insert", u"update", u"delete", u"merge", u"replace", u"upsert", u"with"};
    const QStringView word = firstWord(sql);
    return std::any_of(std::begin(kWords), std::end(kWords),
                       [&](QStringView w) { return word.compare(w, Qt::CaseInsensitive) == 0; });
}

// HYT00 is ODBC's timeout. PostgreSQL's driver enforces the timeout on the
// server (statement_timeout), which stops the statement as it would a cancel:
// 57014, told apart from a cancel by the time it ran.
bool isTimeout(const OdbcFailure &failure, int timeoutSeconds, qint64 elapsedMs)
{
    if (failure.sqlstate == QLatin1String("HYT00"))
        return true;
    return timeoutSeconds > 0 && failure.sqlstate == QLatin1String("57014")
        && elapsedMs >= qint64(timeoutSeconds) * 1000 - 100;
}

} // namespace

struct Connection::Impl
{
    Handle env;
    Handle dbc;
    bool isOpen = false;
    bool incrementalResults = false;
    bool incrementalSqlite = false;
    // This connection's SQLite driver steps row by row at our asking.
    bool sqliteStepping = false;
    int loginTimeout = 0;
    int queryTimeout = 0;
    QString lastString;     // given to the last Open
    QString reportedString; // the driver's completed string, our additions removed
    QString driver;
    // Capabilities, probed once per connection.
    bool narrow = false; // 8-bit entry points, UTF-8 text
    const odbc::DriverTextCalls *text = &odbc::DriverTextCalls::of(false);
    FetchAbilities fetching;
    bool moreResults = true;
    bool deadAttribute = false;
    bool transactions = false;
    std::atomic<bool> cancellable = false;

    // The statement Execute is running, for Cancel on another thread and the
    // statement timer. It is published and withdrawn under the mutex; the
    // driver's cancel runs outside it (it may wait on a server that does not
    // answer), and the handle is freed only once no cancel is using it.
    enum class Stop { None, Cancel, Timeout };
    std::mutex runningMutex;
    std::condition_variable cancelsDone;
    SQLHSTMT running = SQL_NULL_HSTMT;
    // Which statement is running and since when, for a cancel that waits for
    // it to settle: handles are new per statement and their addresses reused.
    quint64 runningSerial = 0;
    std::chrono::steady_clock::time_point runningSince;
    Stop stopAsked = Stop::None;
    int cancelsInFlight = 0;
    bool timeoutAttribute = false; // the driver took SQL_ATTR_QUERY_TIMEOUT as given

    class RunningStatement
    {
    public:
        RunningStatement(Impl &impl, SQLHSTMT stmt, Stop &stopped) : mImpl(impl), mStopped(stopped)
        {
            const std::lock_guard lock(mImpl.runningMutex);
            mImpl.running = stmt;
            ++mImpl.runningSerial;
            mImpl.runningSince = std::chrono::steady_clock::now();
            mImpl.stopAsked = Stop::None;
        }
        ~RunningStatement()
        {
            std::unique_lock lock(mImpl.runningMutex);
            mImpl.running = SQL_NULL_HSTMT;
            mStopped = mImpl.stopAsked;
            mImpl.cancelsDone.wait(lock, [this] { return mImpl.cancelsInFlight == 0; });
        }
        RunningStatement(const RunningStatement &) = delete;
        RunningStatement &operator=(const RunningStatement &) = delete;

    private:
        Impl &mImpl;
        Stop &mStopped;
    };
    bool cancel(Stop why);
    bool stopWasAsked();

    // Cancels the running statement when its time is up: our own clock, as
    // some drivers accept the timeout attribute and never act on it.
    class StatementTimer
    {
    public:
        StatementTimer(Impl &impl, int seconds)
        {
            if (seconds <= 0 || !impl.cancellable)
                return;
            // A driver that keeps the limit itself gets a moment to do so
            // and give its own reason.
            const auto limit = std::chrono::seconds(seconds) + (impl.timeoutAttribute ? kDriverGrace : 0ms);
            mThread = std::thread([this, &impl, limit] {
                std::unique_lock lock(mMutex);
                if (!mWake.wait_for(lock, limit, [this] { return mDone; })) {
                    lock.unlock();
                    impl.cancel(Stop::Timeout);
                }
            });
        }
        ~StatementTimer()
        {
            if (!mThread.joinable())
                return;
            {
                const std::lock_guard lock(mMutex);
                mDone = true;
            }
            mWake.notify_all();
            mThread.join();
        }
        StatementTimer(const StatementTimer &) = delete;
        StatementTimer &operator=(const StatementTimer &) = delete;

    private:
        std::mutex mMutex;
        std::condition_variable mWake;
        bool mDone = false;
        std::thread mThread;
    };

    // What to connect to: a connection string (user ID and password
    // included) for SQLDriverConnect, or a data source name with user ID and
    // password for SQLConnect.
    struct Target
    {
        QString text;
        bool byName = false;
        bool givenUser = false;
        QString user;
        QString password;
        // The data source a string names when it names nothing else, so
        // SQLConnect can open it with the user ID and password apart.
        QString dataSource;
        void forget()
        {
            text.fill(u' ');
            password.fill(u' ');
        }
    };

    bool open(Target &target, QString *description);
    void close() noexcept;
    static QString reported(const QString &completed, bool givenUser);
    static void addCredentials(Target &target, const QString &library);
    // True when it asked the SQLite driver to step.
    bool addStreamingOptions(Target &target, const QString &library) const;
    DriverText textFor(const QString &library, Target &target) const;
    void connect(const Target &target, bool narrowCall, QString &completed);
    void connectByName(const Target &target);
    QString connectByString(const QString &full);
    void probe();
    bool hasFunction(SQLUSMALLINT function) const;
    bool acceptsBlocks() const;
    bool acceptsTimeout() const;
    bool isDead() const;
    ExecOutcome execute(QStringView sql, RowReceiver *stream);
    ExecOutcome catalog(odbc::DriverTextCalls::Catalog call, const QString (&args)[4]);
    Handle newStatement() const;
    QList<std::shared_ptr<ResultSet>> runStatement(const Handle &stmt, QStringView sql, RowReceiver *stream,
                                                   StatementDetails &details);
    SQLRETURN execDirect(const Handle &stmt, QStringView sql) const;
    std::shared_ptr<ResultSet> fetchResult(const Handle &stmt, SQLSMALLINT columns, qsizetype index,
                                           RowReceiver *stream, QStringList &notices) const;
    void addRowsAffected(const Handle &stmt, QStringView sql, StatementDetails &details) const;
    QList<FieldInfo> describe(const Handle &stmt, SQLSMALLINT columnCount) const;
};

Connection::Connection() : d(std::make_unique<Impl>()) {}

Connection::~Connection()
{
    Close();
}

namespace {

// The name of the data source when the string holds a DSN and nothing else.
QString onlyDataSource(const QString &connectionString)
{
    const QString dsn = AttributeValue(connectionString, u"DSN");
    if (dsn.trimmed().isEmpty())
        return {};
    const QString rest = RemoveAttributes(connectionString, {u"DSN"});
    const bool nothingElse = std::all_of(rest.begin(), rest.end(), [](QChar c) { return c == u';' || c.isSpace(); });
    return nothingElse ? dsn : QString();
}

// Whether the driver in library is seen to read a braced user ID or
// password whole, "}}" included. SQLite's and MDBTools' end a value at the
// first ';' whatever the braces say; PostgreSQL's keeps the braces of a user
// ID as part of the name.
bool readsBraces(const QString &library, bool userId)
{
    const QString file = QFileInfo(library).fileName();
    return file.contains(QLatin1String("maodbc")) || (!userId && file.startsWith(QLatin1String("psqlodbc")));
}

} // namespace

bool Connection::Open(const QString &connectionString, const QString &userId,
                      const QString &password, QString *description)
{
    Close();
    d->lastString = connectionString;
    Impl::Target target;
    target.text = connectionString;
    target.user = userId;
    target.password = password;
    target.givenUser = !userId.isEmpty();
    target.dataSource = onlyDataSource(connectionString);
    return d->open(target, description);
}

bool Connection::OpenDataSource(const QString &name, const QString &userId, const QString &password,
                                QString *description)
{
    const QString quoted = QuoteAttributeValue(name);
    if (quoted == name && !name.trimmed().isEmpty())
        return Open(QStringLiteral("DSN=") + name, userId, password, description);
    Close();
    d->lastString = QStringLiteral("DSN=") + quoted;
    if (name.trimmed().isEmpty()) {
        if (description)
            *description = QStringLiteral("No data source name was given.");
        return false;
    }
    // Drivers differ in reading braces around a name in a connection string
    // (SQLite's takes them as part of the name and opens another, empty
    // database): such a name goes to the driver manager by itself.
    Impl::Target target;
    target.byName = true;
    target.text = name;
    target.user = userId;
    target.password = password;
    target.givenUser = !userId.isEmpty();
    return d->open(target, description);
}

// Puts the user ID and password where the driver cannot take them for
// anything else. A value that needs no braces goes into the string as it
// is; one that does goes in braced only for a driver that reads braces,
// else apart through SQLConnect when the string names just a data source,
// else it is refused: in the string it could open another database.
void Connection::Impl::addCredentials(Target &target, const QString &library)
{
    if (target.byName)
        return;
    const bool userFits = QuoteAttributeValue(target.user) == target.user || readsBraces(library, true);
    const bool passwordFits = QuoteAttributeValue(target.password) == target.password || readsBraces(library, false);
    if (userFits && passwordFits) {
        // Ours replace typed ones: drivers differ in whether the first or the
        // last of two equal keys wins.
        if (!target.user.isEmpty())
            target.text = RemoveAttributes(target.text, kUserKeys);
        if (!target.password.isEmpty())
            target.text = RemoveAttributes(target.text, kPasswordKeys);
        if (!target.user.isEmpty())
            appendAttribute(target.text, u"UID", target.user);
        if (!target.password.isEmpty())
            appendAttribute(target.text, u"PWD", target.password);
        return;
    }
    if (!target.dataSource.isEmpty()) {
        target.byName = true;
        target.text = target.dataSource;
        return;
    }
    const QString driverFile = library.isEmpty() ? QStringLiteral("its driver") : QFileInfo(library).fileName();
    throw OdbcFailure{QStringLiteral("The %1 holds ';', '{', '}', '=' or blanks at an end, and %2 does not read "
                                     "braces in a connection string: it could take part of the value for "
                                     "another setting, such as which database to open. Connect through a data "
                                     "source name, or use a %1 without those characters.")
                          .arg(userFits ? QStringLiteral("password") : QStringLiteral("user ID"), driverFile),
                      {},
                      0};
}

bool Connection::Impl::open(Target &target, QString *description)
{
    reportedString.clear();
    try {
        if (!env) {
            env = Handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
            env.check(SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                      "SQLSetEnvAttr");
        }
        const QString probeString = target.byName ? QStringLiteral("DSN=") + QuoteAttributeValue(target.text)
                                                  : target.text;
        const QString library = odbc::DriverLibraryFor(probeString);
        if (QFileInfo(library).fileName().contains(QLatin1String("sqlite3odbc")))
            odbc::TurnOffSqliteMemoryStatistics();
        addCredentials(target, library);
        sqliteStepping = addStreamingOptions(target, library);
        bool narrowCall = textFor(library, target) == DriverText::Narrow;
        QString completed;
        connect(target, narrowCall, completed);
        // The library the driver manager really loaded has the last word;
        // connecting through the other interface would leave text to the
        // driver manager's conversions.
        const DriverText loaded = textFor(odbc::LoadedDriverLibrary(dbc.get(), narrowCall), target);
        if (loaded != DriverText::Unknown && (loaded == DriverText::Narrow) != narrowCall) {
            narrowCall = !narrowCall;
            SQLDisconnect(dbc.get());
            isOpen = false;
            dbc.reset();
            connect(target, narrowCall, completed);
        }
        target.forget();
        reportedString = isUsableOutString(completed) ? reported(completed, target.givenUser) : lastString;
        completed.fill(u' ');
        probe();
        return true;
    } catch (const OdbcFailure &failure) {
        target.forget();
        if (description)
            *description = failure.description;
        close();
        return false;
    }
}

// For streaming, ask drivers that build a statement's whole result in their
// execute call to hand it out as it is fetched: SQLite's steps through it
// row by row, PostgreSQL's reads it through a cursor a block of rows at a
// time. An option the string or its data source sets (under its long or
// short name) is left as it is.
bool Connection::Impl::addStreamingOptions(Target &target, const QString &library) const
{
    if (target.byName || !(incrementalResults || incrementalSqlite))
        return false;
    auto unset = [&target](std::initializer_list<const char *> names) {
        return std::all_of(names.begin(), names.end(), [&target](const char *name) {
            return AttributeValue(target.text, QString::fromLatin1(name)).isEmpty()
                && odbc::DataSourceValue(target.text, name).isEmpty();
        });
    };
    const QString file = QFileInfo(library).fileName();
    if (file.contains(QLatin1String("sqlite3odbc")) && unset({"StepAPI"})) {
        appendAttribute(target.text, u"StepAPI", u"1");
        return true;
    }
    if (!incrementalResults)
        return false;
    if (file.startsWith(QLatin1String("psqlodbc")) && unset({"UseDeclareFetch", "B6"})) {
        appendAttribute(target.text, u"UseDeclareFetch", u"1");
        if (unset({"Fetch", "A7"}))
            appendAttribute(target.text, u"Fetch", QString::number(kPostgresFetchRows));
    }
    // MariaDB's reads a forward-only result from the server as it is fetched
    // from version 3.1.17 on; older ones ignore the option and hold it whole.
    if (file.contains(QLatin1String("maodbc")) && unset({"NO_CACHE", "STREAMRS", "OPTION"}))
        appendAttribute(target.text, u"NO_CACHE", u"1");
    return false;
}

// The interface to speak to the driver in library with: its only one, or
// for MariaDB's, which has both, the 8-bit one with UTF-8 text. Its wide
// interface converts every value to UTF-16 and costs several times the
// fetch; so the string gets CHARSET=utf8mb4 unless it or its data source
// names a character set, and one other than UTF-8 keeps the wide interface.
DriverText Connection::Impl::textFor(const QString &library, Target &target) const
{
    const DriverText offered = odbc::TextInterfaceOf(library);
    if (offered != DriverText::Wide || target.byName || !QFileInfo(library).fileName().contains(QLatin1String("maodbc")))
        return offered;
    QString charset = AttributeValue(target.text, u"CHARSET");
    if (charset.isEmpty())
        charset = odbc::DataSourceValue(target.text, "CHARSET");
    if (charset.isEmpty()) {
        appendAttribute(target.text, u"CHARSET", u"utf8mb4");
        return DriverText::Narrow;
    }
    static const QStringView kUtf8[] = {u"utf8mb4", u"utf8", u"utf8mb3"};
    const bool utf8 = std::any_of(std::begin(kUtf8), std::end(kUtf8), [&](QStringView name) {
        return charset.trimmed().compare(name, Qt::CaseInsensitive) == 0;
    });
    return utf8 ? DriverText::Narrow : DriverText::Wide;
}

// The driver's completed string as shown: without the user ID we added and
// without any password (PostgreSQL echoes a typed one; the program never
// needs it again).
QString Connection::Impl::reported(const QString &completed, bool givenUser)
{
    QString shown = completed;
    if (givenUser)
        shown = RemoveAttributes(shown, kUserKeys);
    return RemoveAttributes(shown, kPasswordKeys);
}

// Allocates the connection handle and connects; throws on failure.
void Connection::Impl::connect(const Target &target, bool narrowCall, QString &completed)
{
    {
        odbc::ScopedCharacterType characterType(narrowCall);
        dbc = Handle(SQL_HANDLE_DBC, env.get(), narrowCall);
    }
    narrow = narrowCall;
    fetching.narrow = narrowCall;
    text = &odbc::DriverTextCalls::of(narrowCall);
    // A hint only: a driver that refuses it still connects.
    if (loginTimeout > 0)
        SQLSetConnectAttr(dbc.get(), SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout)), SQL_IS_UINTEGER);
    completed.clear();
    if (target.byName)
        connectByName(target);
    else
        completed = connectByString(target.text);
    isOpen = true;
}

void Connection::Impl::connectByName(const Target &target)
{
    // An empty user ID or password leaves the data source's own in force.
    QByteArray name = text->encode(target.text), user = text->encode(target.user),
               password = text->encode(target.password);
    const SQLRETURN rc = text->connect(dbc.get(), name, user, password);
    password.fill('\0');
    dbc.check(rc, "SQLConnect");
}

QString Connection::Impl::connectByString(const QString &full)
{
    QString completed;
    QByteArray in = text->encode(full);
    QByteArray out = text->buffer(16384);
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = text->driverConnect(dbc.get(), in, out, &outLength);
    in.fill('\0');
    // Only a length that leaves room for the terminator, and the terminator
    // there: some drivers leave the buffer unset.
    if (SQL_SUCCEEDED(rc) && outLength > 0 && outLength == text->unitsBeforeTerminator(out))
        completed = text->decode(out, outLength);
    out.fill('\0');
    dbc.check(rc, "SQLDriverConnect");
    return completed;
}

void Connection::setIncrementalResults(bool enabled) noexcept
{
    d->incrementalResults = enabled;
}

void Connection::setIncrementalSqlite(bool enabled) noexcept
{
    d->incrementalSqlite = enabled;
}

void Connection::setBlockFetchBudget(size_t bytes) noexcept
{
    d->fetching.blockBytes = bytes == 0 ? FetchAbilities().blockBytes : bytes;
}

void Connection::setLoginTimeout(int seconds) noexcept
{
    d->loginTimeout = std::max(0, seconds);
}

void Connection::setQueryTimeout(int seconds) noexcept
{
    d->queryTimeout = std::max(0, seconds);
}

void Connection::Close() noexcept
{
    d->close();
}

void Connection::Impl::close() noexcept
{
    if (dbc) {
        if (isOpen)
            SQLDisconnect(dbc.get());
        dbc.reset();
    }
    isOpen = false;
    narrow = false;
    text = &odbc::DriverTextCalls::of(false);
    cancellable = false;
    timeoutAttribute = false;
    transactions = false;
    reportedString.clear();
    driver.clear();
}

int Connection::State() const
{
    if (!d->isOpen || d->isDead())
        return adStateClosed;
    return adStateOpen;
}

QString Connection::ConnectionString() const
{
    return d->isOpen ? d->reportedString : d->lastString;
}

bool Connection::usesBlockFetch() const noexcept
{
    return d->fetching.blockFetch;
}

bool Connection::usesPositionedReread() const noexcept
{
    return d->fetching.positionedReread;
}

bool Connection::usesEightBitText() const noexcept
{
    return d->narrow;
}

QString Connection::driverName() const
{
    return d->driver;
}

bool Connection::Impl::hasFunction(SQLUSMALLINT function) const
{
    SQLUSMALLINT supported = SQL_FALSE;
    return SQL_SUCCEEDED(SQLGetFunctions(dbc.get(), function, &supported)) && supported == SQL_TRUE;
}

void Connection::Impl::probe()
{
    driver = text->infoText(dbc.get(), SQL_DRIVER_NAME);
    SQLUINTEGER extensions = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(dbc.get(), SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr)))
        extensions = 0;
    moreResults = hasFunction(SQL_API_SQLMORERESULTS);
    cancellable = hasFunction(SQL_API_SQLCANCEL);
    // A bound value longer than its buffer (SQLite does not enforce declared
    // sizes) is read again with SQLGetData; without that ability every value
    // is read with SQLGetData alone.
    fetching.boundReread = (extensions & SQL_GD_BOUND) != 0;
    // MariaDB's driver claims positioned reads in a block, but SQLGetData
    // after SQLSetPos gives the block's first row: a long value would come
    // from the wrong row.
    const bool positionsInBlock = !driver.startsWith(QLatin1String("libmaodbc")) && !driver.startsWith(QLatin1String("maodbc"));
    fetching.positionedReread = hasFunction(SQL_API_SQLSETPOS) && (extensions & SQL_GD_BLOCK)
        && fetching.boundReread && positionsInBlock;

    SQLUINTEGER dead = SQL_CD_FALSE;
    deadAttribute = SQL_SUCCEEDED(SQLGetConnectAttr(dbc.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr));
    fetching.blockFetch = fetching.boundReread && (fetching.positionedReread || hasFunction(SQL_API_SQLFETCHSCROLL))
        && acceptsBlocks();
    timeoutAttribute = acceptsTimeout();
    SQLUSMALLINT capable = SQL_TC_NONE;
    transactions = SQL_SUCCEEDED(SQLGetInfo(dbc.get(), SQL_TXN_CAPABLE, &capable, sizeof capable, nullptr))
        && capable != SQL_TC_NONE;
}

// A driver that answers the timeout with SQL_SUCCESS_WITH_INFO has put a
// value of its own in place (MariaDB's and SQLite's: none at all).
bool Connection::Impl::acceptsTimeout() const
{
    try {
        constexpr SQLULEN kProbe = 7;
        Handle stmt(SQL_HANDLE_STMT, dbc.get(), narrow);
        const SQLRETURN rc = SQLSetStmtAttr(stmt.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(kProbe),
                                            SQL_IS_UINTEGER);
        SQLULEN readBack = 0;
        return rc == SQL_SUCCESS
            && SQL_SUCCEEDED(SQLGetStmtAttr(stmt.get(), SQL_ATTR_QUERY_TIMEOUT, &readBack, 0, nullptr))
            && readBack == kProbe;
    } catch (const OdbcFailure &) {
        return false;
    }
}

// Some drivers refuse row arrays, and some accept the call but keep one
// row: the attribute is read back before it is trusted.
bool Connection::Impl::acceptsBlocks() const
{
    try {
        Handle stmt(SQL_HANDLE_STMT, dbc.get(), narrow);
        const SQLRETURN rc = SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE,
                                            reinterpret_cast<SQLPOINTER>(kRowsPerBlock), 0);
        SQLULEN readBack = 0;
        return rc == SQL_SUCCESS
            && SQL_SUCCEEDED(SQLGetStmtAttr(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE, &readBack, 0, nullptr))
            && readBack == kRowsPerBlock;
    } catch (const OdbcFailure &) {
        return false;
    }
}

bool Connection::Impl::isDead() const
{
    if (!deadAttribute || !dbc)
        return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (!SQL_SUCCEEDED(SQLGetConnectAttr(dbc.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
        return false;
    return dead == SQL_CD_TRUE;
}

bool Connection::supportsTransactions() const
{
    return d->isOpen && d->transactions;
}

bool Connection::BeginTransaction(QString *description)
{
    if (!supportsTransactions()) {
        if (description)
            *description = QStringLiteral("The connection does not support transactions.");
        return false;
    }
    const SQLRETURN rc = SQLSetConnectAttr(d->dbc.get(), SQL_ATTR_AUTOCOMMIT,
                                           reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
    if (SQL_SUCCEEDED(rc))
        return true;
    if (description)
        *description = odbc::failureOf(SQL_HANDLE_DBC, d->dbc.get(), d->narrow,
                                       QStringLiteral("The driver would not turn autocommit off."))
                           .description;
    return false;
}

bool Connection::EndTransaction(bool commit, QString *description)
{
    if (!d->isOpen) {
        if (description)
            *description = QStringLiteral("The connection is not open.");
        return false;
    }
    SQLHDBC dbc = d->dbc.get();
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    const bool ended = SQL_SUCCEEDED(rc);
    if (!ended) {
        if (description)
            *description = odbc::failureOf(SQL_HANDLE_DBC, dbc, d->narrow,
                                           commit ? QStringLiteral("The commit failed.")
                                                  : QStringLiteral("The rollback failed."))
                               .description;
        // Turning autocommit on below would commit what the commit refused.
        if (commit)
            SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    }
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
    return ended;
}

bool Connection::Cancel()
{
    return d->cancel(Impl::Stop::Cancel);
}

bool Connection::canCancel() const
{
    return d->cancellable;
}

bool Connection::canLimitStatements() const
{
    return d->isOpen && (d->cancellable || d->timeoutAttribute);
}

bool Connection::Impl::stopWasAsked()
{
    const std::lock_guard lock(runningMutex);
    return stopAsked != Stop::None;
}

bool Connection::Impl::cancel(Stop why)
{
    if (!cancellable)
        return false;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    quint64 serial = 0;
    std::chrono::steady_clock::duration settle{};
    {
        const std::lock_guard lock(runningMutex);
        if (running == SQL_NULL_HSTMT || cancelsInFlight > 0)
            return true;
        serial = runningSerial;
        settle = runningSince + kCancelSettle - std::chrono::steady_clock::now();
    }
    // A driver that closes the statement in its cancel (SQLite's) frees what
    // the executing thread frees too when the cancel meets the statement's
    // first or last moments: a double free. Most statements are over before
    // they are this old and never meet a cancel; none meets one as it begins.
    if (settle > settle.zero())
        std::this_thread::sleep_for(settle);
    {
        const std::lock_guard lock(runningMutex);
        // One cancel at a time: a second would wait on the same server.
        if (running == SQL_NULL_HSTMT || runningSerial != serial || cancelsInFlight > 0)
            return true;
        if (stopAsked == Stop::None)
            stopAsked = why;
        stmt = running;
        ++cancelsInFlight;
    }
    SQLCancel(stmt);
    {
        const std::lock_guard lock(runningMutex);
        --cancelsInFlight;
    }
    cancelsDone.notify_all();
    return true;
}

ExecOutcome Connection::Execute(QStringView sql)
{
    return d->execute(sql, nullptr);
}

ExecOutcome Connection::Execute(QStringView sql, RowReceiver &receiver)
{
    return d->execute(sql, &receiver);
}

ExecOutcome Connection::Impl::execute(QStringView sql, RowReceiver *stream)
{
    ExecOutcome outcome;
    if (!isOpen) {
        outcome.description = QStringLiteral("The connection is not open.");
        return outcome;
    }
    StatementDetails &details = outcome.details;
    QElapsedTimer clock;
    clock.start();
    Stop stopped = Stop::None;
    try {
        Handle stmt = newStatement();
        const RunningStatement running(*this, stmt.get(), stopped);
        const StatementTimer timer(*this, queryTimeout);
        QList<std::shared_ptr<ResultSet>> sets = runStatement(stmt, sql, stream, details);
        if (!sets.isEmpty()) {
            outcome.results = sets.takeFirst();
            outcome.details.moreResults = std::move(sets);
        }
        outcome.ok = true;
    } catch (const OdbcFailure &failure) {
        outcome.description = failure.description;
        details.sqlstate = failure.sqlstate;
        details.nativeCode = failure.nativeCode;
        // Whatever a driver says after a cancel (PostgreSQL's "canceling
        // statement due to user request" is 57014), the statement was stopped.
        details.cancelled = stopped == Stop::Cancel
            || (stopped == Stop::None && failure.sqlstate == QLatin1String("HY008"));
        details.timedOut = stopped == Stop::Timeout
            || (!details.cancelled && isTimeout(failure, queryTimeout, clock.elapsed()));
        // A cancel between two fetches closes the cursor (PostgreSQL's
        // driver): the next fetch's sequence error only tells of the cancel.
        if (stopped != Stop::None && failure.sqlstate == QLatin1String("HY010")) {
            outcome.description = QStringLiteral("The statement was cancelled while its rows were fetched.");
            details.sqlstate = QStringLiteral("HY008");
            details.nativeCode = 0;
        }
        // A cancel sent again while the driver reads the first one's failure
        // can leave no diagnostic record (seen with PostgreSQL's driver).
        else if (stopped == Stop::Cancel && failure.sqlstate.isEmpty()) {
            outcome.description = QStringLiteral("The statement was cancelled.");
            details.sqlstate = QStringLiteral("HY008");
            details.nativeCode = 0;
        }
    } catch (const std::bad_alloc &) {
        outcome.description = QStringLiteral("Not enough memory to hold the rows of the statement.");
    } catch (const std::length_error &e) {
        outcome.description = QString::fromUtf8(e.what());
    }
    // Stopped by our clock: a failure whatever the driver answered (MariaDB's
    // sleep() ends without an error when its query is killed).
    if (stopped == Stop::Timeout) {
        const QString text = queryTimeout == 1
            ? QStringLiteral("The statement ran longer than its time limit of 1 second and was stopped.")
            : QStringLiteral("The statement ran longer than its time limit of %1 seconds and was stopped.")
                  .arg(queryTimeout);
        outcome.description = outcome.ok || outcome.description.isEmpty() ? text : text + u'\n' + outcome.description;
        outcome.ok = false;
        details.timedOut = true;
        details.cancelled = false;
        outcome.results.reset();
        details.moreResults.clear();
    }
    details.elapsedMs = clock.elapsed();
    return outcome;
}

Handle Connection::Impl::newStatement() const
{
    Handle stmt(SQL_HANDLE_STMT, dbc.get(), narrow);
    // Only where the driver takes it as given; the statement timer holds the
    // limit on every driver that can cancel.
    if (queryTimeout > 0 && timeoutAttribute)
        SQLSetStmtAttr(stmt.get(), SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(queryTimeout)), SQL_IS_UINTEGER);
    return stmt;
}

// Executes sql on stmt and fetches every result it produces, collecting the
// driver's informational messages and the rows changed on the way.
QList<std::shared_ptr<ResultSet>> Connection::Impl::runStatement(const Handle &stmt, QStringView sql,
                                                                 RowReceiver *stream, StatementDetails &details)
{
    SQLRETURN rc = stmt.check(execDirect(stmt, sql), "SQLExecDirect", SQL_NO_DATA);
    QList<std::shared_ptr<ResultSet>> sets;
    bool first = true;
    while (true) {
        if (rc == SQL_SUCCESS_WITH_INFO)
            odbc::appendInformation(details.notices, SQL_HANDLE_STMT, stmt.get(), narrow);
        SQLSMALLINT columns = 0;
        if (rc != SQL_NO_DATA) {
            const SQLRETURN described = SQLNumResultCols(stmt.get(), &columns);
            // A cancel that came once the execute had returned: the driver
            // manager then refuses every call on the statement (HY010), but
            // the statement has done its work (an insert is committed), so
            // it ran; the run stops after it.
            if (first && !SQL_SUCCEEDED(described) && stopWasAsked()) {
                details.notices.append(QStringLiteral("The cancel came after the statement had run."));
                break;
            }
            stmt.check(described, "SQLNumResultCols");
        }
        first = false;
        if (columns > 0)
            sets.append(fetchResult(stmt, columns, sets.size(), stream, details.notices));
        else
            addRowsAffected(stmt, sql, details);
        if (!moreResults)
            break;
        rc = SQLMoreResults(stmt.get());
        if (rc == SQL_NO_DATA)
            break;
        stmt.check(rc, "SQLMoreResults");
    }
    return sets;
}

SQLRETURN Connection::Impl::execDirect(const Handle &stmt, QStringView sql) const
{
    QByteArray encoded = text->encode(sql);
    return text->execDirect(stmt.get(), encoded);
}

std::shared_ptr<ResultSet> Connection::Impl::fetchResult(const Handle &stmt, SQLSMALLINT columns, qsizetype index,
                                                         RowReceiver *stream, QStringList &notices) const
{
    const QList<FieldInfo> fields = describe(stmt, columns);
    if (!stream) {
        ResultSetBuilder builder;
        builder.beginResult(index, fields);
        FetchRows(stmt, fields, fetching, builder, &notices);
        builder.endResult();
        return builder.sets().takeLast();
    }
    stream->beginResult(index, fields);
    const qsizetype rows = FetchRows(stmt, fields, fetching, *stream, &notices);
    stream->endResult();
    auto described = std::make_shared<ResultSet>(fields);
    described->markStreamed(rows);
    return described;
}

// Counts the rows of a part without a result that changed rows; several
// such parts of one statement add up. Drivers report 0 also for statements
// that cannot change rows (SQLite's and PostgreSQL's for CREATE TABLE), so a
// 0 counts only for a statement that starts like one that changes rows.
void Connection::Impl::addRowsAffected(const Handle &stmt, QStringView sql, StatementDetails &details) const
{
    SQLLEN count = -1;
    if (!SQL_SUCCEEDED(SQLRowCount(stmt.get(), &count)) || count < 0)
        return;
    if (count == 0 && !startsLikeRowChange(sql))
        return;
    details.rowsAffected = std::max<qint64>(details.rowsAffected, 0) + qint64(count);
}

namespace {
// Buffer lengths of the ODBC calls are SQLSMALLINT: a longer name or
// message comes back cut to this many units, less the terminator.
constexpr SQLSMALLINT kMaxTextUnits = 32767;
} // namespace

namespace {
// Stepping, the SQLite driver describes a column without a declared type as
// VARCHAR and names its type "varchar" in lower case, as no declared type
// reads back.
bool untypedSqliteColumn(const Handle &stmt, SQLUSMALLINT column)
{
    char name[16] = {};
    SQLSMALLINT length = 0;
    return SQL_SUCCEEDED(SQLColAttribute(stmt.get(), column, SQL_DESC_TYPE_NAME, name, sizeof name, &length, nullptr))
        && std::strcmp(name, "varchar") == 0;
}
} // namespace

QList<FieldInfo> Connection::Impl::describe(const Handle &stmt, SQLSMALLINT columnCount) const
{
    QList<FieldInfo> fields;
    // Room for a name of 255 units; a longer one is asked for again.
    QByteArray name = text->buffer(256);
    for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columnCount); ++c) {
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        auto describeColumn = [&] {
            stmt.check(text->describeColumn(stmt.get(), c, name, &nameLength, &type, &size, &digits, &nullable),
                       "SQLDescribeCol");
        };
        describeColumn();
        // A name that fills the buffer may be cut: some drivers give the
        // length they copied, some a length past 32,767 wrapped negative;
        // then ask again with the most room there is.
        const qsizetype room = text->units(name);
        if ((nameLength < 0 || nameLength + 1 >= room) && room < kMaxTextUnits) {
            const qsizetype wanted = nameLength + 1 > room ? nameLength + 1 : kMaxTextUnits;
            name = text->buffer(std::min<qsizetype>(wanted, kMaxTextUnits));
            describeColumn();
        }
        FieldInfo f;
        f.Name = text->decode(name, nameLength);
        f.DefinedSize = int64_t(size);
        f.SqlType = type;
        f.TypeFromFirstRow = sqliteStepping && type == SQL_VARCHAR && untypedSqliteColumn(stmt, c);
        fields.append(f);
    }
    return fields;
}

namespace {

odbc::DriverTextCalls::Catalog catalogFunction(Connection::CatalogCall call)
{
    using C = odbc::DriverTextCalls::Catalog;
    switch (call) {
    case Connection::CatalogCall::Tables: return C::Tables;
    case Connection::CatalogCall::Columns: return C::Columns;
    case Connection::CatalogCall::PrimaryKeys: return C::PrimaryKeys;
    case Connection::CatalogCall::Procedures: return C::Procedures;
    }
    return C::Tables;
}

} // namespace

ExecOutcome Connection::Catalog(CatalogCall call, const QString &catalog, const QString &schema,
                                const QString &name, const QString &last)
{
    const QString args[4] = {catalog, schema, name, last};
    return d->catalog(catalogFunction(call), args);
}

ExecOutcome Connection::Impl::catalog(odbc::DriverTextCalls::Catalog call, const QString (&args)[4])
{
    ExecOutcome outcome;
    if (!isOpen) {
        outcome.description = QStringLiteral("The connection is not open.");
        return outcome;
    }
    QElapsedTimer clock;
    clock.start();
    try {
        Handle stmt = newStatement();
        auto call8or16 = [&](const odbc::DriverTextCalls &calls) {
            QByteArray encoded[4];
            for (int i = 0; i < 4; ++i)
                encoded[i] = calls.encode(args[i]);
            return calls.catalog(call, stmt.get(), encoded[0], encoded[1], encoded[2], encoded[3]);
        };
        SQLRETURN rc = call8or16(*text);
        // MDBTools has the 8-bit SQLTables only, and the driver manager
        // does not map to it: the call fails with IM001.
        if (rc == SQL_ERROR && !narrow
            && odbc::failureOf(SQL_HANDLE_STMT, stmt.get(), false, {}).sqlstate == QLatin1String("IM001")) {
            stmt = newStatement();
            rc = call8or16(odbc::DriverTextCalls::of(true));
        }
        stmt.check(rc, "catalog");
        SQLSMALLINT columns = 0;
        stmt.check(SQLNumResultCols(stmt.get(), &columns), "SQLNumResultCols");
        if (columns > 0)
            outcome.results = fetchResult(stmt, columns, 0, nullptr, outcome.details.notices);
        outcome.ok = true;
    } catch (const OdbcFailure &failure) {
        outcome.description = failure.description;
        outcome.details.sqlstate = failure.sqlstate;
        outcome.details.nativeCode = failure.nativeCode;
    } catch (const std::bad_alloc &) {
        outcome.description = QStringLiteral("Not enough memory to hold the catalog.");
    }
    outcome.details.elapsedMs = clock.elapsed();
    return outcome;
}

bool Connection::hasCatalogCall(CatalogCall call) const
{
    static constexpr SQLUSMALLINT kIds[] = {SQL_API_SQLTABLES, SQL_API_SQLCOLUMNS, SQL_API_SQLPRIMARYKEYS,
                                            SQL_API_SQLPROCEDURES};
    return d->isOpen && d->hasFunction(kIds[int(call)]);
}

QString Connection::identifierQuote() const
{
    if (!d->isOpen)
        return {};
    const QString quote = d->text->infoText(d->dbc.get(), SQL_IDENTIFIER_QUOTE_CHAR, 8);
    return quote.trimmed();
}

QString Connection::patternEscape() const
{
    return d->isOpen ? d->text->infoText(d->dbc.get(), SQL_SEARCH_PATTERN_ESCAPE, 8) : QString();
}

QString Connection::dbmsName() const
{
    return d->isOpen ? d->text->infoText(d->dbc.get(), SQL_DBMS_NAME) : QString();
}

} // namespace cvls
