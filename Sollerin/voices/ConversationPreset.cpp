/*
 * Saves a set of conversation choices as a host's favourite and copies such a set into the current
 * settings. remember and favorite are the two halves of one JSON format and must agree on its
 * member names and words. apply works on separate keys, so applying a set leaves the stored
 * favourites alone.
 */
#include "Sollerin/voices/ConversationPreset.h"

namespace sollerin {
namespace {

// Applied when reading, before the JSON is parsed.
constexpr qsizetype maxFavoriteBytes = 1'024;

QString favoriteKey(LocalHost host)
{
    // The host's word is part of the key, so changing that word would orphan the favourite stored
    // under it.
    return "personal.favorite.v1." + localHostWords.word(host);
}

} // namespace

// All five members must be present and known, or there is no favourite; no defaults fill the gaps.
// Further members are ignored.
std::optional<ConversationPreset> ConversationPreset::favorite(LocalHost host, const Defaults& defaults)
{
    const auto bytes = defaults.bytes(favoriteKey(host));
    const auto stored = bytes && bytes->size() <= maxFavoriteBytes ? parseJsonObject(*bytes) : std::nullopt;
    if (!stored)
        return std::nullopt;

    const auto voice = voiceEngineWords.parse(textAt(*stored, "voice"));
    const auto graphics = AvatarQuality::modeWords.parse(textAt(*stored, "graphics"));
    const auto response = responseModeWords.parse(textAt(*stored, "response"));
    const auto earlySpeech = boolAt(*stored, "earlySpeech");
    const auto threeD = boolAt(*stored, "threeD");
    if (!voice || !graphics || !response || !earlySpeech || !threeD)
        return std::nullopt;
    return ConversationPreset{*voice, *graphics, *response, *earlySpeech, *threeD};
}

void ConversationPreset::remember(LocalHost host, Defaults& defaults) const
{
    // Choices are stored as words, not enum numbers, so reordering the enumerators does not change
    // what a stored favourite means.
    defaults.setBytes(favoriteKey(host), toBytes(Json{{"voice", voiceEngineWords.word(voice)},
                                                      {"graphics", AvatarQuality::modeWords.word(graphics)},
                                                      {"response", responseModeWords.word(response)},
                                                      {"earlySpeech", earlySpeech},
                                                      {"threeD", threeD}}));
}

// Voice and response are stored for the given host, but early speech and 3D have one key each that
// both hosts share.
void ConversationPreset::apply(LocalHost host, Defaults& defaults) const
{
    storeVoiceEngineChoice(voice, host, defaults);
    storeResponseMode(response, host, defaults);
    defaults.set("speech.early", earlySpeech);
    defaults.set("studioPrefers3D.v2", threeD);
}

bool ConversationPreset::selfTest()
{
    using enum LocalHost;
    const ConversationPreset light{VoiceEngine::kokoro, AvatarQuality::Mode::automatic, ResponseMode::responsive};
    const ConversationPreset frugal{VoiceEngine::system, AvatarQuality::Mode::battery, ResponseMode::standard, true,
                                    true};

    Defaults suite;
    suite.set("speech.reviewAll", true);
    light.remember(divu, suite);
    frugal.remember(zudiva, suite);
    // Applies one host's favourite to the other: divu's current response must change while its own
    // favourite stays light.
    frugal.apply(divu, suite);
    if (currentResponseMode(divu, suite) != ResponseMode::standard || favorite(divu, suite) != light ||
        favorite(zudiva, suite) != frugal)
        return false;

    favorite(divu, suite)->apply(divu, suite);
    // An empty object parses but lacks the members, so it must count as no favourite.
    suite.setBytes(favoriteKey(zudiva), "{}");
    // light has threeD false, so it must overwrite the true left by frugal, while the unrelated
    // reviewAll setting survives both calls.
    return !favorite(zudiva, suite) && currentResponseMode(divu, suite) == ResponseMode::responsive &&
           suite.text("speech.engine.divu") == "kokoro" && suite.boolean("speech.reviewAll") == true &&
           suite.boolean("studioPrefers3D.v2") == false;
}

} // namespace sollerin
