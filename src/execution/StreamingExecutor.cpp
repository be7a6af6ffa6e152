#include "execution/StreamingExecutor.h"

#include "execution/Connection.h"
#include "execution/RowReceiver.h"

#include <QElapsedTimer>

namespace cvls {

namespace {

// Builds the result sets as the rows arrive and tells whenever a new block
// of rows is sealed, at most every kPublishMs after the first.
class PublishingBuilder final : public RowReceiver
{
public:
    explicit PublishingBuilder(const StreamingExecutor::RowsAvailable &onRows) : mOnRows(onRows) {}

    QList<std::shared_ptr<ResultSet>> sets;

    void beginResult(qsizetype index, const QList<FieldInfo> &fields) override
    {
        mIndex = index;
        mSet = std::make_shared<ResultSet>(fields);
        sets.append(mSet);
        mPublished = 0;
        mClock.start();
        // The columns show at once, before the first row.
        publish(0);
    }
    void utf8Value(qsizetype column, const char *text, qsizetype bytes) override
    {
        mSet->setValueUtf8(column, text, bytes);
    }
    void utf16Value(qsizetype column, const char16_t *text, qsizetype units) override
    {
        mSet->setValue(column, text, units);
    }
    void nullValue(qsizetype column) override { mSet->setNull(column); }
    void endRow() override
    {
        mSet->finishRow();
        const qsizetype sealed = mSet->sealedRows();
        if (sealed != mPublished && (mPublished == 0 || mClock.elapsed() >= kPublishMs))
            publish(sealed);
    }
    void endResult() override
    {
        mSet->squeeze();
        publish(mSet->sealedRows());
    }

private:
    static constexpr qint64 kPublishMs = 25;

    void publish(qsizetype rows)
    {
        mPublished = rows;
        mClock.restart();
        if (mOnRows)
            mOnRows(mIndex, mSet, rows);
    }

    const StreamingExecutor::RowsAvailable &mOnRows;
    std::shared_ptr<ResultSet> mSet;
    qsizetype mIndex = 0;
    qsizetype mPublished = 0;
    QElapsedTimer mClock;
};

} // namespace

StreamingExecutor::StreamingExecutor(Connection &connection) : mConnection(connection) {}

ExecOutcome StreamingExecutor::Execute(QStringView sql)
{
    PublishingBuilder builder(mOnRows);
    ExecOutcome outcome = mConnection.Execute(sql, builder);
    if (!outcome.ok)
        return outcome;
    // The outcome's sets only describe their columns; the rows are in ours.
    QList<std::shared_ptr<ResultSet>> &built = builder.sets;
    if (outcome.results && !built.isEmpty())
        outcome.results = built.takeFirst();
    QList<std::shared_ptr<ResultSet>> &more = outcome.details.moreResults;
    for (qsizetype i = 0; i < more.size() && i < built.size(); ++i)
        more[i] = built[i];
    return outcome;
}

bool StreamingExecutor::Cancel()
{
    StatementExecutor &connection = mConnection;
    return connection.Cancel();
}

bool StreamingExecutor::canCancel() const
{
    const StatementExecutor &connection = mConnection;
    return connection.canCancel();
}

} // namespace cvls
