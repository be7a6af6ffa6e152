#pragma once

// A failed ODBC call, described in the driver's own words.

#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace cvls::odbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must use 16-bit SQLWCHAR");

// One diagnostic record as the driver gave it (message trimmed).
struct DiagnosticRecord
{
    QString sqlstate;
    qint32 nativeCode = 0;
    QString message;
};

struct OdbcFailure
{
    QString description;
    // Of the record that tells the failure: the first one that is not a
    // warning, else the first one; empty when there was no record.
    QString sqlstate;
    qint32 nativeCode = 0;
};

// Every diagnostic record of the handle, in order. With narrowText the
// records are read through the 8-bit entry point and decoded as UTF-8 (see
// DriverProbe.h for why).
QList<DiagnosticRecord> diagnosticRecords(SQLSMALLINT type, SQLHANDLE handle, bool narrowText = false);

// One line per record: "message (SQLSTATE xxxxx, native error n)".
QString describeRecords(const QList<DiagnosticRecord> &records);

// Every diagnostic record of the handle, one per line (see describeRecords).
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle, bool narrowText = false);

// The failure the handle's records tell; fallback is the description when
// there is none.
OdbcFailure failureOf(SQLSMALLINT type, SQLHANDLE handle, bool narrowText, const QString &fallback);

// The messages of the handle's records, for a call that succeeded with
// information (notices, warnings), leaving out those of the given SQLSTATEs.
void appendInformation(QStringList &out, SQLSMALLINT type, SQLHANDLE handle, bool narrowText,
                       std::initializer_list<const char *> ignoredStates = {});

} // namespace cvls::odbc
