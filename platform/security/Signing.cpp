/*
 * Creates, loads and uses Ed25519 keys through OpenSSL. `generate` and `fromPem` both hand their
 * key to the private constructor, which takes ownership, and copies of a SigningKey share that one
 * key. Checking a signature needs only raw bytes, and the file variant maps the file and passes it
 * to the same function. If a key cannot be made or used for signing the process stops, while
 * unreadable keys and bad signatures are reported to the caller.
 */
#include "platform/security/Signing.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <sys/mman.h>
#include <sys/stat.h>

namespace sollerin {
namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Buffer = std::unique_ptr<BIO, decltype(&BIO_free)>;

// An empty view may hold a null pointer, so OpenSSL gets the address of an empty string instead.
const unsigned char* input(QByteArrayView bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.isNull() ? "" : bytes.data());
}

unsigned char* output(QByteArray& bytes)
{
    return reinterpret_cast<unsigned char*>(bytes.data());
}

// Without a callback OpenSSL would ask for the passphrase on the terminal. The -1 makes an
// encrypted key fail to load.
int refusePassphrase(char*, int, int, void*)
{
    return -1;
}

} // namespace

SigningKey::SigningKey(evp_pkey_st* key)
    : key_(key, EVP_PKEY_free)
{
}

SigningKey SigningKey::generate()
{
    auto* const key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key)
        qFatal("Ed25519 is not available.");
    return SigningKey(key);
}

std::optional<SigningKey> SigningKey::fromPem(const QByteArray& text)
{
    // The buffer reads straight from `text` without copying it.
    const Buffer buffer(BIO_new_mem_buf(text.constData(), int(text.size())), BIO_free);
    Key key(PEM_read_bio_PrivateKey(buffer.get(), nullptr, refusePassphrase, nullptr), EVP_PKEY_free);
    // PEM can hold other kinds of key, whose sizes would not fit the fixed ones used here.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return std::nullopt;
    return SigningKey(key.release());
}

QByteArray SigningKey::pem() const
{
    const Buffer buffer(BIO_new(BIO_s_secmem()), BIO_free);
    PEM_write_bio_PrivateKey(buffer.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
    // `text` will point into the buffer, so the bytes are copied before the buffer is freed on
    // return.
    char* text = nullptr;
    const auto size = BIO_get_mem_data(buffer.get(), &text);
    return QByteArray(text, size);
}

QByteArray SigningKey::publicKey() const
{
    QByteArray key(publicKeyBytes, '\0');
    size_t size = publicKeyBytes;
    EVP_PKEY_get_raw_public_key(key_.get(), output(key), &size);
    return key;
}

QByteArray SigningKey::sign(QByteArrayView message) const
{
    const DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    QByteArray signature(signatureBytes, '\0');
    size_t size = signatureBytes;
    // Ed25519 does its own hashing, so no digest may be named, and the message has to be given in
    // one call.
    if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(context.get(), output(signature), &size, input(message), size_t(message.size())) != 1)
        qFatal("Ed25519 signing failed.");
    return signature;
}

bool verifySignature(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature)
{
    // OpenSSL is told the fixed sizes below, so shorter input would be read past its end.
    if (publicKey.size() != publicKeyBytes || signature.size() != signatureBytes)
        return false;
    const Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, input(publicKey), publicKeyBytes),
                  EVP_PKEY_free);
    const DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), input(signature), signatureBytes, input(message), size_t(message.size())) ==
               1;
}

bool verifyFileSignature(QByteArrayView publicKey, int descriptor, QByteArrayView signature)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // `mmap` refuses a length of zero, so an empty file is checked as an empty message.
    if (status.st_size == 0)
        return verifySignature(publicKey, {}, signature);

    const auto size = size_t(status.st_size);
    void* const contents = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (contents == MAP_FAILED)
        return false;
    const bool valid = verifySignature(publicKey, {static_cast<const char*>(contents), status.st_size}, signature);
    munmap(contents, size);
    return valid;
}

} // namespace sollerin
