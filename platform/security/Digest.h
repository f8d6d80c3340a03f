#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

struct evp_md_ctx_st;

namespace sollerin {

constexpr qsizetype sha256Bytes = 32;

// SHA-256 of data that arrives in pieces.
class Sha256 {
public:
    Sha256();

    void add(QByteArrayView bytes);
    // The 32 raw bytes. Nothing may be added afterwards.
    QByteArray finish();

private:
    std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> context_;
};

QByteArray sha256(QByteArrayView bytes);
// The digest in lower-case hexadecimal digits.
QString sha256Hex(QByteArrayView bytes);

// The raw digest of a regular file, or nothing when it cannot be read or changes meanwhile. Digests are remembered by
// device, inode, size and change time, so asking again costs one stat. Safe on any thread.
std::optional<QByteArray> sha256OfFile(const QString& path);
std::optional<QByteArray> sha256OfOpenFile(int descriptor);

} // namespace sollerin
