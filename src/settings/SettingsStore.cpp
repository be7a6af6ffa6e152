#include "settings/SettingsStore.h"

#include "common/AppError.h"
#include "settings/RegFileFormat.h"
#include "settings/XdgPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QSet>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cvls {

namespace {

AppError unsupportedForm()
{
    return AppError(errRegistry, QStringLiteral("Unsupported value type"));
}

AppError cannotCreateKey()
{
    return AppError(errRegistry, QStringLiteral("Unable to create the registry key"));
}

// How long a writer waits for another program's write to finish.
constexpr int kLockWaitMs = 10000;

QString rootName(RegRoot root)
{
    switch (root) {
    case HKEY_CURRENT_USER:
        return QStringLiteral("HKEY_CURRENT_USER");
    }
    return {};
}

// "HKEY_CURRENT_USER\a\b" for a key path "a\b"; empty parts are dropped, so
// "\a\\b\" names the same key. Empty for an unknown root.
QString fullKeyName(RegRoot root, const QString &keyPath)
{
    const QString rootText = rootName(root);
    if (rootText.isEmpty())
        return {};
    QStringList parts {rootText};
    const auto pieces = keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const auto &p : pieces)
        parts << p;
    return parts.join(QLatin1Char('\\'));
}

bool hasControlCharacter(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// A settings file is a few kilobytes; anything this large is not ours.
constexpr qint64 kMaxStoreBytes = 16 * 1024 * 1024;

enum class Unreadable { KeepAside, LeaveAlone, Refused };

// Each problem file is reported once per program run.
void warnUnreadable(const QString &path, const QString &reason, Unreadable what)
{
    static QMutex mutex;
    static QSet<QString> reported;
    const QFileInfo info(path);
    const QString token
        = path + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch());
    {
        QMutexLocker lock(&mutex);
        if (reported.contains(token))
            return;
        reported.insert(token);
    }
    const QString nativePath = QDir::toNativeSeparators(path);
    switch (what) {
    case Unreadable::KeepAside:
        qWarning("Settings file %s cannot be read (%s); using default settings. It will be "
                 "kept aside as %s.corrupt-<time> when settings are next saved.",
            qPrintable(nativePath), qPrintable(reason), qPrintable(info.fileName()));
        break;
    case Unreadable::LeaveAlone:
        qWarning("Settings file %s cannot be read (%s); using default settings.",
            qPrintable(nativePath), qPrintable(reason));
        break;
    case Unreadable::Refused:
        qWarning("Settings file %s is not read (%s); using default settings. It is left as it "
                 "is, and settings are not saved while it is there.",
            qPrintable(nativePath), qPrintable(reason));
        break;
    }
}

// Refused: a file of the wrong kind or size, never read, moved or replaced.
enum class LoadStatus { Missing, Ok, Corrupt, Unreadable, Refused };

struct Loaded
{
    LoadStatus status = LoadStatus::Missing;
    RegDocument doc;
    QString error;
};

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket");
    return QStringLiteral("it is not a regular file");
}

QString tooLarge()
{
    return QStringLiteral("it is larger than %1 MB").arg(kMaxStoreBytes / (1024 * 1024));
}

// Reads the file only when, after links, it is a regular file of bounded
// size. O_NONBLOCK keeps a FIFO from waiting for a writer before fstat()
// can tell what it is.
Loaded readStoreBytes(const QString &path, QByteArray &bytes)
{
    Loaded result;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // No file, or a folder on its path missing: nothing stored yet.
        if (errno != ENOENT && errno != ENOTDIR) {
            result.status = LoadStatus::Unreadable;
            result.error = QString::fromLocal8Bit(std::strerror(errno));
        }
        return result;
    }
    struct FdCloser
    {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer {fd};

    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        result.status = LoadStatus::Unreadable;
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.status = LoadStatus::Refused;
        result.error = kindOf(st.st_mode);
        return result;
    }
    if (st.st_size > kMaxStoreBytes) {
        result.status = LoadStatus::Refused;
        result.error = tooLarge();
        return result;
    }
    // The size may change while we read: the limit holds for what is read.
    bytes.resize(qsizetype(st.st_size) + 1);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > kMaxStoreBytes) {
                result.status = LoadStatus::Refused;
                result.error = tooLarge();
                bytes.clear();
                return result;
            }
            bytes.resize(qMin<qsizetype>(got * 2, kMaxStoreBytes + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.status = LoadStatus::Unreadable;
            result.error = QString::fromLocal8Bit(std::strerror(errno));
            bytes.clear();
            return result;
        }
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    result.status = LoadStatus::Ok;
    return result;
}

Loaded loadStore(const QString &path)
{
    QByteArray bytes;
    Loaded result = readStoreBytes(path, bytes);
    if (result.status != LoadStatus::Ok)
        return result;
    if (auto doc = RegDocument::parse(bytes, &result.error)) {
        result.doc = std::move(*doc);
    } else {
        result.status = LoadStatus::Corrupt;
    }
    return result;
}

// Converts a stored value the way the registry hands it out.
RegValue convertStored(const StoredValue &v, const RegValue &defaultValue)
{
    if (v.data.isEmpty())
        return RegValue();
    switch (v.kind) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        QByteArray bytes = v.data;
        if (bytes.endsWith('\0'))
            bytes.chop(1);
        return RegValue(QString::fromUtf8(bytes));
    }
    case REG_BINARY:
        return RegValue(v.data);
    case REG_DWORD:
        if (v.data.size() != 4)
            return defaultValue;
        return RegValue(qFromLittleEndian<int32_t>(v.data.constData()));
    case REG_MULTI_SZ: {
        QByteArray bytes = v.data;
        if (bytes.size() < 2)
            return RegValue(QString());
        bytes.chop(2);
        return RegValue(QString::fromUtf8(bytes));
    }
    default:
        return defaultValue;
    }
}

// The stored kind and bytes for a value written by the program, or nothing
// for a form the store does not take.
std::optional<StoredValue> encodeForWrite(const QString &name, const RegValue &value)
{
    StoredValue out;
    out.name = name;
    switch (value.type()) {
    case RegValue::Int16:
    case RegValue::Int32:
    case RegValue::Bool: {
        out.kind = REG_DWORD;
        out.data.resize(4);
        qToLittleEndian<int32_t>(value.toInt(), out.data.data());
        return out;
    }
    case RegValue::Text:
        out.kind = REG_SZ;
        out.data = value.toText().toUtf8();
        out.data.append('\0');
        return out;
    case RegValue::Bytes:
        out.kind = REG_BINARY;
        out.data = value.toBytes();
        return out;
    case RegValue::Empty:
    case RegValue::Float:
        break;
    }
    return std::nullopt;
}

// Runs `change` on the store under the lock and writes the file back once.
// `change` returns whether anything is to be written; it must not throw. Returns false, with a
// warning, when the store could not be written (the change is then lost, the file as it was).
template<typename Change> bool modifyStore(Change &&change)
{
    const QString path = RegStoreFilePath();
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw cannotCreateKey();

    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs)) {
        if (lock.error() == QLockFile::LockFailedError)
            return false; // another program keeps writing; give up this write
        throw cannotCreateKey();
    }

    Loaded loaded = loadStore(path);
    if (loaded.status == LoadStatus::Unreadable) {
        warnUnreadable(path, loaded.error, Unreadable::LeaveAlone);
        return false; // never overwrite what we could not read
    }
    if (loaded.status == LoadStatus::Refused) {
        warnUnreadable(path, loaded.error, Unreadable::Refused);
        return false;
    }
    QString aside;
    if (loaded.status == LoadStatus::Corrupt) {
        // Keep the bad file for the user; start afresh only once it is safe.
        const QString stamp
            = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        aside = path + QStringLiteral(".corrupt-") + stamp;
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-')
                + QString::number(n);
        if (!QFile::rename(path, aside)) {
            qWarning("Settings not saved: the unreadable settings file %s could not be kept aside.",
                qPrintable(QDir::toNativeSeparators(path)));
            return false;
        }
        qWarning(
            "Unreadable settings file kept as %s", qPrintable(QDir::toNativeSeparators(aside)));
        loaded.doc = RegDocument();
    }

    if (!change(loaded.doc))
        return true;

    QSaveFile out(path);
    // Unbuffered: a short write (disk full) is seen here; through the buffer
    // it would be lost at commit, which then keeps a truncated file.
    const bool opened = out.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    bool written = false;
    if (opened) {
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QByteArray text = loaded.doc.serialize();
        written = out.write(text) == text.size() && out.commit();
    }
    if (!written) {
        // Without this, the next start would find no file at all and quietly
        // use defaults; with the old file back it says again what is wrong.
        const bool restored = !aside.isEmpty() && QFile::rename(aside, path);
        // A short write sets no error of its own.
        const QString reason = out.error() != QFileDevice::NoError
            ? out.errorString()
            : QStringLiteral("not all of it could be written");
        qWarning("Settings could not be saved to %s (%s).%s",
            qPrintable(QDir::toNativeSeparators(path)), qPrintable(reason),
            restored ? " The unreadable settings file is back in its place." : "");
        if (!opened)
            throw cannotCreateKey();
    }
    return written;
}

} // namespace

int32_t RegValue::toInt() const
{
    switch (type()) {
    case Int16:
        return std::get<int16_t>(mData);
    case Int32:
        return std::get<int32_t>(mData);
    case Bool:
        return std::get<bool>(mData) ? -1 : 0;
    default:
        return 0;
    }
}

QString RegValue::toText() const
{
    return type() == Text ? std::get<QString>(mData) : QString();
}

QByteArray RegValue::toBytes() const
{
    return type() == Bytes ? std::get<QByteArray>(mData) : QByteArray();
}

QString RegStoreFilePath()
{
    return XdgConfigHome() + QStringLiteral("/corvalis/settings.reg");
}

struct RegSnapshot::Data
{
    RegDocument doc;
};

RegSnapshot::RegSnapshot()
    : d(std::make_unique<Data>())
{
    const QString path = RegStoreFilePath();
    Loaded loaded = loadStore(path);
    switch (loaded.status) {
    case LoadStatus::Ok:
        d->doc = std::move(loaded.doc);
        break;
    case LoadStatus::Corrupt:
        warnUnreadable(path, loaded.error, Unreadable::KeepAside);
        break;
    case LoadStatus::Unreadable:
        warnUnreadable(path, loaded.error, Unreadable::LeaveAlone);
        break;
    case LoadStatus::Refused:
        warnUnreadable(path, loaded.error, Unreadable::Refused);
        break;
    case LoadStatus::Missing:
        break;
    }
}

RegSnapshot::~RegSnapshot() = default;
RegSnapshot::RegSnapshot(RegSnapshot &&) noexcept = default;
RegSnapshot &RegSnapshot::operator=(RegSnapshot &&) noexcept = default;

RegValue RegSnapshot::value(RegRoot root, const QString &keyPath, const QString &valueName,
    const RegValue &defaultValue) const
{
    const QString key = fullKeyName(root, keyPath);
    if (key.isEmpty())
        return defaultValue;
    const StoredValue *stored = d->doc.findValue(key, valueName);
    if (!stored)
        return defaultValue;
    return convertStored(*stored, defaultValue);
}

bool RegSnapshot::contains(RegRoot root, const QString &keyPath, const QString &valueName) const
{
    const QString key = fullKeyName(root, keyPath);
    return !key.isEmpty() && d->doc.findValue(key, valueName);
}

RegValue GetRegValue(
    RegRoot root, const QString &keyPath, const QString &valueName, const RegValue &defaultValue)
{
    return RegSnapshot().value(root, keyPath, valueName, defaultValue);
}

QList<bool> SetRegValues(RegRoot root, const QList<RegWrite> &writes)
{
    QList<bool> results(writes.size(), false);
    if (writes.isEmpty())
        return results;
    bool unsupported = false;
    const bool stored = modifyStore([&](RegDocument &doc) {
        bool any = false;
        for (qsizetype i = 0; i < writes.size(); ++i) {
            const RegWrite &w = writes[i];
            const auto encoded = encodeForWrite(w.valueName, w.value);
            if (!encoded) {
                unsupported = true; // the writes before it still go to the file
                break;
            }
            const QString key = fullKeyName(root, w.keyPath);
            if (key.isEmpty() || hasControlCharacter(key) || hasControlCharacter(w.valueName))
                continue; // the file cannot hold such a name
            doc.setValue(key, *encoded);
            results[i] = true;
            any = true;
        }
        return any;
    });
    if (!stored)
        results.fill(false);
    if (unsupported)
        throw unsupportedForm();
    return results;
}

bool SetRegValue(
    RegRoot root, const QString &keyPath, const QString &valueName, const RegValue &value)
{
    // Checked before the store is touched, so a refused form changes nothing.
    if (!encodeForWrite(valueName, value))
        throw unsupportedForm();
    return SetRegValues(root, {RegWrite {keyPath, valueName, value}}).value(0);
}

bool CreateRegKey(RegRoot root, const QString &keyPath)
{
    const QString key = fullKeyName(root, keyPath);
    if (key.isEmpty() || hasControlCharacter(key))
        throw cannotCreateKey();
    bool existed = false;
    const bool stored = modifyStore([&](RegDocument &doc) {
        existed = doc.keyExists(key);
        if (existed)
            return false;
        doc.addKey(key);
        return true;
    });
    if (!stored && !existed)
        throw cannotCreateKey();
    return existed;
}

} // namespace cvls
