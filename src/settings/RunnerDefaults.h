#pragma once

#include <QString>

namespace cvls {

// What cvls-run takes from the user's settings when its command line does not
// say otherwise.
struct RunnerDefaults
{
    QString Delimitor = QStringLiteral("GO");
    bool DelimitorPostfix = false;
    // Whether runs go into the run history, and for how many days.
    bool KeepHistory = true;
    int HistoryDays = 90;
};

// Reads the delimiter and history options as the window program would load them. Never
// writes the settings; an unreadable settings file gives the defaults.
RunnerDefaults ReadRunnerDefaults();

} // namespace cvls
