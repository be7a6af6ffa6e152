#pragma once

// The version the build was configured with (CMake's project version), for
// --version, the About box and the help window.
#include <QString>

namespace cvls {

inline QString ProgramVersion()
{
    return QStringLiteral("%1.%2.%3")
        .arg(CVLS_VERSION_MAJOR)
        .arg(CVLS_VERSION_MINOR)
        .arg(CVLS_VERSION_PATCH);
}

// What both programs print for --version: "Corvalis 1.0.46".
inline QString ProgramVersionLine()
{
    return QStringLiteral("Corvalis ") + ProgramVersion();
}

} // namespace cvls
