#pragma once

#include <QString>

namespace cvls {

// ${XDG_CONFIG_HOME:-$HOME/.config}; a relative setting is ignored, as the
// base directory rules ask. Not QStandardPaths: Qt 6.4 hands a relative
// XDG_CONFIG_HOME or XDG_DATA_HOME back as it is (a folder under whatever the
// working directory happens to be); otherwise the two agree.
QString XdgConfigHome();
// ${XDG_DATA_HOME:-$HOME/.local/share}, likewise.
QString XdgDataHome();

} // namespace cvls
