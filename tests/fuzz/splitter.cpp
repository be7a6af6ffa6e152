// The splitter on any text and delimiter. Property: the comment-free text is
// exactly the statements' texts with what the splitter left out between them,
// and that is only blanks and delimiter tokens; each statement's positions
// point at its text, in the comment-free text and in the text as given.
#include "FuzzCheck.h"
#include "parsing/ScriptSplitter.h"

#include <QString>
#include <cstddef>
#include <cstdint>

using namespace cvls;

namespace {

// Comment removal written the slow, plain way: "/*" and "*/" toggle between
// kept and dropped text, a "/*" overlapping a "*/" wins, and code-0
// characters are never kept.
QString withoutComments(const QString &text)
{
    QString kept;
    bool keeping = true;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        const bool opens = c == u'/' && i + 1 < n && text[i + 1] == u'*';
        const bool closes = c == u'*' && i + 1 < n && text[i + 1] == u'/' && !(i + 2 < n && text[i + 2] == u'*');
        if (opens || closes) {
            keeping = !keeping;
            i += 2;
            continue;
        }
        if (keeping && c != u'\0')
            kept += c;
        ++i;
    }
    return kept;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Whether gap is made of blanks and copies of the delimiter (case ignored).
bool onlyBlanksAndDelimiters(QStringView gap, const QString &delimiter)
{
    while (!gap.isEmpty()) {
        if (isBlank(gap.front()))
            gap = gap.sliced(1);
        else if (!delimiter.isEmpty() && gap.startsWith(delimiter, Qt::CaseInsensitive))
            gap = gap.sliced(delimiter.size());
        else
            return false;
    }
    return true;
}

const char16_t *const kDelimiters[] = {u"GO", u";", u"go", u"/", u"END", u"\u00e9", u"\U0001F600", u"", u"G O", u"\t"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t config = data[0];
    const QString delimiter = QString::fromUtf16(kDelimiters[(config & 0x0f) % std::size(kDelimiters)]);
    const bool postfix = config & 0x10;
    // Raw UTF-16 reaches lone surrogates and any code unit; UTF-8 keeps the
    // seeds readable.
    const QString text = (config & 0x80)
        ? QString(reinterpret_cast<const QChar *>(data + 1), qsizetype((size - 1) / 2))
        : QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    StatementList statements;
    const qsizetype count = SplitScript(statements, text, delimiter, postfix);
    const QString clean = withoutComments(text);
    FUZZ_CHECK(!statements.isEmpty(), text);
    FUZZ_CHECK(count == (statements.size() == 1 && statements[0].Status == ssEmpty ? 0 : statements.size()),
               text);

    qsizetype pos = 0;
    for (const SQLStatement &s : statements) {
        const QStringView piece = s.SQLText.view();
        if (count == 0)
            break;
        FUZZ_CHECK(!piece.isEmpty() && s.StartPos >= pos && s.StartPos + piece.size() <= clean.size(), text);
        FUZZ_CHECK(QStringView(clean).sliced(s.StartPos, piece.size()) == piece, text);
        FUZZ_CHECK(onlyBlanksAndDelimiters(QStringView(clean).sliced(pos, s.StartPos - pos), delimiter), text);
        FUZZ_CHECK(!isBlank(piece.front()), text);
        FUZZ_CHECK(s.SourcePos >= 0 && s.SourcePos < text.size() && text[s.SourcePos] == piece.front(), text);
        pos = s.StartPos + piece.size();
    }
    FUZZ_CHECK(onlyBlanksAndDelimiters(QStringView(clean).sliced(pos), delimiter), text);
    return 0;
}
