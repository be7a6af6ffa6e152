#include "documents/TextSearch.h"

namespace cvls {

qsizetype NextMatchPosition(QStringView text, QStringView needle, qsizetype selectionStart,
    qsizetype selectionEnd, qsizetype searchStart)
{
    if (needle.isEmpty())
        return -1;
    const bool cameRound = selectionStart < searchStart;
    const qsizetype forward
        = selectionEnd > text.size() ? -1 : text.indexOf(needle, selectionEnd, Qt::CaseInsensitive);
    if (cameRound)
        return forward >= 0 && forward < searchStart ? forward : -1;
    if (forward >= 0)
        return forward;
    const qsizetype first = text.indexOf(needle, 0, Qt::CaseInsensitive);
    return first >= 0 && first < searchStart ? first : -1;
}

} // namespace cvls
