#pragma once

#include <QIcon>

namespace cvls {

// The program's own icon in every size built into the resources
// (":/icons/cvls-<size>.png").
QIcon ProgramIcon();

} // namespace cvls
