/*
 * Loads a script by the exact bytes of its name when the name's text form does not encode back to
 * them, and makes such names readable in messages. A name that survives the round trip goes to
 * LoadScriptFile; any other is opened with the POSIX call, read whole and passed to
 * DecodeScriptBytes. Failures found on that second path are thrown as AppError through one helper,
 * which renders the name with ShownFileName.
 */
#include "ScriptInput.h"

#include "common/AppError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace cvls::cli {

namespace {

// Length of the UTF-8 sequence starting at s[i], 0 when it is not one.
qsizetype sequenceLength(const QByteArray &s, qsizetype i)
{
    const auto lead = static_cast<unsigned char>(s[i]);
    // 0xc0, 0xc1 and everything from 0xf5 up start no valid sequence, and a stray continuation
    // byte (0x80 to 0xbf) gets 0 as well.
    const qsizetype n = lead < 0x80 ? 1 : lead >= 0xc2 && lead < 0xe0 ? 2 : lead >= 0xe0 && lead < 0xf0 ? 3
        : lead >= 0xf0 && lead < 0xf5                                                 ? 4 : 0;
    // A sequence cut off by the end of the name is invalid; this also keeps the loop below inside
    // the array.
    if (n == 0 || i + n > s.size())
        return 0;
    for (qsizetype k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80)
            return 0;
    if (n > 1) { // overlong forms, surrogates and values past U+10FFFF
        const QString decoded = QString::fromUtf8(s.constData() + i, n);
        // The decoder puts U+FFFD in place of bad input, but a name may really contain that
        // character: its own encoding, ef bf bd, is accepted.
        if (decoded.contains(QChar::ReplacementCharacter) && s.mid(i, n) != "\xef\xbf\xbd")
            return 0;
    }
    return n;
}

[[noreturn]] void failure(int number, const QByteArray &nameBytes, const QString &reason)
{
    throw AppError(number, QStringLiteral("Cannot open \"%1\": %2").arg(ShownFileName(nameBytes), reason),
                   QStringLiteral("LoadScriptFile"));
}

} // namespace

QString ShownFileName(const QByteArray &nameBytes)
{
    QString shown;
    for (qsizetype i = 0; i < nameBytes.size();) {
        const qsizetype n = sequenceLength(nameBytes, i);
        if (n > 0) {
            shown += QString::fromUtf8(nameBytes.constData() + i, n);
            i += n;
        } else {
            // One byte is consumed, so checking resumes right after it: the bytes 61 ff 62 are
            // shown as a\xffb.
            shown += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(nameBytes[i]), 2, 16, QLatin1Char('0'));
            ++i;
        }
    }
    return shown;
}

ScriptFileText LoadCommandLineScript(const QString &file, const QByteArray &nameBytes)
{
    if (nameBytes.isEmpty() || QFile::encodeName(file) == nameBytes)
        return LoadScriptFile(file);

    const int fd = ::open(nameBytes.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since building the message may change errno.
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR)
            failure(errFileNotFound, nameBytes, QStringLiteral("the file does not exist."));
        failure(errFileAccess, nameBytes, QString::fromLocal8Bit(std::strerror(e)) + u'.');
    }
    QFile in;
    // The QFile takes over the descriptor and closes it on each way out, the throws below
    // included.
    in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat st;
    // Opening a folder read-only succeeds, so it has to be recognised here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        failure(errFileAccess, nameBytes, QStringLiteral("it is a folder, not a file."));
    try {
        const QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError)
            failure(errFileAccess, nameBytes, in.errorString() + u'.');
        return DecodeScriptBytes(bytes);
    } catch (const std::bad_alloc &) {
        failure(errOutOfMemory, nameBytes, QStringLiteral("there is not enough memory to load it."));
    }
}

} // namespace cvls::cli
