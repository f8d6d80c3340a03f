/*
 * Joins a page name to the base address in the bundle's info, then gives out its host or opens it.
 */
#include "Sollerin/shell/WebSite.h"

#include "platform/core/Bundle.h"

#include <QDesktopServices>
#include <QUrl>

namespace sollerin {
namespace {

std::optional<QUrl> pageAddress(const QString& page)
{
    const QString base = textAt(Bundle::main().info(), "SLWebSite").value_or("");
    const QUrl address(base.endsWith('/') ? base + page : base + '/' + page, QUrl::StrictMode);
    // The prefix test admits https as well as http; an address without a host is refused.
    if (!address.isValid() || address.host().isEmpty() || !address.scheme().startsWith("http"))
        return std::nullopt;
    return address;
}

} // namespace

QString webSiteName()
{
    const auto address = pageAddress({});
    return address ? address->host() : "our web site";
}

void openWebPage(const QString& page)
{
    if (const auto address = pageAddress(page))
        QDesktopServices::openUrl(*address);
}

} // namespace sollerin
