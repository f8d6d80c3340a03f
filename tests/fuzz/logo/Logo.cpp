#include "Sollerin/video/LogoFile.h"
#include "tests/fuzz/driver/Fuzz.h"

#include <cstdlib>

// What is kept of a logo is never more than was given, and is itself clean.
void fuzzOne(const QByteArray& input)
{
    const auto cleaned = sollerin::cleanPng(input);
    if (cleaned && (cleaned->size() > input.size() || sollerin::cleanPng(*cleaned).value_or(*cleaned) != *cleaned))
        std::abort();
}
