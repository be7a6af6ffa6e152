/*
 * Reads the diagnostic records an ODBC call left on a handle and turns them into records, text
 * lines or one failure. All reading goes through diagnosticRecords, which picks the 8-bit or the
 * wide reader; both are one template, with the overloads of getDiagRec and decode chosen by
 * character type. ODBC clears a handle's records when the next call uses it, so they must be read
 * straight after the call they belong to.
 */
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
    // The last unit is the terminator's, so a cut message reports more than room and is measured
    // by scanning.
    const qsizetype room = qsizetype(buffer.size()) - 1;
    if (length >= 0 && length <= room)
        return length;
    qsizetype n = 0;
    while (n < room && buffer[size_t(n)] != 0)
        ++n;
    return n;
}

// Asks for record 1, 2 and so on until the driver has no more. The records share one message
// buffer, which stays grown once a long message has enlarged it.
template<typename Char>
QList<DiagnosticRecord> recordsIn(SQLSMALLINT type, SQLHANDLE handle)
{
    QList<DiagnosticRecord> records;
    // 4096 narrow or 2048 wide units, as the call counts room in characters, not bytes.
    std::vector<Char> message(4096 / sizeof(Char));
    for (SQLSMALLINT record = 1; record <= kMaxRecords; ++record) {
        Char state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        // Captures by reference, so a second call sees the buffer's new address and size after a
        // resize.
        auto call = [&] {
            return getDiagRec(type, handle, record, state, &native, message.data(), SQLSMALLINT(message.size()),
                              &length);
        };
        SQLRETURN rc = call();
        // length leaves out the terminator, so a message of exactly the buffer's size was cut too.
        // One of 5000 units in a 4096-unit buffer is read again with 5001; the same record number
        // may be asked for twice.
        const bool cut = length < 0 || size_t(length) >= message.size();
        if (rc == SQL_SUCCESS_WITH_INFO && cut && message.size() < kMaxMessageUnits) {
            message.resize(length < 0 ? kMaxMessageUnits : std::min(size_t(length) + 1, kMaxMessageUnits));
            rc = call();
        }
        // SQL_NO_DATA, past the last record, ends the loop here, as does an error.
        if (!SQL_SUCCEEDED(rc))
            break;
        records.append({decode(state, 5), qint32(native), decode(message.data(), textLength(message, length)).trimmed()});
    }
    return records;
}

// SQLSTATE class 00 is success and 01 is warning.
bool isWarning(const QString &state)
{
    return state.startsWith(QLatin1String("00")) || state.startsWith(QLatin1String("01"));
}

} // namespace

QList<DiagnosticRecord> diagnosticRecords(SQLSMALLINT type, SQLHANDLE handle, bool narrowText)
{
    if (handle == SQL_NULL_HANDLE)
        return {};
    return narrowText ? recordsIn<SQLCHAR>(type, handle) : recordsIn<SQLWCHAR>(type, handle);
}

QString describeRecords(const QList<DiagnosticRecord> &records)
{
    QStringList lines;
    for (const DiagnosticRecord &r : records)
        lines << QStringLiteral("%1 (SQLSTATE %2, native error %3)").arg(r.message, r.sqlstate).arg(r.nativeCode);
    return lines.join(QLatin1Char('\n'));
}

QString diagnostics(SQLSMALLINT type, SQLHANDLE handle, bool narrowText)
{
    return describeRecords(diagnosticRecords(type, handle, narrowText));
}

OdbcFailure failureOf(SQLSMALLINT type, SQLHANDLE handle, bool narrowText, const QString &fallback)
{
    const QList<DiagnosticRecord> records = diagnosticRecords(type, handle, narrowText);
    if (records.isEmpty())
        return OdbcFailure{fallback, {}, 0};
    // A notice that came before the error does not name it.
    auto telling = std::find_if(records.begin(), records.end(),
                                [](const DiagnosticRecord &r) { return !isWarning(r.sqlstate); });
    if (telling == records.end())
        telling = records.begin();
    // For 01000 followed by 42S02 the state and code are those of 42S02, while the description
    // holds both.
    return OdbcFailure{describeRecords(records), telling->sqlstate, telling->nativeCode};
}

// Only adds to out, so one list can gather the messages of several calls.
void appendInformation(QStringList &out, SQLSMALLINT type, SQLHANDLE handle, bool narrowText,
                       std::initializer_list<const char *> ignoredStates)
{
    for (const DiagnosticRecord &r : diagnosticRecords(type, handle, narrowText)) {
        const bool ignored = std::any_of(ignoredStates.begin(), ignoredStates.end(),
                                         [&](const char *state) { return r.sqlstate == QLatin1String(state); });
        if (!ignored && !r.message.isEmpty())
            out << r.message;
    }
}

} // namespace cvls::odbc
