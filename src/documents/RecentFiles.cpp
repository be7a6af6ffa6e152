/*
 * Keeps a short list of paths with the newest first and turns it into menu captions. Free slots
 * stay at the end through both adding and removing, which is why the menu can test slot 0 alone
 * for its separator.
 */
#include "documents/RecentFiles.h"

#include <QDir>
#include <QStringList>

namespace cvls {

void AddRecentFile(RecentFileList &list, const QString &given)
{
    const QString path = QDir::isRelativePath(given)
                             ? QDir::cleanPath(QDir::current().absoluteFilePath(given))
                             : given;
    // With no free or equal slot the last one is given up: A B C D plus E becomes E A B C, while A
    // B C D plus C becomes C A B D.
    size_t k = list.size() - 1;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].isEmpty() || list[i] == path) {
            k = i;
            break;
        }
    }
    for (size_t j = k; j >= 1; --j)
        list[j] = list[j - 1];
    list[0] = path;
}

bool RemoveRecentFile(RecentFileList &list, const QString &path)
{
    if (path.isEmpty())
        return false;
    RecentFileList kept;
    size_t n = 0;
    for (const QString &entry : list) {
        if (entry != path)
            kept[n++] = entry;
    }
    if (n == list.size())
        return false;
    list = kept;
    return true;
}

QString ShortenedPath(const QString &path, qsizetype maxChars)
{
    if (path.size() <= maxChars)
        return path;
    const QString ellipsis = QStringLiteral("...");
    const QStringList parts = path.split(u'/');
    // "/home/..." keeps "/home"; "a/..." keeps "a".
    const qsizetype headParts = parts.size() > 2 && parts.first().isEmpty() ? 2 : 1;
    const QString head = QStringList(parts.mid(0, headParts)).join(u'/');
    QString tail = parts.last();
    // Folders join the tail from the right while the whole caption still fits; the file name stays
    // even when it alone is longer than maxChars.
    for (qsizetype i = parts.size() - 2; i >= headParts; --i) {
        const QString longer = parts[i] + u'/' + tail;
        if (head.size() + 1 + ellipsis.size() + 1 + longer.size() > maxChars)
            break;
        tail = longer;
    }
    if (parts.size() <= headParts + 1)
        return path; // nothing between the head and the name to leave out
    return head + u'/' + ellipsis + u'/' + tail;
}

RecentFilesMenu RecentFilesMenuFor(const RecentFileList &list)
{
    RecentFilesMenu menu;
    menu.separatorVisible = !list[0].isEmpty();
    for (size_t i = 0; i < list.size(); ++i) {
        menu.visible[i] = !list[i].isEmpty();
        if (!menu.visible[i])
            continue;
        // A "&" in a folder name would otherwise mark an access key.
        QString path = ShortenedPath(list[i]);
        path.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The path is joined on after arg(), so a "%1" inside it stays as it is.
        menu.captions[i] = QStringLiteral("&%1. ").arg(i + 1) + path;
    }
    return menu;
}

} // namespace cvls
