#include "odbc/OdbcHandle.h"

namespace cvls::odbc {

Handle::Handle(SQLSMALLINT type, SQLHANDLE parent, bool narrowText) : mType(type), mNarrowText(narrowText)
{
    const SQLRETURN rc = SQLAllocHandle(type, parent, &mHandle);
    if (!SQL_SUCCEEDED(rc)) {
        mHandle = SQL_NULL_HANDLE;
        QString text;
        if (type == SQL_HANDLE_DBC)
            text = diagnostics(SQL_HANDLE_ENV, parent, narrowText);
        else if (type == SQL_HANDLE_STMT || type == SQL_HANDLE_DESC)
            text = diagnostics(SQL_HANDLE_DBC, parent, narrowText);
        if (text.isEmpty())
            text = QStringLiteral("The ODBC driver manager could not allocate a handle (return code %1).").arg(rc);
        throw OdbcFailure{text, {}, 0};
    }
}

void Handle::reset() noexcept
{
    if (mHandle != SQL_NULL_HANDLE) {
        SQLFreeHandle(mType, mHandle);
        mHandle = SQL_NULL_HANDLE;
    }
}

SQLRETURN Handle::check(SQLRETURN rc, const char *call, SQLRETURN allowed) const
{
    if (SQL_SUCCEEDED(rc) || rc == allowed)
        return rc;
    throw failureOf(mType, mHandle, mNarrowText,
                    QStringLiteral("%1 failed (return code %2) without a diagnostic record.")
                        .arg(QLatin1String(call))
                        .arg(rc));
}

} // namespace cvls::odbc
