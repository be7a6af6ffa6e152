#pragma once

// Small RAII layer over the ODBC C API shared by the connection and the data
// source enumeration. Every call whose failure matters goes through check(),
// which turns the diagnostic records into an OdbcFailure.

#include "odbc/Diagnostics.h"

#include <QString>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace cvls::odbc {

// One owned ODBC handle; freed by the destructor.
class Handle
{
public:
    Handle() = default;
    // Allocates; throws OdbcFailure when the driver manager refuses.
    // narrowText: diagnostics are read as UTF-8 through the 8-bit entry point.
    Handle(SQLSMALLINT type, SQLHANDLE parent, bool narrowText = false);
    ~Handle() noexcept { reset(); }
    Handle(Handle &&other) noexcept
        : mType(other.mType), mNarrowText(other.mNarrowText), mHandle(other.mHandle)
    {
        other.mHandle = SQL_NULL_HANDLE;
    }
    Handle &operator=(Handle &&other) noexcept
    {
        if (this != &other) {
            reset();
            mType = other.mType;
            mNarrowText = other.mNarrowText;
            mHandle = other.mHandle;
            other.mHandle = SQL_NULL_HANDLE;
        }
        return *this;
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    void reset() noexcept;
    SQLHANDLE get() const noexcept { return mHandle; }
    SQLSMALLINT type() const noexcept { return mType; }
    explicit operator bool() const noexcept { return mHandle != SQL_NULL_HANDLE; }
    bool narrowText() const noexcept { return mNarrowText; }

    // Throws OdbcFailure (with this handle's diagnostics) unless rc succeeded
    // or equals allowed (pass SQL_NO_DATA where the end of data is normal).
    SQLRETURN check(SQLRETURN rc, const char *call, SQLRETURN allowed = SQL_SUCCESS) const;

private:
    SQLSMALLINT mType = 0;
    bool mNarrowText = false;
    SQLHANDLE mHandle = SQL_NULL_HANDLE;
};

inline SQLWCHAR *wide(const QString &s)
{
    return reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(reinterpret_cast<const char16_t *>(s.utf16())));
}

inline QString fromWide(const SQLWCHAR *s, qsizetype length)
{
    return QString(reinterpret_cast<const QChar *>(s), length);
}

} // namespace cvls::odbc
