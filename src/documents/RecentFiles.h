#pragma once

#include <QString>
#include <array>

namespace cvls {

// The recent-file list: slot 0 is the most recent; an empty text is a free slot.
using RecentFileList = std::array<QString, 4>;

// Puts path at the top, made absolute against the current folder when it is
// relative (so the entry still opens from another folder). The first slot that is free or holds the same text
// (letter case counts) is vacated, the slots above it move down one place;
// with none of those, the oldest drops out.
void AddRecentFile(RecentFileList &list, const QString &path);

// Takes every slot holding exactly path out of the list; later entries move
// up, so the free slots stay at the end. False when path was not listed.
bool RemoveRecentFile(RecentFileList &list, const QString &path);

// A path as the menu shows it: up to maxChars as it is; a longer one keeps
// its first folder and as many of its last parts as fit, with "..." between.
QString ShortenedPath(const QString &path, qsizetype maxChars = 60);

// What the File menu shows for the list: item n (1 to 4) shows slot n - 1,
// captioned "&n. " and the path (shortened); a free slot's item is hidden. The separator
// shows while the most recent slot is filled.
struct RecentFilesMenu
{
    bool separatorVisible = false;
    std::array<bool, 4> visible = {};
    std::array<QString, 4> captions;
};
RecentFilesMenu RecentFilesMenuFor(const RecentFileList &list);

} // namespace cvls
