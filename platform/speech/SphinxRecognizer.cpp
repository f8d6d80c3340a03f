/*
 * Recognises speech with PocketSphinx through one decoder that holds two searches. Free speech
 * uses the language model, to which expect adds words under marked names; match builds a grammar
 * of its phrases and competing stray sounds and installs it anew on each call. Both pass through
 * decode, which returns the words with their probabilities. The dictionary is shared by the two
 * searches, and entries added to it stay for the later calls.
 */
#include "platform/speech/Pronunciation.h"
#include "platform/speech/Recognizer.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace sollerin {
namespace {

constexpr auto acousticModel = "/usr/share/pocketsphinx/model/en-us/en-us";
constexpr auto languageModel = "/usr/share/pocketsphinx/model/en-us/en-us.lm.bin";
constexpr auto dictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";

constexpr auto freeSearch = "free";
constexpr auto matchSearch = "match";

// How much likelier than an average word of the vocabulary an expected word is.
constexpr float expectedWordWeight = 10'000;

// Any speech can be told as a row of these sounds, at a price. A phrase is matched only where it explains the sound
// better than they do.
constexpr const char* phones[] = {"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D", "DH", "EH", "ER", "EY",
                                  "F",  "G",  "HH", "IH", "IY", "JH", "K",  "L",  "M", "N",  "NG", "OW", "OY",
                                  "P",  "R",  "S",  "SH", "T",  "TH", "UH", "UW", "V", "W",  "Y",  "Z",  "ZH"};
// Each stray sound multiplies the probability of its path by this, before the language weight: two
// of them give 0.0009, while the words of a phrase cost nothing. A higher value makes match reject
// more.
constexpr double strayPhoneProbability = 0.03;

// Marks that no word of the dictionary begins with.
constexpr char expectedMark = '!';
// Learnt words cannot carry either mark, because dictionaryForm leaves only the letters a to z and
// apostrophes.
constexpr char strayMark = '_';

// The release function is part of the type, so each handle below is freed by the right one without
// storing a pointer to it.
template <auto release>
struct Releaser {
    void operator()(auto* handle) const { release(handle); }
};
using Decoder = std::unique_ptr<ps_decoder_t, Releaser<ps_free>>;
using Configuration = std::unique_ptr<cmd_ln_t, Releaser<cmd_ln_free_r>>;
using Grammar = std::unique_ptr<fsg_model_t, Releaser<fsg_model_free>>;
using Phones = std::unique_ptr<char, Releaser<ckd_free>>;

// The form in which the dictionary would list a word: lower case, without accents or punctuation.
std::string dictionaryForm(const QString& word)
{
    static const QRegularExpression unspoken("[^a-z']");
    // The order matters: the curly apostrophe is made straight and accents are split from their
    // letters before everything else is removed. "Zoë’s" becomes "zoe's"; a word in another script
    // becomes empty.
    return word.toLower().replace("’", "'").normalized(QString::NormalizationForm_KD).remove(unspoken).toStdString();
}

// Splits at anything but letters, marks and apostrophes, so "co-op 3" gives "co" and "op". The
// words keep their spelling, and those with an empty dictionary form are left out.
QStringList spokenWords(const QString& phrase)
{
    static const QRegularExpression word(R"([\p{L}\p{M}'’]+)");
    QStringList words;
    for (const auto& found : word.globalMatch(phrase)) {
        if (!dictionaryForm(found.captured()).empty())
            words << found.captured();
    }
    return words;
}

// Follows the dictionary's numbering of further pronunciations: index 0 is "read", index 1 is
// "read(2)".
std::string variantName(const std::string& word, std::size_t index)
{
    return index == 0 ? word : word + "(" + std::to_string(index + 1) + ")";
}

std::string strayPhoneName(const char* phone)
{
    return strayMark + std::string(phone);
}

class SphinxRecognizer final : public Recognizer {
public:
    explicit SphinxRecognizer(Decoder decoder)
        : decoder_(std::move(decoder))
    {
    }

    void expect(const QStringList& phrases) override;
    std::optional<Transcript> transcribe(Samples samples) override;
    std::optional<QString> match(Samples samples, const QStringList& phrases) override;

private:
    // Tells addWord whether the free search must be rebuilt. A grammar search is set up after its
    // words are added, so it needs no rebuild.
    enum class Use { freeSpeech, grammar };

    struct Word {
        std::string name;
        double probability;
    };

    std::optional<std::vector<Word>> decode(const char* search, Samples samples);
    std::vector<std::string> listedPronunciations(const std::string& word) const;
    std::vector<std::string> pronunciations(const std::string& word) const;
    void addWord(const std::string& name, const std::vector<std::string>& pronunciations, Use use);
    std::vector<std::string> learn(const QString& phrase);
    Grammar grammarFor(const QStringList& phrases);

    Decoder decoder_;
    // The spelling of each expected word, by its name in the dictionary.
    std::map<std::string, QString> expected_;
};

void SphinxRecognizer::expect(const QStringList& phrases)
{
    ngram_model_t* const model = ps_get_lm(decoder_.get(), freeSearch);
    for (const QString& word : spokenWords(phrases.join(' '))) {
        // A word's probability is fixed when it enters the model, so an expected word gets an entry of its own.
        const std::string name = expectedMark + dictionaryForm(word);
        // A word that was expected before only takes the new spelling; its entries in the model
        // and the dictionary stay as they are.
        if (!expected_.insert_or_assign(name, word).second)
            continue;
        // The model gets the name before the dictionary does, so that the search rebuilt at the
        // end of addWord finds it with this weight.
        ngram_model_add_word(model, name.c_str(), expectedWordWeight);
        addWord(name, pronunciations(dictionaryForm(word)), Use::freeSpeech);
    }
}

std::optional<Recognizer::Transcript> SphinxRecognizer::transcribe(Samples samples)
{
    const auto words = decode(freeSearch, samples);
    if (!words)
        return std::nullopt;

    QStringList text;
    double probabilities = 0;
    for (const Word& word : *words) {
        if (word.name.starts_with(strayMark))
            continue;
        const auto expected = expected_.find(word.name);
        // Expected words return in their given spelling; others lose the dots that some dictionary
        // names carry.
        text << (expected != expected_.end() ? expected->second : QString::fromStdString(word.name).remove('.'));
        probabilities += word.probability;
    }
    // The mean counts only the words that are kept: 0.9 and 0.5 give 0.7. Without words it is 0,
    // which avoids a division by zero.
    return Transcript{text.join(' '), text.isEmpty() ? 0 : probabilities / static_cast<double>(text.size())};
}

// A phrase matches only if the words heard are exactly its own, in order. Where two phrases have
// the same words, the first is returned. A failure of the engine and speech that fits no phrase
// both give nothing.
std::optional<QString> SphinxRecognizer::match(Samples samples, const QStringList& phrases)
{
    const Grammar grammar = grammarFor(phrases);
    // The lattice pass knows nothing of the grammar and is slow with so many short words.
    cmd_ln_t* const configuration = ps_get_config(decoder_.get());
    cmd_ln_set_boolean_r(configuration, "-bestpath", FALSE);
    const bool installed = ps_set_fsg(decoder_.get(), matchSearch, grammar.get()) >= 0;
    // Restored before the result is checked, so that both ways out leave the shared configuration
    // as free speech needs it.
    cmd_ln_set_boolean_r(configuration, "-bestpath", TRUE);
    if (!installed)
        return std::nullopt;

    std::vector<std::string> heard;
    for (Word& word : decode(matchSearch, samples).value_or(std::vector<Word>()))
        heard.push_back(std::move(word.name));
    // A breath or the release of the last sound is not another word.
    if (!heard.empty() && heard.back().starts_with(strayMark))
        heard.pop_back();
    const auto said = std::ranges::find_if(phrases, [&](const QString& phrase) { return learn(phrase) == heard; });
    // Without the check for emptiness, silence would match a phrase that has no spoken words.
    if (heard.empty() || said == phrases.end())
        return std::nullopt;
    return *said;
}

auto SphinxRecognizer::decode(const char* search, Samples samples) -> std::optional<std::vector<Word>>
{
    ps_decoder_t* const decoder = decoder_.get();
    // Each utterance is judged alone, without the noise that was learnt from the one before.
    if (ps_set_search(decoder, search) < 0 || ps_start_stream(decoder) < 0 || ps_start_utt(decoder) < 0)
        return std::nullopt;
    const int frames = ps_process_raw(decoder, samples.data(), samples.size(), FALSE, TRUE);
    // The utterance is ended even when processing failed, so that it is not left open for the next
    // call.
    if (ps_end_utt(decoder) < 0 || frames < 0)
        return std::nullopt;

    std::vector<Word> words;
    for (ps_seg_t* segment = ps_seg_iter(decoder); segment != nullptr; segment = ps_seg_next(segment)) {
        const std::string_view name = ps_seg_word(segment);
        // Silence, noise and sentence boundaries have names in brackets. They must go before the
        // variant number is cut off below, which would turn a name that begins with "(" into an
        // empty one.
        const bool filler = name.starts_with('<') || name.starts_with('[') || name.starts_with('(');
        if (filler)
            continue;
        const double probability =
            logmath_exp(ps_get_logmath(decoder), ps_seg_prob(segment, nullptr, nullptr, nullptr));
        // Cuts "read(2)" to "read", so that callers see one name whichever pronunciation was
        // heard.
        words.push_back({std::string(name.substr(0, name.find('('))), std::min(probability, 1.0)});
    }
    return words;
}

std::vector<std::string> SphinxRecognizer::listedPronunciations(const std::string& word) const
{
    std::vector<std::string> listed;
    // The number found so far is the index of the next variant, so the search ends at the first
    // gap in the numbering.
    while (const Phones phones{ps_lookup_word(decoder_.get(), variantName(word, listed.size()).c_str())})
        listed.emplace_back(phones.get());
    return listed;
}

std::vector<std::string> SphinxRecognizer::pronunciations(const std::string& word) const
{
    const auto listed = listedPronunciations(word);
    return listed.empty() ? guessPronunciations(word) : listed;
}

void SphinxRecognizer::addWord(const std::string& name, const std::vector<std::string>& pronunciations, Use use)
{
    for (std::size_t index = 0; index < pronunciations.size(); ++index) {
        // One rebuild after the last variant takes in all of them.
        const bool rebuildSearch = use == Use::freeSpeech && index + 1 == pronunciations.size();
        ps_add_word(decoder_.get(), variantName(name, index).c_str(), pronunciations[index].c_str(), rebuildSearch);
    }
}

// The dictionary's names for the words of a phrase, which are added where they are missing.
std::vector<std::string> SphinxRecognizer::learn(const QString& phrase)
{
    std::vector<std::string> names;
    for (const QString& word : spokenWords(phrase)) {
        const std::string& name = names.emplace_back(dictionaryForm(word));
        if (listedPronunciations(name).empty())
            addWord(name, guessPronunciations(name), Use::grammar);
    }
    return names;
}

// Each phrase is a chain of words from start to end. Rows of stray sounds lead from start to end
// through a state of their own, and further strays may follow at the end. No path leads from a
// stray to a word, so a phrase must open the utterance.
Grammar SphinxRecognizer::grammarFor(const QStringList& phrases)
{
    constexpr int start = 0;
    constexpr int end = 1;
    constexpr int stray = 2;
    int nextState = stray + 1;

    logmath_t* const logs = ps_get_logmath(decoder_.get());
    const float weight = cmd_ln_float32_r(ps_get_config(decoder_.get()), "-lw");
    // An upper bound, since a phrase of n words needs n - 1 states between start and end. "yes"
    // and "turn it off" reserve 7 and use 5: "turn" goes from 0 to 3, "it" from 3 to 4 and "off"
    // from 4 to 1.
    const int states = nextState + static_cast<int>(spokenWords(phrases.join(' ')).size());
    Grammar grammar(fsg_model_init(matchSearch, logs, weight, states));
    grammar->start_state = start;
    grammar->final_state = end;

    const auto connect = [&](int from, int to, const std::string& word, double probability) {
        // The grammar stores scores that already include the language weight. Probability 1 has
        // the logarithm 0 and so costs nothing.
        const auto score = static_cast<int32>(static_cast<float>(logmath_log(logs, probability)) * weight);
        fsg_model_trans_add(grammar.get(), from, to, score, fsg_model_word_add(grammar.get(), word.c_str()));
    };
    for (const QString& phrase : phrases) {
        int from = start;
        const auto words = learn(phrase);
        for (const std::string& word : words) {
            // Compares addresses rather than text, so that the first word of "no no" is not taken
            // for the last.
            const int to = &word == &words.back() ? end : nextState++;
            connect(std::exchange(from, to), to, word, 1);
        }
    }
    for (const char* phone : phones) {
        const std::string name = strayPhoneName(phone);
        if (listedPronunciations(name).empty())
            addWord(name, {phone}, Use::grammar);
        for (const int from : {start, stray}) {
            connect(from, stray, name, strayPhoneProbability);
            connect(from, end, name, strayPhoneProbability);
        }
        connect(end, end, name, strayPhoneProbability);
    }
    return grammar;
}

} // namespace

bool Recognizer::installed()
{
    return std::ranges::all_of(std::array{acousticModel, languageModel, dictionary},
                               [](const char* path) { return QFileInfo(path).isReadable(); });
}

std::unique_ptr<Recognizer> Recognizer::load()
{
    if (!installed())
        return nullptr;
    err_set_logfp(nullptr);

    const Configuration configuration(
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acousticModel, "-dict", dictionary, nullptr));
    // The decoder keeps its own reference to the configuration, so the local one may go when this
    // function returns. The model must be loaded under the name that decode and expect use for
    // free speech.
    Decoder decoder(configuration ? ps_init(configuration.get()) : nullptr);
    if (!decoder || ps_set_lm_file(decoder.get(), freeSearch, languageModel) < 0)
        return nullptr;
    return std::make_unique<SphinxRecognizer>(std::move(decoder));
}

} // namespace sollerin
