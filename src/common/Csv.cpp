/*
 * Appends one CSV field to a UTF-8 buffer, from UTF-16 or from unchecked UTF-8 bytes. Both
 * routines look for a character that forces quotes; without one the text is appended in one piece,
 * otherwise in runs that end at each quote mark. Commas and line ends between fields are left to
 * the caller.
 */
#include "common/Csv.h"

#include "common/Utf8.h"

#include <cstdint>
#include <cstring>

namespace cvls {

using csvdetail::needsQuotes;

void csvdetail::appendEncodedField(QByteArray &out, QStringView v)
{
    const qsizetype n = v.size();
    bool quote = false;
    for (qsizetype i = 0; i < n && !quote; ++i)
        quote = needsQuotes(v[i].unicode());
    if (!quote) {
        AppendUtf8(out, v);
        return;
    }
    out.append('"');
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (v[i] == u'"') {
            // The run includes the quote just found and the next append adds its double, so a"b
            // comes out as "a""b".
            AppendUtf8(out, v.sliced(run, i + 1 - run));
            out.append('"');
            run = i + 1;
        }
    }
    AppendUtf8(out, v.sliced(run));
    out.append('"');
}

void AppendCsvFieldUtf8(QByteArray &line, const char *s, qsizetype n)
{
    // Eight bytes at a time: any byte with the high bit set or equal to one
    // of the four that need quoting stops the plain copy.
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    // A byte equal to b becomes zero under the XOR, and subtracting one then sets its high bit,
    // which is what the mask tests.
    auto hasByte = [](uint64_t w, unsigned char b) {
        const uint64_t x = w ^ (ones * b);
        return ((x - ones) & ~x & highs) != 0;
    };
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, s + i, 8);
        if ((w & highs) || hasByte(w, ',') || hasByte(w, '"') || hasByte(w, '\r') || hasByte(w, '\n'))
            break;
    }
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80 || needsQuotes(c))
            break;
    }
    if (i == n) {
        line.append(s, n);
        return;
    }
    // Bytes before i are known to need no quotes, so the search resumes there.
    bool quote = false;
    for (qsizetype j = i; j < n && !quote; ++j)
        quote = needsQuotes(static_cast<unsigned char>(s[j]));
    if (!quote) {
        AppendValidUtf8(line, s, n);
        return;
    }
    line.append('"');
    qsizetype run = 0;
    for (qsizetype j = 0; j < n; ++j) {
        if (s[j] == '"') {
            AppendValidUtf8(line, s + run, j + 1 - run);
            line.append('"');
            run = j + 1;
        }
    }
    AppendValidUtf8(line, s + run, n - run);
    line.append('"');
}

} // namespace cvls
