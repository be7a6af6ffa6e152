#pragma once

#include <QList>
#include <QStringList>
#include <QString>
#include <QStringView>
#include <cstdint>

namespace cvls {

// Kinds of driver, told apart by the driver description of a data source.
enum DriverKindCode : int32_t {
    dkOther = 0,
    dkAccess = 1,
    dkSQLServer = 2,
    dkOracle = 3,
    dkSybase = 4,
};

struct DataSourceInfo
{
    QString name;
    int32_t DriverKind = dkOther;
    // The driver description the driver manager reported with the name.
    QString description;
};

// The first of "Access", "SQL Server", "Oracle", "Sybase" found in the
// description (case-sensitive) decides the kind; none gives dkOther.
int32_t DriverKindFromDescription(QStringView description);

// Every user and system data source the driver manager knows, in its order.
// Empty when there is none or the driver manager fails. No upper limit.
QList<DataSourceInfo> GetDataSourceNames();

// The names alone, in the same order (user data sources, then the system ones
// not listed already), read with one request per list. The driver manager's
// walk behind GetDataSourceNames reads odbc.ini again for every entry: the
// connection dialog took over 80 s to show 1,000 data sources that way.
QStringList GetDataSourceNameList();

struct InstalledDriver
{
    QString name;    // as registered in odbcinst.ini
    QString library; // its Driver (or Driver64) entry; may be a bare file name
};

// Every driver the driver manager has registered, in its order.
QList<InstalledDriver> GetInstalledDrivers();

// The driver of drivers to open Access .mdb files with; empty when there is
// none. In this order: one registered as "Microsoft Access Driver (*.mdb)";
// one whose library is MDBTools' (libmdbodbc, 8-bit or wide); one whose
// name holds "Access" or "MDBTools" (any case).
QString ChooseAccessDriver(const QList<InstalledDriver> &drivers);

// The installed driver for .mdb files (ChooseAccessDriver of the installed
// ones). When there is none, returns empty and sets error to a message that
// names the package to install.
QString FindAccessDriver(QString *error = nullptr);

} // namespace cvls
