#pragma once

#include <QString>
#include <array>

namespace cvls {

// The recent-file list: slot 0 is the most recent; an empty text is a free slot.
using RecentFileList = std::array<QString, 4>;

// Puts path at the top. The first slot that is free or holds the same text
// (letter case counts) is vacated, the slots above it move down one place;
// with none of those, the oldest drops out.
void AddRecentFile(RecentFileList &list, const QString &path);

// Takes every slot holding exactly path out of the list; later entries move
// up, so the free slots stay at the end. False when path was not listed.
bool RemoveRecentFile(RecentFileList &list, const QString &path);

// What the File menu shows for the list: item n (1 to 4) shows slot n - 1,
// captioned "&n. " and the path; a free slot's item is hidden. The separator
// shows while the most recent slot is filled.
struct RecentFilesMenu
{
    bool separatorVisible = false;
    std::array<bool, 4> visible = {};
    std::array<QString, 4> captions;
};
RecentFilesMenu RecentFilesMenuFor(const RecentFileList &list);

} // namespace cvls
