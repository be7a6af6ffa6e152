#pragma once

#include <cstdint>

namespace cvls {

// What the user chose after a failed statement.
enum ErrorAction : int32_t {
    eaRollback = 0,
    eaAbort = 1,
    eaContinue = 2,
    eaIgnoreAll = 3,
};

} // namespace cvls
