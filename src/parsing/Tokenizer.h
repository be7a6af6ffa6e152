#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <cstdint>

namespace cvls {

// Class of one character, and of the token that starts with it.
enum TokenClass : int32_t {
    tkNull = 0,
    tkSpace = 1,
    tkWord = 2,
    tkDigits = 3,
    tkOperator = 4,
    tkOther = 5,
};

namespace detail {
// Classes of the ASCII range with line breaks not blank; CR and LF are
// patched by the caller when they count as blank.
constexpr std::array<uint8_t, 128> makeCharClassTable()
{
    std::array<uint8_t, 128> t{};
    for (auto &c : t)
        c = tkOther;
    t[0] = tkNull;
    t[' '] = tkSpace;
    t['\t'] = tkSpace;
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = tkWord;
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = tkWord;
    t['_'] = tkWord;
    for (int c = '0'; c <= '9'; ++c)
        t[c] = tkDigits;
    for (char c : {'=', '+', '-', '*', '/', '>', '<'})
        t[uint8_t(c)] = tkOperator;
    return t;
}
inline constexpr std::array<uint8_t, 128> kCharClass = makeCharClassTable();

inline TokenClass charClass(char16_t c) noexcept
{
    return c < 128 ? TokenClass(kCharClass[c]) : tkOther;
}
} // namespace detail

// Only ASCII characters have a class of their own; everything else is tkOther.
inline TokenClass GetCharClass(char16_t code, bool lineBreaksAreBlank) noexcept
{
    if (lineBreaksAreBlank && (code == u'\r' || code == u'\n'))
        return tkSpace;
    return detail::charClass(code);
}
inline TokenClass GetCharClass(QChar code, bool lineBreaksAreBlank) noexcept
{
    return GetCharClass(code.unicode(), lineBreaksAreBlank);
}

// One run of the tokenizer: letters, digits and blanks (spaces and tabs) form
// runs, every other character stands alone (a surrogate pair is one character).
// Line breaks are never blank here.
struct TokenRun
{
    qsizetype length;
    TokenClass cls;
};

inline TokenRun tokenRunAt(QStringView text, qsizetype pos) noexcept
{
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    const TokenClass cls = detail::charClass(p[pos]);
    qsizetype end = pos + 1;
    if (cls == tkSpace || cls == tkWord || cls == tkDigits) {
        while (end < n && p[end] < 128 && detail::kCharClass[p[end]] == cls)
            ++end;
    } else if (QChar::isHighSurrogate(p[pos]) && end < n && QChar::isLowSurrogate(p[end])) {
        ++end; // one character beyond 16 bits, such as an emoji: one token
    }
    return {end - pos, cls};
}

// Cuts text into tokens; code-0 characters are dropped, blank runs are kept
// only with keepBlanks. tokens always has at least one entry: an empty text
// when there are no tokens. Returns the number of tokens.
qsizetype StrTokenize(QStringView text, QStringList &tokens, bool keepBlanks);

} // namespace cvls
