/*
 * Checks host profiles and works out which engine and built-in host a voice belongs to. Both ways
 * in from JSON, parse and decode, end in isValid, so a profile they return has passed every check.
 * engine and voiceHost are plain mappings that do no checking of their own.
 */
#include "Sollerin/voices/HostProfile.h"

#include "platform/core/Text.h"

namespace sollerin {
namespace {

// Both limits apply. A name of 32 Devanagari letters meets this one but takes 96 bytes in UTF-8,
// so the byte limit refuses it.
constexpr qsizetype maxNameUtf16Units = 32;
constexpr qsizetype maxNameBytes = 64;

// The name plate already says "Sollerin" and "AI host"; a name that repeats them could pass for that label.
bool isValidName(const QString& name)
{
    // The pattern already demands a letter first but would accept a space at the end, which the
    // comparison with trimmed rules out.
    return name.size() <= maxNameUtf16Units && utf8Count(name) <= maxNameBytes && name == name.trimmed() &&
           matchesWhole(name, R"(\p{L}[\p{L}\p{M}\p{N}.'’ -]*)") && !containsMatch(name, R"((?i)sollerin|\bai host\b)");
}

// Words of letters and marks, joined by single separators. "Mary-Ann" passes; "R2" and a name
// ending in a hyphen do not.
bool isSpeakable(const QString& name)
{
    return matchesWhole(name, R"(\p{L}[\p{L}\p{M}]*(?:[ '’-]\p{L}[\p{L}\p{M}]*)*)");
}

// An accented letter may be one code point or a letter plus a combining mark. Composing both sides
// makes the two spellings equal.
bool isSameText(const QString& first, const QString& second)
{
    return first == second ||
           first.normalized(QString::NormalizationForm_C) == second.normalized(QString::NormalizationForm_C);
}

} // namespace

std::vector<HostProfile> HostProfile::builtins()
{
    // The values follow the member order: id, display name, wake name, avatar, style, voice.
    return {{"divu", "Divu", "Divu", "divu", "2d", "heart"}, {"zudiva", "Zudiva", "Zudiva", "zudiva", "2d", "michael"}};
}

bool HostProfile::validID(const QString& id)
{
    // One to 32 characters, starting with a lower-case letter.
    return matchesWhole(id, "[a-z][a-z0-9-]{0,31}");
}

std::optional<HostProfile> HostProfile::parse(const Json& fields)
{
    if (!hasExactlyKeys(fields, {"id", "displayName", "wakeName", "avatar", "style", "voice"}))
        return std::nullopt;
    return decode(fields);
}

std::optional<HostProfile> HostProfile::decode(const Json& object)
{
    // No field is valid when empty, so a missing one fails with the rest.
    const auto text = [&](std::string_view key) { return textAt(object, key).value_or(QString()); };
    HostProfile profile{text("id"),     text("displayName"), text("wakeName"),
                        text("avatar"), text("style"),       text("voice")};
    return profile.isValid() ? std::optional(profile) : std::nullopt;
}

bool HostProfile::isValid() const
{
    // The wake name needs both tests, because isSpeakable limits neither the length nor the
    // reserved words.
    return validID(id) && isValidName(displayName) && isValidName(wakeName) && isSpeakable(wakeName) &&
           avatars.contains(avatar) && styles.contains(style) && voices.contains(voice);
}

Json HostProfile::fields() const
{
    return {{"id", id},      {"displayName", displayName}, {"wakeName", wakeName}, {"avatar", avatar}, {"style", style},
            {"voice", voice}};
}

// A named voice keeps its host whatever the avatar: zudiva's avatar with the voice heart gives
// divu. Other voices follow the avatar.
LocalHost HostProfile::voiceHost() const
{
    if (isOneOf(voice, "heart", "serena"))
        return LocalHost::divu;
    return isOneOf(voice, "michael", "ryan") ? LocalHost::zudiva : avatarHost();
}

// An unknown voice also ends up as system, so callers that need a real one must check the list
// first.
VoiceEngine HostProfile::engine() const
{
    if (isOneOf(voice, "heart", "michael"))
        return VoiceEngine::kokoro;
    return isOneOf(voice, "serena", "ryan") ? VoiceEngine::qwen : VoiceEngine::system;
}

bool HostProfile::operator==(const HostProfile& other) const
{
    return id == other.id && isSameText(displayName, other.displayName) && isSameText(wakeName, other.wakeName) &&
           avatar == other.avatar && style == other.style && voice == other.voice;
}

Json fieldsOf(const std::optional<HostProfile>& profile)
{
    return profile ? profile->fields() : Json();
}

} // namespace sollerin
