// The base folders: the variables when set to an absolute path, the home
// folder's defaults when unset, empty or relative (where QStandardPaths
// would take a relative value as it is).
#include "settings/XdgPaths.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace cvls;

namespace {

// Sets a variable for one scope and puts the old value back.
class EnvScope
{
public:
    EnvScope(const char *name, const QByteArray &value) : mName(name), mOld(qgetenv(name)), mHad(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~EnvScope()
    {
        if (mHad)
            qputenv(mName, mOld);
        else
            qunsetenv(mName);
    }

private:
    const char *mName;
    QByteArray mOld;
    bool mHad;
};

} // namespace

TEST(XdgPaths, AbsoluteValuesWinEmptyAndRelativeOnesFallBackToHome)
{
    const QString home = QDir::homePath();
    struct
    {
        QByteArray value;
        QString config, data;
    } const cases[] = {
        {"/srv/x", QStringLiteral("/srv/x"), QStringLiteral("/srv/x")},
        {"", home + "/.config", home + "/.local/share"},
        {"relative/dir", home + "/.config", home + "/.local/share"},
        {"./dot", home + "/.config", home + "/.local/share"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        const EnvScope config("XDG_CONFIG_HOME", c.value);
        const EnvScope data("XDG_DATA_HOME", c.value);
        EXPECT_EQ(XdgConfigHome(), c.config);
        EXPECT_EQ(XdgDataHome(), c.data);
    }
}
