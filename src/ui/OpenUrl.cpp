#include "ui/OpenUrl.h"

#include <QDesktopServices>
#include <QUrl>

#ifndef CVLS_MAKER_URL
#define CVLS_MAKER_URL "https://www.pellandine.com/"
#endif

namespace cvls {

bool OpenURL(const QString &address)
{
    QString url = address;
    if (!url.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
        url.prepend(QLatin1String("http://"));
    // Through the desktop's handler; no shell sees the text.
    return QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

QString MakerWebSite()
{
    return QStringLiteral(CVLS_MAKER_URL);
}

} // namespace cvls
