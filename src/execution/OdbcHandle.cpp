/*
 * Owns one ODBC handle and turns failed calls into an OdbcFailure that carries the driver's own
 * words. The constructor and check both gather the text through diagnostics and fall back to the
 * bare return code when there are no records.
 */
#include "execution/OdbcHandle.h"

#include <QStringList>
#include <vector>

namespace cvls::odbc {

namespace {
// A driver that keeps answering with records would otherwise loop forever.
constexpr SQLSMALLINT kMaxRecords = 100;
} // namespace

QString diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    if (handle == SQL_NULL_HANDLE)
        return {};
    QStringList lines;
    std::vector<SQLWCHAR> message(1024);
    for (SQLSMALLINT record = 1; record <= kMaxRecords; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, message.data(),
                                      SQLSMALLINT(message.size()), &length);
        // The reported length leaves out the terminator, so 1024 characters do not fit a buffer of
        // 1024. The same record is then read again with room for length + 1.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= SQLSMALLINT(message.size())) {
            message.resize(size_t(length) + 1);
            rc = SQLGetDiagRecW(type, handle, record, state, &native, message.data(),
                                SQLSMALLINT(message.size()), &length);
        }
        // SQL_NO_DATA after the last record ends the loop here, as does an error.
        if (!SQL_SUCCEEDED(rc))
            break;
        // Keeps the length within the buffer, whatever the driver reported, before it is used to
        // read characters.
        length = std::max<SQLSMALLINT>(0, std::min<SQLSMALLINT>(length, SQLSMALLINT(message.size() - 1)));
        QString text = fromWide(message.data(), length).trimmed();
        const QString sqlState = fromWide(state, 5);
        lines << QStringLiteral("%1 (SQLSTATE %2, native error %3)").arg(text, sqlState).arg(native);
    }
    return lines.join(QLatin1Char('\n'));
}

Handle::Handle(SQLSMALLINT type, SQLHANDLE parent) : mType(type)
{
    const SQLRETURN rc = SQLAllocHandle(type, parent, &mHandle);
    if (!SQL_SUCCEEDED(rc)) {
        mHandle = SQL_NULL_HANDLE;
        QString text;
        // A handle that was not allocated has no records; they are posted on its parent. An
        // environment has no parent, so it gets the text with the return code.
        if (type == SQL_HANDLE_DBC)
            text = diagnostics(SQL_HANDLE_ENV, parent);
        else if (type == SQL_HANDLE_STMT || type == SQL_HANDLE_DESC)
            text = diagnostics(SQL_HANDLE_DBC, parent);
        if (text.isEmpty())
            text = QStringLiteral("The ODBC driver manager could not allocate a handle (return code %1).").arg(rc);
        throw OdbcFailure{text};
    }
}

void Handle::reset() noexcept
{
    // Clearing the handle after the free makes a second reset do nothing.
    if (mHandle != SQL_NULL_HANDLE) {
        SQLFreeHandle(mType, mHandle);
        mHandle = SQL_NULL_HANDLE;
    }
}

// Returns success codes, with or without info, and the one extra code the caller allows, for
// example SQL_NO_DATA from a fetch. For other codes the records are read at once, since the next
// call on the handle would discard them.
SQLRETURN Handle::check(SQLRETURN rc, const char *call, SQLRETURN allowed) const
{
    if (SQL_SUCCEEDED(rc) || rc == allowed)
        return rc;
    QString text = diagnostics(mType, mHandle);
    if (text.isEmpty())
        text = QStringLiteral("%1 failed (return code %2) without a diagnostic record.")
                   .arg(QLatin1String(call))
                   .arg(rc);
    throw OdbcFailure{text};
}

} // namespace cvls::odbc
