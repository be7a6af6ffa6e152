#include "mainwindow/ScriptLoading.h"

#include "common/AppError.h"

namespace cvls {

LoadedScript LoadScriptForEditor(const QString &path)
{
    ScriptFileText file = LoadScriptFile(path);
    // No script holds a zero byte; a file that does is binary (or UTF-16),
    // and the editor would show it as garbage that a save would keep.
    if (file.text.contains(QChar(0))) {
        throw AppError(errFileAccess,
                       QStringLiteral("Cannot open \"%1\": it holds binary data (a zero byte), "
                                      "not the text of a script.")
                           .arg(path),
                       QStringLiteral("LoadScriptForEditor"));
    }
    // The editor keeps line breaks as paragraphs: CR LF and a lone CR each
    // count as one break, as the file's own line breaks are restored on save.
    LoadedScript script;
    script.text = std::move(file.text);
    script.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    script.text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    script.encoding = file.encoding;
    script.bom = file.bom;
    return script;
}

} // namespace cvls
