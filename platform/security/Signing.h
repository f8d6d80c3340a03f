#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

struct evp_pkey_st;

namespace sollerin {

constexpr qsizetype publicKeyBytes = 32;
constexpr qsizetype signatureBytes = 64;

// A private Ed25519 key. Only build tools and tests hold one; the application verifies and never signs.
class SigningKey {
public:
    static SigningKey generate();
    // Reads the PEM form that `pem` and `openssl genpkey -algorithm ed25519` write.
    static std::optional<SigningKey> fromPem(const QByteArray& text);

    QByteArray pem() const;
    QByteArray publicKey() const;
    QByteArray sign(QByteArrayView message) const;

private:
    explicit SigningKey(evp_pkey_st* key);

    std::shared_ptr<evp_pkey_st> key_;
};

// Checks an Ed25519 signature against a raw public key.
bool verifySignature(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);
// The same over the contents of an open regular file, which is mapped and never loaded whole.
bool verifyFileSignature(QByteArrayView publicKey, int descriptor, QByteArrayView signature);

} // namespace sollerin
