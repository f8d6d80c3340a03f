#pragma once

#include <QString>

// The product's web site. Its address is a setting of the build and may be absent.
namespace sollerin {

// The host name, or words that stand for it when no address is set.
QString webSiteName();
// Opens a page in the default browser; nothing without an address.
void openWebPage(const QString& page);

} // namespace sollerin
