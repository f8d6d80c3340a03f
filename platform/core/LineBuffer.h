#pragma once

#include <QByteArray>
#include <optional>

namespace sollerin {

// Cuts a byte stream into lines that end with a line feed. The limit does not count the line feed.
class LineBuffer {
public:
    explicit LineBuffer(qsizetype maxLineBytes)
        : maxLineBytes_(maxLineBytes)
    {
    }

    void append(QByteArrayView bytes) { pending_.append(bytes); }
    // The next whole line. None when there is none yet, or when the next one is too long.
    std::optional<QByteArray> next();
    // The next line, finished or not, is over the limit; nothing more will come out.
    bool overflowed() const;
    bool isEmpty() const { return pending_.isEmpty(); }

private:
    qsizetype maxLineBytes_;
    QByteArray pending_;
};

} // namespace sollerin
