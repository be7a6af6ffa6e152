#pragma once

#include <QString>

namespace cvls {

// What cvls-run takes from the user's settings when its command line does not
// say otherwise.
struct RunnerDefaults
{
    QString Delimitor = QStringLiteral("GO");
    bool DelimitorPostfix = false;
};

// Reads the delimiter options as the window program would load them. Never
// writes the settings; an unreadable settings file gives the defaults.
RunnerDefaults ReadRunnerDefaults();

} // namespace cvls
