#pragma once

#include <QString>

namespace cvls {

// ${XDG_CONFIG_HOME:-$HOME/.config}; a relative setting is ignored, as the
// base directory rules ask.
QString XdgConfigHome();
// ${XDG_DATA_HOME:-$HOME/.local/share}, likewise.
QString XdgDataHome();

} // namespace cvls
