#pragma once

#include "Sollerin/common/Reply.h"
#include "platform/core/Defaults.h"

namespace sollerin {

// For each host, the settings of its last confirmed reply and a set that the assistant pinned as the best. `profile`
// is the id of a host profile or the word of a built-in host. Main thread.
class ConversationMemory {
public:
    struct Settings {
        QString voice;
        QString engine;
        QString style;
        QString response;
        QString graphics;
        double lips = 1;
        double gesture = 1;
        double distance = 0;
        bool earlySpeech = false;
        bool natural = false;
        bool idle = false;

        static std::optional<Settings> parse(const Json& fields);
        Json fields() const;

        bool operator==(const Settings&) const = default;
    };

    explicit ConversationMemory(Defaults& defaults = Defaults::standard());

    Reply status(const QString& profile);
    std::optional<Settings> last(const QString& profile);
    std::optional<Settings> best(const QString& profile);

    bool recordConfirmed(const QString& profile, const Settings& settings);
    bool pin(const QString& profile);
    bool unpin(const QString& profile);
    // Works also when what is stored cannot be read.
    bool clear(const QString& profile);

    // Grows with every change, one made elsewhere included, and when another host is read.
    std::int64_t revision() const { return revision_; }

private:
    struct Pair {
        std::optional<Settings> last;
        std::optional<Settings> best;
    };

    static std::optional<Pair> decode(const QByteArray& bytes);
    std::optional<Pair> read(const QString& profile);
    // Writes for the host that was read last, unless somebody else has written since.
    bool write(const Pair& pair);

    Defaults& defaults_;
    std::optional<QString> selected_;
    std::optional<QByteArray> observed_;
    std::int64_t revision_ = 1;
};

} // namespace sollerin
