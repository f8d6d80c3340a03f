// Replies of a test or a rehearsal: spoken by the application's own renderer and taken through a simulated meeting.

import { execFile } from "node:child_process";

import { OfflineMeeting } from "./offline-zoom.mjs";
import { meetingRate } from "./zoom-packets.mjs";

export const hostNames = { divu: "Divu", zudiva: "Zudiva" };

const renderFlags = { divu: "--render-reply", zudiva: "--render-zudiva" };
const renderMilliseconds = 30_000;
const maxPcmBytes = 20 * meetingRate * 2;

/** One line in a host's voice, as 48 kHz mono 16-bit PCM. */
export function renderSpeech(executable, host, text, signal) {
  const limits = { encoding: "buffer", maxBuffer: maxPcmBytes, timeout: renderMilliseconds, signal };
  return new Promise((resolve, reject) => {
    const child = execFile(executable, [renderFlags[host]], limits, (error, pcm) =>
      error ? reject(error) : resolve(pcm),
    );
    child.stdin.on("error", reject).end(text);
  });
}

export class SdkConversation {
  #executable;
  #host;
  #meeting = new OfflineMeeting();
  #closed = new AbortController();

  constructor(executable, host) {
    this.#executable = executable;
    this.#host = host;
  }

  render(text, host = this.#host) {
    return renderSpeech(this.#executable, host, text, this.#closed.signal);
  }

  /** Hands the application the reply with the audio that the simulated room heard, or says that the check failed. */
  async speak(id, text, emit) {
    try {
      const heard = this.#meeting.takeTurn(await this.render(text));
      emit("speak", { id, text, pcm48: heard.toString("base64"), verifiedResets: this.#meeting.verifiedResets });
    } catch {
      emit("sdk_failed");
    }
  }

  close() {
    this.#closed.abort();
  }
}
