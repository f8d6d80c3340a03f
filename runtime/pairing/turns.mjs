// What recognised words mean for a turn, and what may be said in reply.

export const maxReplyUnits = 280;
export const maxQuestionUnits = 1400;

/** Lower-case words, without accents or punctuation. */
export function wordsOf(text) {
  const plain = text.normalize("NFKD").replace(/\p{M}/gu, "").replaceAll("’", "'").toLowerCase();
  return plain.match(/[\p{L}\p{N}']+/gu) ?? [];
}

const standsAt = (words, phrase, index) => phrase.every((word, offset) => words[index + offset] === word);

/** Whether the phrase's words occur in the text, one after the other. */
export function says(text, phrase) {
  const words = wordsOf(text);
  const wanted = wordsOf(phrase);
  return wanted.length > 0 && words.some((_, index) => standsAt(words, wanted, index));
}

const maxWordsBeforeName = 2;

/**
 * The words said to somebody who is called by name, or null. A name at the start ("hey Divu, …") or at the end calls
 * them; one in the middle only mentions them.
 */
export function saidTo(name, text) {
  const words = wordsOf(text);
  const called = wordsOf(name);
  if (called.length === 0) return null;
  for (let index = 0; index <= maxWordsBeforeName; index++) {
    if (standsAt(words, called, index) && index + called.length < words.length) {
      return words.slice(index + called.length).join(" ");
    }
  }
  const last = words.length - called.length;
  return last > 0 && standsAt(words, called, last) ? words.slice(0, last).join(" ") : null;
}

const offRecordRequest = /^(?:(?:ok|okay|please|let's|can we|go|stay|this is|we're|we are|now) )*off the record\b/;

export function asksOffRecord(name, text) {
  return offRecordRequest.test(saidTo(name, text) ?? wordsOf(text).join(" "));
}

export const pausePhrases = ["stop", "stop talking", "pause", "wait", "hold on", "hang on", "one moment", "be quiet"];

/** Whether the whole utterance, the name and courtesies aside, tells the host to stop speaking. */
export function asksPause(name, text) {
  const words = wordsOf(saidTo(name, text) ?? text).filter((word) => !["please", "ok", "okay"].includes(word));
  return pausePhrases.includes(words.join(" "));
}

const webAddress = /\b[a-z][a-z0-9+.-]*:\/\/|\b(?:www\.|mailto:|data:[^,\s]+,)/iu;
const markup =
  /<\/?[a-z][^>]*>|!?\[[^\]]+\]\s*\(|`|\*\*|__|~~|^\s*(?:#{1,6}\s|[-*+>]\s)|(?:^|\s)(?:\*[^*]+\*|_[^_]+_)(?=\s|[.,!?]|$)/iu;

/**
 * Why the application would not speak this reply, or null. It ends the session over such a reply, so the chat is told
 * first, while it can still put it right.
 */
export function replyIssue(text) {
  if (typeof text !== "string" || text.trim() === "") return "The reply was empty.";
  if (text.length > maxReplyUnits) return "The spoken reply exceeded 280 characters.";
  if (/[\uFFFD\p{Cc}\p{Cf}\p{Cs}\p{Zl}\p{Zp}]/u.test(text)) {
    return "Use one plain line without control or invisible characters.";
  }
  if (webAddress.test(text)) return "Describe the link in words. Web addresses cannot be spoken.";
  if (markup.test(text)) return "Use plain text without Markdown or HTML.";
  return null;
}
