/*
 * Allocates, frees and checks one ODBC handle. A failed allocation is explained by the parent's
 * diagnostics, since there is no handle of its own to ask yet; a failed call is explained by the
 * handle's own. Both end in a thrown OdbcFailure.
 */
#include "odbc/OdbcHandle.h"

namespace cvls::odbc {

Handle::Handle(SQLSMALLINT type, SQLHANDLE parent, bool narrowText) : mType(type), mNarrowText(narrowText)
{
    const SQLRETURN rc = SQLAllocHandle(type, parent, &mHandle);
    if (!SQL_SUCCEEDED(rc)) {
        mHandle = SQL_NULL_HANDLE;
        const QString fallback =
            QStringLiteral("The ODBC driver manager could not allocate a handle (return code %1).").arg(rc);
        // The parent's records tell why, SQLSTATE included (a lost
        // connection refuses new statements with 08003).
        if (type == SQL_HANDLE_DBC)
            throw failureOf(SQL_HANDLE_ENV, parent, narrowText, fallback);
        if (type == SQL_HANDLE_STMT || type == SQL_HANDLE_DESC)
            throw failureOf(SQL_HANDLE_DBC, parent, narrowText, fallback);
        // An environment has no parent with records to read, so the fallback text is all there is.
        throw OdbcFailure{fallback, {}, 0};
    }
}

void Handle::reset() noexcept
{
    if (mHandle != SQL_NULL_HANDLE) {
        SQLFreeHandle(mType, mHandle);
        // Nulling makes a second reset harmless, such as the destructor's after an explicit one.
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
