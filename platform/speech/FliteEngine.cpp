/*
 * Turns text into mono sound with Flite and marks where its words fall in both. speakWithFlite
 * reduces the text to ASCII with a map back to UTF-16, synthesizes it, reads word onsets from the
 * finished utterance through that map, then trims the opening pause and shifts the marks to match.
 * One mutex covers the library's voices and utterances; loadVoice does not lock, so its callers
 * must hold it.
 */
#include "platform/speech/SynthesisEngines.h"

#include <flite/flite.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

extern "C" {
cst_voice* register_cmu_us_slt(const char* folder);
cst_voice* register_cmu_us_rms(const char* folder);
cst_voice* register_cmu_us_awb(const char* folder);
}

namespace sollerin {
namespace {

std::mutex library;

// Flite reads ASCII only. Each byte remembers the UTF-16 unit that it came from, so that marks can point back.
struct AsciiText {
    std::string bytes;
    std::vector<qsizetype> origins;
};

// Takes a listed spelling first, then drops combining marks, then keeps the printable ASCII of the
// compatibility decomposition, so that "é" becomes "e". A unit that leaves nothing, such as half
// of a surrogate pair, becomes a space, which keeps the words around it apart.
std::string asciiFor(QChar character)
{
    static const std::map<char16_t, const char*> spellings = {
        {u'’', "'"},  {u'‘', "'"},  {u'“', "\""}, {u'”', "\""},      {u'…', "..."},      {u'–', ", "},
        {u'—', ", "}, {u'ß', "ss"}, {u'æ', "ae"}, {u'Æ', "Ae"},      {u'œ', "oe"},       {u'Œ', "Oe"},
        {u'ø', "o"},  {u'Ø', "O"},  {u'™', ""},   {u'€', " euros "}, {u'£', " pounds "}, {u'°', " degrees "},
    };
    if (const auto spelling = spellings.find(character.unicode()); spelling != spellings.end())
        return spelling->second;
    if (character.isMark())
        return "";

    std::string plain;
    for (const QChar part : QString(character).normalized(QString::NormalizationForm_KD)) {
        if (part.unicode() >= 0x20 && part.unicode() < 0x7f)
            plain += part.toLatin1();
    }
    return plain.empty() ? " " : plain;
}

AsciiText asciiText(const QString& text)
{
    AsciiText ascii;
    for (qsizetype index = 0; index < text.size(); ++index) {
        ascii.bytes += asciiFor(text[index]);
        // Only the bytes added in this round get the current index: "ß" at index 4 adds two bytes
        // that both point to 4, and a character spelt as nothing adds none.
        ascii.origins.resize(ascii.bytes.size(), index);
    }
    return ascii;
}

cst_voice* loadVoice(std::string_view name)
{
    [[maybe_unused]] static const int initialised = flite_init();
    // Registering a voice again only returns the one that the library already holds.
    if (name == "slt")
        return register_cmu_us_slt(nullptr);
    if (name == "rms")
        return register_cmu_us_rms(nullptr);
    return name == "awb" ? register_cmu_us_awb(nullptr) : nullptr;
}

// The time at which the first sound of a token begins; a token of punctuation alone has none.
std::optional<double> onsetOf(const cst_item* token)
{
    for (const cst_item* word = item_daughter(token); word; word = item_next(word)) {
        // The end of the previous sound is the start of this one. A word without sounds passes the
        // search on to the next.
        if (const cst_item* sound = flite_path_to_item(word, "R:SylStructure.daughter1.daughter1.R:Segment"))
            return flite_ffeature_float(sound, "p.end");
    }
    return std::nullopt;
}

// Searches for each token from where the last one ended, so a repeated word finds its own place.
// "Straße 5" is spoken as "Strasse 5": "Strasse" covers bytes 0 to 6, whose origins run from 0 to
// 5, so it starts at 0 with length 6; "5" at byte 8 points to 7.
std::vector<WordMark> wordMarks(const cst_utterance* utterance, const AsciiText& text, int rate)
{
    std::vector<WordMark> marks;
    std::size_t cursor = 0;
    for (const cst_item* token = relation_head(utt_relation(utterance, "Token")); token; token = item_next(token)) {
        const std::string_view name = flite_ffeature_string(token, "name");
        const auto first = text.bytes.find(name, cursor);
        // The cursor stays put for a token that is not found, so the later ones can still be.
        if (name.empty() || first == std::string::npos)
            continue;
        cursor = first + name.size();
        if (const auto onset = onsetOf(token)) {
            const auto start = text.origins[first];
            marks.push_back({std::int64_t(*onset * rate), start, text.origins[cursor - 1] + 1 - start});
        }
    }
    return marks;
}

// Flite opens with a fifth of a second of silence, for which every reply would keep its listener waiting.
Speech withoutOpeningPause(Speech speech)
{
    if (speech.marks.empty())
        return speech;
    const std::int64_t leadIn = speech.rate / 25;
    // At 16,000 samples a second the lead-in is 640: a first word at 3,200 cuts 2,560 samples and
    // moves to 640. A word that begins sooner than the lead-in cuts nothing.
    const auto cut = std::clamp<std::int64_t>(speech.marks.front().sample - leadIn, 0, std::ssize(speech.samples));
    speech.samples.erase(speech.samples.begin(), speech.samples.begin() + cut);
    for (WordMark& mark : speech.marks)
        mark.sample -= cut;
    return speech;
}

} // namespace

bool fliteVoiceLoads(const char* voice)
{
    const std::lock_guard turn(library);
    return loadVoice(voice) != nullptr;
}

std::optional<Speech> speakWithFlite(const QString& text, const char* voice)
{
    const auto ascii = asciiText(text);
    if (std::ranges::none_of(ascii.bytes, [](unsigned char byte) { return std::isalnum(byte); }))
        return std::nullopt;

    const std::lock_guard turn(library);
    cst_voice* loaded = loadVoice(voice);
    if (!loaded)
        return std::nullopt;
    // Declared after the lock, so the utterance is deleted while the lock is still held. The wave
    // belongs to it, so the samples are copied out first.
    const std::unique_ptr<cst_utterance, decltype(&delete_utterance)> utterance(
        flite_synth_text(ascii.bytes.c_str(), loaded), delete_utterance);
    const cst_wave* wave = utterance ? utt_wave(utterance.get()) : nullptr;
    if (!wave || wave->num_channels != 1)
        return std::nullopt;

    return withoutOpeningPause({.rate = wave->sample_rate,
                                .samples = {wave->samples, wave->samples + wave->num_samples},
                                .marks = wordMarks(utterance.get(), ascii, wave->sample_rate)});
}

} // namespace sollerin
