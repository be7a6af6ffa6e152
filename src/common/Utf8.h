#pragma once

// UTF-8 helpers for text that arrives from outside as bytes (8-bit ODBC
// drivers) and leaves as UTF-8 (cvls-run's output, the grid's CSV export). Malformed input never
// passes through: every invalid sequence becomes U+FFFD.

#include <QByteArray>
#include <QStringEncoder>
#include <QStringView>
#include <QtGlobal>
#include <cstdint>

namespace cvls {

namespace utf8detail {

// Length of the valid sequence at s[0..n) and its code point; 0 when the
// bytes there are not a well-formed sequence (overlong forms, surrogates and
// values above U+10FFFF included).
inline int sequence(const unsigned char *s, qsizetype n, uint32_t &cp)
{
    const unsigned c = s[0];
    int need;
    uint32_t min;
    if (c >= 0xc2 && c <= 0xdf) {
        need = 1;
        cp = c & 0x1f;
        min = 0x80;
    } else if (c >= 0xe0 && c <= 0xef) {
        need = 2;
        cp = c & 0x0f;
        min = 0x800;
    } else if (c >= 0xf0 && c <= 0xf4) {
        need = 3;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (n <= need)
        return 0;
    for (int j = 1; j <= need; ++j) {
        if ((s[j] & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[j] & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return need + 1;
}

} // namespace utf8detail

// Decodes bytes of UTF-8 into out, which has room for at least bytes units;
// returns the units written. Ours rather than QStringDecoder: on short
// non-ASCII column values Qt's took 3.5 times as long (bench/utf8_bench.cpp,
// 269 against 77 us per 4,096 values); ASCII never comes here.
inline qsizetype DecodeUtf8(const char *in, qsizetype bytes, char16_t *out)
{
    const auto *s = reinterpret_cast<const unsigned char *>(in);
    qsizetype i = 0, o = 0;
    while (i < bytes) {
        const unsigned c = s[i];
        if (c < 0x80) {
            out[o++] = char16_t(c);
            ++i;
            continue;
        }
        uint32_t cp = 0;
        const int len = utf8detail::sequence(s + i, bytes - i, cp);
        if (len == 0) {
            out[o++] = char16_t(0xfffd);
            ++i;
        } else if (cp >= 0x10000) {
            out[o++] = char16_t(0xd800 + ((cp - 0x10000) >> 10));
            out[o++] = char16_t(0xdc00 + ((cp - 0x10000) & 0x3ff));
            i += len;
        } else {
            out[o++] = char16_t(cp);
            i += len;
        }
    }
    return o;
}

// True when all bytes are below 0x80.
inline bool IsAscii(const char *in, qsizetype bytes)
{
    unsigned char any = 0;
    for (qsizetype i = 0; i < bytes; ++i)
        any |= static_cast<unsigned char>(in[i]);
    return any < 0x80;
}

// Appends the bytes to out as they are when they are well-formed UTF-8,
// else with every invalid sequence replaced by U+FFFD. Qt's check and
// convert measured 14 % slower on non-ASCII values (bench/utf8_bench.cpp).
inline void AppendValidUtf8(QByteArray &out, const char *in, qsizetype bytes)
{
    const auto *s = reinterpret_cast<const unsigned char *>(in);
    qsizetype i = 0, run = 0;
    while (i < bytes) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        uint32_t cp = 0;
        const int len = utf8detail::sequence(s + i, bytes - i, cp);
        if (len) {
            i += len;
            continue;
        }
        out.append(in + run, i - run);
        out.append("\xef\xbf\xbd", 3);
        run = ++i;
    }
    out.append(in + run, bytes - run);
}

// Appends text as UTF-8 through Qt's encoder; an unpaired surrogate
// becomes U+FFFD. The one UTF-16 to UTF-8 path of both programs' output.
inline void AppendUtf8(QByteArray &out, QStringView text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const qsizetype start = out.size();
    out.resize(start + encoder.requiredSpace(text.size()));
    char *end = encoder.appendToBuffer(out.data() + start, text);
    out.resize(end - out.constData());
}

} // namespace cvls
