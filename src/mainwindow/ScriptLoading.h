#pragma once

#include "documents/ScriptFile.h"

#include <QString>

namespace cvls {

// A script as the editor holds it, with what is needed to write it back the
// way it was read.
struct LoadedScript
{
    QString text;
    ScriptEncoding encoding = ScriptEncoding::Utf8;
    bool bom = false;
};

// Reads a script for the editor. Throws AppError naming the file and reason,
// also for a binary file (one holding a zero byte).
LoadedScript LoadScriptForEditor(const QString &path);

} // namespace cvls
