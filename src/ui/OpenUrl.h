#pragma once

#include <QString>

namespace cvls {

// Utils_IE: hands a web address to the desktop's browser. An address that
// does not begin with "http" (any case) gets "http://" in front. True when
// the desktop accepted the request.
bool OpenURL(const QString &address);

// The maker's web site, as the build was configured (CVLS_MAKER_URL).
QString MakerWebSite();

} // namespace cvls
