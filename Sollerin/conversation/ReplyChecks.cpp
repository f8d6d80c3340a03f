/*
 * Decides whether a chat's reply can be spoken and cuts a long one into two parts. replyIssue()
 * returns a sentence naming the first obstacle, or nothing if there is none; splitReply() and
 * excerptLine() work on the text they are given and touch no session state.
 */
#include "Sollerin/conversation/LiveVoice.h"

#include "platform/core/Text.h"

namespace sollerin {
namespace {

constexpr qsizetype maxReplyUtf16Units = 280;
constexpr qsizetype maxCopiedUtf8Bytes = 4'096;
constexpr qsizetype maxUnsplitUtf16Units = 66;
constexpr qsizetype minHeadUtf16Units = 19;
constexpr qsizetype maxHeadUtf16Units = 130;
constexpr qsizetype minTailUtf16Units = 16;

constexpr auto webAddress = R"((?i)(?:\b[a-z][a-z0-9+.-]*://|\b(?:www\.|mailto:|data:[^,\s]+,)))";
constexpr auto markup =
    R"((?i)</?[a-z][^>]*>|!?\[[^\]]+\]\s*\(|\x60|\*\*|__|~~|^\s*(?:#{1,6}\s|[-*+>]\s)|(?:^|\s)(?:\*[^*]+\*|_[^_]+_)(?=\s|[.,!?]|$))";

bool hasUnspeakableCharacter(const QString& text)
{
    return !text.isValidUtf16() || text.contains(QChar::ReplacementCharacter) || hasControlCharacter(text) ||
           hasLineBreak(text);
}

} // namespace

std::optional<QString> LiveVoice::replyIssue(const QString& reply)
{
    if (reply.trimmed().isEmpty())
        return "The reply was empty.";
    if (reply.size() > maxReplyUtf16Units)
        return "The spoken reply exceeded 280 characters.";
    if (hasUnspeakableCharacter(reply))
        return "Use one plain line without control or invisible characters.";
    if (containsMatch(reply, webAddress))
        return "Describe the link in words. Web addresses cannot be spoken.";
    if (containsMatch(reply, markup))
        return "Use plain text without Markdown or HTML.";
    return std::nullopt;
}

LiveVoice::ReplyParts LiveVoice::splitReply(const QString& reply)
{
    if (reply.size() <= maxUnsplitUtf16Units)
        return {reply};

    qsizetype boundary = 0;
    for (const QString& sentence : sentences(reply)) {
        // The search starts at the previous boundary, so a repeated sentence is found at its own
        // place.
        boundary = reply.indexOf(sentence, boundary) + sentence.size();
        const QString head = reply.first(boundary).trimmed();
        const QString tail = reply.sliced(boundary).trimmed();
        const bool sized =
            head.size() >= minHeadUtf16Units && head.size() <= maxHeadUtf16Units && tail.size() >= minTailUtf16Units;
        // The first boundary that fits wins. In an 80-unit reply whose first sentence has 30
        // units, the head is 30, the space 1 and the tail 49. Requiring the parts to rejoin to the
        // exact reply rules out a split that would lose double spaces or outer blanks.
        if (sized && head + ' ' + tail == reply && isOneOf(head.back(), '.', '?', '!'))
            return {head, tail};
    }
    return {reply};
}

std::optional<QString> LiveVoice::excerptLine(const QString& text)
{
    const QString line = text.simplified();
    // Bytes are counted on the raw text, so a huge run of blanks is refused although its
    // simplified line would be short.
    if (utf8Count(text) > maxCopiedUtf8Bytes || line.isEmpty() || line.size() > maxReplyUtf16Units ||
        hasControlCharacter(line))
        return std::nullopt;
    return line;
}

} // namespace sollerin
