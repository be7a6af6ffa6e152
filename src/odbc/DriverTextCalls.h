#pragma once

// The ODBC calls that carry text, in the one width a connection speaks to its
// driver with (see DriverProbe.h for how that is chosen): UTF-8 through the
// 8-bit entry points, or UTF-16 through the wide ones. Chosen once at
// connect, so the code that connects, describes and executes reads once for
// both.
//
// Text crosses in a DriverText buffer: the encoded units as bytes, its
// length counted in units (bytes or UTF-16 units) as the calls count it.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <sql.h>
#include <sqlext.h>

namespace cvls::odbc {

class DriverTextCalls
{
public:
    static const DriverTextCalls &of(bool narrow);

    bool narrow() const noexcept { return mNarrow; }
    qsizetype unitBytes() const noexcept { return mNarrow ? 1 : 2; }

    // text encoded for a call (calls are given its length, no terminator).
    QByteArray encode(QStringView text) const;
    // A buffer of room units, terminator included, all zero.
    QByteArray buffer(qsizetype room) const { return QByteArray(room * unitBytes(), '\0'); }
    qsizetype units(const QByteArray &text) const { return text.size() / unitBytes(); }
    // units units of a buffer filled by a call; a length that cannot be right
    // (negative, past the buffer) reads up to the terminator instead.
    QString decode(const QByteArray &buffer, qsizetype units) const;
    // The units of a filled buffer before its first terminator (all of them,
    // less one, when there is none).
    qsizetype unitsBeforeTerminator(const QByteArray &buffer) const;

    SQLRETURN execDirect(SQLHSTMT stmt, QByteArray &sql) const;
    // completed receives the driver's completed string, units its length.
    SQLRETURN driverConnect(SQLHDBC dbc, QByteArray &in, QByteArray &completed, SQLSMALLINT *units) const;
    // Empty name, user or password are passed as null.
    SQLRETURN connect(SQLHDBC dbc, QByteArray &name, QByteArray &user, QByteArray &password) const;
    SQLRETURN describeColumn(SQLHSTMT stmt, SQLUSMALLINT column, QByteArray &name, SQLSMALLINT *nameUnits,
                             SQLSMALLINT *type, SQLULEN *size, SQLSMALLINT *digits, SQLSMALLINT *nullable) const;
    // A text item of SQLGetInfo, such as SQL_DRIVER_NAME, of up to room - 1
    // units; empty when the driver does not give it.
    QString infoText(SQLHDBC dbc, SQLUSMALLINT item, qsizetype room = 256) const;

    // The catalog functions. An empty argument is passed as null: no
    // restriction. last is SQLTables' table types and SQLColumns' column
    // name; the others take three.
    enum class Catalog { Tables, Columns, PrimaryKeys, Procedures };
    SQLRETURN catalog(Catalog call, SQLHSTMT stmt, QByteArray &catalogName, QByteArray &schema, QByteArray &name,
                      QByteArray &last) const;

private:
    explicit DriverTextCalls(bool narrow) : mNarrow(narrow) {}
    static SQLSMALLINT shortLength(qsizetype units);

    bool mNarrow;
};

} // namespace cvls::odbc
