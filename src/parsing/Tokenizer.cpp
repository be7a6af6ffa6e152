/*
 * Cuts a text into string tokens by stepping from one tokenRunAt run to the next.
 */
#include "parsing/Tokenizer.h"

namespace cvls {

qsizetype StrTokenize(QStringView text, QStringList &tokens, bool keepBlanks)
{
    tokens.clear();
    qsizetype pos = 0;
    while (pos < text.size()) {
        const TokenRun run = tokenRunAt(text, pos);
        if (run.cls != tkNull && (keepBlanks || run.cls != tkSpace))
            tokens.append(text.mid(pos, run.length).toString());
        pos += run.length;
    }
    // Counted before the placeholder goes in, so a text without tokens returns 0.
    const qsizetype count = tokens.size();
    if (count == 0)
        tokens.append(QString());
    return count;
}

} // namespace cvls
