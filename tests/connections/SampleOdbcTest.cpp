// The ODBC folder that `make run` prepares for the sample: every installed
// driver the connection dialog may use is registered there, the Access
// driver under the name the dialog looks for.
#include "connections/ConnectionStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Looks for the driver file in the odbc folder below each directory of /usr/lib, so no processor
// architecture is written into the test. The result is empty when no directory has the file.
QString installedDriver(const QString &file)
{
    for (const QString &dir : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = QStringLiteral("/usr/lib/%1/odbc/%2").arg(dir, file);
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

} // namespace

TEST(SampleOdbc, RegistersEveryInstalledDriverTheDialogMayUse)
{
    QTemporaryDir build;
    ASSERT_TRUE(build.isValid());
    // The app folder must exist before the link is made, because QFile::link creates no parent
    // folders.
    ASSERT_TRUE(QDir(build.path()).mkpath(QStringLiteral("app")));
    ASSERT_TRUE(QFile::link(QStringLiteral(CVLS_RUN_PATH), build.path() + QStringLiteral("/app/cvls-run")));

    QProcess prepare;
    prepare.start(QStringLiteral("bash"), {QStringLiteral(CVLS_SOURCE_DIR "/scripts/prepare-sample.sh"), build.path()});
    ASSERT_TRUE(prepare.waitForFinished(120000));
    ASSERT_EQ(prepare.exitCode(), 0) << prepare.readAllStandardError().toStdString();
    // The script's standard output is taken whole as the path of the ODBC folder, so anything else
    // it printed there would break the path. Trimming drops the final line break.
    const QString odbc = QString::fromLocal8Bit(prepare.readAllStandardOutput()).trimmed();
    ASSERT_TRUE(QFileInfo::exists(odbc + QStringLiteral("/odbcinst.ini")));

    // What the driver manager lists with the sample's folder, as `make run`
    // sets it.
    QProcess query;
    // Starting from the full environment keeps PATH, through which odbcinst is found. ODBCSYSINI
    // names a folder, ODBCINI a file.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ODBCSYSINI"), odbc);
    env.insert(QStringLiteral("ODBCINI"), odbc + QStringLiteral("/odbc.ini"));
    query.setProcessEnvironment(env);
    query.start(QStringLiteral("odbcinst"), {QStringLiteral("-q"), QStringLiteral("-d")});
    ASSERT_TRUE(query.waitForFinished(30000));
    const QString listed = QString::fromLocal8Bit(query.readAllStandardOutput());

    const struct
    {
        QString name, file;
    } drivers[] = {
        {QStringLiteral("SQLite3"), QStringLiteral("libsqlite3odbc.so")},
        {cvls::kAccessDriverName, QStringLiteral("libmdbodbcW.so")},
        {QStringLiteral("PostgreSQL Unicode"), QStringLiteral("psqlodbcw.so")},
        {QStringLiteral("MariaDB Unicode"), QStringLiteral("libmaodbc.so")},
    };
    for (const auto &d : drivers) {
        const bool installed = !installedDriver(d.file).isEmpty();
        // The comparison works both ways: an installed driver must be listed, and one that is
        // absent must not be. The brackets are those odbcinst prints around each name, and they
        // keep a longer name from matching by a part of it.
        EXPECT_EQ(listed.contains(QLatin1Char('[') + d.name + QLatin1Char(']')), installed)
            << d.name.toStdString() << "\n" << listed.toStdString();
    }
    // Without this check, a machine lacking the Access driver would pass the loop above, since
    // neither side would find it.
    EXPECT_FALSE(installedDriver(QStringLiteral("libmdbodbcW.so")).isEmpty())
        << "the MDBTools driver (odbc-mdbtools) is part of the test setup";
}
