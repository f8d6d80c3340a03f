/*
 * Computes SHA-256 over bytes in memory or over a whole file, with OpenSSL. For a file, its
 * identity is read from the open descriptor, looked up in a cache shared by the process, and read
 * again after hashing, so that a digest is returned only if the identity held still meanwhile. The
 * cache has its own lock, and hashing runs outside it, so a large file does not hold up other
 * threads.
 */
#include "platform/security/Digest.h"

#include "platform/core/FileDescriptor.h"

#include <QFile>

#include <openssl/evp.h>

#include <chrono>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sollerin {
namespace {

using namespace std::chrono_literals;

constexpr size_t readChunkBytes = 1 << 18;
constexpr size_t maxRememberedFiles = 8192;
// Change times tick coarsely, so a file this young could be written again without its identity showing it.
constexpr auto settlingTime = 50ms;

// Serves as the key of the cache. Writing to a file moves its change time, so the new contents get
// a new key and the old entry is simply not found again.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    off_t size;
    std::chrono::nanoseconds changed;

    auto operator<=>(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(int descriptor)
{
    struct stat status {};
    // Pipes, devices and folders are refused, as they have no fixed contents to hash.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const auto changed = std::chrono::seconds(status.st_ctim.tv_sec) + std::chrono::nanoseconds(status.st_ctim.tv_nsec);
    return FileIdentity{status.st_dev, status.st_ino, status.st_size, changed};
}

class DigestCache {
public:
    std::optional<QByteArray> find(const FileIdentity& file)
    {
        const std::scoped_lock lock(mutex_);
        const auto found = digests_.find(file);
        return found == digests_.end() ? std::nullopt : std::optional(found->second);
    }

    void remember(const FileIdentity& file, const QByteArray& digest)
    {
        const std::scoped_lock lock(mutex_);
        // Forgets everything once the limit is reached, which keeps memory bounded without
        // tracking age. A lost entry only costs another hash.
        if (digests_.size() >= maxRememberedFiles)
            digests_.clear();
        digests_[file] = digest;
    }

private:
    std::mutex mutex_;
    std::map<FileIdentity, QByteArray> digests_;
};

// Workers may still be checking a file while the process exits, so neither OpenSSL nor the cache is ever torn down.
[[maybe_unused]] const int keepsOpenSsl = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);

DigestCache& digestCache()
{
    static auto* const cache = new DigestCache;
    return *cache;
}

// Reads with explicit offsets, so the descriptor's own position is neither used nor moved. A read
// interrupted by a signal passes both checks below and is tried again at the same offset.
std::optional<QByteArray> hashContents(int descriptor)
{
    Sha256 hash;
    std::vector<char> chunk(readChunkBytes);
    for (off_t offset = 0;;) {
        const auto count = pread(descriptor, chunk.data(), chunk.size(), offset);
        if (count == 0)
            return hash.finish();
        if (count < 0 && errno != EINTR)
            return std::nullopt;
        if (count > 0) {
            hash.add({chunk.data(), count});
            offset += count;
        }
    }
}

} // namespace

Sha256::Sha256()
    : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free)
{
    // There is no way to report this to a caller, so the process ends rather than go on without
    // digests.
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
        qFatal("SHA-256 is not available.");
}

void Sha256::add(QByteArrayView bytes)
{
    EVP_DigestUpdate(context_.get(), bytes.data(), size_t(bytes.size()));
}

QByteArray Sha256::finish()
{
    QByteArray digest(sha256Bytes, '\0');
    EVP_DigestFinal_ex(context_.get(), reinterpret_cast<unsigned char*>(digest.data()), nullptr);
    return digest;
}

QByteArray sha256(QByteArrayView bytes)
{
    Sha256 hash;
    hash.add(bytes);
    return hash.finish();
}

QString sha256Hex(QByteArrayView bytes)
{
    return QString::fromLatin1(sha256(bytes).toHex());
}

std::optional<QByteArray> sha256OfFile(const QString& path)
{
    // Non-blocking, so that a named pipe in the file's place cannot hold the caller.
    const FileDescriptor file(open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    return file ? sha256OfOpenFile(file.get()) : std::nullopt;
}

std::optional<QByteArray> sha256OfOpenFile(int descriptor)
{
    // Taken before the file is looked at, so the age tested below is that at the start and not
    // after a long hash.
    const auto started = std::chrono::system_clock::now().time_since_epoch();
    const auto identity = identityOf(descriptor);
    if (!identity)
        return std::nullopt;
    if (auto known = digestCache().find(*identity))
        return known;

    auto digest = hashContents(descriptor);
    // A write during the hash shows as another size or change time. The digest could then mix old
    // and new bytes, so none is given.
    if (!digest || identityOf(descriptor) != identity)
        return std::nullopt;
    // A file changed 20 ms before the start gets its digest, but it is not remembered; one changed
    // 80 ms before is.
    if (std::chrono::abs(started - identity->changed) > settlingTime)
        digestCache().remember(*identity, *digest);
    return digest;
}

} // namespace sollerin
