#include "odbc/SqliteMemoryStatistics.h"

#include <dlfcn.h>
#include <mutex>

namespace cvls::odbc {

namespace {

// From the library's public interface; the headers are not needed for two
// numbers.
constexpr int kConfigMemoryStatistics = 9;

void turnOff()
{
    // Stays loaded: the driver, loaded later, shares it and so its settings.
    void *library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return;
    using Config = int (*)(int, ...);
    if (auto config = reinterpret_cast<Config>(dlsym(library, "sqlite3_config")))
        config(kConfigMemoryStatistics, 0); // refused once the library is in use: then it stays as it is
}

} // namespace

void TurnOffSqliteMemoryStatistics() noexcept
{
    static std::once_flag once;
    std::call_once(once, turnOff);
}

} // namespace cvls::odbc
