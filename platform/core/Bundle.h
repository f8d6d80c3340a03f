#pragma once

#include "platform/core/Json.h"

namespace sollerin {

// The dictionary of an XML property list: texts, Booleans, integers, reals, lists and dictionaries.
std::optional<Json> parsePropertyList(const QByteArray& xml);
QByteArray writePropertyList(const Json& dictionary);

// A folder with Contents/Info.plist, Contents/MacOS and Contents/Resources. Its Info.plist is read once.
class Bundle {
public:
    explicit Bundle(QString path);

    // The innermost bundle around the running executable; for a program outside any, its own folder.
    static const Bundle& main();
    // For a program that lives outside the bundle it works on. Call it before anything uses `main`.
    static void adopt(const QString& path);

    const QString& path() const { return path_; }
    // An empty dictionary when Info.plist is missing or malformed.
    const Json& info() const { return info_; }
    std::optional<QString> identifier() const { return textAt(info_, "CFBundleIdentifier"); }

    QString resource(const QString& relativePath) const { return path_ + "/Contents/Resources/" + relativePath; }
    QString program(const QString& name) const { return path_ + "/Contents/MacOS/" + name; }

private:
    QString path_;
    Json info_;
};

// Where the running executable was when it was first asked for.
const QString& executablePath();

} // namespace sollerin
