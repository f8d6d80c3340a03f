/*
 * Guesses how an unlisted word sounds, as rows of phones separated by spaces. One guess reads the
 * letters through a fixed table, a second varies that with a shorter vowel, and a third asks
 * Flite's CMU lexicon. guessPronunciations gathers them in that order and drops empty and repeated
 * ones, so it returns at most three.
 */
#include "platform/speech/Pronunciation.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string_view>

extern "C" {
#include <flite/flite.h>
cst_lexicon* cmu_lex_init();
}

namespace sollerin {
namespace {

struct Spelling {
    std::string_view letters;
    std::string_view phones;
};

// Longer spellings come first.
constexpr Spelling plainSpellings[] = {
    {"ch", "CH"}, {"sh", "SH"}, {"th", "TH"}, {"ph", "F"},  {"ng", "NG"}, {"ck", "K"}, {"qu", "K W"}, {"ee", "IY"},
    {"oo", "UW"}, {"ou", "UW"}, {"ai", "AY"}, {"ei", "EY"}, {"au", "AW"}, {"a", "AA"}, {"b", "B"},    {"c", "K"},
    {"d", "D"},   {"e", "EH"},  {"f", "F"},   {"g", "G"},   {"h", "HH"},  {"i", "IY"}, {"j", "JH"},   {"k", "K"},
    {"l", "L"},   {"m", "M"},   {"n", "N"},   {"o", "OW"},  {"p", "P"},   {"q", "K"},  {"r", "R"},    {"s", "S"},
    {"t", "T"},   {"u", "UW"},  {"v", "V"},   {"w", "W"},   {"x", "K S"}, {"y", "IY"}, {"z", "Z"},
};

void appendPhone(std::string& phones, std::string_view phone)
{
    if (!phones.empty())
        phones += ' ';
    phones += phone;
}

// Takes the first row that fits the front of the word, so "sh" wins over "s". Characters without a
// row, such as an apostrophe, are skipped, and a phone that repeats the one before is written
// once. A last "a" is weakened: "anna" gives "AA N AH".
std::string withPlainVowels(std::string_view word)
{
    std::string phones;
    std::string_view previous;
    while (!word.empty()) {
        const auto* spelling =
            std::ranges::find_if(plainSpellings, [&](const Spelling& row) { return word.starts_with(row.letters); });
        if (spelling == std::end(plainSpellings)) {
            word.remove_prefix(1);
            continue;
        }
        if (spelling->phones != previous)
            appendPhone(phones, word == "a" ? "AH" : spelling->phones);
        previous = spelling->phones;
        word.remove_prefix(spelling->letters.size());
    }
    return phones;
}

std::string byEnglishSpelling(const std::string& word)
{
    static std::mutex lexiconLock;
    const std::scoped_lock held(lexiconLock);
    static const cst_lexicon* const lexicon = cmu_lex_init();

    // The lookup hands over a list that must be deleted here, after its phones have been copied.
    // Stress digits go before the comparison below, so "ax0" is also recognised as "AX".
    cst_val* const found = lex_lookup(lexicon, word.c_str(), nullptr, nullptr);
    std::string phones;
    for (const cst_val* rest = found; rest != nullptr; rest = val_cdr(rest)) {
        std::string phone = val_string(val_car(rest));
        std::erase_if(phone, [](unsigned char letter) { return std::isdigit(letter); });
        std::ranges::transform(phone, phone.begin(), [](unsigned char letter) { return std::toupper(letter); });
        // The acoustic model does not tell the unstressed vowel from the stressed one.
        appendPhone(phones, phone == "AX" ? "AH" : phone);
    }
    delete_val(found);
    return phones;
}

// Changes the first occurrence only: "K IY K IY" becomes "K IH K IY". Without one the phones come
// back unchanged, and guessPronunciations drops the copy as a duplicate.
std::string replaced(std::string phones, std::string_view from, std::string_view to)
{
    if (const auto position = phones.find(from); position != std::string::npos)
        phones.replace(position, from.size(), to);
    return phones;
}

} // namespace

std::vector<std::string> guessPronunciations(const std::string& lowerCaseWord)
{
    const std::string plain = withPlainVowels(lowerCaseWord);
    std::vector<std::string> guesses;
    for (const auto& guess : {plain, replaced(plain, "IY", "IH"), byEnglishSpelling(lowerCaseWord)}) {
        if (!guess.empty() && std::ranges::find(guesses, guess) == guesses.end())
            guesses.push_back(guess);
    }
    return guesses;
}

} // namespace sollerin
