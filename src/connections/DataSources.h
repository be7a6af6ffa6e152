#pragma once

#include <QList>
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

} // namespace cvls
