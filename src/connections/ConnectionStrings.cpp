/*
 * Builds ODBC attribute strings for a data source name or an Access file and strips passwords from
 * finished ones, leaving value quoting and attribute parsing to shared helpers.
 */
#include "connections/ConnectionStrings.h"

#include <algorithm>

namespace cvls {

const QString kAccessDriverName = QStringLiteral("Microsoft Access Driver (*.mdb)");

QString DsnConnectionString(QStringView name)
{
    return QStringLiteral("DSN=") + QuoteAttributeValue(name);
}

QString AccessConnectionString(QStringView path, QStringView driver)
{
    QString braced = driver.toString();
    // A driver named A}B becomes {A}}B}, so its own brace does not end the value early.
    braced.replace(u'}', QStringLiteral("}}"));
    return QStringLiteral("DBQ=") + QuoteAttributeValue(path) + QStringLiteral(";Driver={") + braced + u'}';
}

QString StripPassword(QStringView connectionString)
{
    return RemoveAttributes(connectionString, {u"PWD", u"Password"});
}

} // namespace cvls
