/*
 * Runs tasks on the main loop, on a queue's own thread or on a detached one. A queue keeps its
 * tasks sorted by due time in a state shared with its worker, which sleeps until the first is due
 * or the queue stops. The worker's own reference keeps that state alive when a task destroys the
 * queue it runs on.
 */
#include "platform/core/SerialQueue.h"

#include <QCoreApplication>
#include <condition_variable>
#include <map>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace sollerin {

using SteadyClock = std::chrono::steady_clock;

void postToMain(Task task)
{
    if (auto* application = QCoreApplication::instance()) {
        // Task is move-only; sharing it gives Qt a callable that can be copied. With no
        // application object the task is dropped.
        auto shared = std::make_shared<Task>(std::move(task));
        QMetaObject::invokeMethod(
            application, [shared = std::move(shared)] { (*shared)(); }, Qt::QueuedConnection);
    }
}

bool isMainThread()
{
    // On Linux the first thread's id equals the process id.
    return gettid() == getpid();
}

void runInBackground(Task task)
{
    std::thread(std::move(task)).detach();
}

struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable changed;
    // Tasks with equal times keep the order in which they were added.
    std::multimap<SteadyClock::time_point, Task> tasks;
    bool stopping = false;

    // Blocks until a task is due. After each wake-up it looks again, since an earlier task may
    // have been added. A null task tells the worker to end.
    Task next()
    {
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (tasks.empty())
                changed.wait(lock);
            else if (const auto due = tasks.begin()->first; due > SteadyClock::now())
                changed.wait_until(lock, due);
            else
                return std::move(tasks.extract(tasks.begin()).mapped());
        }
        return nullptr;
    }
};

SerialQueue::SerialQueue(const QString& label)
    : state_(std::make_shared<State>())
{
    // Linux allows 16 bytes for a thread name, with the closing NUL.
    constexpr int maxThreadNameBytes = 15;
    thread_ = std::thread([state = state_, name = label.section('.', -1).toUtf8().left(maxThreadNameBytes)] {
        pthread_setname_np(pthread_self(), name.constData());
        while (Task task = state->next())
            task();
    });
}

SerialQueue::~SerialQueue()
{
    {
        const std::lock_guard lock(state_->mutex);
        // Set under the mutex, so the worker cannot miss it between its test and its wait.
        state_->stopping = true;
    }
    state_->changed.notify_one();
    // A thread that joined itself would deadlock.
    if (isCurrent())
        thread_.detach();
    else
        thread_.join();
}

void SerialQueue::async(Task task)
{
    asyncAfter(0s, std::move(task));
}

void SerialQueue::asyncAfter(Seconds delay, Task task)
{
    // The task may destroy this queue before the call returns.
    const auto state = state_;
    {
        const std::lock_guard lock(state->mutex);
        // Rounds up so that a task does not start before its delay is over.
        state->tasks.emplace(SteadyClock::now() + std::chrono::ceil<SteadyClock::duration>(delay), std::move(task));
    }
    state->changed.notify_one();
}

} // namespace sollerin
