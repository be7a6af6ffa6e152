#pragma once

// A private, empty settings folder for one test: XDG_CONFIG_HOME points into
// a temp dir for the test's lifetime.
#include "settings/SettingsStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Readable failure messages for texts.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

class SettingsHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mHome.isValid());
        mOldConfig = qgetenv("XDG_CONFIG_HOME");
        mOldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configDir()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataDir()));
    }
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", mOldConfig);
        qputenv("XDG_DATA_HOME", mOldData);
    }

    QString configDir() const { return mHome.path() + QStringLiteral("/config"); }
    QString dataDir() const { return mHome.path() + QStringLiteral("/data"); }
    QString storePath() const { return cvls::RegStoreFilePath(); }

    QByteArray storeText() const
    {
        QFile f(storePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Writes the store file as given (creating its folder).
    void writeStore(const QByteArray &text) const
    {
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        QFile f(storePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // The store with one key "Software\Pellandine\Corvalis" holding `lines`.
    void writeCorvalisKey(const QByteArray &lines) const
    {
        writeStore(
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Pellandine\\Corvalis]\n" + lines + "\n");
    }

    QTemporaryDir mHome;

private:
    QByteArray mOldConfig;
    QByteArray mOldData;
};

inline const QString kKey = QStringLiteral("Software\\Pellandine\\Corvalis");
