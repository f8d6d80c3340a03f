/*
 * Rebuilds a PNG from its checked chunks without decoding the picture. The loop cuts one chunk at
 * a time from the front, checks its bounds and CRC, and lets `judge` keep, drop or refuse it by
 * its type and the section reached so far. Kept chunks are copied byte for byte, so their CRCs
 * stay valid. One refusal rejects the whole file.
 */
#include "Sollerin/video/LogoFile.h"

#include <QtEndian>
#include <algorithm>
#include <zlib.h>

namespace sollerin {
namespace {

constexpr QByteArrayView signature("\x89PNG\r\n\x1a\n", 8);
// The signature's 8 bytes, 25 for the header chunk, and 12 each for an empty IDAT and IEND.
constexpr qsizetype minLogoBytes = 57;
// The length, the type and the CRC.
constexpr qsizetype chunkOverhead = 12;
constexpr int maxChunks = 4096;
constexpr quint32 minSide = 16;
constexpr quint32 maxSide = 1024;
constexpr quint32 maxAspect = 4;

struct Chunk {
    QByteArrayView whole;
    QByteArrayView type;
    QByteArrayView data;
};

quint32 wordAt(QByteArrayView bytes, qsizetype offset)
{
    return qFromBigEndian<quint32>(bytes.data() + offset);
}

std::optional<Chunk> intactChunk(QByteArrayView rest)
{
    // The size is tested first, so the length can be read and the subtraction cannot go below
    // zero.
    if (rest.size() < chunkOverhead || wordAt(rest, 0) > rest.size() - chunkOverhead)
        return std::nullopt;
    const qsizetype length = wordAt(rest, 0);
    const auto* checked = reinterpret_cast<const Bytef*>(rest.data() + 4);
    // The CRC covers type and data but not the length. For a 13-byte IHDR it covers 17 bytes from
    // offset 4 and is stored at offset 21.
    if (crc32(0, checked, static_cast<uInt>(length + 4)) != wordAt(rest, length + 8))
        return std::nullopt;
    return Chunk{rest.first(length + chunkOverhead), rest.sliced(4, 4), rest.sliced(8, length)};
}

bool isFitHeader(QByteArrayView data)
{
    if (data.size() != 13)
        return false;
    const auto [shorter, longer] = std::minmax({wordAt(data, 0), wordAt(data, 4)});
    const char compression = data[10], filter = data[11], interlace = data[12];
    // 1024 by 256 passes and 1024 by 255 does not, as 4 * 255 is 1020. The side limit comes before
    // the product, which therefore cannot wrap.
    return shorter >= minSide && longer <= maxSide && longer <= maxAspect * shorter && compression == 0 &&
           filter == 0 && (interlace == 0 || interlace == 1);
}

enum class Verdict { keep, drop, refuse };

// The chunks that are kept must come in this order.
enum class Section { start, header, palette, transparency, pixels, end };

Verdict judge(const Chunk& chunk, Section& section)
{
    const auto enter = [&section](Section next, bool isSound) {
        // Sections may be skipped, but only the pixels may repeat.
        const bool inOrder = section < next || (next == Section::pixels && section == next);
        section = next;
        return inOrder && isSound ? Verdict::keep : Verdict::refuse;
    };
    const qsizetype length = chunk.data.size();
    if (chunk.type == "IHDR")
        return enter(Section::header, isFitHeader(chunk.data));
    // The animation chunks are marked as ancillary, so without this test they would be dropped and
    // the file accepted as a still picture.
    if (section == Section::start || chunk.type == "acTL" || chunk.type == "fcTL" || chunk.type == "fdAT")
        return Verdict::refuse;
    if (chunk.type == "PLTE")
        return enter(Section::palette, length >= 3 && length <= 768 && length % 3 == 0);
    if (chunk.type == "tRNS")
        return enter(Section::transparency, length >= 1 && length <= 256);
    if (chunk.type == "IDAT")
        return enter(Section::pixels, true);
    // The argument is evaluated before `enter` moves the section, so the end needs an IDAT before
    // it.
    if (chunk.type == "IEND")
        return enter(Section::end, length == 0 && section == Section::pixels);
    // A lower-case first letter marks a chunk that a decoder may ignore: tEXt is dropped, an
    // unknown upper-case type refused. Dropping leaves the section unchanged.
    const bool isAncillary = (chunk.type[0] & 0x20) != 0;
    return isAncillary ? Verdict::drop : Verdict::refuse;
}

} // namespace

std::optional<QByteArray> cleanPng(const QByteArray& png)
{
    if (png.size() < minLogoBytes || png.size() > maxLogoBytes || !png.startsWith(signature))
        return std::nullopt;

    QByteArray cleaned = signature.toByteArray();
    QByteArrayView rest = QByteArrayView(png).sliced(signature.size());
    Section section = Section::start;
    for (int count = 0; count < maxChunks && section != Section::end; ++count) {
        const auto chunk = intactChunk(rest);
        const Verdict verdict = chunk ? judge(*chunk, section) : Verdict::refuse;
        if (verdict == Verdict::refuse)
            return std::nullopt;
        if (verdict == Verdict::keep)
            cleaned.append(chunk->whole);
        rest = rest.sliced(chunk->whole.size());
    }
    // Bytes after IEND, or no IEND within `maxChunks`, reject the file.
    return section == Section::end && rest.isEmpty() ? std::optional(cleaned) : std::nullopt;
}

} // namespace sollerin
