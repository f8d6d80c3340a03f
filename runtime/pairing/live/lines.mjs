// Rules for the text that a realtime worker hears and passes on.
import { asksOffRecord, saidTo, says } from "../turns.mjs";

const refused = /sk-|bearer\s|https?:\/\/|@|-----BEGIN|\b(?:password|passcode|secret key|api key)\b/iu;

/** The application's own filter. A spoken line that fails it there would end the session. */
export function isSafeLine(text, limit) {
  return (
    typeof text === "string" &&
    text.trim() !== "" &&
    text.length <= limit &&
    !/[\p{Cc}\p{Cf}\p{Cs}\p{Zl}\p{Zp}]/u.test(text) &&
    !refused.test(text)
  );
}

export function oneLine(text) {
  return String(text).replace(/\s+/gu, " ").trim();
}

/** Cuts a reply into safe lines of at most 280 bytes, at sentences first and then at words. */
export function speakableLines(text) {
  const lines = [];
  for (const sentence of oneLine(text).split(/(?<=[.!?…]) /u)) {
    if (!isSafeLine(sentence, Infinity)) continue;
    let line = "";
    for (const word of sentence.split(" ")) {
      if (line && Buffer.byteLength(`${line} ${word}`) > 280) {
        lines.push(line);
        line = "";
      }
      if (Buffer.byteLength(word) <= 280) line = line ? `${line} ${word}` : word;
    }
    if (line) lines.push(line);
  }
  return lines;
}

export function asksForPrivacy(name, text) {
  return asksOffRecord(name, text) || says(saidTo(name, text) ?? "", "stop listening");
}

const expressions = [
  [/\b(?:sorry|apologi[sz]e)\b/iu, "apologetic"],
  [/\bthank/iu, "grateful"],
  [/\b(?:that sounds (?:hard|difficult)|I understand)\b/iu, "empathy"],
  [/\b(?:wow|amazing)\b/iu, "wonder"],
  [/\b(?:interesting|curious)\b/iu, "intrigued"],
  [/\b(?:let me (?:think|check)|perhaps|maybe)\b/iu, "considering"],
  [/\b(?:glad|great|wonderful|happy)\b/iu, "genuine_smile"],
  [/\?$/u, "inviting"],
];

/** The face that suits a sentence of the host, if any does. */
export function expressionFor(sentence) {
  return expressions.find(([pattern]) => pattern.test(sentence))?.[1];
}

/** The face that a listener asked the host to make, if they did. */
export function requestedFace(text) {
  const wish = /\b(?:can you|could you|please) (nod|smile)\b/iu.exec(text)?.[1].toLowerCase();
  return { nod: "head_bob", smile: "genuine_smile" }[wish];
}
