#pragma once

#include <QMap>
#include <QSslServer>
#include <QTemporaryDir>

namespace sollerin {

// A publisher with a key of its own, who makes releases with scripts/release and serves them over TLS on loopback.
// This process trusts its certificate; another must be given `certificateFolder` as its system's.
class Publisher {
public:
    explicit Publisher(QString builtBundle);

    // Replaces the feed with one that offers this build.
    void release(int build);
    // Unpacks a release that was made earlier into ~/Applications, and answers the bundle.
    QString install(int build) const;

    QString address() const;
    QString servedFile(const QString& path) const { return folder_.filePath("site" + path); }
    QString certificateFolder() const { return folder_.filePath("certificates"); }

    // Whole responses that take the place of the files, by path.
    QMap<QString, QByteArray> responses;
    QStringList requests;

private:
    void answer(QTcpSocket& client);

    QString builtBundle_;
    QTemporaryDir folder_;
    QSslServer server_;
};

} // namespace sollerin
