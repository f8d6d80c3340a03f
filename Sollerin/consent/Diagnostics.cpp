/*
 * Keeps a short event log in one private JSON file and answers requests about it. After
 * construction, work on the state runs on queue_: record() queues its entry and returns, while
 * dispatch() and flush() wait their turn. An operation first calls begin(), which locks the folder
 * and compares the file with the inode and bytes of the last write; persist() then rewrites the
 * whole file and notes both anew. Only open() turns available_ on, from the constructor; a failed
 * check or write turns it off for the rest of the object's life.
 */
#include "Sollerin/consent/Diagnostics.h"

#include "Sollerin/common/EditionInfo.h"
#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sollerin {
namespace {

using Event = Diagnostics::Event;
using Source = Diagnostics::Source;
using Reason = Diagnostics::Reason;

// Clock readings and revisions stay below this, so that every JSON reader gets them exactly.
constexpr std::int64_t safeInteger = 9'007'199'254'740'990;
constexpr std::int64_t retentionDays = 7;
// Seven days make 604,800 seconds.
constexpr std::int64_t lifetimeSeconds = retentionDays * 86'400;
constexpr size_t capacity = 256;
// With 256 entries this leaves just under 512 bytes for each; persist() makes the log unavailable
// rather than write more.
constexpr qsizetype maxFileBytes = 131'072;
// record() clamps to this limit and the next, and Entry::decode() rejects what exceeds them.
// Lowering either can therefore make an existing file unreadable at the next start.
constexpr std::int64_t maxElapsedSeconds = 7200;
constexpr std::int64_t maxTimingMilliseconds = 10'000;
constexpr std::int64_t defaultReadLimit = 16;
constexpr std::int64_t maxReadLimit = 40;

// These words are stored in the file. Renaming or removing one, here or in the two tables below,
// makes State::decode() reject a file that still holds it.
constexpr auto eventWords = words<Event>({
    {Event::open, "open"},
    {Event::review, "review"},
    {Event::armed, "armed"},
    {Event::start, "start"},
    {Event::listening, "listening"},
    {Event::mic, "mic"},
    {Event::stop, "stop"},
    {Event::closed, "closed"},
    {Event::interrupted, "interrupted"},
    {Event::quit, "quit"},
    {Event::video, "video"},
    {Event::heartbeat, "heartbeat"},
});
constexpr auto sourceWords =
    words<Source>({{Source::none, "none"}, {Source::virtualDevices, "virtual"}, {Source::mac, "mac"}});
constexpr auto reasonWords = words<Reason>({
    {Reason::none, "none"},
    {Reason::muted, "muted"},
    {Reason::unmuted, "unmuted"},
    {Reason::unknown, "unknown"},
    {Reason::route, "route"},
    {Reason::clock, "clock"},
    {Reason::input, "input"},
    {Reason::output, "output"},
    {Reason::permission, "permission"},
    {Reason::provider, "provider"},
    {Reason::owner, "owner"},
    {Reason::withdrawn, "withdrawn"},
    {Reason::roster, "roster"},
    {Reason::closed, "closed"},
    {Reason::unconfirmed, "unconfirmed"},
    {Reason::unexpectedExit, "unexpected_exit"},
    {Reason::timeout, "timeout"},
    {Reason::video, "video"},
    {Reason::privacy, "privacy"},
    {Reason::worker, "worker"},
    {Reason::other, "other"},
});

// When one of these is the last stored entry at start, nothing recorded the session's end, and
// open() adds an interruption.
bool isLive(Event event)
{
    return isOneOf(event, Event::start, Event::listening, Event::mic, Event::video, Event::heartbeat);
}

std::optional<std::int64_t> numberWithin(const Json& object, std::string_view key, std::int64_t low, std::int64_t high)
{
    const auto number = wholeNumberAt(object, key);
    // An empty optional compares less than any number, so a missing or unsuitable member fails the
    // first test.
    return number >= low && number <= high ? number : std::nullopt;
}

std::optional<ino_t> inodeOf(const QString& path)
{
    struct stat status {};
    // lstat reports a symbolic link itself, so a link put in the file's place does not pass for
    // its target.
    return lstat(QFile::encodeName(path), &status) == 0 ? std::optional(status.st_ino) : std::nullopt;
}

// The inode of a file that is exactly what the log writes: a regular file with one link, the user's, mode 0600 and
// within the size limit.
std::optional<ino_t> writtenInodeOf(const QString& path)
{
    struct stat status {};
    if (lstat(QFile::encodeName(path), &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 ||
        status.st_uid != getuid() || (status.st_mode & 07777) != 0600 || status.st_size > maxFileBytes)
        return std::nullopt;
    return status.st_ino;
}

} // namespace

// Every member is required and must be in range; members not named here are ignored.
std::optional<Diagnostics::Entry> Diagnostics::Entry::decode(const Json& json)
{
    const auto at = numberWithin(json, "at", 1, INT64_MAX);
    const auto build = numberWithin(json, "build", 1, INT64_MAX);
    const auto event = eventWords.parse(textAt(json, "event"));
    const auto source = sourceWords.parse(textAt(json, "source"));
    const auto reason = reasonWords.parse(textAt(json, "reason"));
    const auto elapsed = numberWithin(json, "elapsed", 0, maxElapsedSeconds);
    const auto delay = numberWithin(json, "delayMS", 0, maxTimingMilliseconds);
    const auto verification = numberWithin(json, "verificationMS", 0, maxTimingMilliseconds);
    if (!at || !build || !event || !source || !reason || !elapsed || !delay || !verification)
        return std::nullopt;
    return Entry{*at, *build, *event, *source, *reason, *elapsed, *delay, *verification};
}

OrderedJson Diagnostics::Entry::encode() const
{
    return {{"at", at},
            {"build", build},
            {"event", eventWords.word(event)},
            {"source", sourceWords.word(source)},
            {"reason", reasonWords.word(reason)},
            {"elapsed", elapsed},
            {"delayMS", delayMS},
            {"verificationMS", verificationMS}};
}

std::optional<Diagnostics::State> Diagnostics::State::decode(const QByteArray& bytes)
{
    // Unparsable bytes become an empty value, which then fails the checks on the members below.
    const Json json = parseJsonObject(bytes).value_or(Json());
    const auto enabled = boolAt(json, "enabled");
    const auto revision = numberWithin(json, "revision", 1, safeInteger - 1);
    const auto* const list = listAt(json, "entries");
    if (!enabled || !revision || !list || list->size() > capacity)
        return std::nullopt;

    State state{*enabled, *revision, {}};
    for (const auto& element : *list) {
        const auto entry = Entry::decode(element);
        // One bad entry rejects the whole file, so open() leaves it as it is instead of rewriting
        // it without that entry.
        if (!entry)
            return std::nullopt;
        state.entries.push_back(*entry);
    }
    return state;
}

QByteArray Diagnostics::State::encode() const
{
    auto list = OrderedJson::array();
    for (const auto& entry : entries)
        list.push_back(entry.encode());
    return toBytes(OrderedJson{{"enabled", enabled}, {"revision", revision}, {"entries", list}});
}

Diagnostics::Diagnostics()
    : Diagnostics(Options())
{
}

Diagnostics::Diagnostics(Options options)
    : directory_(options.directory ? *options.directory : folders::applicationSupport() + "/Sollerin Diagnostics")
    , clock_(options.clock ? options.clock : [] { return std::int64_t(wallTime()); })
    , build_(options.build.value_or(std::max(EditionInfo::current().build, 1)))
{
    // The constructor waits until the file has been read and the opening entry handled. queue_ is
    // the last member, so it is built after the state its tasks use and destroyed before it.
    queue_.sync([this] { open(); });
}

void Diagnostics::record(Event event, Source source, Reason reason, std::int64_t elapsed, const Json& timing)
{
    // `timing` is read here, before the task is queued, because the caller's object may be gone
    // when the task runs. Missing values become 0 and large ones are cut, for example 12,000 to
    // 10,000, so that the entry can be decoded later.
    const auto milliseconds = [&](std::string_view key) {
        return std::clamp<std::int64_t>(integerAt(timing, key).value_or(0), 0, maxTimingMilliseconds);
    };
    const Entry entry{.event = event,
                      .source = source,
                      .reason = reason,
                      .elapsed = std::clamp<std::int64_t>(elapsed, 0, maxElapsedSeconds),
                      .delayMS = milliseconds("maximumScheduleDelayMS"),
                      .verificationMS = milliseconds("maximumVerificationMS")};
    queue_.async([this, entry] {
        // The lock lives to the end of this statement, so append() writes while holding it.
        // Whether the log is enabled is decided when the task runs, not when record() was called.
        if (const auto lock = begin(); lock && state_.enabled)
            append(entry);
    });
}

void Diagnostics::flush()
{
    // The empty task gets its turn after those queued before it.
    queue_.sync([] {});
}

Reply Diagnostics::dispatch(const Json& request)
{
    const auto action = textAt(request, "action");
    if (!action)
        return refuse(Refusal::invalid);
    return queue_.sync([&] {
        // Held until the answer is complete, since answer() may rewrite the file.
        const auto lock = begin();
        // Even a status request removes expired entries from the file, so "stored" does not count
        // them.
        if (available_ && prune())
            persist();
        return answer(*action, request);
    });
}

void Diagnostics::open()
{
    const auto lock = lockFolder();
    if (!lock)
        return;
    // A missing file is a fresh start with the default state. Any other read error, or contents
    // that do not decode, returns with available_ still false and the file untouched.
    if (const auto bytes = readPrivateFile(filePath(), maxFileBytes); bytes || bytes.error() != FileError::missing) {
        const auto stored = bytes ? State::decode(*bytes) : std::nullopt;
        if (!stored)
            return;
        state_ = *stored;
    }

    // Must come before the steps below, because persist() does nothing while this is false.
    available_ = true;
    // The result can be ignored, as both paths below write the file. Pruning first also means that
    // a live entry older than a week is not reported as interrupted.
    prune();
    if (!state_.enabled) {
        state_.entries.clear();
        return persist();
    }
    // If the last entry is a heartbeat with 300 elapsed seconds, the log gains "interrupted" with
    // the same source and 300 seconds, then "open".
    if (!state_.entries.empty() && isLive(state_.entries.back().event)) {
        const Entry last = state_.entries.back();
        append({.event = Event::interrupted,
                .source = last.source,
                .reason = Reason::unexpectedExit,
                .elapsed = last.elapsed});
    }
    append({.event = Event::open});
}

FileDescriptor Diagnostics::begin()
{
    auto lock = available_ ? lockFolder() : FileDescriptor();
    // The inode reveals a replacement with equal contents, the bytes an edit in place. A busy lock
    // also ends here, and available_ then stays false.
    available_ = lock && inodeOf(filePath()) == inode_ && readPrivateFile(filePath(), maxFileBytes) == retained_;
    return available_ ? std::move(lock) : FileDescriptor();
}

FileDescriptor Diagnostics::lockFolder() const
{
    // A clock or build outside these bounds stops the log before it can write an entry that
    // decoding or a JSON reader could not handle.
    if (build_ < 1 || build_ > INT32_MAX || clock_() < 1 || clock_() >= safeInteger || !trustworthyFolder())
        return {};
    FileDescriptor folder(::open(QFile::encodeName(directory_), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Does not wait for another holder. The lock belongs to this open descriptor, so a second log
    // on the same folder in this process is refused too, and closing the descriptor releases it.
    if (!folder || flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    return folder;
}

bool Diagnostics::trustworthyFolder() const
{
    const QString parent = QFileInfo(directory_).path();
    // The canonical path differs if a symbolic link lies on the way to the parent, and is empty if
    // the parent does not exist; both fail.
    return geteuid() == getuid() && QFileInfo(parent).canonicalFilePath() == parent && makePrivateFolder(directory_);
}

QString Diagnostics::filePath() const
{
    return directory_ + "/events-v1.json";
}

bool Diagnostics::prune()
{
    const auto now = clock_();
    // With now at 1,000,000, an entry at 395,200 goes and one at 395,201 stays. Entries from the
    // future, left after the clock was set back, go as well.
    return std::erase_if(state_.entries,
                         [now](const Entry& entry) { return entry.at <= now - lifetimeSeconds || entry.at > now; }) > 0;
}

void Diagnostics::append(Entry entry)
{
    prune();
    // The time is that of the write on the queue, not of the call to record().
    entry.at = clock_();
    entry.build = build_;
    state_.entries.push_back(entry);
    // The list grows by one at a time, so dropping the oldest entry is enough to return to 256.
    if (state_.entries.size() > capacity)
        state_.entries.erase(state_.entries.begin());
    persist();
}

void Diagnostics::persist()
{
    if (!available_)
        return;
    // An existing file that cannot be read as a private file is not overwritten; a missing one may
    // be created.
    const auto present = readPrivateFile(filePath(), maxFileBytes);
    // begin() compares the file with these bytes next time, so they must be exactly the ones
    // written.
    retained_ = state_.encode();
    available_ = trustworthyFolder() && (present || present.error() == FileError::missing) &&
                 retained_.size() <= maxFileBytes && writePrivateFile(filePath(), retained_);
    // Anyone who can reach the folder could have linked or changed the file since the rename put it in place.
    inode_ = available_ ? writtenInodeOf(filePath()) : std::nullopt;
    available_ = available_ && inode_.has_value();
}

Reply Diagnostics::answer(const QString& action, const Json& request)
{
    if (action == "status" && request.size() == 1)
        return status();
    if (action == "read")
        return read(request);
    if (isOneOf(action, "configure", "clear"))
        return change(action, request);
    return refuse(Refusal::invalid);
}

Reply Diagnostics::read(const Json& request) const
{
    // A missing limit means 16; one that is present but not a whole number from 1 to 40 is
    // refused.
    const auto limit = hasKey(request, "limit") ? numberWithin(request, "limit", 1, maxReadLimit) : defaultReadLimit;
    if (!limit || !hasOnlyKeys(request, {"action", "limit"}))
        return refuse(Refusal::invalid);

    Reply reply = status();
    if (available_ && state_.enabled) {
        // The newest entries, oldest first. With five stored and a limit of 16, the span is cut to
        // five.
        for (const auto& entry : std::span(state_.entries).last(std::min(size_t(*limit), state_.entries.size())))
            reply["entries"].push_back(Json(entry.encode()));
    }
    return reply;
}

Reply Diagnostics::change(const QString& action, const Json& request)
{
    if (!available_)
        return refuse(Refusal::unavailable);
    // A missing or out-of-range revision is stale too. The upper bound leaves room for the
    // increment below, whose result State::decode() must still accept.
    if (numberWithin(request, "revision", 1, safeInteger - 2) != state_.revision)
        return refuse(Refusal::stale);

    const bool clearing = action == "clear";
    const auto enabled = clearing ? state_.enabled : boolAt(request, "enabled");
    // "clear" takes the action and the revision; "configure" also needs "enabled". The count
    // refuses any further member.
    if (!enabled || request.size() != (clearing ? 2 : 3))
        return refuse(Refusal::invalid);

    state_.enabled = *enabled;
    // Switching the log off deletes its entries, while configuring it as enabled keeps them.
    if (clearing || !state_.enabled)
        state_.entries.clear();
    ++state_.revision;
    persist();
    // persist() reports failure through available_, so the flag is read again here.
    return available_ ? status() : refuse(Refusal::unavailable);
}

Reply Diagnostics::status() const
{
    // An unavailable log still gives a successful reply, with "available" false and nothing
    // stored. read() fills the empty list.
    return succeed({{"available", available_},
                    {"enabled", available_ && state_.enabled},
                    {"revision", state_.revision},
                    {"capacity", capacity},
                    {"retentionDays", retentionDays},
                    {"stored", available_ ? state_.entries.size() : 0},
                    {"entries", Json::array()}});
}

} // namespace sollerin
