/*
 * Scores analysed speech by running a JavaScript file in a QJSEngine and converting its answer to
 * JSON. score moves the work onto cueQueue_, where load creates the engine when there is none and
 * call passes the analysis to the script. The engine is created, used and destroyed on that queue
 * alone. Any failure discards it, so that the next request starts from a newly loaded script.
 */
#include "Sollerin/voices/CueScript.h"

#include "platform/core/Bundle.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Text.h"

#include <QJSEngine>
#include <QJSValueIterator>

#include <cmath>

namespace sollerin {
namespace {

// One mebibyte, 1,048,576 bytes.
constexpr qsizetype maxScriptBytes = 1 << 20;
// Also what ends a result that contains itself.
constexpr int deepestNesting = 8;

// One part that cannot be converted, such as undefined, fails the whole value. The outermost
// container has depth 0, so eight can be nested; a ninth, at depth 8, is refused, while a plain
// value there still passes.
std::optional<Json> jsonOf(const QJSValue& value, int depth = 0)
{
    // JSON has no way to write NaN or infinity.
    if (value.isNumber())
        return std::isfinite(value.toNumber()) ? std::optional<Json>(value.toNumber()) : std::nullopt;
    if (value.isBool())
        return Json(value.toBool());
    if (value.isString())
        return Json(value.toString());
    if (value.isNull())
        return Json(nullptr);
    // Functions, dates and errors also count as objects in QJSValue and would otherwise be
    // converted as if they were plain data.
    if (!value.isObject() || value.isCallable() || value.isDate() || value.isError() || depth == deepestNesting)
        return std::nullopt;

    Json json = value.isArray() ? Json::array() : Json::object();
    if (value.isArray()) {
        // A hole in the array reads as undefined and so fails the conversion.
        for (quint32 index = 0, count = value.property("length").toUInt(); index < count; ++index) {
            auto element = jsonOf(value.property(index), depth + 1);
            if (!element)
                return std::nullopt;
            json.push_back(std::move(*element));
        }
        return json;
    }
    for (QJSValueIterator members(value); members.next();) {
        auto member = jsonOf(members.value(), depth + 1);
        if (!member)
            return std::nullopt;
        json[members.name().toStdString()] = std::move(*member);
    }
    return json;
}

template <typename Range, typename Convert>
QJSValue arrayOf(QJSEngine& engine, const Range& elements, Convert convert)
{
    QJSValue array = engine.newArray(quint32(elements.size()));
    quint32 index = 0;
    for (const auto& element : elements)
        array.setProperty(index++, convert(element));
    return array;
}

} // namespace

CueScript::CueScript(QString path)
    : path_(std::move(path))
{
}

CueScript::~CueScript()
{
    // The engine belongs to the thread that created it, so it must go there and not with the other
    // members on the caller's thread.
    cueQueue_.sync([this] { cues_.reset(); });
}

CueScript& CueScript::shared()
{
    // Never destroyed: a render may still be scoring while the process exits.
    static auto* script = new CueScript(Bundle::main().resource("VisualEngine/cues.js"));
    return *script;
}

std::optional<Json> CueScript::score(const SpeechAnalysis& analysis)
{
    return cueQueue_.sync([&] {
        // An existing engine is reused; load runs only without one.
        auto score = cues_ || load() ? call(analysis) : std::nullopt;
        // Also clears the engine that a failed load leaves behind, which would otherwise be taken
        // for a loaded script next time.
        if (!score)
            cues_.reset();
        return score;
    });
}

bool CueScript::load()
{
    const auto bytes = readFile(path_, maxScriptBytes);
    const auto source = bytes ? decodeUtf8(*bytes) : std::nullopt;
    if (!source)
        return false;
    cues_ = std::make_unique<QJSEngine>();
    QStringList thrown;
    // A script can throw something that is not an Error, such as a string. The list of stack
    // frames reveals that case.
    return !cues_->evaluate(*source, path_, 1, &thrown).isError() && thrown.isEmpty();
}

std::optional<Json> CueScript::call(const SpeechAnalysis& analysis)
{
    // Each word becomes an array of time, text, endsQuestion and startsPhrase. The script receives
    // them by position, so the order matters.
    const QJSValue words = arrayOf(*cues_, analysis.words, [this](const SpeechAnalysis::Word& word) {
        return arrayOf(*cues_, QJSValueList{word.time, word.text, word.endsQuestion, word.startsPhrase},
                       std::identity());
    });
    const QJSValue energy = arrayOf(*cues_, analysis.energy, std::identity());

    // A call from C++ hands back whatever was thrown as if it had been returned.
    const QJSValue guarded = cues_->evaluate(
        "(function (...all) { try { return SpeechCues.score(...all); } catch (error) { return null; } })");
    auto score = jsonOf(guarded.call({words, energy, analysis.duration}));
    // The null that stands for a thrown error converts to valid JSON, so the test for an object is
    // what turns it into a failure.
    return score && score->is_object() ? score : std::nullopt;
}

} // namespace sollerin
