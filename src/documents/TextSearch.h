#pragma once

#include <QStringView>

namespace cvls {

// How a text is matched; the defaults ignore letter case and word bounds.
struct SearchSettings
{
    bool matchCase = false;
    // Only where neither neighbour continues the word (letter, digit, '_').
    bool wholeWord = false;
};

// Where needle next occurs in text at or after `from` under the settings, or -1.
qsizetype IndexOfMatch(QStringView text, QStringView needle, qsizetype from,
    const SearchSettings &settings);
// Where needle last begins before `before` under the settings, or -1.
qsizetype LastIndexOfMatch(QStringView text, QStringView needle, qsizetype before,
    const SearchSettings &settings);

// One step of Find Next over a script's text, without regard to letter case.
// The current selection is [selectionStart, selectionEnd); searchStart is where
// the Find began. Searches forward from the selection's end, then once from
// the top for an occurrence before searchStart. A selection that begins before
// searchStart means the search has already come round from the top: then only
// occurrences before searchStart count, so repeated calls end a pass with -1
// even where occurrences overlap searchStart or each other.
// Returns where the occurrence to select begins, or -1 when there is none
// (also for an empty needle).
qsizetype NextMatchPosition(QStringView text, QStringView needle, qsizetype selectionStart,
    qsizetype selectionEnd, qsizetype searchStart, const SearchSettings &settings = {});

// One step of Find Previous: the last occurrence that begins before the
// selection, else, going round once, the last one in the text. -1 when the
// text holds none.
qsizetype PreviousMatchPosition(QStringView text, QStringView needle, qsizetype selectionStart,
    const SearchSettings &settings = {});

} // namespace cvls
