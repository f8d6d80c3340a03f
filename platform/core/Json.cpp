/*
 * Turns untrusted bytes into a Json value and back, and reads single values out of it without
 * throwing. Input passes a scan for NUL bytes and for nesting before the parser sees it, since
 * later recursion runs on the same depth. The typed readers come in two layers: one judges a value
 * by itself, the other looks up a key first and passes what it finds to the first. Malformed text,
 * an absent key and a value of the wrong type all come back as an empty result, so callers need no
 * exception handling.
 */
#include "platform/core/Json.h"

#include <algorithm>
#include <cmath>
#include <limits>

template class nlohmann::basic_json<>;

namespace sollerin {
namespace {

// Copying and writing a value recurse, so hostile nesting is refused before it is parsed.
constexpr int maxDepth = 128;

// Counts open brackets outside strings without building anything, so its own stack use stays
// constant. 128 nested lists pass; the 129th opening bracket is refused. Unbalanced brackets are
// left for the parser to reject.
bool nestsTooDeeply(QByteArrayView bytes)
{
    int depth = 0;
    bool inText = false;
    for (qsizetype index = 0; index < bytes.size(); ++index) {
        const char byte = bytes[index];
        // Skips the escaped byte too, so that the quote in \" does not end the string and expose
        // brackets that are mere text.
        if (inText && byte == '\\')
            ++index;
        else if (byte == '"')
            inText = !inText;
        else if (!inText && (byte == '[' || byte == '{') && ++depth > maxDepth)
            return true;
        else if (!inText && (byte == ']' || byte == '}'))
            --depth;
    }
    return false;
}

template <typename AnyJson>
QByteArray compact(const AnyJson& value)
{
    // The replace handler writes U+FFFD for invalid UTF-8; the library's default would throw on
    // such a string.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, AnyJson::error_handler_t::replace));
}

template <typename T>
std::optional<T> read(const Json& object, std::string_view key, std::optional<T> (*reader)(const Json&))
{
    const Json* member = memberAt(object, key);
    return member ? reader(*member) : std::nullopt;
}

} // namespace

std::optional<Json> parseJson(QByteArrayView bytes)
{
    // The parser takes a NUL for the end of input and would ignore whatever follows it.
    if (std::ranges::find(bytes, '\0') != bytes.end() || nestsTooDeeply(bytes))
        return std::nullopt;
    // With exceptions off, a syntax error yields a discarded value, which must be tested before
    // use.
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    // Json can be built from almost anything, optionals included, so in_place states plainly that
    // the value itself is to be moved in.
    return std::optional<Json>(std::in_place, std::move(value));
}

std::optional<Json> parseJsonObject(QByteArrayView bytes)
{
    auto value = parseJson(bytes);
    if (value && !value->is_object())
        value.reset();
    return value;
}

QByteArray toBytes(const Json& value)
{
    return compact(value);
}
QByteArray toBytes(const OrderedJson& value)
{
    return compact(value);
}
QByteArray toLine(const Json& value)
{
    return compact(value) + '\n';
}
QByteArray toLine(const OrderedJson& value)
{
    return compact(value) + '\n';
}

std::optional<bool> asBool(const Json& value)
{
    return value.is_boolean() ? std::optional(value.get<bool>()) : std::nullopt;
}

std::optional<std::int64_t> asInteger(const Json& value)
{
    if (!value.is_number_integer())
        return std::nullopt;
    // The library stores non-negative parsed integers as unsigned, and a plain get would wrap the
    // large ones: 9223372036854775808 would become negative.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    return value.get<std::int64_t>();
}

std::optional<std::int64_t> asWholeNumber(const Json& value)
{
    if (!value.is_number_float())
        return asInteger(value);
    const double number = value.get<double>();
    // The range test must precede the cast, which is undefined for values that do not fit. 3.0
    // gives 3 and 3.5 gives none; NaN fails the first comparison and infinity the second.
    if (number != std::trunc(number) || std::abs(number) >= 0x1p63)
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

std::optional<double> asNumber(const Json& value)
{
    if (!value.is_number() || !std::isfinite(value.get<double>()))
        return std::nullopt;
    return value.get<double>();
}

std::optional<QString> asText(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    // Qt drops a leading byte-order mark, which would hide it from the checks on invisible characters.
    return QString::fromStdString(' ' + value.get_ref<const std::string&>()).remove(0, 1);
}

// One element that is no text makes the whole result none, while an empty list gives an empty
// result.
std::optional<QStringList> asTextList(const Json& value)
{
    if (!value.is_array())
        return std::nullopt;
    QStringList texts;
    for (const Json& element : value) {
        const auto text = asText(element);
        if (!text)
            return std::nullopt;
        texts.append(*text);
    }
    return texts;
}

// The pointer leads into the object itself and is valid while that member stays in place, so do
// not pass a temporary object.
const Json* memberAt(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const Json* objectAt(const Json& object, std::string_view key)
{
    const Json* member = memberAt(object, key);
    return member && member->is_object() ? member : nullptr;
}

const Json* listAt(const Json& object, std::string_view key)
{
    const Json* member = memberAt(object, key);
    return member && member->is_array() ? member : nullptr;
}

std::optional<bool> boolAt(const Json& object, std::string_view key)
{
    return read(object, key, asBool);
}
std::optional<std::int64_t> integerAt(const Json& object, std::string_view key)
{
    return read(object, key, asInteger);
}
std::optional<std::int64_t> wholeNumberAt(const Json& object, std::string_view key)
{
    return read(object, key, asWholeNumber);
}
std::optional<double> numberAt(const Json& object, std::string_view key)
{
    return read(object, key, asNumber);
}
std::optional<QString> textAt(const Json& object, std::string_view key)
{
    return read(object, key, asText);
}
std::optional<QStringList> textListAt(const Json& object, std::string_view key)
{
    return read(object, key, asTextList);
}
// A member holding null counts as present, which tells it apart from an absent one where the typed
// readers answer none for both.
bool hasKey(const Json& object, std::string_view key)
{
    return memberAt(object, key) != nullptr;
}

// Compares how many of the keys are present with the object's size. For keys a, b and c, an object
// with a and b gives 2 of 2 and passes; one with a and x gives 1 of 2 and fails. The keys must be
// distinct, as a repeated one would be counted twice.
bool hasOnlyKeys(const Json& object, KeyList keys)
{
    const auto present = std::ranges::count_if(keys, [&](std::string_view key) { return hasKey(object, key); });
    return object.is_object() && static_cast<std::size_t>(present) == object.size();
}

bool hasExactlyKeys(const Json& object, KeyList keys)
{
    return object.size() == keys.size() && hasOnlyKeys(object, keys);
}

// The merge is shallow: {"a":{"x":1}} with {"a":{"y":2}} gives {"a":{"y":2}}. A base that is no
// object counts as empty, and an extra that is none changes nothing.
Json merged(Json base, const Json& extra)
{
    if (!base.is_object())
        base = Json::object();
    if (extra.is_object())
        base.update(extra);
    return base;
}

} // namespace sollerin
