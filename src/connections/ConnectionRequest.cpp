/*
 * Turns a connection type and its input into a ConnectionRequest, setting proceed only after a
 * branch has run to its end. Blank input or a file that does not exist returns before that point,
 * while a missing Access driver throws.
 */
#include "connections/ConnectionRequest.h"

#include "common/AppError.h"
#include "connections/DataSources.h"
#include "documents/PathParts.h"

namespace cvls {

ConnectionRequest BuildConnection(int32_t type, const QString &dsn, const QString &file, const QString &text,
                                  FileKind fileKind)
{
    ConnectionRequest r;
    switch (type) {
    case ctDSN:
        if (dsn.trimmed().isEmpty())
            return r;
        r.type = ctDSN;
        r.source = dsn;
        r.connectionString = DsnConnectionString(dsn);
        r.rememberedText = dsn;
        break;
    case ctFile:
        if (!FileExists(file))
            return r;
        r.type = ctFile;
        r.source = file;
        // Either the caller's kind or an mdb extension, in upper or lower case, selects the Access
        // driver; other files get no connection string here.
        if (fileKind == FileKind::Access || GetFileExtension(file).toLower() == QLatin1String("mdb")) {
            // The Access driver as this machine registers it, or why there is none.
            QString noDriver;
            const QString driver = FindAccessDriver(&noDriver);
            if (driver.isEmpty())
                throw AppError(errFileAccess, noDriver, QStringLiteral("BuildConnection"));
            r.connectionString = AccessConnectionString(file, driver);
        }
        r.rememberedText = file;
        break;
    // Types other than ctDSN and ctFile all end up as ctConnectString.
    default:
        if (text.trimmed().isEmpty())
            return r;
        r.type = ctConnectString;
        r.source = text;
        r.connectionString = text;
        r.rememberedText = StripPassword(text);
        break;
    }
    r.proceed = true;
    return r;
}

} // namespace cvls
