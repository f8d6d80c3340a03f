/*
 * Both methods look for the first pending line feed: with a limit of 4, "abcd\n" comes out, while
 * "abcde" overflows before its end arrives.
 */
#include "platform/core/LineBuffer.h"

namespace sollerin {

std::optional<QByteArray> LineBuffer::next()
{
    const qsizetype end = pending_.indexOf('\n');
    if (end < 0 || end > maxLineBytes_)
        return std::nullopt;
    QByteArray line = pending_.first(end);
    pending_.remove(0, end + 1);
    return line;
}

bool LineBuffer::overflowed() const
{
    const qsizetype end = pending_.indexOf('\n');
    return (end < 0 ? pending_.size() : end) > maxLineBytes_;
}

} // namespace sollerin
