#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace sollerin {

// A voice that this machine can speak with.
struct SystemVoice {
    enum class Gender { unspecified, female, male };
    enum class Quality { standard, enhanced, premium };

    QString identifier;
    QString name;
    QString language; // A tag such as "en-US".
    Gender gender = Gender::unspecified;
    Quality quality = Quality::standard;

    bool operator==(const SystemVoice&) const = default;

    static const std::vector<SystemVoice>& installed();
    static std::optional<SystemVoice> find(const QString& identifier);
};

// Where a word begins in the sound, and where it stands in the text, in UTF-16 units.
struct WordMark {
    std::int64_t sample = 0;
    qsizetype start = 0;
    qsizetype length = 0;
};

// One whole utterance as mono sound.
struct Speech {
    int rate = 0;
    std::vector<std::int16_t> samples;
    std::vector<WordMark> marks;
};

// Speaks plain text into memory; nothing in the text is read as markup. It blocks, may be called from any thread, and
// calls to one engine take turns because the libraries keep global state.
std::optional<Speech> synthesize(const QString& text, const SystemVoice& voice);

} // namespace sollerin
