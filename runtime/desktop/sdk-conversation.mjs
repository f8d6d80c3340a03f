// Replies of a test or a rehearsal: spoken by the application's own renderer and taken through a simulated meeting.

import { renderSpeech } from "../synthesize.mjs";
import { OfflineMeeting } from "./offline-zoom.mjs";

export const hostNames = { divu: "Divu", zudiva: "Zudiva" };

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
