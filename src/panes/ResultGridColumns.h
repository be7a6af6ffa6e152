#pragma once

#include <QtGlobal>
#include <cstdint>
#include <memory>


namespace cvls {

class ResultGridView;
class ResultSet;

// Column width in twips for a field's declared size: wide text columns get a
// fixed 4000, narrower ones 70 per character with a floor of 800.
int ColumnWidthTwips(int64_t definedSize);

// The widest a column grows to fit what it shows.
constexpr int kMaxFittedColumnTwips = 6000;

// Column width in twips for a column whose header and first rows need
// contentTwips: wide enough for them up to kMaxFittedColumnTwips, and never
// narrower than its declared size gives.
int FittedColumnWidthTwips(int64_t definedSize, int contentTwips);

// Sizes every column of view to its header and the first rows of resultSet
// (at most the first rowsToRead; a sample, so a million rows cost nothing).
void FitColumns(ResultGridView &view, const ResultSet &resultSet, qsizetype rowsToRead);

// Shows resultSet in listView (whose model must be a ResultGridModel), with a
// header per field sized by FitColumns. Returns true when every row is
// readable, which a client-side result set always is.
bool RecordsetToListView(ResultGridView &listView, const std::shared_ptr<ResultSet> &resultSet);

} // namespace cvls
