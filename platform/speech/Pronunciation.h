#pragma once

#include <string>
#include <vector>

namespace sollerin {

// The ways in which people may say a word that no dictionary has, such as a made-up name: as English spelling
// suggests, and with the plain vowels of most other languages. Each is a row of ARPAbet phones.
std::vector<std::string> guessPronunciations(const std::string& lowerCaseWord);

} // namespace sollerin
