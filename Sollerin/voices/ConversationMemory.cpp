/*
 * Keeps two sets of settings for a host, the last and the best, as one small JSON record in
 * Defaults. The methods that take a profile go through read, which selects the host's key and
 * remembers the exact bytes it saw. write relies on that: it stores a new record under the
 * selected key, and only while the store still holds those bytes. Decoding is strict, so one bad
 * field makes the whole record unavailable until clear removes it. The revision counter ties this
 * together by growing whenever a read notices a difference or a write succeeds.
 */
#include "Sollerin/voices/ConversationMemory.h"

#include "Sollerin/avatar/AvatarQuality.h"
#include "Sollerin/voices/HostProfile.h"
#include "Sollerin/voices/ResponseMode.h"
#include "platform/security/Digest.h"

namespace sollerin {
namespace {

using Settings = ConversationMemory::Settings;

// Checked before parsing, so a larger value is never handed to the JSON parser.
constexpr qsizetype maxStoredBytes = 4'096;

// Hashing gives keys of one length whatever the id. An id that fails validID has no key, and the
// callers stop there.
std::optional<QString> keyOf(const QString& profile)
{
    if (!HostProfile::validID(profile))
        return std::nullopt;
    return "sollerin.conversation-memory.v1." + sha256Hex(profile.toUtf8());
}

// Empty for a missing or out-of-range number. As a float, 0.45 is about 0.44999999, which is
// returned as exactly 0.45. The upper limits need no such care: 1 and 1.25 are exact as floats,
// and 1.3 rounds down.
std::optional<double> numberWithin(const Json& fields, std::string_view key, double lowest, double highest)
{
    const auto number = numberAt(fields, key);
    // The portrait keeps these values in single precision, where 0.45 falls just below the range.
    if (number == double(float(lowest)))
        return lowest;
    return number && *number >= lowest && *number <= highest ? number : std::nullopt;
}

// The automatic voice goes with any known engine. A named voice needs the automatic engine or its
// own: heart goes with kokoro but not with qwen.
bool voiceFitsEngine(const QString& voice, const QString& engineWord)
{
    const auto engine = voiceEngineWords.parse(engineWord);
    if (!engine || voice == "automatic")
        return engine.has_value();
    // The list must be checked too, because engine() answers system for a voice it does not know.
    return HostProfile::voices.contains(voice) &&
           isOneOf(*engine, VoiceEngine::automatic, HostProfile{.voice = voice}.engine());
}

Json fieldsOrNull(const std::optional<Settings>& settings)
{
    return settings ? settings->fields() : Json();
}

} // namespace

std::optional<Settings> Settings::parse(const Json& fields)
{
    // A missing or additional key refuses the whole set, so a new setting must be added here and
    // in fields() together.
    if (!hasExactlyKeys(fields, {"voice", "engine", "style", "response", "graphics", "lips", "gesture", "distance",
                                 "earlySpeech", "natural", "idle"}))
        return std::nullopt;

    const auto lips = numberWithin(fields, "lips", 0.45, 1.25);
    const auto gesture = numberWithin(fields, "gesture", 0, 1.3);
    const auto distance = numberWithin(fields, "distance", 0, 1);
    const auto earlySpeech = boolAt(fields, "earlySpeech");
    const auto natural = boolAt(fields, "natural");
    const auto idle = boolAt(fields, "idle");
    if (!lips || !gesture || !distance || !earlySpeech || !natural || !idle)
        return std::nullopt;

    // A member that yields no text becomes an empty string and is left to the checks below.
    const auto text = [&](std::string_view key) { return textAt(fields, key).value_or(QString()); };
    // Filled by position, so the order must follow the declaration in Settings. Two swapped
    // strings or numbers would still compile.
    Settings settings{text("voice"),    text("engine"), text("style"), text("response"),
                      text("graphics"), *lips,          *gesture,      *distance,
                      *earlySpeech,     *natural,       *idle};
    if (!voiceFitsEngine(settings.voice, settings.engine) || !HostProfile::styles.contains(settings.style) ||
        !responseModeWords.parse(settings.response) || !AvatarQuality::modeWords.parse(settings.graphics))
        return std::nullopt;
    return settings;
}

Json Settings::fields() const
{
    return {{"voice", voice},       {"engine", engine},     {"style", style},
            {"response", response}, {"graphics", graphics}, {"lips", lips},
            {"gesture", gesture},   {"distance", distance}, {"earlySpeech", earlySpeech},
            {"natural", natural},   {"idle", idle}};
}

ConversationMemory::ConversationMemory(Defaults& defaults)
    : defaults_(defaults)
{
}

std::optional<ConversationMemory::Pair> ConversationMemory::decode(const QByteArray& bytes)
{
    const auto stored = bytes.size() <= maxStoredBytes ? parseJsonObject(bytes) : std::nullopt;
    if (!stored || !hasExactlyKeys(*stored, {"version", "last", "best"}) || numberAt(*stored, "version") != 1)
        return std::nullopt;
    const Json& last = stored->at("last");
    const Json& best = stored->at("best");
    Pair pair{Settings::parse(last), Settings::parse(best)};
    // Null means that nothing was kept. Anything else that fails to parse spoils the whole pair,
    // so that a later write cannot quietly drop the damaged half.
    if ((!pair.last && !last.is_null()) || (!pair.best && !best.is_null()))
        return std::nullopt;
    return pair;
}

// Besides reading, this selects the host for write and updates the revision. An invalid profile
// leaves the selection as it was.
std::optional<ConversationMemory::Pair> ConversationMemory::read(const QString& profile)
{
    const auto key = keyOf(profile);
    if (!key)
        return std::nullopt;
    const auto bytes = defaults_.bytes(*key);
    // The first read does not count as a change. With nothing altered in the store, reading hosts
    // A, B and A again gives revisions 1, 2 and 3.
    if (selected_ && (selected_ != key || observed_ != bytes))
        ++revision_;
    selected_ = key;
    observed_ = bytes;

    if (bytes)
        return decode(*bytes);
    // A key that exists but yields no bytes is unreadable, while an absent key is simply an empty
    // pair.
    return defaults_.contains(*key) ? std::nullopt : std::optional(Pair{});
}

// Requires an earlier successful key selection by read, since selected_ is dereferenced unchecked.
bool ConversationMemory::write(const Pair& pair)
{
    const auto bytes =
        toBytes(Json{{"version", 1}, {"last", fieldsOrNull(pair.last)}, {"best", fieldsOrNull(pair.best)}});
    // If the bytes differ from those read, the pair was built from an outdated record and storing
    // it would undo the other change.
    if (defaults_.bytes(*selected_) != observed_)
        return false;
    // Identical bytes are not stored again, though the revision still grows. Otherwise the value
    // is read back to confirm it. On failure observed_ keeps the old bytes, so the next read can
    // notice whatever did land.
    if (bytes != observed_ && (!defaults_.setBytes(*selected_, bytes) || defaults_.bytes(*selected_) != bytes))
        return false;
    observed_ = bytes;
    ++revision_;
    return true;
}

Reply ConversationMemory::status(const QString& profile)
{
    const auto pair = read(profile);
    if (!pair)
        return refuse(Refusal::unavailable);
    return succeed({{"revision", revision_}, {"last", fieldsOrNull(pair->last)}, {"best", fieldsOrNull(pair->best)}});
}

// Gives nothing both for an empty record and for an unreadable one; status tells the two apart.
std::optional<Settings> ConversationMemory::last(const QString& profile)
{
    return read(profile).value_or(Pair{}).last;
}

std::optional<Settings> ConversationMemory::best(const QString& profile)
{
    return read(profile).value_or(Pair{}).best;
}

bool ConversationMemory::recordConfirmed(const QString& profile, const Settings& settings)
{
    const auto pair = read(profile);
    // The settings must pass through parse unchanged. A lips value of float 0.45 would come back
    // as 0.45 proper, differ from the input and be refused.
    if (!pair || Settings::parse(settings.fields()) != settings)
        return false;
    // Repeating the same settings succeeds without a write or a new revision. The record is
    // written whole, so the best set is carried along.
    return pair->last == settings || write({settings, pair->best});
}

bool ConversationMemory::pin(const QString& profile)
{
    const auto pair = read(profile);
    // Fails when no reply has been recorded, as there is nothing to copy.
    return pair && pair->last && write({pair->last, pair->last});
}

bool ConversationMemory::unpin(const QString& profile)
{
    const auto pair = read(profile);
    if (!pair)
        return false;
    if (pair->best)
        return write({pair->last, std::nullopt});
    // Nothing needs storing, but the call counts as a change just as a real unpin does.
    ++revision_;
    return true;
}

bool ConversationMemory::clear(const QString& profile)
{
    const auto key = keyOf(profile);
    if (!key)
        return false;
    // The result is ignored because an unreadable record may be cleared too. The call is needed to
    // select this key and to count a change made elsewhere.
    read(profile);
    if (defaults_.contains(*key) && !defaults_.remove(*key))
        return false;
    // Matches the now empty store, so the next read does not count the removal a second time.
    observed_.reset();
    ++revision_;
    return true;
}

} // namespace sollerin
