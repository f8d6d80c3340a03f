import { send, wireRate } from "./app-link.mjs";

const pieceBytes = (2 * wireRate) / 5;
// The provider may send a reply faster than it is spoken, and the application keeps only so much of it waiting.
const mostLeadMs = 4000;
const mostQueuedPieces = 600;
// The application takes nine lines at most, and its "local_idle" may cross all but one of a batch that is on its way.
const mostLinesInFlight = 5;

/** Hands the host's reply to the application no faster than it can take it, as sound or as lines for a local voice. */
export class ReplyOutput {
  #pieces = [];
  #oddByte = Buffer.alloc(0);
  #playsUntil = 0;
  #timer;
  #lines = [];
  #linesInFlight = 0;

  get busy() {
    return this.#pieces.length > 0 || performance.now() < this.#playsUntil || this.#linesInFlight > 0;
  }

  /** False when two minutes of sound are already waiting. */
  play(bytes) {
    const pcm = Buffer.concat([this.#oddByte, bytes]);
    const even = pcm.length & ~1;
    this.#oddByte = pcm.subarray(even);
    for (let offset = 0; offset < even; offset += pieceBytes) {
      this.#pieces.push(pcm.subarray(offset, Math.min(even, offset + pieceBytes)));
    }
    this.#sendSound();
    return this.#pieces.length <= mostQueuedPieces;
  }

  say(lines) {
    this.#lines.push(...lines);
    while (this.#lines.length > 0 && this.#linesInFlight < mostLinesInFlight) {
      ++this.#linesInFlight;
      send({ type: "say", text: this.#lines.shift() });
    }
  }

  localVoiceIsIdle() {
    this.#linesInFlight = 0;
    this.say([]);
  }

  clear() {
    clearTimeout(this.#timer);
    this.#pieces = [];
    this.#oddByte = Buffer.alloc(0);
    this.#playsUntil = 0;
    this.#lines = [];
  }

  #sendSound() {
    clearTimeout(this.#timer);
    const now = performance.now();
    while (this.#pieces.length > 0 && this.#playsUntil - now < mostLeadMs) {
      const piece = this.#pieces.shift();
      this.#playsUntil = Math.max(this.#playsUntil, now) + (piece.length * 500) / wireRate;
      send({ type: "audio", audio: piece.toString("base64") });
    }
    if (this.#pieces.length > 0) this.#timer = setTimeout(() => this.#sendSound(), 200);
  }
}
