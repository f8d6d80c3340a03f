// The rehearsal bridge: hears two questions about the word on the slide and answers them itself. No chat takes part.

import { randomUUID } from "node:crypto";

import { saidTo, says } from "../pairing/turns.mjs";
import { Recognizer, speechRate, wavePcm } from "../transcription/transcribe.mjs";
import { emit, serveApp } from "./app-link.mjs";
import { hostNames, SdkConversation } from "./sdk-conversation.mjs";
import { meetingRate } from "./zoom-packets.mjs";

const [executable, word, input, host] = process.argv.slice(2);
const name = hostNames[host];

const topics = [
  {
    keywords: ["spell", "spelling", "spelled"],
    questions: ["can you spell it", "how do you spell it", "spell the word"],
    answer: `${word} is spelled ${[...word.toUpperCase()].join(", ")}.`,
  },
  {
    keywords: ["word", "slide", "read"],
    questions: ["what is the word on the slide", "read the word", "what is the word"],
    answer: `The word on the slide is ${word}.`,
  },
];
const samples = [`${name}, what is the word on the slide?`, `${name}, can you spell it?`];

const recognizer = new Recognizer();
const conversation = new SdkConversation(executable, host);
let replyId = null;
let replies = 0;

/** The words that were heard and the topic that they ask about, if any. */
async function understand(pcm, rate) {
  const known = topics.flatMap(({ questions }) => questions.map((question) => `${name} ${question}`));
  const heard = (await recognizer.match(pcm, known, rate)) ?? (await recognizer.transcribe(pcm, rate)).text;
  const question = saidTo(name, heard) ?? "";
  return { heard, topic: topics.find(({ keywords }) => keywords.some((keyword) => says(question, keyword))) };
}

async function answer(sound, rate) {
  const understood = await Promise.resolve(sound)
    .then((pcm) => understand(pcm, rate))
    .catch(() => null);
  if (!understood) return emit("retry", { reason: "recognition_failed" });
  if (!understood.topic) return emit("retry", { reason: understood.heard === "" ? "silence" : "unaddressed" });

  emit("queued", { heard: understood.heard });
  replyId = randomUUID();
  return conversation.speak(replyId, understood.topic.answer, emit);
}

function played({ id }) {
  if (id !== replyId) throw new Error("A receipt for no reply.");
  replyId = null;
  emit("answered", { count: ++replies });
}

// The other host's voice asks the generated questions.
const asker = host === "divu" ? "zudiva" : "divu";
const listening =
  input === "sample"
    ? { sample: () => answer(conversation.render(samples[replies], asker), meetingRate) }
    : { audio: ({ wav }) => answer(wavePcm(Buffer.from(wav, "base64")), speechRate) };

recognizer.expect([name]).catch(() => {});
serveApp({ ...listening, played }, () => {
  recognizer.close();
  conversation.close();
});
emit("room_ready");
