#include "parsing/SQLData.h"

namespace cvls {

const QString kParsedMessage = QStringLiteral("Successfully parsed");

TextSlice::TextSlice(QString text)
    : mBuffer(std::make_shared<const QString>(std::move(text)))
{
    mLength = mBuffer->size();
}

TextSlice::TextSlice(std::shared_ptr<const QString> buffer, qsizetype offset, qsizetype length)
    : mBuffer(std::move(buffer)), mOffset(offset), mLength(length)
{
}

qsizetype SplitScript(StatementList &statements, const QString &, const QString &, bool)
{
    statements = StatementList(1);
    return 0;
}

} // namespace cvls
