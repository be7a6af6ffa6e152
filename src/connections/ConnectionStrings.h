#pragma once

#include "odbc/ConnectionAttributes.h"

#include <QString>
#include <QStringView>
#include <cstdint>

namespace cvls {

// How the user names the database in the connection dialog.
enum ConnectionType : int32_t {
    ctDSN = 0,
    ctFile = 1,
    ctConnectString = 2,
};

// The Access driver name used for .mdb files.
extern const QString kAccessDriverName; // "Microsoft Access Driver (*.mdb)"

// "DSN=" + name (quoted when needed).
QString DsnConnectionString(QStringView name);
// "DBQ=" + path (quoted when needed) + ";Driver={" + driver + "}" ('}' doubled),
// for the driver FindAccessDriver found.
QString AccessConnectionString(QStringView path, QStringView driver);

// The string without its password attributes: parts whose trimmed key is
// PWD or Password (any case) are dropped with their separator; braced values
// may hold ';' and "}}". Everything else keeps its text and order.
QString StripPassword(QStringView connectionString);

} // namespace cvls
