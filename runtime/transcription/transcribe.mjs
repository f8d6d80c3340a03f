// Local speech recognition for the runtime's scripts. Sound is a Buffer of mono 16-bit little-endian PCM.

import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

// A script that has this module bundled into it lies one folder below the runtime’s root too.
const program = fileURLToPath(new URL("../transcription/recognizer", import.meta.url));

const waveHeaderBytes = 44;
export const speechRate = 16000;

/** The samples of a 16 kHz mono 16-bit WAV with the plain header, or null for anything else. */
export function wavePcm(wav) {
  const plain =
    wav.length > waveHeaderBytes &&
    wav.toString("latin1", 0, 4) === "RIFF" &&
    wav.toString("latin1", 8, 16) === "WAVEfmt " &&
    wav.readUInt16LE(20) === 1 &&
    wav.readUInt16LE(22) === 1 &&
    wav.readUInt32LE(24) === speechRate &&
    wav.readUInt16LE(34) === 16 &&
    wav.readUInt32LE(40) === wav.length - waveHeaderBytes;
  return plain ? wav.subarray(waveHeaderBytes) : null;
}

/** One recogniser process with its model loaded. Requests are answered in order; each rejects once it is gone. */
export class Recognizer {
  #child = spawn(program, [], { stdio: ["pipe", "pipe", "ignore"] });
  #waiting = [];
  #gone = false;

  /** Resolves when the model is loaded. Requests may be made before that. */
  ready = this.#nextAnswer();

  constructor() {
    this.ready.catch(() => {});
    this.#child.on("error", () => this.close());
    this.#child.on("close", () => this.close());
    this.#child.stdin.on("error", () => this.close());
    createInterface({ input: this.#child.stdout }).on("line", (line) => this.#waiting.shift()?.resolve(line));
  }

  /** Makes names and rare words likely to be recognised. They keep their spelling in transcripts. */
  async expect(names) {
    await this.#ask({ expect: names });
  }

  /** Free speech, as `{ text, confidence }`: lower-case words without punctuation, and 0 to 1. */
  async transcribe(pcm, rate = speechRate) {
    const { text, confidence } = await this.#ask({ pcm: pcm.toString("base64"), rate });
    return { text, confidence };
  }

  /** The one of the phrases that the whole utterance is, or null. */
  async match(pcm, phrases, rate = speechRate) {
    return (await this.#ask({ pcm: pcm.toString("base64"), rate, phrases })).phrase;
  }

  close() {
    this.#gone = true;
    this.#child.kill();
    for (const { reject } of this.#waiting.splice(0)) reject(new Error("The recogniser has stopped."));
  }

  #nextAnswer() {
    return new Promise((resolve, reject) => this.#waiting.push({ resolve, reject })).then(JSON.parse);
  }

  async #ask(request) {
    if (this.#gone) throw new Error("The recogniser has stopped.");
    this.#child.stdin.write(`${JSON.stringify(request)}\n`);
    const answer = await this.#nextAnswer();
    if (!answer.ok) throw new Error("The sound could not be recognised.");
    return answer;
  }
}
