#pragma once

// Qt's QTRY_ macros report a failure to QTest's own log and return quietly,
// so inside a gtest test a condition that never came true would pass. These
// wait the same way and fail the test through gtest.
#include <QTest>
#include <gtest/gtest.h>

#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY
#undef QTRY_COMPARE_WITH_TIMEOUT
#undef QTRY_COMPARE

#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                                     \
    do {                                                                                                           \
        (void)QTest::qWaitFor([&] { return bool(expr); }, timeout);                                                      \
        ASSERT_TRUE(expr);                                                                                         \
    } while (false)
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 5000)
#define QTRY_COMPARE_WITH_TIMEOUT(actual, expected, timeout)                                                        \
    do {                                                                                                           \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); }, timeout);                                          \
        ASSERT_EQ(actual, expected);                                                                               \
    } while (false)
#define QTRY_COMPARE(actual, expected) QTRY_COMPARE_WITH_TIMEOUT(actual, expected, 5000)
