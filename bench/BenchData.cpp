/*
 * Finds the SQLite driver by probing the multiarch library folders, and gets the big database by
 * running a shell script whose standard output is taken as the path.
 */
#include "BenchData.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace cvls::bench {

QString SqliteDriverPath()
{
    for (const QString &dir :
         QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("*-linux-gnu")}, QDir::Dirs)) {
        const QString path = QStringLiteral("/usr/lib/%1/odbc/libsqlite3odbc.so").arg(dir);
        if (QFileInfo::exists(path))
            return path;
    }
    return QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");
}

QString MillionRowDatabase()
{
    // Only a success is kept: later calls then skip the script, while a failure leaves the path
    // empty and the next call runs it again.
    static QString path;
    if (!path.isEmpty())
        return path;
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    make.start(QStringLiteral("bash"), {QStringLiteral(CVLS_SOURCE_DIR "/bench/make-bench-data.sh"),
                                        QStringLiteral(CVLS_BENCH_DATA_DIR), QStringLiteral(CVLS_RUN_PATH)});
    if (make.waitForFinished(-1) && make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0)
        path = QString::fromLocal8Bit(make.readAllStandardOutput()).trimmed();
    return path;
}

} // namespace cvls::bench
