#pragma once

#include <QString>

namespace cvls {

struct SQLStatement;

// What the message pane shows for a statement: its message exactly as
// recorded, then, once it ran, a blank line and what else it told: time
// taken, rows changed, how many result sets, the failure's SQLSTATE and
// native code, whether it was cancelled or timed out, the driver's notices.
QString StatementMessageText(const SQLStatement &statement);

// "850 ms", "2.406 s".
QString ElapsedText(qint64 ms);

} // namespace cvls
