/*
 * Cuts a path into folder, name and extension by its text alone, each measured from the last
 * separator; only the existence test asks the file system.
 */
#include "documents/PathParts.h"

#include <QFileInfo>

namespace cvls {

namespace {
qsizetype lastSeparator(const QString &path)
{
    return qMax(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
}
} // namespace

QString GetFileName(const QString &path)
{
    // Without a separator the position is -1, so this is mid(0), the whole path.
    return path.mid(lastSeparator(path) + 1);
}

QString GetFilePath(const QString &path)
{
    return path.left(lastSeparator(path) + 1);
}

QString GetFileExtension(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < lastSeparator(path))
        return QString();
    return path.mid(dot + 1);
}

bool FileExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

} // namespace cvls
