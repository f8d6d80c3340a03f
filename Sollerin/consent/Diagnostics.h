#pragma once

#include "Sollerin/common/Reply.h"
#include "platform/core/FileDescriptor.h"
#include "platform/core/SerialQueue.h"

#include <sys/types.h>

namespace sollerin {

enum class DeviceLoss;

// The application's one event log: a week of session milestones as numbers and fixed words, never any content. At the
// first sign that its file is not as it left it, the log turns unavailable for good and leaves the file alone. Usable
// from any thread.
class Diagnostics {
public:
    enum class Event { open, review, armed, start, listening, mic, stop, closed, interrupted, quit, video, heartbeat };
    // `virtualDevices` is written "virtual".
    enum class Source { none, virtualDevices, mac };
    enum class Reason {
        none,
        muted,
        unmuted,
        unknown,
        route,
        clock,
        input,
        output,
        permission,
        provider,
        owner,
        withdrawn,
        roster,
        closed,
        unconfirmed,
        unexpectedExit,
        timeout,
        video,
        privacy,
        worker,
        other,
    };

    // The log's reason for the word, and the device loss, that ended a realtime session.
    static Reason terminal(const QString& reason, std::optional<DeviceLoss> loss = std::nullopt);

    struct Options {
        // The defaults are the folder in the user's application support, the system time and the bundle's build.
        std::optional<QString> directory;
        std::function<std::int64_t()> clock;
        std::optional<std::int64_t> build;
    };

    Diagnostics();
    explicit Diagnostics(Options options);

    // Returns at once. Of `timing` it takes "maximumScheduleDelayMS" and "maximumVerificationMS".
    void record(Event event, Source source = Source::none, Reason reason = Reason::none, std::int64_t elapsed = 0,
                const Json& timing = Json::object());
    // Waits until everything recorded so far is written.
    void flush();
    // "status", "read", "configure" and "clear".
    Reply dispatch(const Json& request);

private:
    struct Entry {
        std::int64_t at = 0;
        std::int64_t build = 0;
        Event event = Event::open;
        Source source = Source::none;
        Reason reason = Reason::none;
        std::int64_t elapsed = 0;
        std::int64_t delayMS = 0;
        std::int64_t verificationMS = 0;

        static std::optional<Entry> decode(const Json& json);
        OrderedJson encode() const;
    };
    struct State {
        bool enabled = true;
        std::int64_t revision = 1;
        std::vector<Entry> entries;

        static std::optional<State> decode(const QByteArray& bytes);
        QByteArray encode() const;
    };

    void open();
    // The folder's lock, held for one operation; without it the log is unavailable.
    FileDescriptor begin();
    FileDescriptor lockFolder() const;
    bool trustworthyFolder() const;
    QString filePath() const;
    bool prune();
    void append(Entry entry);
    void persist();

    Reply answer(const QString& action, const Json& request);
    Reply read(const Json& request) const;
    Reply change(const QString& action, const Json& request);
    Reply status() const;

    const QString directory_;
    const std::function<std::int64_t()> clock_;
    const std::int64_t build_;
    State state_;
    bool available_ = false;
    // The file as this process last wrote it.
    QByteArray retained_;
    std::optional<ino_t> inode_;
    SerialQueue queue_{"sollerin.diagnostic.file"};
};

} // namespace sollerin
