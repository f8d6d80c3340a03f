/*
 * Moves bytes through non-blocking descriptors, driven by socket notifiers on the run loop. The
 * reader collects blocks in a line buffer and hands on whole lines until the stream ends or a line
 * grows too long. The writer tries each write at once and turns its notifier on just while the
 * other end is full. Callbacks may destroy their object, so the code checks for that or touches no
 * member afterwards.
 */
#include "platform/core/Pipes.h"

#include "platform/core/SerialQueue.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace sollerin {

DescriptorWatch::DescriptorWatch(int descriptor, Event event, std::function<void()> onReady)
    : notifier_(
          new QSocketNotifier(descriptor, event == Event::readable ? QSocketNotifier::Read : QSocketNotifier::Write))
{
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, std::move(onReady));
}

DescriptorWatch::~DescriptorWatch()
{
    notifier_->setEnabled(false);
    notifier_->disconnect();
    // The notifier may be in the middle of calling us.
    notifier_->deleteLater();
}

void DescriptorWatch::setEnabled(bool enabled)
{
    notifier_->setEnabled(enabled);
}

// The watch is declared after the source, so it is destroyed first, while the descriptor is still
// open.
LineReader::LineReader(FileDescriptor source, qsizetype maxLineBytes, std::function<void(const QByteArray&)> onLine,
                       std::function<void(End)> onEnd)
    : source_(std::move(source))
    , lines_(maxLineBytes)
    , onLine_(std::move(onLine))
    , onEnd_(std::move(onEnd))
    , watch_(source_.get(), DescriptorWatch::Event::readable, [this] { read(); })
{
    setNonBlocking(source_.get());
}

void LineReader::read()
{
    const auto block = readSome(source_.get());
    if (!block)
        return;
    lines_.append(*block);

    // Held locally because a line callback may destroy this reader, after which no member may be
    // touched.
    const auto alive = lifetime_.watch();
    while (const auto line = lines_.next()) {
        notify(onLine_, *line);
        if (alive.expired())
            return;
    }
    // An empty block means end of stream. The descriptor would stay readable, so the watch must
    // stop or it would fire endlessly. An unfinished last line is not delivered.
    if (block->isEmpty() || lines_.overflowed()) {
        watch_.setEnabled(false);
        notify(onEnd_, lines_.overflowed() ? End::lineTooLong : End::closed);
    }
}

PipeWriter::PipeWriter(FileDescriptor destination, std::function<void()> onFailure)
    : destination_(std::move(destination))
    , onFailure_(std::move(onFailure))
    , watch_(
          std::make_unique<DescriptorWatch>(destination_.get(), DescriptorWatch::Event::writable, [this] { flush(); }))
{
    // This applies to the whole process. Without it, writing to a pipe with no reader would kill
    // the process instead of failing with EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    setNonBlocking(destination_.get());
    watch_->setEnabled(false);
}

bool PipeWriter::write(QByteArray bytes)
{
    if (closing_)
        return false;
    pending_.push_back(std::move(bytes));
    flush();
    return !closing_;
}

void PipeWriter::closeWhenWritten()
{
    if (!std::exchange(closing_, true))
        flush();
}

void PipeWriter::flush()
{
    while (!pending_.empty()) {
        QByteArray& bytes = pending_.front();
        const ssize_t count = TEMP_FAILURE_RETRY(::write(destination_.get(), bytes.constData(), bytes.size()));
        if (count < 0 && errno == EAGAIN)
            return watch_->setEnabled(true);
        if (count < 0) {
            close();
            // Posted for later so that the callback never runs inside the caller's write; the
            // guard drops it if the writer is gone by then.
            return postToMain(lifetime_.guard([this] { notify(onFailure_); }));
        }
        if (bytes.remove(0, count).isEmpty())
            pending_.pop_front();
    }
    if (closing_)
        close();
    else
        watch_->setEnabled(false);
}

void PipeWriter::close()
{
    closing_ = true;
    pending_.clear();
    // The watch has to go before its descriptor closes.
    watch_.reset();
    destination_.close();
}

} // namespace sollerin
