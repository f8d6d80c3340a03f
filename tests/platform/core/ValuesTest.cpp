/*
 * Checks the small value helpers at their borders: JSON, text, Base64, UUIDs, lines and property
 * lists. Most cases pair an input that is just acceptable with near misses, and a refusal is an
 * empty result. Round trips compare what was written with what is read back, so that types survive
 * as well as values.
 */
#include "platform/core/Bundle.h"
#include "platform/core/LineBuffer.h"
#include "platform/core/Text.h"
#include "platform/core/Uuid.h"
#include "tests/support/main/Testing.h"

using namespace sollerin;

TEST(Json, ReadersKeepTypesApart)
{
    // "big" is 2^53 + 1, which a double can't hold, so it survives only if it is never turned into
    // one. "huge" is 2^63, one more than a signed 64-bit integer can hold.
    const Json value =
        *parseJson(R"({"flag":true,"three":3,"real":3.0,"big":9007199254740993,"huge":9223372036854775808})");
    EXPECT_FALSE(integerAt(value, "flag"));
    EXPECT_FALSE(numberAt(value, "flag"));
    EXPECT_FALSE(boolAt(value, "three"));
    EXPECT_FALSE(integerAt(value, "real"));
    EXPECT_EQ(wholeNumberAt(value, "real"), 3);
    EXPECT_EQ(integerAt(value, "big"), 9007199254740993);
    EXPECT_FALSE(integerAt(value, "huge"));
    EXPECT_FALSE(textAt(Json::array(), "flag"));
    EXPECT_FALSE(hasOnlyKeys(value, {"flag", "three"}));
}

TEST(Json, RefusesMalformedAndHostileInput)
{
    // The third text needs its length of 4, as the zero byte would hide the x behind it. The last
    // one is well formed but nested 500 deep, so a limit on depth has to refuse it.
    for (const QByteArray& text : {QByteArray("{"), QByteArray("{} x"), QByteArray("{}\0x", 4), QByteArray("\"\xff\""),
                                   QByteArray(500, '[') + QByteArray(500, ']')})
        EXPECT_FALSE(parseJson(text)) << text.toStdString();
}

TEST(Json, TextsSurviveTheRoundTrip)
{
    // U+FEFF at the start looks like a byte order mark and must be kept as part of the text.
    const QString text = QString(QChar(0xFEFF)) + "é😀";
    const Json written = {{"text", text}, {"list", QStringList{"a", "b"}}, {"none", std::optional<int>()}};
    const Json read = *parseJson(toBytes(written));
    EXPECT_EQ(textAt(read, "text"), text);
    EXPECT_EQ(textListAt(read, "list"), (QStringList{"a", "b"}));
    EXPECT_TRUE(read.at("none").is_null());
}

TEST(Text, CountsAndCutsInEachUnit)
{
    // Two visible characters made of five scalars: e, an accent, a woman, a joiner and a laptop.
    // In UTF-8 they take 1 + 2 + 4 + 3 + 4 = 14 bytes.
    const QString text = "e\u0301👩‍💻";
    EXPECT_EQ(graphemeCount(text), 2);
    EXPECT_EQ(utf8Count(text), 14);
    EXPECT_EQ(prefixGraphemes(text, 1), "e\u0301");
    // Cutting by scalars may split a visible character: the third scalar is the woman without her
    // laptop.
    EXPECT_EQ(prefixScalars(text, 3), "e\u0301👩");
}

TEST(Text, DecodersAndPatternsAreStrict)
{
    EXPECT_EQ(decodeBase64("aGk="), "hi");
    for (const char* text : {"aGk", "aG k", "aGk=\n", "a-k=", "=aGk"})
        EXPECT_FALSE(decodeBase64(text)) << text;
    EXPECT_FALSE(decodeUtf8("a\xc3"));
    // In many pattern dialects $ also matches before a final newline, which must not count as a
    // whole match here.
    EXPECT_FALSE(matchesWhole("12\n", "[0-9]+"));
    EXPECT_FALSE(parseUuid('{' + newUuidText() + '}'));
    EXPECT_EQ(sentences("Ask Mr. Smith. He knows!"), (QStringList{"Ask Mr. Smith.", "He knows!"}));
}

TEST(LineBuffer, DeliversLinesUpToTheFirstThatIsTooLong)
{
    LineBuffer lines(3);
    lines.append("abc\nde");
    EXPECT_EQ(lines.next(), "abc");
    EXPECT_FALSE(lines.next());
    EXPECT_FALSE(lines.overflowed());
    // This completes "defg", four characters where three are allowed. The h behind it is short
    // enough but is held back too, as nothing is delivered after an overflow.
    lines.append("fg\nh\n");
    EXPECT_FALSE(lines.next());
    EXPECT_TRUE(lines.overflowed());
}

TEST(PropertyList, KeepsTypesAndRefusesDamage)
{
    // The & has to be escaped in XML, and the flag, the integer and the fraction must each keep
    // their own type.
    const Json info = {{"text", "1 & 2"}, {"flag", true}, {"count", 7}, {"nested", {{"list", {1.5, "x"}}}}};
    const QByteArray xml = writePropertyList(info);
    EXPECT_EQ(*parsePropertyList(xml), info);
    EXPECT_FALSE(parsePropertyList(xml.left(xml.size() / 2)));
}
