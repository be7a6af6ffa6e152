#pragma once

#include <cstdint>
#include <memory>

class QTableView;

namespace cvls {

class ResultSet;

// Column width in twips for a field's declared size: wide text columns get a
// fixed 4000, narrower ones 70 per character with a floor of 800.
int ColumnWidthTwips(int64_t definedSize);

// Shows resultSet in listView (whose model must be a ResultGridModel), with a
// header per field sized by ColumnWidthTwips. Returns true when every row is
// readable, which a client-side result set always is.
bool RecordsetToListView(QTableView &listView, const std::shared_ptr<ResultSet> &resultSet);

} // namespace cvls
