#include "connections/ConnectionStrings.h"

#include <algorithm>

namespace cvls {

const QString kAccessDriverName = QStringLiteral("Microsoft Access Driver (*.mdb)");

namespace {

QString fileExtension(QStringView path)
{
    qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    QStringView name = path.mid(slash + 1);
    qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toString();
}

} // namespace

QString DsnConnectionString(QStringView name)
{
    return QStringLiteral("DSN=") + QuoteAttributeValue(name);
}

QString AccessConnectionString(QStringView path)
{
    return AccessConnectionString(path, kAccessDriverName);
}

QString AccessConnectionString(QStringView path, QStringView driver)
{
    QString braced = driver.toString();
    braced.replace(u'}', QStringLiteral("}}"));
    return QStringLiteral("DBQ=") + QuoteAttributeValue(path) + QStringLiteral(";Driver={") + braced + u'}';
}

QString BuildConnectionString(int32_t type, const QString &text)
{
    switch (type) {
    case ctDSN:
        return DsnConnectionString(text);
    case ctFile:
        if (fileExtension(text).toLower() == QLatin1String("mdb"))
            return AccessConnectionString(text);
        return {};
    default:
        return text;
    }
}

QString StripPassword(QStringView connectionString)
{
    return RemoveAttributes(connectionString, {u"PWD", u"Password"});
}

} // namespace cvls
