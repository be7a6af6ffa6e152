#pragma once

#include "documents/ScriptFile.h"

#include <QByteArray>
#include <QString>

namespace cvls::cli {

// The script named on the command line. file is the name as text; nameBytes
// the same argument as the command line gave it. A name that is not valid
// UTF-8 has no exact text form, so such a file is opened by its bytes and
// named in messages with the odd bytes shown as \xNN. Throws AppError like
// LoadScriptFile.
ScriptFileText LoadCommandLineScript(const QString &file, const QByteArray &nameBytes);

// The name for messages: valid UTF-8 as it is, any other byte as \xNN.
QString ShownFileName(const QByteArray &nameBytes);

} // namespace cvls::cli
