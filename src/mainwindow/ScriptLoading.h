#pragma once

#include <QString>

namespace cvls {

// The window's thin adapter to the script file functions.
bool ScriptFileExists(const QString &path);
QString ScriptFileName(const QString &path);
// Reads a script for the editor; on failure returns false with a message.
bool LoadScriptText(const QString &path, QString &text, QString &error);

} // namespace cvls
