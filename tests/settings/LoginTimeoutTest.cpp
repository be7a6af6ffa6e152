/*
 * Checks that LoginTimeout() gives 15 unless a positive number is stored, and that the save made
 * when a clsAppOptions goes out of scope neither adds this value nor changes its kind.
 */
#include "SettingsHome.h"

#include "settings/clsAppOptions.h"

#include <optional>

using namespace cvls;

class LoginTimeout : public SettingsHome
{
};

TEST_F(LoginTimeout, FifteenSecondsUnlessAPositiveNumberIsStoredAndNeverWritten)
{
    struct Case
    {
        std::optional<RegValue> stored;
        int32_t seconds;
    };
    const Case cases[] = {
        {std::nullopt, 15},
        {RegValue(int32_t(60)), 60},
        {RegValue(int32_t(1)), 1},
        {RegValue(int32_t(0)), 15},
        {RegValue(int32_t(-5)), 15},
        {RegValue(QStringLiteral("soon")), 15},
    };
    const QString key = kOptionsKey.toString();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        // Each case starts without a store file, so no value is left over from the case before.
        QFile::remove(storePath());
        if (c.stored)
            SetRegValues(HKEY_CURRENT_USER, {{key, QStringLiteral("LoginTimeout"), *c.stored}});
        {
            // The inner block ends the object's life, and so triggers the save, before the value
            // is read back.
            clsAppOptions o;
            EXPECT_EQ(o.LoginTimeout(), c.seconds);
        }
        // The save at the end keeps a hand-written value as it was and adds none.
        const RegValue after = GetRegValue(HKEY_CURRENT_USER, key, QStringLiteral("LoginTimeout"));
        if (c.stored)
            EXPECT_EQ(after.type(), c.stored->type());
        else
            EXPECT_EQ(after.type(), RegValue::Empty);
        EXPECT_TRUE(QFile::exists(storePath()));
    }
}
