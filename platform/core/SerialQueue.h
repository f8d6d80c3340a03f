#pragma once

#include "platform/core/Clock.h"

#include <QString>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace sollerin {

using Task = std::move_only_function<void()>;

// Runs the task on a later turn of the main run loop. Callable from any thread.
void postToMain(Task task);
bool isMainThread();

namespace detail {

template <typename Work, typename Done>
Task thenOnMain(Work work, Done done)
{
    return [work = std::move(work), done = std::move(done)]() mutable {
        postToMain([result = work(), done = std::move(done)]() mutable { done(std::move(result)); });
    };
}

} // namespace detail

// A thread that runs tasks one at a time, in order. Destroying the queue waits for the running task and drops the
// rest, so a queue declared after the members that its tasks use may capture `this`.
class SerialQueue {
public:
    explicit SerialQueue(const QString& label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Task task);
    void asyncAfter(Seconds delay, Task task);

    // Runs `work` behind what is already queued and waits for its result; on the queue itself it runs at once.
    template <typename Work>
    auto sync(Work work)
    {
        if (isCurrent())
            return work();
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto result = task.get_future();
        async(std::move(task));
        return result.get();
    }

    // Runs `work` on the queue and hands its result to `done` on the main thread.
    template <typename Work, typename Done>
    void async(Work work, Done done)
    {
        async(detail::thenOnMain(std::move(work), std::move(done)));
    }

    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// Runs a task on a thread of its own that nobody waits for; the task must own everything it uses.
void runInBackground(Task task);

// The same, handing the result of `work` to `done` on the main thread.
template <typename Work, typename Done>
void runInBackground(Work work, Done done)
{
    runInBackground(detail::thenOnMain(std::move(work), std::move(done)));
}

} // namespace sollerin
