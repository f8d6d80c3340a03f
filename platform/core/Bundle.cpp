/*
 * Translates XML property lists to and from Json, and locates the bundle that the program belongs
 * to. Reading and writing are a pair of recursive functions over the same element names, and a
 * fault found while reading is left on the reader for the caller to check at the end. The main
 * bundle is built on first use from the executable's path and may be replaced afterwards.
 */
#include "platform/core/Bundle.h"

#include "platform/core/PrivateFiles.h"

#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace sollerin {
namespace {

constexpr qsizetype maxInfoBytes = 1 << 20;
// Bounds the recursion. The outermost dictionary has depth 0, and a container at depth 32 is read
// as plain text, which fails and so rejects the whole list.
constexpr int maxDepth = 32;

// Expects the reader on a start element and leaves it at the matching end. After an error the
// returned value means nothing.
Json readValue(QXmlStreamReader& reader, int depth)
{
    const QString tag = reader.name().toString();
    if (tag == "dict" && depth < maxDepth) {
        Json members = Json::object();
        while (reader.readNextStartElement()) {
            const bool isKey = reader.name() == u"key";
            const std::string key = reader.readElementText().toStdString();
            // A child that is not a key, or a key without a value, raises an error, which also
            // ends the loop. For a repeated key the last value wins.
            if (isKey && reader.readNextStartElement())
                members[key] = readValue(reader, depth + 1);
            else
                reader.raiseError();
        }
        return members;
    }
    if (tag == "array" && depth < maxDepth) {
        Json elements = Json::array();
        while (reader.readNextStartElement())
            elements.push_back(readValue(reader, depth + 1));
        return elements;
    }

    const QString text = reader.readElementText();
    if (tag == "string")
        return text;
    if (tag == "true" || tag == "false")
        return tag == "true";
    bool isNumber = false;
    Json number = tag == "integer" ? Json(text.toLongLong(&isNumber)) : Json(text.toDouble(&isNumber));
    // Any other tag, such as "date" or "data", is refused even if its text reads as a number.
    if (!isNumber || (tag != "integer" && tag != "real"))
        reader.raiseError();
    return number;
}

void writeValue(QXmlStreamWriter& writer, const Json& value)
{
    if (value.is_structured()) {
        writer.writeStartElement(value.is_object() ? "dict" : "array");
        for (const auto& member : value.items()) {
            if (value.is_object())
                writer.writeTextElement("key", QString::fromStdString(member.key()));
            writeValue(writer, member.value());
        }
        writer.writeEndElement();
    } else if (value.is_boolean()) {
        writer.writeEmptyElement(value.get<bool>() ? "true" : "false");
    } else if (value.is_number()) {
        writer.writeTextElement(value.is_number_float() ? "real" : "integer", QString::fromUtf8(toBytes(value)));
    } else {
        // Whatever `asText` gives no text for is written as an empty string.
        writer.writeTextElement("string", asText(value).value_or(QString()));
    }
}

Bundle& mainBundle()
{
    // Never destroyed, so references to it hold while the process exits.
    static auto& bundle = *[] {
        // The last match finds the innermost bundle: "/a/Contents/b/Contents/MacOS/c" gives
        // "/a/Contents/b".
        const qsizetype contents = executablePath().lastIndexOf("/Contents/");
        return new Bundle(contents < 0 ? QFileInfo(executablePath()).path() : executablePath().left(contents));
    }();
    return bundle;
}

} // namespace

std::optional<Json> parsePropertyList(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != u"plist" || !reader.readNextStartElement())
        return std::nullopt;
    Json value = readValue(reader, 0);
    if (reader.hasError() || !value.is_object())
        return std::nullopt;
    return std::optional<Json>(std::in_place, std::move(value));
}

QByteArray writePropertyList(const Json& dictionary)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement("plist");
    writer.writeAttribute("version", "1.0");
    writeValue(writer, dictionary);
    writer.writeEndDocument();
    return xml;
}

// `info_` is read through `path_`, so `path_` must stay declared first.
Bundle::Bundle(QString path)
    : path_(std::move(path))
    , info_(parsePropertyList(readFile(path_ + "/Contents/Info.plist", maxInfoBytes).value_or(QByteArray()))
                .value_or(Json::object()))
{
}

const Bundle& Bundle::main()
{
    return mainBundle();
}

void Bundle::adopt(const QString& path)
{
    // Assigns over the existing object, so references already obtained from `main` show the new
    // bundle. Nothing guards this against other threads reading it.
    mainBundle() = Bundle(path);
}

const QString& executablePath()
{
    // Kept from the first call, because the link's target changes when the file is renamed or
    // deleted.
    static const QString path = QFileInfo("/proc/self/exe").symLinkTarget();
    return path;
}

} // namespace sollerin
