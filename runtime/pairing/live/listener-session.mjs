import { Recognizer } from "../../transcription/transcribe.mjs";
import { asksPause, saidTo, says, wordsOf } from "../turns.mjs";
import { exitAfterSending, send, wireRate } from "./app-link.mjs";
import { asksForPrivacy } from "./lines.mjs";
import { SpeechDetector } from "./speech-detector.mjs";

const detection = { speechThresholdDb: -42, speechAttackMs: 40, speechReleaseMs: 700 };
// In frames of 10 ms.
const leadInFrames = 30;
const longestUtteranceFrames = 2000;
const mostWaitingUtterances = 3;
// After the name alone, the next thing said within this time is the question.
const attentionMs = 6000;

/** Listens on this machine, and passes on only what is said to the host by name. */
export class ListenerSession {
  #name;
  #recognizer = new Recognizer();
  #detector = new SpeechDetector(detection);
  #frames = [];
  #waiting = 0;
  #attentionUntil = -Infinity;
  #ended = false;

  constructor({ name, seconds }) {
    this.#name = name;
    setTimeout(() => this.#end("expired"), seconds * 1000);
    this.#recognizer.expect([name, "stop listening", "stop talking"]).then(
      () => send({ type: "ready" }),
      () => this.fail("worker_unavailable"),
    );
  }

  /** False for a line that the application never sends to this worker. */
  receive(message) {
    if (message.type !== "audio") return false;
    for (const { frame, changed } of this.#detector.frames(Buffer.from(String(message.audio), "base64"))) {
      this.#frames.push(frame);
      if (changed) send({ type: "speech", active: this.#detector.active });
      if (this.#detector.active ? this.#frames.length >= longestUtteranceFrames : changed) this.#recognise();
      else if (!this.#detector.active && this.#frames.length > leadInFrames) this.#frames.shift().fill(0);
    }
    return true;
  }

  stop() {
    this.#end("stop");
  }

  fail(reason) {
    if (!this.#ended) send({ type: "error", reason });
    this.#end(reason);
  }

  #end(reason) {
    if (this.#ended) return;
    this.#ended = true;
    this.#recognizer.close();
    send({ type: "ended", reason });
    exitAfterSending();
  }

  async #recognise() {
    const frames = this.#frames.splice(0);
    const utterance = Buffer.concat(frames);
    frames.forEach((frame) => frame.fill(0));
    const beganAt = performance.now() - frames.length * 10;
    // Speech that cannot be kept up with is dropped: a question that comes late is worse than none.
    if (this.#waiting === mostWaitingUtterances) return;
    ++this.#waiting;
    try {
      this.#heard((await this.#recognizer.transcribe(utterance, wireRate)).text, beganAt);
    } catch {
      this.fail("worker_lost");
    } finally {
      utterance.fill(0);
      --this.#waiting;
    }
  }

  #heard(text, beganAt) {
    if (this.#ended || !text) return;
    if (asksForPrivacy(this.#name, text)) {
      send({ type: "privacy" });
      this.#end("privacy");
      return;
    }
    const onlyTheName = says(text, this.#name) && wordsOf(text).length === wordsOf(this.#name).length;
    const addressed = saidTo(this.#name, text) !== null || beganAt < this.#attentionUntil;
    this.#attentionUntil = onlyTheName ? performance.now() + attentionMs : -Infinity;
    if (onlyTheName || !addressed) return;
    send(asksPause(this.#name, text) ? { type: "cut" } : { type: "question", text: text.slice(0, 500) });
  }
}
