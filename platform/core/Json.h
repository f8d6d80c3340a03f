#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

// Texts, and optionals (none is null), can be written straight into a Json. Reading goes through the typed readers.
template <>
struct nlohmann::adl_serializer<QString> {
    template <typename AnyJson>
    static void to_json(AnyJson& json, const QString& text)
    {
        json = text.toStdString();
    }
};

template <typename T>
struct nlohmann::adl_serializer<std::optional<T>> {
    template <typename AnyJson>
    static void to_json(AnyJson& json, const std::optional<T>& value)
    {
        json = value ? AnyJson(*value) : AnyJson(nullptr);
    }
};

namespace sollerin {

// Keys are written sorted. Beware that `Json x{y}` makes a list, and that `Json{}` is null, not `Json::object()`.
using Json = nlohmann::json;
// Keys are written in the order in which they were added.
using OrderedJson = nlohmann::ordered_json;
using KeyList = std::initializer_list<std::string_view>;

// None for malformed text, invalid UTF-8 or nesting deeper than any of our formats.
std::optional<Json> parseJson(QByteArrayView bytes);
std::optional<Json> parseJsonObject(QByteArrayView bytes);

// Compact UTF-8; the line forms end with a line feed.
QByteArray toBytes(const Json& value);
QByteArray toBytes(const OrderedJson& value);
QByteArray toLine(const Json& value);
QByteArray toLine(const OrderedJson& value);

// A Boolean is never a number. `asInteger` refuses 3.0, `asWholeNumber` takes it; `asNumber` is finite.
std::optional<bool> asBool(const Json& value);
std::optional<std::int64_t> asInteger(const Json& value);
std::optional<std::int64_t> asWholeNumber(const Json& value);
std::optional<double> asNumber(const Json& value);
std::optional<QString> asText(const Json& value);
std::optional<QStringList> asTextList(const Json& value);

// The readers below answer none (or null) when `object` is no object, lacks the key or holds another type there.
const Json* memberAt(const Json& object, std::string_view key);
const Json* objectAt(const Json& object, std::string_view key);
const Json* listAt(const Json& object, std::string_view key);
std::optional<bool> boolAt(const Json& object, std::string_view key);
std::optional<std::int64_t> integerAt(const Json& object, std::string_view key);
std::optional<std::int64_t> wholeNumberAt(const Json& object, std::string_view key);
std::optional<double> numberAt(const Json& object, std::string_view key);
std::optional<QString> textAt(const Json& object, std::string_view key);
std::optional<QStringList> textListAt(const Json& object, std::string_view key);

bool hasKey(const Json& object, std::string_view key);
// An object with no key outside `keys`; some may be absent.
bool hasOnlyKeys(const Json& object, KeyList keys);
bool hasExactlyKeys(const Json& object, KeyList keys);

// `base` with the members of `extra` added; those of `extra` win.
Json merged(Json base, const Json& extra);

} // namespace sollerin

// Instantiated once, in Json.cpp, which spares every other file the work.
extern template class nlohmann::basic_json<>;
