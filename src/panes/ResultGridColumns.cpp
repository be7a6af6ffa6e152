#include "panes/ResultGridColumns.h"

#include "execution/ResultSet.h"
#include "layout/PaneLayout.h"
#include "panes/ResultGridModel.h"
#include "panes/ResultGridView.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <algorithm>

namespace cvls {

int ColumnWidthTwips(int64_t definedSize)
{
    if (definedSize > 200)
        return 4000;
    return int(std::max<int64_t>(800, 70 * definedSize));
}

int FittedColumnWidthTwips(int64_t definedSize, int contentTwips)
{
    return std::max(ColumnWidthTwips(definedSize), std::min(kMaxFittedColumnTwips, contentTwips));
}

void FitColumns(ResultGridView &view, const ResultSet &resultSet, qsizetype rowsToRead)
{
    // The first rows stand for the rest: reading more would make a large
    // result slow to show, for a width the user can still drag.
    constexpr qsizetype kSampleRows = 50;
    // Enough characters to pass the widest fitted column; measuring more of
    // a long value only costs time and memory.
    constexpr qsizetype kMeasuredChars = 1000;
    const qsizetype rows = std::min(rowsToRead, kSampleRows);
    QHeaderView *header = view.horizontalHeader();
    const QFontMetrics headerMetrics(header->font());
    const QFontMetrics cellMetrics(view.font());
    // Room for the cell's margins, and in the header for the sort arrow.
    const int cellPadding = 14;
    const int headerPadding = 14 + header->style()->pixelMetric(QStyle::PM_HeaderMarkSize);
    for (qsizetype c = 0; c < resultSet.fieldCount(); ++c) {
        const FieldInfo &field = resultSet.field(c);
        int pixels = headerMetrics.horizontalAdvance(field.Name) + headerPadding;
        for (qsizetype r = 0; r < rows; ++r) {
            const int text = resultSet.isNull(r, c)
                                 ? cellMetrics.horizontalAdvance(QStringLiteral("NULL"))
                                 : cellMetrics.horizontalAdvance(resultSet.value(r, c).left(kMeasuredChars));
            pixels = std::max(pixels, text + cellPadding);
        }
        header->resizeSection(int(c),
                              twipsToPixels(FittedColumnWidthTwips(field.DefinedSize, pixelsToTwips(pixels))));
    }
}

bool RecordsetToListView(ResultGridView &listView, const std::shared_ptr<ResultSet> &resultSet)
{
    auto *model = qobject_cast<ResultGridModel *>(listView.model());
    if (!model)
        return false;
    model->setResultSet(resultSet);
    if (!resultSet)
        return true;
    FitColumns(listView, *resultSet, resultSet->rowCount());
    return true;
}

} // namespace cvls
