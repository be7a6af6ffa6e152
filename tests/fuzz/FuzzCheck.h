#pragma once

// A broken property is a crash to libFuzzer: it keeps the input that shows it.
#include <QString>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, detail)                                                                   \
    do {                                                                                                \
        if (!(condition)) {                                                                             \
            std::fprintf(stderr, "property broken: %s\n%s\n", #condition, QString(detail).toUtf8().constData()); \
            std::abort();                                                                               \
        }                                                                                               \
    } while (false)
