#include "mainwindow/ScriptLoading.h"

#include <QFile>
#include <QFileInfo>

namespace cvls {

bool ScriptFileExists(const QString &path)
{
    return QFileInfo(path).isFile();
}

QString ScriptFileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

bool LoadScriptText(const QString &path, QString &text, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    text = QString::fromUtf8(file.readAll());
    return true;
}

} // namespace cvls
