// The chat's side of a voice session: one paired chat, one reader, and one turn at a time, which is answered once.

import { randomUUID } from "node:crypto";

import { replyIssue } from "../pairing/turns.mjs";

const pollMilliseconds = 50_000;

// A chat needs a moment to ask again after a quiet poll or a turn, and has not left because of it.
const pollGapMilliseconds = 20_000;

const rememberedSupersededTurns = 16;

const refuse = (error, more = {}) => ({ ok: false, error, ...more });

export class ChatRelay {
  #options;
  #chatId = null;
  #ended = false;
  #reader = null;
  #readerWaiting = false;
  #readerGap = null;
  #turn = null;
  #superseded = [];
  #replies = 0;

  /**
   * `emit` sends an event to the application and `speak(id, text)` a reply; `labels()` names the host.
   * With `reportsReader` the application is told whether the chat is waiting for a question.
   */
  constructor(options) {
    this.#options = options;
  }

  /** Answers one request of the chat. */
  async answer(request, hungUp) {
    if (this.#ended) return refuse("ended");
    const { command, client = this.#options.client, session } = request;
    if (typeof client !== "string" || typeof session !== "string" || !/^[\x21-\x7e]{1,200}$/.test(session)) {
      return refuse("invalid");
    }
    const chatId = `${client}:${session}`;
    if (command === "connect") return this.#connect(chatId);
    if (chatId !== this.#chatId) return refuse("not_paired");

    switch (command) {
      case "next":
        return this.#next(hungUp);
      case "reply":
      case "answer":
      case "skip":
        return this.#decide(request);
      case "stop":
        this.#options.emit("stopped");
        this.end();
        return { ok: true, status: "stopped" };
      default:
        return refuse("invalid");
    }
  }

  /** Puts a question before the chat. For a candidate the chat decides whether it was meant for the host. */
  offer(text, { candidate = false, ...context } = {}) {
    const attribution = candidate ? "candidate" : "addressed";
    this.#turn = { id: randomUUID(), text, attribution, context, settle: null };
    this.#options.emit(candidate ? "attribution_pending" : "queued", candidate ? {} : { heard: text });
    this.#reader?.(this.#question());
  }

  /** The speaker went on talking, so the open turn is not the whole question and its reply is never played. */
  supersede() {
    if (!this.#turn) return;
    this.#superseded = [this.#turn.id, ...this.#superseded].slice(0, rememberedSupersededTurns);
    this.#closeTurn(refuse("superseded"));
  }

  /** Whether this reply is with the application. */
  speaking(id) {
    return Boolean(this.#turn?.settle) && this.#turn.id === id;
  }

  /** The application has played the reply, to its end or until it was interrupted. */
  receipt(id, playback) {
    if (!this.speaking(id)) throw new Error("A receipt for no reply.");
    const count = ++this.#replies;
    this.#options.emit(playback === "played" ? "answered" : "interrupted", { count });
    this.#closeTurn({ ok: true, status: "accepted", playback, count });
  }

  end() {
    this.#ended = true;
    clearTimeout(this.#readerGap);
    this.#reader?.(refuse("ended"));
    this.#closeTurn(refuse("ended", { message: "The session ended before playback was confirmed. Do not repeat it." }));
  }

  #connect(chatId) {
    if (this.#chatId !== null) return refuse("already_paired");
    this.#chatId = chatId;
    this.#options.emit("paired", { chatId });
    if (!chatId.startsWith(`${this.#options.client}:`)) {
      this.end();
      return refuse("wrong_client");
    }
    return { ok: true, status: "connected", ...this.#options.labels(), replyLimit: this.#options.replyLimit };
  }

  #question() {
    const { id, text, attribution, context } = this.#turn;
    return { ok: true, status: "question", turnId: id, text, attribution, ...this.#options.labels(), ...context };
  }

  #next(hungUp) {
    if (this.#reader) return refuse("busy", { message: "Another reader is already waiting." });
    if (this.#turn && !this.#turn.settle) return this.#question();

    return new Promise((resolve) => {
      const left = () => finish(refuse("cancelled"));
      const quiet = setTimeout(() => finish({ ok: true, status: "waiting" }), pollMilliseconds);
      const finish = (reply) => {
        clearTimeout(quiet);
        hungUp.removeEventListener("abort", left);
        this.#reader = null;
        if (reply.status === "waiting") this.#expectReader();
        else if (!reply.ok) this.#report(false);
        resolve(reply);
      };
      hungUp.addEventListener("abort", left);
      this.#reader = finish;
      clearTimeout(this.#readerGap);
      this.#report(true);
    });
  }

  #expectReader() {
    clearTimeout(this.#readerGap);
    if (!this.#reader && !this.#ended) this.#readerGap = setTimeout(() => this.#report(false), pollGapMilliseconds);
  }

  #report(active) {
    if (this.#ended || !this.#options.reportsReader || active === this.#readerWaiting) return;
    this.#readerWaiting = active;
    this.#options.emit("assistant_wait", { active });
  }

  #decide({ command, turn: id, text }) {
    const turn = this.#turn;
    if (this.#superseded.includes(id)) return refuse("superseded");
    if (!turn || turn.id !== id || turn.settle) return refuse("stale");

    const candidate = turn.attribution === "candidate";
    if (candidate && command === "reply") return refuse("invalid", { message: "Answer or skip a candidate turn." });
    if (!candidate && command === "skip") return refuse("invalid", { message: "An addressed turn needs a reply." });
    if (command === "skip") {
      this.#closeTurn();
      this.#options.emit("attribution_skipped");
      return { ok: true, status: "skipped" };
    }

    const issue = replyIssue(text);
    if (issue) return refuse("invalid", { message: `${issue} Nothing was spoken: send a corrected line.` });
    return new Promise((settle) => {
      turn.settle = settle;
      if (candidate) this.#options.emit("queued", { heard: turn.text });
      this.#options.speak(id, text);
    });
  }

  #closeTurn(reply) {
    this.#turn?.settle?.(reply);
    this.#turn = null;
    this.#expectReader();
  }
}
