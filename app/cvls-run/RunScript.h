#pragma once

#include "CliOptions.h"

namespace cvls::cli {

// Connects as the options say, runs every statement of the script and writes
// the outcome; returns the exit code (0 all succeeded, 1 a failure or an
// abort, 2 script or connection trouble).
int RunScriptFile(const CliOptions &options);

// Prints every data source the driver manager knows: name, tab, driver.
int ListDataSources();

} // namespace cvls::cli
