/*
 * Makes ODBC text calls through either the 8-bit or the wide entry points, so that callers need
 * not write each call twice. The of method gives the object for one width; encode turns text into
 * the bytes its calls take, and decode turns the bytes they fill back into a QString. Text encoded
 * by one object must go to calls of the same width. Lengths count units of that width, one byte
 * for UTF-8 and two for UTF-16, except where SQLGetInfo wants bytes.
 */
#include "odbc/DriverTextCalls.h"

#include <algorithm>
#include <cstring>

namespace cvls::odbc {

namespace {

// An empty text goes as a null pointer, which in a catalog call means no restriction. data()
// detaches a shared array, so what the driver writes lands in the caller's own copy.
SQLCHAR *narrowText(QByteArray &text)
{
    return text.isEmpty() ? nullptr : reinterpret_cast<SQLCHAR *>(text.data());
}

SQLWCHAR *wideText(QByteArray &text)
{
    return text.isEmpty() ? nullptr : reinterpret_cast<SQLWCHAR *>(text.data());
}

} // namespace

const DriverTextCalls &DriverTextCalls::of(bool narrow)
{
    // Built on first use and kept for the life of the process, so the returned reference stays
    // valid.
    static const DriverTextCalls narrowCalls(true);
    static const DriverTextCalls wideCalls(false);
    return narrow ? narrowCalls : wideCalls;
}

// Buffer lengths of most text calls are SQLSMALLINT.
SQLSMALLINT DriverTextCalls::shortLength(qsizetype units)
{
    // Clamped because a plain cast would wrap: 40000 would become -25536 and not 32767.
    return SQLSMALLINT(std::clamp<qsizetype>(units, 0, 32767));
}

QByteArray DriverTextCalls::encode(QStringView text) const
{
    if (mNarrow)
        return text.toUtf8();
    // Copies the raw UTF-16 units without a 16-bit terminator, so the length must go along with
    // the data.
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

QString DriverTextCalls::decode(const QByteArray &buffer, qsizetype units) const
{
    const qsizetype room = buffer.size() / unitBytes() - 1;
    // A driver reports the full length of a text it had to cut, which can exceed the buffer; the
    // text is then measured in the buffer itself.
    if (units < 0 || units > room)
        units = unitsBeforeTerminator(buffer);
    if (mNarrow)
        return QString::fromUtf8(buffer.constData(), units);
    return QString(reinterpret_cast<const QChar *>(buffer.constData()), units);
}

qsizetype DriverTextCalls::unitsBeforeTerminator(const QByteArray &buffer) const
{
    // The floor of 0 covers an empty buffer, where the subtraction gives -1.
    const qsizetype room = std::max<qsizetype>(buffer.size() / unitBytes() - 1, 0);
    if (mNarrow)
        return qsizetype(strnlen(buffer.constData(), size_t(room)));
    qsizetype units = 0;
    // Both bytes must be zero: 'A' is 41 00 in little-endian UTF-16, so a test of one byte would
    // stop inside it.
    while (units < room && (buffer[2 * units] != 0 || buffer[2 * units + 1] != 0))
        ++units;
    return units;
}

SQLRETURN DriverTextCalls::execDirect(SQLHSTMT stmt, QByteArray &sql) const
{
    // SQLINTEGER, so a statement is not held to the 32,767 units of the other calls.
    const auto length = SQLINTEGER(units(sql));
    return mNarrow ? SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(sql.data()), length)
                   : SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR *>(sql.data()), length);
}

SQLRETURN DriverTextCalls::driverConnect(SQLHDBC dbc, QByteArray &in, QByteArray &completed, SQLSMALLINT *units) const
{
    // this-> is needed because the parameter units hides the method.
    const SQLSMALLINT inLength = shortLength(this->units(in));
    const SQLSMALLINT room = shortLength(this->units(completed));
    return mNarrow ? SQLDriverConnect(dbc, nullptr, narrowText(in), inLength, narrowText(completed), room, units,
                                      SQL_DRIVER_NOPROMPT)
                   : SQLDriverConnectW(dbc, nullptr, wideText(in), inLength, wideText(completed), room, units,
                                       SQL_DRIVER_NOPROMPT);
}

SQLRETURN DriverTextCalls::connect(SQLHDBC dbc, QByteArray &name, QByteArray &user, QByteArray &password) const
{
    const SQLSMALLINT n = shortLength(units(name)), u = shortLength(units(user)), p = shortLength(units(password));
    return mNarrow ? SQLConnect(dbc, narrowText(name), n, narrowText(user), u, narrowText(password), p)
                   : SQLConnectW(dbc, wideText(name), n, wideText(user), u, wideText(password), p);
}

SQLRETURN DriverTextCalls::describeColumn(SQLHSTMT stmt, SQLUSMALLINT column, QByteArray &name,
                                          SQLSMALLINT *nameUnits, SQLSMALLINT *type, SQLULEN *size,
                                          SQLSMALLINT *digits, SQLSMALLINT *nullable) const
{
    const SQLSMALLINT room = shortLength(units(name));
    return mNarrow ? SQLDescribeCol(stmt, column, narrowText(name), room, nameUnits, type, size, digits, nullable)
                   : SQLDescribeColW(stmt, column, wideText(name), room, nameUnits, type, size, digits, nullable);
}

QString DriverTextCalls::infoText(SQLHDBC dbc, SQLUSMALLINT item, qsizetype room) const
{
    QByteArray text = buffer(room);
    SQLSMALLINT bytes = 0;
    // SQLGetInfo counts in bytes in both widths.
    const SQLRETURN rc = mNarrow ? SQLGetInfo(dbc, item, text.data(), SQLSMALLINT(text.size()), &bytes)
                                 : SQLGetInfoW(dbc, item, text.data(), SQLSMALLINT(text.size()), &bytes);
    if (!SQL_SUCCEEDED(rc))
        return {};
    // Bytes become units here: 24 bytes are 12 wide units. The upper bound keeps a cut value
    // inside the buffer, short of its terminator.
    return decode(text, std::clamp<qsizetype>(bytes / unitBytes(), 0, units(text) - 1));
}

// last is the table type for Tables and the column name for Columns; PrimaryKeys and Procedures
// ignore it.
SQLRETURN DriverTextCalls::catalog(Catalog call, SQLHSTMT stmt, QByteArray &catalogName, QByteArray &schema,
                                   QByteArray &name, QByteArray &last) const
{
    const SQLSMALLINT c = shortLength(units(catalogName)), s = shortLength(units(schema)),
                      n = shortLength(units(name)), l = shortLength(units(last));
    if (mNarrow) {
        SQLCHAR *a = narrowText(catalogName), *b = narrowText(schema), *t = narrowText(name), *z = narrowText(last);
        switch (call) {
        case Catalog::Tables: return SQLTables(stmt, a, c, b, s, t, n, z, l);
        case Catalog::Columns: return SQLColumns(stmt, a, c, b, s, t, n, z, l);
        case Catalog::PrimaryKeys: return SQLPrimaryKeys(stmt, a, c, b, s, t, n);
        case Catalog::Procedures: return SQLProcedures(stmt, a, c, b, s, t, n);
        }
    } else {
        SQLWCHAR *a = wideText(catalogName), *b = wideText(schema), *t = wideText(name), *z = wideText(last);
        switch (call) {
        case Catalog::Tables: return SQLTablesW(stmt, a, c, b, s, t, n, z, l);
        case Catalog::Columns: return SQLColumnsW(stmt, a, c, b, s, t, n, z, l);
        case Catalog::PrimaryKeys: return SQLPrimaryKeysW(stmt, a, c, b, s, t, n);
        case Catalog::Procedures: return SQLProceduresW(stmt, a, c, b, s, t, n);
        }
    }
    // Reached only if call holds none of the values handled above.
    return SQL_ERROR;
}

} // namespace cvls::odbc
