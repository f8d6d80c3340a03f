/*
 * Answers GET requests of the character page from one folder, and looks on disk only after
 * address, path and file type have matched.
 */
#include "Sollerin/avatar/RigFiles.h"

#include "platform/core/PrivateFiles.h"
#include "platform/core/Words.h"

#include <QFileInfo>
#include <QHash>

namespace sollerin {
namespace {

constexpr qsizetype maxFileBytes = 256 << 20;

const QHash<QString, QByteArray> types = {
    {"html", "text/html"},
    {"js", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"gz", "application/octet-stream"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"webp", "image/webp"},
    {"png", "image/png"},
};

} // namespace

// A missing folder has an empty canonical path, and the empty root then makes each request fail.
RigFiles::RigFiles(const QString& folder)
    : root_(QFileInfo(folder).canonicalFilePath())
{
}

WebPage::Response RigFiles::operator()(const QByteArray& method, const QUrl& url) const
{
    const auto path = url.path();
    const auto type = types.value(QFileInfo(path).suffix().toLower());
    const bool ours = url.scheme() == home().scheme() && url.host() == home().host() && method == "GET";
    const bool served = isOneOf(path, "/index.html", "/stage.js", "/studio.css") || path.startsWith("/assets/");
    if (!ours || type.isEmpty() || !served || path.contains(QChar::Null))
        return std::unexpected(WebPage::Refusal::unsupportedURL);

    // Resolves links and dots first, so the prefix test sees the real location; the added slash
    // keeps a sibling folder such as studio2 from passing for studio.
    const auto file = QFileInfo(root_ + path).canonicalFilePath();
    if (!root_.isEmpty() && file.startsWith(root_ + '/')) {
        if (auto bytes = readFile(file, maxFileBytes))
            return WebPage::Resource{type, std::move(*bytes)};
    }
    return std::unexpected(WebPage::Refusal::fileDoesNotExist);
}

} // namespace sollerin
