#include "mainwindow/ScriptLoading.h"

namespace cvls {

LoadedScript LoadScriptForEditor(const QString &path)
{
    ScriptFileText file = LoadScriptFile(path);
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
