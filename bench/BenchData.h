#pragma once

// What several benchmarks share: the SQLite driver and the big database.

#include <QString>

namespace cvls::bench {

// The SQLite ODBC driver's library, wherever the distribution puts it.
QString SqliteDriverPath();

// A million rows in table big (id, name, price, note), made once in the build
// folder by the generator script that compare-isql.sh uses too; empty when it
// cannot be made.
QString MillionRowDatabase();

} // namespace cvls::bench
