#pragma once

#include "execution/ResultSet.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <memory>

namespace cvls {

// The outcome of executing one statement.
struct ExecOutcome
{
    bool ok = false;
    // The failure description (every diagnostic record) when !ok.
    QString description;
    // The first result set, or null when the statement returned none.
    std::shared_ptr<ResultSet> results;
    // Any further result sets the statement produced.
    QList<std::shared_ptr<ResultSet>> moreResults;
};

// Anything that can run a statement; the ODBC connection is the real one.
class StatementExecutor
{
public:
    virtual ~StatementExecutor() = default;
    virtual ExecOutcome Execute(QStringView sql) = 0;
};

} // namespace cvls
