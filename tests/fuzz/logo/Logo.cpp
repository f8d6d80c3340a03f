#include "Sollerin/video/LogoFile.h"
#include "tests/fuzz/driver/Fuzz.h"

#include <QtEndian>
#include <cstdlib>
#include <zlib.h>

namespace {

// Mutations almost never keep a chunk's CRC right, so the input is also tried with every CRC made to fit, which lets
// the chunks' order and contents be judged.
QByteArray withFittingChecksums(QByteArray png)
{
    constexpr qsizetype signatureBytes = 8;
    constexpr qsizetype overheadBytes = 12;
    for (qsizetype at = signatureBytes; png.size() - at >= overheadBytes;) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + at);
        if (length > png.size() - at - overheadBytes)
            break;
        const auto* checked = reinterpret_cast<const Bytef*>(png.constData() + at + 4);
        qToBigEndian<quint32>(quint32(crc32(0, checked, uInt(length + 4))), png.data() + at + 8 + length);
        at += length + overheadBytes;
    }
    return png;
}

// What is kept of a logo is never more than was given, and is itself clean.
void requireCleanResult(const QByteArray& input)
{
    const auto cleaned = sollerin::cleanPng(input);
    if (cleaned && (cleaned->size() > input.size() || sollerin::cleanPng(*cleaned).value_or(*cleaned) != *cleaned))
        std::abort();
}

} // namespace

void fuzzOne(const QByteArray& input)
{
    requireCleanResult(input);
    requireCleanResult(withFittingChecksums(input));
}
