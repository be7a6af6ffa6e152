/*
 * Copies four options out of a temporary read-only options object, which is gone when the call
 * returns.
 */
#include "settings/RunnerDefaults.h"

#include "settings/clsAppOptions.h"

namespace cvls {

RunnerDefaults ReadRunnerDefaults()
{
    const clsAppOptions options(clsAppOptions::Mode::ReadOnly);
    return {options.Delimitor(), options.DelimitorPostfix(), options.KeepHistory(), options.HistoryDays()};
}

} // namespace cvls
