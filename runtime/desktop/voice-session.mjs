// The application's side of a voice session: recognises each question and decides whether the chat may have it.

import { randomUUID } from "node:crypto";

import { asksOffRecord, asksPause, maxQuestionUnits, pausePhrases, saidTo } from "../pairing/turns.mjs";
import { wavePcm } from "../transcription/transcribe.mjs";
import { Backchannels } from "./backchannels.mjs";
import { ChatRelay } from "./chat-relay.mjs";

// Below this, the words are more likely wrong than right and the user is asked, where drafts are shown.
const clearConfidence = 0.35;

const maxNameUnits = 200;
const seconds = () => performance.now() / 1000;
const pcmOf = (wav) => wavePcm(Buffer.from(wav, "base64"));
const validName = (name) => typeof name === "string" && name.trim() !== "" && name.length <= maxNameUnits;

export class VoiceSession {
  #options;
  #recognizer;
  #emit;
  #backchannels;
  #identity;
  #paused = false;
  #nameGate = false;
  #prepared = null;
  #draft = null;
  #interrupted = false;
  #lastReply = "";

  // A recognition counts only if this has not moved on while it ran.
  #input = 0;

  /** `speak(id, text)` hands a reply to the application. */
  constructor(options, { recognizer, emit, speak }) {
    this.#options = options;
    this.#recognizer = recognizer;
    this.#emit = emit;
    this.#backchannels = new Backchannels(recognizer);
    this.#takeIdentity({ displayName: options.hostName, wakeName: options.hostName });
    this.chat = new ChatRelay({
      client: options.client,
      replyLimit: options.replyLimit,
      reportsReader: options.reportsReader,
      labels: () => ({ hostDisplayName: this.#identity.displayName, wakeName: this.#identity.wakeName }),
      emit,
      speak: (id, text) => {
        this.#lastReply = text;
        speak(id, text);
      },
    });
  }

  /** The handler of each action of the application. One that throws ends the bridge. */
  actions = {
    listening: () => (this.#prepared = null),
    cancelAudio: () => (this.#prepared = null),
    prepareAudio: ({ wav }) => (this.#prepared = { wav, heard: this.#recognize(wav) }),
    audio: (action) => this.#hear(action),
    continueInput: ({ capture }) => this.#withdraw(capture),
    confirm: ({ id, text }) => {
      this.#takeDraft(id);
      this.#offer(text);
    },
    discard: ({ id }) => {
      this.#takeDraft(id);
      this.#emit("discarded");
    },
    playbackStarted: ({ id }) => {
      if (!this.chat.speaking(id)) throw new Error("Playback of no reply.");
    },
    played: ({ id }) => this.chat.receipt(id, "played"),
    interrupted: ({ id }) => this.chat.receipt(id, "interrupted"),
    // The policy comes just as a watched reply starts to play.
    backchannel_policy: ({ policy, language }) => {
      this.#backchannels.configure(policy, language);
      this.#backchannels.hostBegins(this.#lastReply, seconds());
    },
    ack_probe: (action) => this.#judgeAcknowledgment(action),
    interruption_probe: (action) => this.#judgeCommand(action),
    setCapturePaused: ({ enabled }) => this.#signal(() => (this.#paused = enabled)),
    setNameGate: ({ enabled }) => this.#signal(() => (this.#nameGate = enabled)),
    setHostIdentity: (action) => this.#changeHost(action),
  };

  /** The transcript, or null when there is none to be had. */
  async #recognize(wav) {
    try {
      return await this.#recognizer.transcribe(pcmOf(wav));
    } catch {
      return null;
    }
  }

  async #hear(action) {
    const input = ++this.#input;
    // A preview taken in the final pause is the finished turn, byte for byte, and has had a head start.
    const recognition = this.#prepared?.wav === action.wav ? this.#prepared.heard : this.#recognize(action.wav);
    this.#prepared = null;
    const heard = await recognition;
    if (input !== this.#input) return;

    this.#interrupted = action.interruptedInput === true;
    if (heard === null) this.#emit("retry", { reason: "recognition_failed" });
    else if (heard.text === "" || this.#paused) this.#emit("retry", { reason: "silence" });
    else this.#route({ ...heard, text: heard.text.slice(0, maxQuestionUnits) }, action);
  }

  #route({ text, confidence }, { reviewMiss, reviewAll, directZoom }) {
    const { personal, virtualMic, naturalLocal, interactiveAddressing, soloDyadHint } = this.#options;
    const { wakeName } = this.#identity;
    const named = saidTo(wakeName, text) !== null;
    const contextual = directZoom ? interactiveAddressing && !this.#nameGate : naturalLocal;

    if (personal && asksOffRecord(wakeName, text)) this.#emit("off_record");
    else if (reviewAll || (virtualMic && !directZoom)) this.#review(text);
    else if (this.#interrupted && asksPause(wakeName, text)) this.#emit("retry", { reason: "unaddressed" });
    else if (named && (confidence >= clearConfidence || !reviewMiss)) this.#offer(text);
    else if (!named && contextual) this.#offer(text, { candidate: true, soloDyadHint });
    else if (reviewMiss) this.#review(text);
    else this.#emit("retry", { reason: "unaddressed" });
  }

  #offer(text, context = {}) {
    this.chat.offer(text, this.#interrupted ? { ...context, interruptedPrevious: true } : context);
  }

  #review(heard) {
    this.#draft = randomUUID();
    this.#emit("review", { id: this.#draft, heard });
  }

  #takeDraft(id) {
    if (id !== this.#draft) throw new Error("An answer to no draft.");
    this.#draft = null;
  }

  #withdraw(capture) {
    this.#input++;
    this.#draft = null;
    this.chat.supersede();
    this.#emit("continued", { capture });
  }

  async #judgeAcknowledgment({ id, sequence, wav }) {
    const ignore = await this.#backchannels.ignores(pcmOf(wav), seconds());
    this.#emit("ack_decision", { id, sequence, ignore });
    if (this.#backchannels.counts) this.#emit("backchannel_counts", this.#backchannels.counts);
  }

  // A word or two is too little for free recognition, so the known commands are tried first.
  async #judgeCommand({ id, wav }) {
    const { wakeName } = this.#identity;
    const commands = pausePhrases.flatMap((phrase) => [phrase, `${wakeName} ${phrase}`, `please ${phrase}`]);
    const matched = await this.#recognizer.match(pcmOf(wav), commands).catch(() => null);
    const text = matched ?? (await this.#recognize(wav))?.text ?? "";
    if (asksPause(wakeName, text) && this.chat.speaking(id)) this.#emit("pause_match", { id });
  }

  #signal(apply) {
    if (!this.#options.operatorSignals) throw new Error("A signal outside a solo session.");
    this.#input++;
    this.#backchannels.forget();
    apply();
  }

  #changeHost({ displayName, wakeName }) {
    if (!validName(displayName) || !validName(wakeName)) return this.#emit("host_identity_rejected");
    this.#takeIdentity({ displayName, wakeName });
    return this.#emit("host_identity", this.#identity);
  }

  #takeIdentity(identity) {
    this.#identity = identity;
    // A recogniser that has failed says so with the next question.
    this.#recognizer.expect([identity.wakeName]).catch(() => {});
  }
}
