#include "odbc/Diagnostics.h"
#include "odbc/OdbcHandle.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace cvls::odbc {

namespace {
// A driver that keeps answering with records would otherwise loop forever.
constexpr SQLSMALLINT kMaxRecords = 100;
// Buffer lengths are SQLSMALLINT: a longer message comes back cut.
constexpr size_t kMaxMessageUnits = 32767;
} // namespace

namespace {

// The 8-bit and the wide call, with the same arguments.
SQLRETURN getDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR *state, SQLINTEGER *native,
                     SQLCHAR *message, SQLSMALLINT room, SQLSMALLINT *length)
{
    return SQLGetDiagRec(type, handle, record, state, native, message, room, length);
}

SQLRETURN getDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR *state, SQLINTEGER *native,
                     SQLWCHAR *message, SQLSMALLINT room, SQLSMALLINT *length)
{
    return SQLGetDiagRecW(type, handle, record, state, native, message, room, length);
}

QString decode(const SQLCHAR *text, qsizetype length)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(text), length);
}

QString decode(const SQLWCHAR *text, qsizetype length)
{
    return fromWide(text, length);
}

// The length the driver gave, or up to the terminator when the one it gave
// cannot be right (a message past 32,767 units wraps its length negative).
template<typename Char>
qsizetype textLength(const std::vector<Char> &buffer, SQLSMALLINT length)
{
    const qsizetype room = qsizetype(buffer.size()) - 1;
    if (length >= 0 && length <= room)
        return length;
    qsizetype n = 0;
    while (n < room && buffer[size_t(n)] != 0)
        ++n;
    return n;
}

template<typename Char>
QString diagnosticsIn(SQLSMALLINT type, SQLHANDLE handle)
{
    QStringList lines;
    std::vector<Char> message(4096 / sizeof(Char));
    for (SQLSMALLINT record = 1; record <= kMaxRecords; ++record) {
        Char state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        auto call = [&] {
            return getDiagRec(type, handle, record, state, &native, message.data(), SQLSMALLINT(message.size()),
                              &length);
        };
        SQLRETURN rc = call();
        const bool cut = length < 0 || size_t(length) >= message.size();
        if (rc == SQL_SUCCESS_WITH_INFO && cut && message.size() < kMaxMessageUnits) {
            message.resize(length < 0 ? kMaxMessageUnits : std::min(size_t(length) + 1, kMaxMessageUnits));
            rc = call();
        }
        if (!SQL_SUCCEEDED(rc))
            break;
        const QString text = decode(message.data(), textLength(message, length)).trimmed();
        lines << QStringLiteral("%1 (SQLSTATE %2, native error %3)").arg(text, decode(state, 5)).arg(native);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString diagnostics(SQLSMALLINT type, SQLHANDLE handle, bool narrowText)
{
    if (handle == SQL_NULL_HANDLE)
        return {};
    return narrowText ? diagnosticsIn<SQLCHAR>(type, handle) : diagnosticsIn<SQLWCHAR>(type, handle);
}

} // namespace cvls::odbc
