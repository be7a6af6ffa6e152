/*
 * Lists the data sources known to the driver manager through the wide-character ODBC calls and
 * sorts each into a driver kind by its description. The walk fetches one entry per call into two
 * buffers, and begins again with larger ones when an entry did not fit. An ODBC failure ends it
 * quietly, leaving the caller with what was gathered so far.
 */
#include "connections/utils_ODBC.h"

#include "execution/OdbcHandle.h"

#include <vector>

namespace cvls {

int32_t DriverKindFromDescription(QStringView description)
{
    // The first test that matches wins: a description holding both "Access" and "SQL Server" gives
    // dkAccess.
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

QList<DataSourceInfo> GetDataSourceNames()
{
    QList<DataSourceInfo> result;
    try {
        odbc::Handle env(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
        env.check(SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  "SQLSetEnvAttr");
        // Sizes and lengths count SQLWCHAR units here, not bytes, as the wide call expects.
        std::vector<SQLWCHAR> name(256), description(256);
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        // A name or description longer than its buffer comes back cut with
        // SQL_SUCCESS_WITH_INFO: start over with bigger buffers instead of ending the
        // list there.
        int restarts = 0;
        while (true) {
            SQLSMALLINT nameLength = 0, descriptionLength = 0;
            const SQLRETURN rc = SQLDataSourcesW(env.get(), direction, name.data(), SQLSMALLINT(name.size()),
                                                 &nameLength, description.data(),
                                                 SQLSMALLINT(description.size()), &descriptionLength);
            direction = SQL_FETCH_NEXT;
            if (!SQL_SUCCEEDED(rc))
                break;
            // Success with info alone is no proof of a cut, so the lengths are compared too. A
            // length of 256 in a buffer of 256 already counts as cut, because the NUL needs a
            // place.
            if (rc == SQL_SUCCESS_WITH_INFO
                && (nameLength >= SQLSMALLINT(name.size()) || descriptionLength >= SQLSMALLINT(description.size()))) {
                // Eight restarts are allowed; at the ninth cut the entries read since the last
                // restart are returned.
                if (++restarts > 8)
                    break;
                name.resize(std::max<size_t>(name.size(), size_t(nameLength) + 1));
                description.resize(std::max<size_t>(description.size(), size_t(descriptionLength) + 1));
                // Drops the entries that the new walk will deliver again.
                result.clear();
                direction = SQL_FETCH_FIRST;
                continue;
            }
            // fromWide is handed this length, so it must stay below the buffer size and never be
            // negative.
            nameLength = std::clamp<SQLSMALLINT>(nameLength, 0, SQLSMALLINT(name.size() - 1));
            descriptionLength = std::clamp<SQLSMALLINT>(descriptionLength, 0, SQLSMALLINT(description.size() - 1));
            DataSourceInfo info;
            info.name = odbc::fromWide(name.data(), nameLength);
            info.description = odbc::fromWide(description.data(), descriptionLength);
            info.DriverKind = DriverKindFromDescription(info.description);
            result.append(info);
        }
    } catch (const odbc::OdbcFailure &) {
        // A failing driver manager lists nothing.
    }
    return result;
}

} // namespace cvls
