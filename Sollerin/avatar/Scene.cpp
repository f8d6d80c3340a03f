/*
 * Names scenes by text: three fixed ones and one per catalog pack, told apart by a prefix, so that
 * avatar:mira means pack mira.
 */
#include "Sollerin/avatar/Scene.h"

#include "Sollerin/avatar/Avatar.h"

namespace sollerin {
namespace {

constexpr QLatin1String packPrefix("avatar:");

} // namespace

std::vector<Scene> Scene::allCases()
{
    std::vector scenes = {intro(), slide(), off()};
    for (const auto& pack : Avatar::packs().value_or(std::vector<Avatar::Pack>()))
        scenes.push_back(Scene(packPrefix + pack.id));
    return scenes;
}

std::optional<Scene> Scene::from(const QString& rawValue)
{
    const Scene scene(rawValue);
    // A prefix isn't enough: if the catalog can't be read, only the fixed scenes are accepted.
    return std::ranges::count(allCases(), scene) > 0 ? std::optional(scene) : std::nullopt;
}

std::optional<QString> Scene::pack() const
{
    if (*this == intro())
        return "divu";
    return rawValue_.startsWith(packPrefix) ? std::optional(rawValue_.mid(packPrefix.size())) : std::nullopt;
}

} // namespace sollerin
