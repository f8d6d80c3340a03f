#pragma once

#include "platform/web/WebPage.h"

namespace sollerin {

// Serves the character page's own files from the studio folder, and nothing else.
class RigFiles {
public:
    static QUrl home() { return QUrl("sollerin://studio/index.html"); }

    explicit RigFiles(const QString& folder);

    WebPage::Response operator()(const QByteArray& method, const QUrl& url) const;

private:
    QString root_;
};

} // namespace sollerin
