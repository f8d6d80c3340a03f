/*
 * Turns text into samples and word marks with eSpeak NG. The library keeps its state for the whole
 * process, so the three public functions hold one mutex while they use it. During synthesis
 * `collect` appends to the Speech that `speakWithEspeak` passed as user data, and the marks are
 * converted afterwards.
 */
#include "platform/speech/SynthesisEngines.h"

#include <QFileInfo>

#include <espeak-ng/espeak_ng.h>

#include <mutex>
#include <string>

namespace sollerin {
namespace {

std::mutex library;

// eSpeak counts text in scalars from one; its marks are turned into UTF-16 ranges once the utterance is complete.
int collect(short* samples, int count, espeak_EVENT* events)
{
    auto& speech = *static_cast<Speech*>(events->user_data);
    for (const espeak_EVENT* event = events; event->type != espeakEVENT_LIST_TERMINATED; ++event) {
        // Positions in the audio come in milliseconds: 1500 at a rate of 22050 is sample 33075.
        // The product is taken in 64 bits because it would outgrow 32 within two minutes of
        // speech.
        if (event->type == espeakEVENT_WORD)
            speech.marks.push_back(
                {std::int64_t(event->audio_position) * speech.rate / 1000, event->text_position - 1, event->length});
    }
    if (samples)
        speech.samples.insert(speech.samples.end(), samples, samples + count);
    return 0;
}

// In synchronous mode `espeak_ng_Synthesize` returns only after the last call of `collect`, which
// is why a local Speech can receive the result.
bool start()
{
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT error = nullptr;
    const bool started = espeak_ng_Initialize(&error) == ENS_OK &&
                         espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) == ENS_OK;
    espeak_ng_ClearErrorContext(&error);
    if (started)
        espeak_SetSynthCallback(collect);
    return started;
}

// Call with the library held.
bool libraryReady()
{
    // Started once; a failure also lasts until the process ends.
    static const bool ready = start();
    return ready;
}

} // namespace

bool espeakVoiceLoads(const char* voice)
{
    const std::lock_guard turn(library);
    return libraryReady() && espeak_ng_SetVoiceByName(voice) == ENS_OK;
}

// This looks up the data folder without starting the library.
bool espeakIsInstalled()
{
    const std::lock_guard turn(library);
    espeak_ng_InitializePath(nullptr);
    const char* folder = nullptr;
    espeak_Info(&folder);
    return folder && QFileInfo(QString::fromLocal8Bit(folder) + "/phontab").isReadable();
}

std::optional<Speech> speakWithEspeak(const QString& text, const char* voice)
{
    std::wstring scalars;
    // Entry i is the UTF-16 position of scalar i, with one more entry for the end. The letter a,
    // an emoji and the letter b give 0, 1, 3, 4. Each control character becomes exactly one space,
    // which keeps the positions valid.
    std::vector<qsizetype> offsets{0};
    for (const char32_t scalar : text.toUcs4()) {
        // Control characters would start one of eSpeak's embedded commands.
        scalars += scalar < 0x20 ? L' ' : wchar_t(scalar);
        offsets.push_back(offsets.back() + (QChar::requiresSurrogates(scalar) ? 2 : 1));
    }

    const std::lock_guard turn(library);
    if (!libraryReady() || espeak_ng_SetVoiceByName(voice) != ENS_OK)
        return std::nullopt;

    Speech speech{.rate = espeak_ng_GetSampleRate(), .samples = {}, .marks = {}};
    if (espeak_ng_Synthesize(scalars.c_str(), (scalars.size() + 1) * sizeof(wchar_t), 0, POS_CHARACTER, 0,
                             espeakCHARS_WCHAR, nullptr, &speech) != ENS_OK)
        return std::nullopt;

    // Marks outside the text must go first, as they would index past `offsets`.
    std::erase_if(speech.marks, [&](const WordMark& mark) {
        return mark.start < 0 || mark.length <= 0 || mark.start + mark.length > qsizetype(scalars.size());
    });
    for (auto& mark : speech.marks) {
        // The length comes first because it needs the old start. In the example above, start 1 and
        // length 2 become start 1 and length 3.
        mark.length = offsets[mark.start + mark.length] - offsets[mark.start];
        mark.start = offsets[mark.start];
    }
    return speech;
}

} // namespace sollerin
