#include "documents/RecentFiles.h"

namespace cvls {

void AddRecentFile(RecentFileList &list, const QString &path)
{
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

RecentFilesMenu RecentFilesMenuFor(const RecentFileList &list)
{
    RecentFilesMenu menu;
    menu.separatorVisible = !list[0].isEmpty();
    for (size_t i = 0; i < list.size(); ++i) {
        menu.visible[i] = !list[i].isEmpty();
        if (!menu.visible[i])
            continue;
        // A "&" in a folder name would otherwise mark an access key.
        QString path = list[i];
        path.replace(QLatin1Char('&'), QStringLiteral("&&"));
        menu.captions[i] = QStringLiteral("&%1. ").arg(i + 1) + path;
    }
    return menu;
}

} // namespace cvls
