import { wireRate } from "./app-link.mjs";

const frameMs = 10;
const frameBytes = (2 * wireRate * frameMs) / 1000;

function decibels(frame) {
  let squares = 0;
  for (let offset = 0; offset < frame.length; offset += 2) squares += (frame.readInt16LE(offset) / 32768) ** 2;
  return 10 * Math.log10(squares / (frame.length / 2));
}

/** Tells speech from quiet by level: speech begins after the attack time and ends after the release time. */
export class SpeechDetector {
  active = false;
  #settings;
  #rest = Buffer.alloc(0);
  #contraryMs = 0;

  constructor(settings) {
    this.configure(settings);
  }

  configure({ speechThresholdDb, speechAttackMs, speechReleaseMs }) {
    this.#settings = { speechThresholdDb, speechAttackMs, speechReleaseMs };
  }

  get settings() {
    return this.#settings;
  }

  /** Yields each whole 10 ms frame of the audio, and whether `active` changed with it. */
  *frames(pcm) {
    this.#rest = Buffer.concat([this.#rest, pcm]);
    while (this.#rest.length >= frameBytes) {
      const frame = this.#rest.subarray(0, frameBytes);
      this.#rest = this.#rest.subarray(frameBytes);
      yield { frame, changed: this.#follow(decibels(frame) >= this.#settings.speechThresholdDb) };
    }
  }

  #follow(loud) {
    this.#contraryMs = loud === this.active ? 0 : this.#contraryMs + frameMs;
    if (this.#contraryMs < (this.active ? this.#settings.speechReleaseMs : this.#settings.speechAttackMs)) return false;
    this.active = loud;
    this.#contraryMs = 0;
    return true;
  }
}
