#include "mainwindow/ScriptLoading.h"

#include "common/AppError.h"

namespace cvls {

namespace {

// CR LF and a lone CR become LF, in one pass over the text in place; false
// when a zero character turns up on the way.
bool normaliseLineBreaks(QString &text)
{
    char16_t *p = reinterpret_cast<char16_t *>(text.data());
    const qsizetype n = text.size();
    qsizetype out = 0;
    bool clean = true;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c == u'\r') {
            p[out++] = u'\n';
            if (i + 1 < n && p[i + 1] == u'\n')
                ++i;
        } else {
            clean = clean && c != 0;
            p[out++] = c;
        }
    }
    text.truncate(out);
    return clean;
}

} // namespace

LoadedScript LoadScriptForEditor(const QString &path)
{
    ScriptFileText file = LoadScriptFile(path);
    // The editor keeps line breaks as paragraphs: CR LF and a lone CR each
    // count as one break, as the file's own line breaks are restored on save.
    LoadedScript script;
    script.text = std::move(file.text);
    // No script holds a zero byte; a file that does is binary (or UTF-16),
    // and the editor would show it as garbage that a save would keep.
    if (!normaliseLineBreaks(script.text)) {
        throw AppError(errFileAccess,
            QStringLiteral("Cannot open \"%1\": it holds binary data (a zero byte), "
                           "not the text of a script.")
                .arg(path),
            QStringLiteral("LoadScriptForEditor"));
    }
    script.encoding = file.encoding;
    script.bom = file.bom;
    return script;
}

} // namespace cvls
