/*
 * Finds text with optional case and whole-word rules. The two index functions filter raw hits
 * through standsAlone, and the two position functions add the wrap-around on top of them. Nothing
 * is remembered between calls: the caller's selection and search start tell how far a pass has
 * come.
 */
#include "documents/TextSearch.h"

namespace cvls {

namespace {

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c.isMark();
}

bool standsAlone(QStringView text, qsizetype at, qsizetype length)
{
    return (at == 0 || !isWordCharacter(text[at - 1]))
        && (at + length >= text.size() || !isWordCharacter(text[at + length]));
}

Qt::CaseSensitivity caseOf(const SearchSettings &settings)
{
    return settings.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

} // namespace

qsizetype IndexOfMatch(QStringView text, QStringView needle, qsizetype from,
    const SearchSettings &settings)
{
    if (needle.isEmpty() || from < 0 || from > text.size())
        return -1;
    // Moves on by one character, not by the needle's length, so overlapping hits count: "aa" in
    // "aaa" is found at 0 and at 1.
    for (qsizetype at = text.indexOf(needle, from, caseOf(settings)); at >= 0;
         at = text.indexOf(needle, at + 1, caseOf(settings))) {
        if (!settings.wholeWord || standsAlone(text, at, needle.size()))
            return at;
    }
    return -1;
}

qsizetype LastIndexOfMatch(QStringView text, QStringView needle, qsizetype before,
    const SearchSettings &settings)
{
    if (needle.isEmpty() || before <= 0)
        return -1;
    // A hit at 0 ends the loop explicitly, because lastIndexOf would take a start of -1 as the end
    // of the text and never finish.
    for (qsizetype at = text.lastIndexOf(needle, qMin(before, text.size()) - 1, caseOf(settings));
         at >= 0; at = at == 0 ? -1 : text.lastIndexOf(needle, at - 1, caseOf(settings))) {
        if (!settings.wholeWord || standsAlone(text, at, needle.size()))
            return at;
    }
    return -1;
}

qsizetype NextMatchPosition(QStringView text, QStringView needle, qsizetype selectionStart,
    qsizetype selectionEnd, qsizetype searchStart, const SearchSettings &settings)
{
    if (needle.isEmpty())
        return -1;
    const bool cameRound = selectionStart < searchStart;
    const qsizetype forward = IndexOfMatch(text, needle, selectionEnd, settings);
    if (cameRound)
        return forward >= 0 && forward < searchStart ? forward : -1;
    if (forward >= 0)
        return forward;
    const qsizetype first = IndexOfMatch(text, needle, 0, settings);
    return first >= 0 && first < searchStart ? first : -1;
}

qsizetype PreviousMatchPosition(QStringView text, QStringView needle, qsizetype selectionStart,
    const SearchSettings &settings)
{
    const qsizetype back = LastIndexOfMatch(text, needle, selectionStart, settings);
    // The second search covers the whole text, so a sole occurrence that is already selected is
    // found again.
    return back >= 0 ? back : LastIndexOfMatch(text, needle, text.size(), settings);
}

} // namespace cvls
