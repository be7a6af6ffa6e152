#pragma once

#include "connections/ConnectionStrings.h"

#include <QString>

namespace cvls {

// What OK in the connection dialog does with its inputs: whether to go on,
// the string to open and the text to remember for the next showing.
struct ConnectionRequest
{
    // False: an input is missing (blank name or text, no such file); the
    // dialog stays as it is and nothing is remembered or opened.
    bool proceed = false;
    int32_t type = ctDSN;
    // The data source name, file path or typed text the request came from.
    QString source;
    // Handed to the driver manager. Empty for a file that is no .mdb, so the
    // open fails with the driver manager's own reason. For ctDSN only shown:
    // the open goes by the name itself (Connection::OpenDataSource).
    QString connectionString;
    // LastConnText: never holds a password attribute.
    QString rememberedText;
};

// How a ctFile input is read: by its extension, as the dialog does (only a
// .mdb file gets the Access string), or as an Access file whatever its name
// (cvls-run's --mdb says so itself).
enum class FileKind { ByExtension, Access };

// The one place where a connection type and its input become a connection,
// for the window's dialog and cvls-run alike: ctDSN takes dsn, ctFile takes
// file, ctConnectString (and any other code) takes text exactly as typed.
// Throws AppError when no Access driver is installed for an Access file.
ConnectionRequest BuildConnection(int32_t type, const QString &dsn, const QString &file, const QString &text,
                                  FileKind fileKind = FileKind::ByExtension);

} // namespace cvls
