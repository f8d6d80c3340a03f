/*
 * Keeps each host's current look and a collection of titled looks in the user defaults, and picks
 * the voices a host may speak with. Saving a titled look files it in the collection before making
 * it current; an untitled one only becomes current. What is read back is checked again for size
 * and basic form, and unusable data counts as absent.
 */
#include "Sollerin/avatar/AvatarStage.h"

#include "platform/core/Defaults.h"
#include "platform/core/Text.h"

namespace sollerin {
namespace {

constexpr qsizetype maxLookBytes = 32'768;
constexpr qsizetype maxCollectionBytes = 524'288;
constexpr std::size_t maxLooks = 16;
constexpr int maxTitleGraphemes = 40;

QString lookKey(LocalHost host)
{
    return "localAvatar.v1." + localHostWords.word(host);
}

QString collectionKey(LocalHost host)
{
    return lookKey(host) + ".collection";
}

Json stored(const QString& key, qsizetype maxBytes)
{
    const auto bytes = Defaults::standard().bytes(key);
    return bytes && bytes->size() <= maxBytes ? parseJson(*bytes).value_or(Json()) : Json();
}

// Asked only when saving; profile() settles for the version, so a look read back may lack a recipe
// or motion.
bool isLook(const Json& look)
{
    const Json* recipe = objectAt(look, "recipe");
    return wholeNumberAt(look, "version") == 1 && recipe && textAt(*recipe, "editor") == "AvatarEditor" &&
           wholeNumberAt(*recipe, "version") == 1 && objectAt(look, "motion");
}

// Puts the look first and drops an older one with the same title, so renewing a title doesn't use
// up a place; a seventeenth title is refused.
bool fileInCollection(const Json& look, const QString& title, LocalHost host)
{
    if (graphemeCount(title) > maxTitleGraphemes || hasLineBreak(title))
        return false;

    Json looks = Json::array({look});
    for (const auto& other : AvatarStage::collection(host)) {
        if (textAt(other, "title") != title)
            looks.push_back(other);
    }
    const auto bytes = toBytes(looks);
    return looks.size() <= maxLooks && bytes.size() <= maxCollectionBytes &&
           Defaults::standard().setBytes(collectionKey(host), bytes);
}

} // namespace

std::optional<Json> AvatarStage::profile(LocalHost host)
{
    auto look = stored(lookKey(host), maxLookBytes);
    if (wholeNumberAt(look, "version") != 1)
        return {};
    return look;
}

Json AvatarStage::collection(LocalHost host)
{
    const auto looks = stored(collectionKey(host), maxCollectionBytes);
    return looks.is_array() && std::ranges::all_of(looks, &Json::is_object) ? looks : Json::array();
}

bool AvatarStage::save(const std::optional<Json>& look, LocalHost host)
{
    // Clears the current look; its copy in the collection stays.
    if (!look)
        return Defaults::standard().remove(lookKey(host));

    const auto bytes = toBytes(*look);
    if (!isLook(*look) || bytes.size() > maxLookBytes)
        return false;
    const auto title = textAt(*look, "title").value_or(QString());
    // If the collection refuses the look, the short circuit leaves the current one as it was.
    return (title.isEmpty() || fileInCollection(*look, title, host)) &&
           Defaults::standard().setBytes(lookKey(host), bytes);
}

std::vector<SystemVoice> AvatarStage::voices(LocalHost host)
{
    auto offered = SystemVoice::installed();
    std::erase_if(offered, [host](const SystemVoice& voice) {
        const bool natural = voice.identifier.contains(".compact.") || voice.quality != SystemVoice::Quality::standard;
        return !natural || voice.identifier.contains(".siri.") || !voice.language.startsWith("en-") ||
               voice.gender != voiceGenderOf(host);
    });
    // Ties are broken by identifier, so the front voice that voice() falls back on doesn't depend
    // on the installed order.
    std::ranges::sort(offered, [](const SystemVoice& first, const SystemVoice& second) {
        return first.quality != second.quality ? first.quality > second.quality : first.identifier < second.identifier;
    });
    return offered;
}

std::optional<SystemVoice> AvatarStage::voice(LocalHost host)
{
    const auto offered = voices(host);
    const auto chosen = textAt(profile(host).value_or(Json()), "voice").value_or(QString());
    if (chosen.isEmpty())
        return voiceOf(host) || offered.empty() ? voiceOf(host) : offered.front();
    // A chosen voice that is no longer offered yields none rather than a substitute.
    const auto found = std::ranges::find(offered, chosen, &SystemVoice::identifier);
    return found == offered.end() ? std::nullopt : std::optional(*found);
}

} // namespace sollerin
