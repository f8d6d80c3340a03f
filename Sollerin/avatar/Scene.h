#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace sollerin {

// What a synthetic frame shows: the introduction, the test slide, black, or one pack of the avatar catalog.
class Scene {
public:
    static Scene intro() { return Scene("intro"); }
    static Scene slide() { return Scene("slide"); }
    static Scene off() { return Scene("off"); }
    static std::vector<Scene> allCases();
    static std::optional<Scene> from(const QString& rawValue);

    const QString& rawValue() const { return rawValue_; }
    // The avatar pack that the scene shows, if it shows one.
    std::optional<QString> pack() const;

    bool operator==(const Scene&) const = default;

private:
    explicit Scene(QString rawValue)
        : rawValue_(std::move(rawValue))
    {
    }

    QString rawValue_;
};

} // namespace sollerin
