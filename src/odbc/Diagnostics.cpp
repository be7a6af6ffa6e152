#include "odbc/Diagnostics.h"
#include "odbc/OdbcHandle.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace cvls::odbc {

namespace {
// A driver that keeps answering with records would otherwise loop forever.
constexpr SQLSMALLINT kMaxRecords = 100;
} // namespace

namespace {

QString narrowDiagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    QStringList lines;
    std::vector<SQLCHAR> message(4096);
    for (SQLSMALLINT record = 1; record <= kMaxRecords; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRec(type, handle, record, state, &native, message.data(),
                                     SQLSMALLINT(message.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= SQLSMALLINT(message.size())) {
            message.resize(size_t(length) + 1);
            rc = SQLGetDiagRec(type, handle, record, state, &native, message.data(),
                               SQLSMALLINT(message.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc))
            break;
        length = std::max<SQLSMALLINT>(0, std::min<SQLSMALLINT>(length, SQLSMALLINT(message.size() - 1)));
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(message.data()), length).trimmed();
        const QString sqlState = QString::fromLatin1(reinterpret_cast<const char *>(state), 5);
        lines << QStringLiteral("%1 (SQLSTATE %2, native error %3)").arg(text, sqlState).arg(native);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString diagnostics(SQLSMALLINT type, SQLHANDLE handle, bool narrowText)
{
    if (handle == SQL_NULL_HANDLE)
        return {};
    if (narrowText)
        return narrowDiagnostics(type, handle);
    QStringList lines;
    std::vector<SQLWCHAR> message(1024);
    for (SQLSMALLINT record = 1; record <= kMaxRecords; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, message.data(),
                                      SQLSMALLINT(message.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= SQLSMALLINT(message.size())) {
            message.resize(size_t(length) + 1);
            rc = SQLGetDiagRecW(type, handle, record, state, &native, message.data(),
                                SQLSMALLINT(message.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc))
            break;
        length = std::max<SQLSMALLINT>(0, std::min<SQLSMALLINT>(length, SQLSMALLINT(message.size() - 1)));
        QString text = fromWide(message.data(), length).trimmed();
        const QString sqlState = fromWide(state, 5);
        lines << QStringLiteral("%1 (SQLSTATE %2, native error %3)").arg(text, sqlState).arg(native);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace cvls::odbc
