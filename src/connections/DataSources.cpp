/*
 * Asks the driver manager for its data sources and drivers, and picks from the drivers one that
 * can open Access files. The two walks open an environment of their own, fetch entry by entry and
 * turn the bytes into text with the same decoding. The quick name list goes round that walk and
 * reads the section names of the ini files through the installer library, which needs a
 * configuration mode set before each read and put back afterwards. A failing driver manager shows
 * up as an empty or shorter list, not as an exception.
 */
#include "connections/DataSources.h"

#include "odbc/ConnectionAttributes.h"
#include "odbc/DriverProbe.h"
#include "odbc/OdbcHandle.h"

#include "connections/ConnectionStrings.h"

#include <QSet>
#include <QStringDecoder>

#include <odbcinst.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace cvls {

int32_t DriverKindFromDescription(QStringView description)
{
    // The order of the tests decides, not the position in the text: "Sybase and SQL Server" gives
    // dkSQLServer. Lower-case "oracle" matches nothing and gives dkOther.
    if (description.contains(u"Access"))
        return dkAccess;
    if (description.contains(u"SQL Server"))
        return dkSQLServer;
    if (description.contains(u"Oracle"))
        return dkOracle;
    if (description.contains(u"Sybase"))
        return dkSybase;
    return dkOther;
}

namespace {

// Text from an ODBC ini file: UTF-8, or Latin-1 when it is not valid UTF-8
// (a file written in an older 8-bit encoding).
QString iniText(const SQLCHAR *text, qsizetype length)
{
    const auto *bytes = reinterpret_cast<const char *>(text);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(QByteArrayView(bytes, length));
    // The error flag is only known after decoding. A lone byte E9 is invalid UTF-8, so the whole
    // text is read again as Latin-1 and gives "é".
    if (utf8.hasError())
        return QString::fromLatin1(bytes, length);
    return decoded;
}

odbc::Handle odbc3Environment()
{
    odbc::Handle env(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    // The version must be set before the environment is used for a listing; the driver manager
    // refuses the calls otherwise. A failure here throws, and the callers catch it.
    env.check(SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              "SQLSetEnvAttr");
    return env;
}

} // namespace

QList<DataSourceInfo> GetDataSourceNames()
{
    QList<DataSourceInfo> result;
    try {
        const odbc::Handle env = odbc3Environment();
        // The 8-bit call: the names are the bytes of odbc.ini, UTF-8 here;
        // the wide call would widen them byte by byte.
        std::vector<SQLCHAR> name(256), description(256);
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        // A name or description longer than its buffer comes back cut with
        // SQL_SUCCESS_WITH_INFO: start over with bigger buffers instead of ending the
        // list there.
        int restarts = 0;
        while (true) {
            SQLSMALLINT nameLength = 0, descriptionLength = 0;
            const SQLRETURN rc = SQLDataSources(env.get(), direction, name.data(), SQLSMALLINT(name.size()),
                                                &nameLength, description.data(),
                                                SQLSMALLINT(description.size()), &descriptionLength);
            // Set before any test of the result, so that each later pass moves on; only a restart
            // goes back to the first entry.
            direction = SQL_FETCH_NEXT;
            if (!SQL_SUCCEEDED(rc))
                break;
            if (rc == SQL_SUCCESS_WITH_INFO
                && (nameLength >= SQLSMALLINT(name.size()) || descriptionLength >= SQLSMALLINT(description.size()))) {
                // The ninth cut entry ends the walk, so a list that keeps changing cannot loop
                // forever. The entries gathered since the last restart are still returned.
                if (++restarts > 8)
                    break;
                // The reported length leaves out the closing NUL, hence the + 1: a name of 300
                // characters turns a buffer of 256 into 301. The max keeps the other buffer from
                // shrinking.
                name.resize(std::max<size_t>(name.size(), size_t(nameLength) + 1));
                description.resize(std::max<size_t>(description.size(), size_t(descriptionLength) + 1));
                // The walk begins again at the first entry, so those already gathered would
                // otherwise appear twice.
                result.clear();
                direction = SQL_FETCH_FIRST;
                continue;
            }
            // Keeps the length inside the buffer whatever the driver manager reported, since
            // iniText reads exactly that many bytes.
            nameLength = std::clamp<SQLSMALLINT>(nameLength, 0, SQLSMALLINT(name.size() - 1));
            descriptionLength = std::clamp<SQLSMALLINT>(descriptionLength, 0, SQLSMALLINT(description.size() - 1));
            DataSourceInfo info;
            info.name = iniText(name.data(), nameLength);
            info.description = iniText(description.data(), descriptionLength);
            info.DriverKind = DriverKindFromDescription(info.description);
            result.append(info);
        }
    } catch (const odbc::OdbcFailure &) {
        // A failing driver manager lists nothing.
    }
    return result;
}

QList<InstalledDriver> GetInstalledDrivers()
{
    QList<InstalledDriver> result;
    try {
        const odbc::Handle env = odbc3Environment();
        std::vector<SQLCHAR> name(512);
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        while (true) {
            SQLSMALLINT nameLength = 0, attributesLength = 0;
            // The attributes are not used, so a tiny buffer will do. Cutting them yields
            // SQL_SUCCESS_WITH_INFO, which still counts as success below.
            SQLCHAR attributes[2] = {};
            const SQLRETURN rc = SQLDrivers(env.get(), direction, name.data(), SQLSMALLINT(name.size()), &nameLength,
                                            attributes, SQLSMALLINT(sizeof attributes), &attributesLength);
            direction = SQL_FETCH_NEXT;
            if (!SQL_SUCCEEDED(rc))
                break;
            InstalledDriver driver;
            // There is no restart here: a name over 511 bytes is kept cut to 511.
            driver.name = iniText(name.data(), std::clamp<SQLSMALLINT>(nameLength, 0, SQLSMALLINT(name.size() - 1)));
            // The name is quoted because the lookup takes a connection string, where a ';' in a
            // bare name would start a new attribute.
            driver.library = odbc::DriverLibraryFor(QStringLiteral("Driver=") + QuoteAttributeValue(driver.name));
            result.append(driver);
        }
    } catch (const odbc::OdbcFailure &) {
        // A failing driver manager lists nothing.
    }
    return result;
}

QString ChooseAccessDriver(const QList<InstalledDriver> &drivers)
{
    // Each rule gets a pass of its own, so a better match late in the list beats a weaker one
    // before it: an exact name in third place wins over an MDBTools library in first.
    for (const InstalledDriver &d : drivers) {
        if (d.name == kAccessDriverName)
            return d.name;
    }
    for (const InstalledDriver &d : drivers) {
        // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole entry;
        // "/usr/lib/libmdbodbc.so" is reduced to "libmdbodbc.so".
        const QString file = d.library.mid(d.library.lastIndexOf(u'/') + 1);
        if (file.startsWith(QLatin1String("libmdbodbc")))
            return d.name;
    }
    for (const InstalledDriver &d : drivers) {
        if (d.name.contains(QLatin1String("Access"), Qt::CaseInsensitive)
            || d.name.contains(QLatin1String("MDBTools"), Qt::CaseInsensitive))
            return d.name;
    }
    return {};
}

QString FindAccessDriver(QString *error)
{
    const QString driver = ChooseAccessDriver(GetInstalledDrivers());
    if (driver.isEmpty() && error)
        *error = QStringLiteral("No ODBC driver for Access databases (.mdb) is installed. "
                                "Install the package odbc-mdbtools, which registers the MDBTools driver.");
    return driver;
}

QStringList GetDataSourceNameList()
{
    QStringList names;
    QSet<QString> seen;
    std::vector<char> buffer(64 * 1024);
    // User names come first, so a name present in both lists keeps its user position and the
    // system one is skipped.
    for (const UWORD mode : {UWORD(ODBC_USER_DSN), UWORD(ODBC_SYSTEM_DSN)}) {
        SQLSetConfigMode(mode);
        // The section names, each ended by a NUL; a full buffer may have cut
        // the list, so read again with a bigger one.
        int length = 0;
        while (true) {
            length = SQLGetPrivateProfileString(nullptr, nullptr, "", buffer.data(), int(buffer.size()),
                                                "ODBC.INI");
            // A cut list fills the buffer up to its two closing NULs, so 65534 or more out of
            // 65536 bytes means another read. The buffer grows fourfold up to 64 MiB, where the
            // list is taken as it is.
            if (length < int(buffer.size()) - 2 || buffer.size() >= (64u << 20))
                break;
            buffer.resize(buffer.size() * 4);
        }
        // A negative result becomes 0, which skips the loop below. The NUL written next stops
        // strlen inside the buffer.
        length = std::clamp(length, 0, int(buffer.size()) - 1);
        buffer[size_t(length)] = '\0';
        for (qsizetype at = 0; at < length;) {
            const qsizetype size = qsizetype(std::strlen(buffer.data() + at));
            if (size == 0)
                break;
            // The [ODBC] section holds the driver manager's own options, no data source.
            const QString name = iniText(reinterpret_cast<const SQLCHAR *>(buffer.data() + at), size);
            // Only the "ODBC" test ignores case; two names that differ in case alone are both
            // listed.
            if (name.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) != 0 && !seen.contains(name)) {
                seen.insert(name);
                names.append(name);
            }
            // Steps over the name and its NUL: for "A", "BC" the starts are 0 and 2, and 5 ends
            // the loop.
            at += size + 1;
        }
    }
    // The mode outlives this function, so later installer calls would see only system data sources
    // if it stayed as the loop left it.
    SQLSetConfigMode(ODBC_BOTH_DSN);
    return names;
}

} // namespace cvls
