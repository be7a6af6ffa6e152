/*
 * Builds one icon from the resource pictures that exist; with none, the icon stays null.
 */
#include "ui/ProgramIcon.h"

#include <QFile>

namespace cvls {

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString path = QStringLiteral(":/icons/cvls-%1.png").arg(size);
        if (QFile::exists(path))
            icon.addFile(path, QSize(size, size));
    }
    return icon;
}

} // namespace cvls
