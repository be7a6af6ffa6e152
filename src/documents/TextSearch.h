#pragma once

#include <QStringView>

namespace cvls {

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
    qsizetype selectionEnd, qsizetype searchStart);

} // namespace cvls
