#include "Sollerin/stage/ScreenPage.h"
#include "tests/fuzz/driver/Fuzz.h"

#include <cstdlib>

using namespace sollerin;

// A body is only ever the tail of a successful HTML answer, and an address can only ever be one quoted line for curl.
void fuzzOne(const QByteArray& input)
{
    if (const auto body = ScreenPage::document(input)) {
        const auto head = input.first(input.indexOf("\r\n\r\n")).toLower();
        if (!input.endsWith(body->toUtf8()) || head.mid(8, 5) != " 200 " || !head.contains("text/html") ||
            head.contains("\r\nlocation:"))
            std::abort();
    }
    if (const auto address = ScreenPage::url(QString::fromUtf8(input))) {
        const auto line = ScreenPage::fetchInput(*address);
        if (line.count('"') != 2 || line.count('\n') != 1 || line.contains('\\'))
            std::abort();
    }
}
