/*
 * Finds the per-user configuration and data folders: an absolute path in the environment variable
 * wins, and an unset, empty or relative one gives way to a folder under home.
 */
#include "settings/XdgPaths.h"

#include <QDir>

namespace cvls {

namespace {
QString baseDir(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    if (value.isEmpty() || QDir::isRelativePath(value))
        return QDir::homePath() + fallback;
    return value;
}
} // namespace

QString XdgConfigHome()
{
    return baseDir("XDG_CONFIG_HOME", QStringLiteral("/.config"));
}

QString XdgDataHome()
{
    return baseDir("XDG_DATA_HOME", QStringLiteral("/.local/share"));
}

} // namespace cvls
