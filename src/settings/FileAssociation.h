#pragma once

#include <QString>
#include <QStringList>

namespace cvls {

// Associates files ending in `extension` with the program on the desktop, so
// that opening one starts `exePath` with the document's full path as its one
// argument. On the XDG desktop this writes, each file replaced atomically and
// only when its content changes (associating twice changes nothing):
//  - the desktop entry `<progId>.desktop` (Name `description`, Exec the quoted
//    `exePath` and %f) in ${XDG_DATA_HOME:-~/.local/share}/applications;
//  - for an extension the MIME database does not know, a MIME type of our own,
//    text/x-cvls-<ext>, in ${XDG_DATA_HOME}/mime/packages/cvls-<ext>.xml;
//  - that entry as the default for the extension's MIME type (and its
//    aliases) in ${XDG_CONFIG_HOME:-~/.config}/mimeapps.list, every other line
//    of that file kept byte for byte, under the lock mimeapps.list.lock.
// Then refreshes the desktop and MIME caches where their tools exist.
// Letter case of the extension does not matter (".SQL" is ".sql").
//
// Throws AppError 5 (source "Utils_FileAssoc.AssocFileExt") for an empty
// extension, a lone dot, or one that cannot be part of a file name pattern
// ('/', '*', '?', '[', control characters), and for an executable path with
// control characters. Returns whether every file was written; a failure is
// otherwise not reported.
bool AssocFileExt(const QString &extension, const QString &progId, const QString &description,
    const QString &exePath);

// The pieces of the association, exposed for tests and callers that want to
// show what would be written.
namespace assoc {

// The Exec value for `exePath`: the path in double quotes (a backslash before
// each ", `, $ and backslash; % doubled), then " %f". Not yet escaped for the
// key file.
QString ExecLine(const QString &exePath);
// `value` escaped as a desktop-file string (\\, \n, \t, \r, leading \s).
QString KeyFileString(const QString &value);
// The MIME types to associate with a (dotted) extension: the database's type
// and its aliases, or our own type when the database has none.
QStringList MimeTypesFor(const QString &extension, bool *ownType = nullptr);
// `mimeapps` with `desktopId` first for each of `types` in [Default
// Applications] and [Added Associations], and out of [Removed Associations].
// Lines it does not change keep their bytes, UTF-8 or not.
QByteArray UpdatedMimeApps(
    const QByteArray &mimeapps, const QStringList &types, const QString &desktopId);
// Applies UpdatedMimeApps to the file at `path` under its lock (`path`.lock),
// replacing the file atomically when it changes. False when the lock was not
// had within `lockWaitMs` or the file could not be read or written.
bool UpdateMimeAppsFile(
    const QString &path, const QStringList &types, const QString &desktopId, int lockWaitMs = 5000);

} // namespace assoc

} // namespace cvls
