/*
 * Keeps questions from the meeting in order of arrival and hands them out singly. next() gives out
 * the oldest and, unless only listening, holds back the rest until consume() names its id or it
 * expires. Expiry is worked out inside accept(), next() and consume(), from the time they are
 * given.
 */
#include "Sollerin/realtime/LiveTurnQueue.h"

#include "platform/core/Text.h"
#include "platform/core/Uuid.h"

namespace sollerin {
namespace {

constexpr std::size_t mostWaiting = 4;
constexpr qsizetype maxQuestionUtf16Units = 500;
constexpr double turnLifeSeconds = 60;

} // namespace

void LiveTurnQueue::accept(const QString& text, double now)
{
    if (text.isEmpty() || text.size() > maxQuestionUtf16Units || hasControlCharacter(text)) {
        ++dropped_;
        return;
    }
    expire(now);
    // Counts a question that finds the queue full as well, but not one refused above for its form.
    ++questions_;
    if (queue_.size() < mostWaiting)
        queue_.push_back({newUuidText().toLower(), text, now + turnLifeSeconds});
    else
        ++dropped_;
}

std::optional<Reply> LiveTurnQueue::next(double now, bool listenOnly)
{
    expire(now);
    if (pending_ || queue_.empty())
        return std::nullopt;
    const Turn turn = std::move(queue_.front());
    queue_.pop_front();
    // When only listening no answer is awaited, so the following call may hand out another turn.
    if (!listenOnly)
        pending_ = turn;
    return succeed({{"turn", turn.id}, {"untrustedMeetingQuestion", turn.text}});
}

bool LiveTurnQueue::consume(const QString& id, double now)
{
    expire(now);
    if (!pending_ || pending_->id != id)
        return false;
    pending_.reset();
    return true;
}

void LiveTurnQueue::clear()
{
    queue_.clear();
    pending_.reset();
}

void LiveTurnQueue::expire(double now)
{
    // Handing a turn out doesn't renew its life: one taken 50 seconds after it arrived leaves 10
    // to consume it.
    if (pending_ && now >= pending_->expires) {
        pending_.reset();
        ++dropped_;
    }
    dropped_ += int(std::erase_if(queue_, [now](const Turn& turn) { return now >= turn.expires; }));
}

} // namespace sollerin
