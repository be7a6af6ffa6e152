// A second program for the settings store tests: writes values into the store
// while the test program (or another copy of this one) writes too, or dies
// while holding the store's lock.
//
//   cvls_test_reg_writer write <config dir> <name prefix> <count>
//       stores <prefix>0 ... <prefix><count-1> one by one (value i for name i)
//   cvls_test_reg_writer die-holding-lock <config dir>
//       takes the store's lock and ends at once without releasing it
//   cvls_test_reg_writer write-beyond-file-size <config dir> <bytes>
//       stores a 4000-character text while no file may grow past <bytes>,
//       so the settings file cannot be written
//
// Exit status: 0 done, 2 bad arguments, 4 a write was refused, 5 it threw.
#include "settings/SettingsStore.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QString>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

using namespace cvls;

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    qputenv("XDG_CONFIG_HOME", QByteArray(argv[2]));
    const QString key = QStringLiteral("Software\\Pellandine\\Corvalis");

    if (std::strcmp(argv[1], "write") == 0 && argc == 5) {
        const QString prefix = QString::fromUtf8(argv[3]);
        const int count = std::atoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            if (!SetRegValue(HKEY_CURRENT_USER, key, prefix + QString::number(i), RegValue(int32_t(i))))
                return 4;
        }
        return 0;
    }
    if (std::strcmp(argv[1], "die-holding-lock") == 0 && argc == 3) {
        QDir().mkpath(QFileInfo(RegStoreFilePath()).absolutePath());
        // Made by QLockFile like the store's own, so it names this process.
        auto *lock = new QLockFile(RegStoreFilePath() + QStringLiteral(".lock"));
        if (!lock->tryLock(0))
            return 4;
        std::_Exit(0); // no destructor: the lock file stays behind
    }
    if (std::strcmp(argv[1], "write-beyond-file-size") == 0 && argc == 4) {
        // EFBIG from write() instead of the default SIGXFSZ, which would end us.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit {};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = rlim_t(std::atoll(argv[3]));
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        try {
            return SetRegValue(HKEY_CURRENT_USER, key, QStringLiteral("Big"),
                       RegValue(QString(4000, QChar(u'x'))))
                ? 0
                : 4;
        } catch (...) {
            return 5;
        }
    }
    return 2;
}
