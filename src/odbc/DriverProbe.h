#pragma once

// Which text interface a driver offers, found before and after connecting.
//
// unixODBC passes our wide (UTF-16) calls straight to a driver that has the
// wide entry points. For a driver with 8-bit entry points only it converts
// between UTF-16 and the locale's 8-bit codeset itself, and that conversion
// damages text: it goes through UCS-2 (every character outside the Basic
// Multilingual Plane is lost), sizes its 8-bit buffer in UTF-16 units (a
// connection string with accented letters loses its tail) and reads a
// non-ASCII DSN name byte by byte. Such drivers (SQLite's, for one) take and
// give UTF-8 on their 8-bit entry points, so the connection talks to them
// through those, with UTF-8 on both sides, and does every conversion itself.
//
// The driver manager decides per connection: a driver that exports
// SQLDriverConnectW is treated as a Unicode driver, one that does not as an
// 8-bit one. We ask the same question of the driver's library:
//  - before connecting, from the library the connection string names (the
//    DRIVER attribute or the DSN's entry, looked up in odbcinst.ini and
//    odbc.ini the way the driver manager does), so the connect call itself
//    already uses the right interface;
//  - after connecting, from the library the driver manager really loaded
//    (SQL_DRIVER_HLIB, a libltdl handle in unixODBC, checked against the
//    handles libltdl knows; else the file named by SQL_DRIVER_NAME if it is
//    loaded), which settles the matter.
// A library is inspected with dlopen (RTLD_NOLOAD when already loaded) and
// dlsym; an export counts only when it is defined in that library itself.

#include <QString>
#include <QStringView>
#include <sql.h>

namespace cvls::odbc {

enum class DriverText {
    Unknown, // library not found: wide calls, as for any Unicode driver
    Wide,    // exports SQLDriverConnectW
    Narrow,  // 8-bit entry points only
};

// The driver library the driver manager would load for connectionString;
// empty when it cannot tell (a FILEDSN, an unknown DSN).
QString DriverLibraryFor(QStringView connectionString);

// The library the driver manager loaded for an open connection; empty when
// it cannot be found out.
QString LoadedDriverLibrary(SQLHDBC dbc, bool narrowCalls);

// The value the DSN entry the connection string names (none: "DEFAULT")
// gives key in odbc.ini; empty without a DSN entry or that key.
QString DataSourceValue(QStringView connectionString, const char *key);

// What the library at path (or a bare file name the dynamic loader finds)
// offers; the answer is kept for the life of the process.
DriverText TextInterfaceOf(const QString &library);

// Makes this thread's LC_CTYPE "C" (narrow) or "C.UTF-8" (wide) while it
// lives. unixODBC picks the codeset of its conversions from LC_CTYPE when a
// connection handle is allocated: under "C" its round trip of 8-bit
// diagnostics through UTF-16 leaves the bytes alone (we decode them as
// UTF-8), under UTF-8 it converts the odd call a Unicode driver lacks a wide
// entry point for.
class ScopedCharacterType
{
public:
    explicit ScopedCharacterType(bool narrow);
    ~ScopedCharacterType();
    ScopedCharacterType(const ScopedCharacterType &) = delete;
    ScopedCharacterType &operator=(const ScopedCharacterType &) = delete;

private:
    void *mPrevious = nullptr;
};

} // namespace cvls::odbc
