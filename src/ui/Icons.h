#pragma once

#include <QIcon>
#include <QString>
#include <cstdint>

namespace cvls {

// The window's pictures by key: toolbar ("NEW", "OPEN", "SAVE", "CUT", "COPY",
// "PASTE", "FIND", "CONNECT", "PARSE", "RUN", "RUNSTATEMENT", "HIDE", "SQL", "GRID", "MSG",
// "HELP") and statement tabs ("CHECK", "GRID", "ERROR"). Taken from the
// desktop icon theme where it has a fitting picture, else drawn here. An
// unknown key gives a null icon.
QIcon ToolbarImage(const QString &key);
QIcon TabImage(const QString &key);
// The tab image of a statement's status: "CHECK", "GRID", "ERROR" or none.
QIcon StatementStatusImage(int32_t status);

// Lets the icon theme be found also where the platform names none (offscreen,
// bare X servers).
void EnsureIconTheme();

} // namespace cvls
