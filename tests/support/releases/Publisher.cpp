/*
 * Makes releases with the project's release script and serves them over HTTPS from a temporary
 * folder. The constructor creates the keys and the certificate and starts listening, release fills
 * the "site" folder, and install unpacks an archive from it. Requests are answered from the event
 * loop of this thread, which must keep turning while a client waits.
 */
#include "tests/support/releases/Publisher.h"

#include "platform/core/ChildProcess.h"
#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "tests/support/main/Testing.h"

#include <QSslKey>

namespace sollerin {
namespace {

void run(const QString& folder, const QString& script, const QStringList& arguments = {})
{
    // With -e the shell stops at the first command that fails. The extra "sh" becomes $0, so the
    // arguments start at $1.
    const auto result = runBounded({.executable = "/bin/sh",
                                    .arguments = QStringList{"-ec", script, "sh"} + arguments,
                                    .environment = {{"PATH", "/usr/bin:/bin"}},
                                    .directory = folder,
                                    .errors = Command::Stream::inherited},
                                   {300s});
    ASSERT_TRUE(result && result->status == 0) << script.toStdString();
}

QByteArray contents(const QString& path)
{
    // A file that cannot be read comes back empty, which answer reports as 404; an empty file is
    // therefore reported the same way.
    return readFile(path, 1 << 30).value_or(QByteArray());
}

} // namespace

Publisher::Publisher(QString builtBundle)
    : builtBundle_(std::move(builtBundle))
{
    // Two separate keys: release.pem for the releases, tls.pem for the server. The certificate
    // names the IP address because clients connect by address and not by host name, and rehash
    // adds the hashed links by which OpenSSL finds certificates in a folder.
    run(folder_.path(),
        "mkdir certificates; openssl genpkey -algorithm ed25519 -out release.pem;"
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=publisher "
        "-addext subjectAltName=IP:127.0.0.1 -keyout tls.pem -out certificates/publisher.pem 2>/dev/null;"
        "openssl rehash certificates");
    const QSslCertificate certificate(contents(certificateFolder() + "/publisher.pem"));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(certificate);
    // Stored before the lines below change the local copy, so the server's private key and its
    // relaxed peer check stay out of the process's default.
    QSslConfiguration::setDefaultConfiguration(configuration);

    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(QSslKey(contents(folder_.filePath("tls.pem")), QSsl::Ec));
    // On a server this concerns the client's certificate, which is not asked for. Clients still
    // verify the server.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(configuration);
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, [this] {
        QTcpSocket* client = server_.nextPendingConnection();
        QObject::connect(client, &QTcpSocket::readyRead, [this, client] { answer(*client); });
    });
    // No port is given, so the system picks a free one, which address() reads back.
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
}

QString Publisher::address() const
{
    return "https://127.0.0.1:" + QString::number(server_.serverPort());
}

void Publisher::release(int build)
{
    // Build 7 passes "7" and "1.0.7". The key and "site" are relative to folder_, where the shell
    // runs.
    run(folder_.path(), R"("$1" release.pem "$2" "$3" "1.0.$3" site "$4")",
        {sourcePath("scripts/release"), address(), QString::number(build), builtBundle_});
}

QString Publisher::install(int build) const
{
    // The old bundle is removed first, so none of its files survive among the new ones. The
    // archive is unpacked as a gzipped tar despite its .dmg name.
    run(folder_.path(),
        R"(mkdir -p "$1"; rm -rf "$1/Sollerin.app"; tar -xzf "site/macOS/stable/Sollerin-$2-arm64.dmg" -C "$1")",
        {folders::applications(), QString::number(build)});
    return folders::applications() + "/Sollerin.app";
}

void Publisher::answer(QTcpSocket& client)
{
    // Peeking leaves the bytes in the socket, so a request that comes in pieces is looked at again
    // as a whole on the next readyRead, until the blank line that ends its headers is there.
    if (!client.peek(client.bytesAvailable()).endsWith("\r\n\r\n"))
        return;
    // "GET /a/b HTTP/1.1" gives "/a/b".
    const QString path = QString::fromUtf8(client.readAll()).section(' ', 1, 1);
    requests.append(path);
    const QByteArray file = contents(servedFile(path));
    const QByteArray status = file.isEmpty() ? "404 Not Found" : "200 OK";
    // A prepared response wins over an existing file and is sent untouched, so it must bring its
    // own status line and headers.
    client.write(responses.value(path, "HTTP/1.1 " + status + "\r\nConnection: close\r\nContent-Length: " +
                                           QByteArray::number(file.size()) + "\r\n\r\n" + file));
    // Qt closes the socket only after the pending bytes have been written.
    client.disconnectFromHost();
}

} // namespace sollerin
