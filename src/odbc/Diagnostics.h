#pragma once

// A failed ODBC call, described in the driver's own words.

#include <QString>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace cvls::odbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must use 16-bit SQLWCHAR");

struct OdbcFailure
{
    QString description;
};

// Every diagnostic record of the handle, one per line, in the driver's words:
// "message (SQLSTATE xxxxx, native error n)". With narrowText the records
// are read through the 8-bit entry point and decoded as UTF-8 (see
// DriverProbe.h for why).
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle, bool narrowText = false);

} // namespace cvls::odbc
