#include "panes/ResultGridColumns.h"

#include "execution/ResultSet.h"
#include "layout/PaneLayout.h"
#include "panes/ResultGridModel.h"

#include <QHeaderView>
#include <QTableView>
#include <algorithm>

namespace cvls {

int ColumnWidthTwips(int64_t definedSize)
{
    if (definedSize > 200)
        return 4000;
    return int(std::max<int64_t>(800, 70 * definedSize));
}

bool RecordsetToListView(QTableView &listView, const std::shared_ptr<ResultSet> &resultSet)
{
    auto *model = qobject_cast<ResultGridModel *>(listView.model());
    if (!model)
        return false;
    model->setResultSet(resultSet);
    if (!resultSet)
        return true;
    QHeaderView *header = listView.horizontalHeader();
    for (qsizetype i = 0; i < resultSet->fieldCount(); ++i)
        header->resizeSection(int(i), twipsToPixels(ColumnWidthTwips(resultSet->field(i).DefinedSize)));
    return true;
}

} // namespace cvls
