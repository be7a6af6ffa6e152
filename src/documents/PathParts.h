#pragma once

#include <QString>

namespace cvls {

// Path helpers. Both "\" and "/" separate the parts of a path here, so paths
// written either way give the same name and folder.

// The text after the last separator; the whole path when there is none.
QString GetFileName(const QString &path);
// The text up to and including the last separator; empty when there is none.
QString GetFilePath(const QString &path);
// The text after the last "." when that "." lies after the last separator;
// empty otherwise (no "." at all, or the last one belongs to a folder name).
QString GetFileExtension(const QString &path);
// True when path is not empty and names an existing file (a link to one
// counts) that is not a folder; false on any failure of the test. On Linux a
// name starting with "." is an ordinary file, as the system treats it.
bool FileExists(const QString &path);

} // namespace cvls
