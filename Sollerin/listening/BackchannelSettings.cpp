/*
 * Holds the table of rules for listener sounds and guards each change to their values. rules()
 * pairs each key with a starting value and an accept function; the constructor copies the starting
 * values, and apply() runs a patch through the accept functions before it replaces values_. load()
 * does the same with what Defaults holds, and nothing here writes back. Since keys enter values_
 * through the table alone, the getters in the header can rely on finding them.
 */
#include "Sollerin/listening/BackchannelSettings.h"

#include "platform/core/Text.h"

#include <map>

namespace sollerin {
namespace {

constexpr qsizetype mostPhrases = 64;
constexpr qsizetype mostLanguages = 12;

using Accepted = std::optional<Json>;

struct Rule {
    // The constructor stores this without calling accept, so the initial value of a new rule must
    // itself be acceptable.
    Json initial;
    // The value to store in place of `current`; none refuses it.
    std::function<Accepted(const Json& value, const Json& current)> accept;
};

bool isLanguageCode(const QString& code)
{
    return matchesWhole(code, "[a-z]{2,3}");
}

bool isPhrase(const QString& phrase)
{
    // The length counts UTF-16 units, and four spaces allow five words. Single marks join the
    // letter runs: "mm-hm" passes, while "mm--hm", an empty text or one with a digit fails.
    return phrase.size() <= 40 && phrase.count(' ') < 5 &&
           matchesWhole(phrase, R"([\p{L}\p{M}]+(?:[- '’][\p{L}\p{M}]+)*)");
}

bool isPhraseList(const Json& value)
{
    const auto phrases = asTextList(value);
    return phrases && phrases->size() <= mostPhrases && std::ranges::all_of(*phrases, isPhrase);
}

template <typename Test>
Rule storedAsGiven(Json initial, Test test)
{
    return {std::move(initial),
            [test](const Json& value, const Json&) { return test(value) ? Accepted(value) : std::nullopt; }};
}

Rule flagRule(bool initial)
{
    return storedAsGiven(initial, [](const Json& value) { return value.is_boolean(); });
}

// The lambda keeps both pointers in the static table, so they must outlive it, as string literals
// do.
Rule choiceRule(const char* initial, const char* other)
{
    return storedAsGiven(initial, [=](const Json& value) { return value == initial || value == other; });
}

Rule integerRule(int initial, int lowest, int highest)
{
    return {initial, [=](const Json& value, const Json&) {
                const auto number = asWholeNumber(value);
                // Stores the parsed number and not the value as it came; both limits are included.
                return number && *number >= lowest && *number <= highest ? Accepted(*number) : std::nullopt;
            }};
}

Accepted acceptConfidence(const Json& value, const Json&)
{
    const auto number = asNumber(value);
    return number && *number >= 0 && *number <= 1 ? Accepted(*number) : std::nullopt;
}

bool isLanguageChoice(const Json& value)
{
    const auto codes = asTextList(value);
    return value == "auto" || (codes && !codes->isEmpty() && codes->size() <= mostLanguages &&
                               std::ranges::all_of(*codes, isLanguageCode));
}

// Takes either a plain phrase list or an object of lists by language code, such as {"en":
// ["yeah"]}. Both may be empty.
bool isLexicon(const Json& value)
{
    if (!value.is_object())
        return isPhraseList(value);
    for (const auto& [code, phrases] : value.items()) {
        if (!isLanguageCode(QString::fromStdString(code)) || !isPhraseList(phrases))
            return false;
    }
    return std::ssize(value) <= mostLanguages;
}

Accepted addProtectedPhrases(const Json& value, const Json& current)
{
    if (!isPhraseList(value))
        return std::nullopt;
    Json phrases = current;
    for (const Json& added : value) {
        // One spelling is stored, so "Don’t" and "don't" become a single entry. Lowercasing can
        // lengthen a phrase, as with "İ", which becomes two characters, hence the second check.
        const QString phrase = asText(added)->normalized(QString::NormalizationForm_C).toLower().replace(u'’', u'\'');
        if (!isPhrase(phrase))
            return std::nullopt;
        if (std::find(phrases.begin(), phrases.end(), Json(phrase)) == phrases.end())
            phrases.push_back(phrase);
    }
    // The limit covers old and new phrases together: with 60 stored, five new ones make 65 and the
    // patch is refused.
    return std::ssize(phrases) <= mostPhrases ? Accepted(phrases) : std::nullopt;
}

const std::map<std::string, Rule>& rules()
{
    static const std::map<std::string, Rule> table = {
        {"enabled", flagRule(true)},
        {"languages", storedAsGiven("auto", isLanguageChoice)},
        {"lexicon", storedAsGiven({"mm", "mm-hm", "mm-hmm", "mhm", "uh-huh", "exactly", "yeah", "right"}, isLexicon)},
        {"always_interrupt", {Json::array(), addProtectedPhrases}},
        {"max_duration_ms", integerRule(700, 200, 1200)},
        {"max_words", integerRule(2, 1, 5)},
        {"max_energy_over_baseline_db", integerRule(6, 0, 20)},
        {"prosody", choiceRule("assist", "off")},
        {"rising_pitch_semitones", integerRule(4, 1, 12)},
        {"decision_window_ms", integerRule(450, 100, 1000)},
        {"provisional_duck_db", integerRule(0, 0, 18)},
        {"min_confidence", {0.75, acceptConfidence}},
        {"unsure_action", choiceRule("finish_phrase_and_pause", "yield")},
        {"unsure_pause_ms", integerRule(700, 100, 2000)},
        {"continuation_gap_ms", integerRule(300, 100, 800)},
        {"context_mode", choiceRule("statement_only", "always")},
        {"question_answer_window_s", integerRule(4, 1, 30)},
        {"repeat_as_bid", integerRule(3, 2, 10)},
        {"repeat_window_s", integerRule(3, 1, 30)},
        {"laughter", choiceRule("ignore_short", "yield")},
        {"laughter_max_ms", integerRule(1500, 300, 3000)},
        {"multi_speaker", choiceRule("per_speaker", "any_speaker")},
        {"per_speaker_adapt", choiceRule("session_only", "off")},
        {"after_pause_is_bid", flagRule(true)},
        {"visual_cues", flagRule(false)},
        {"report_to_agent", choiceRule("counts", "off")},
        {"engagement_pacing", flagRule(true)},
        {"host_emits", flagRule(false)},
    };
    return table;
}

} // namespace

BackchannelSettings::BackchannelSettings()
{
    for (const auto& [key, rule] : rules())
        values_[key] = rule.initial;
}

BackchannelSettings BackchannelSettings::load(const Defaults& defaults)
{
    BackchannelSettings settings;
    if (const auto stored = defaults.dictionary("solo.backchannels"))
        settings.apply(*stored);
    // Comes second, so this single switch overrides "enabled" from the dictionary and counts even
    // when that dictionary was refused.
    if (const auto enabled = defaults.boolean("solo.acknowledgments"))
        settings.apply({{"enabled", *enabled}});
    return settings;
}

bool BackchannelSettings::apply(const Json& patch)
{
    if (!patch.is_object())
        return false;
    // Changes gather in a copy, so a refusal halfway leaves values_ as it was. An empty object
    // succeeds and changes nothing.
    Json changed = values_;
    for (const auto& [key, value] : patch.items()) {
        const auto rule = rules().find(key);
        // The table is searched first because at() would throw on an unknown key.
        auto accepted = rule == rules().end() ? std::nullopt : rule->second.accept(value, values_.at(key));
        if (!accepted)
            return false;
        changed[key] = std::move(*accepted);
    }
    values_ = std::move(changed);
    return true;
}

} // namespace sollerin
