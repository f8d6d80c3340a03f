// Everything that is said to the provider's realtime voice service, and everything that is understood of it.
import { EventEmitter } from "node:events";
import WebSocket from "ws";
import { wireRate } from "./app-link.mjs";

const model = "gpt-live-1.1";
const handshakeMs = 10000;
// The application waits 3.5 seconds for the usage after it has asked to stop.
const closeWaitMs = 2800;
const mostUnsentBytes = 1 << 20;

const labelsByCode = [
  [/credit_balance/, "balance"],
  [/quota|billing|usage_limit/, "quota"],
  [/api_key|authenticat|authoriz/, "authentication"],
  [/model/, "model"],
  [/permission|access_denied|forbidden/, "permissions"],
  [/rate_limit|concurrent/, "rate"],
  [/server_error|service_unavailable|overloaded/, "service"],
];
const labelsByParameter = [
  [/model/, "model"],
  [/format/, "format"],
  [/voice/, "voice"],
  [/delegation/, "delegation"],
  [/store/, "storage"],
  [/instructions/, "instructions"],
  [/./, "configuration"],
];
const failuresByStatus = { 401: "invalid_api_key", 403: "access_denied", 429: "rate_limit_exceeded" };

/** Only single words leave this module: the provider's own message may quote the key or what was said. */
function describe(error) {
  const word = (value) => (typeof value === "string" && /^[a-z_.]{1,48}$/.test(value) ? value : undefined);
  const errorCode = word(error?.code) ?? word(error?.type);
  const errorParam = word(error?.param);
  const labelOf = (table, text) => text && table.find(([pattern]) => pattern.test(text))?.[1];
  const detail = labelOf(labelsByCode, errorCode) ?? labelOf(labelsByParameter, errorParam) ?? "unknown";
  return { reason: "provider", detail, errorCode, errorParam };
}

/** The key travels encrypted, or not beyond this machine. */
export function isUsableAddress(address) {
  try {
    const { protocol, hostname } = new URL(address);
    return protocol === "wss:" || (protocol === "ws:" && ["127.0.0.1", "[::1]"].includes(hostname));
  } catch {
    return false;
  }
}

/**
 * One billed connection. It emits "started", "audio" (bytes), "heard" and "said" (text), "replied", "interrupted",
 * "delegation" (id, text), "failed" (an error for the application) and "closed" (reason).
 */
export class Provider extends EventEmitter {
  #socket;
  #opened = false;
  #closing = false;
  #settle;
  #usage = new Promise((resolve) => (this.#settle = resolve));

  constructor(address, key, { voice, instructions, delegation, context }) {
    super();
    this.#socket = new WebSocket(address, {
      headers: { Authorization: `Bearer ${key}` },
      handshakeTimeout: handshakeMs,
      followRedirects: false,
      maxPayload: 4 << 20,
    });
    this.#socket.on("open", () => {
      this.#opened = true;
      this.#send("session.start", {
        session: {
          model,
          instructions,
          store: false,
          audio: { format: { type: "audio/pcm", rate: wireRate }, output: { voice } },
          ...(delegation && { delegation: { type: "client" } }),
          ...(context && { input: [context] }),
        },
      });
    });
    this.#socket.on("message", (data) => this.#receive(data));
    this.#socket.on("unexpected-response", (_request, response) => {
      this.#report("failed", describe({ code: failuresByStatus[response.statusCode] ?? "service_unavailable" }));
      this.#socket.terminate();
    });
    this.#socket.on("error", () => this.#report("failed", { reason: "network" }));
    this.#socket.on("close", () => {
      this.#settle(this.#opened ? null : 0);
      this.#report("closed", "connection_lost");
    });
  }

  hear(base64) {
    if (this.#socket.bufferedAmount > mostUnsentBytes) this.#report("failed", { reason: "network" });
    else this.#send("input.audio", { audio: base64 });
  }

  instruct(instructions) {
    this.#send("session.update", { session: { instructions } });
  }

  addContext(text) {
    this.#send("input.context", { text });
  }

  cancelReply() {
    this.#send("output.cancel");
  }

  /** Without a text the question is declined. */
  answerDelegation(id, text) {
    this.#send("delegation.result", text ? { id, text } : { id, declined: true });
  }

  /** Resolves to the billed seconds, or to null when the provider did not confirm them in time. */
  async close() {
    this.#closing = true;
    if (this.#opened) this.#send("session.close");
    else this.#settle(0);
    const limit = setTimeout(() => this.#settle(null), closeWaitMs);
    const seconds = await this.#usage;
    clearTimeout(limit);
    this.#socket.terminate();
    return seconds;
  }

  #send(type, fields) {
    if (this.#socket.readyState === WebSocket.OPEN) this.#socket.send(JSON.stringify({ type, ...fields }));
  }

  #report(event, ...values) {
    if (!this.#closing) this.emit(event, ...values);
  }

  #receive(data) {
    let event;
    try {
      event = JSON.parse(data);
    } catch {
      return this.#report("failed", { reason: "provider" });
    }
    switch (event?.type) {
      case "session.started":
        return this.#report("started");
      case "output.audio":
        return this.#report("audio", Buffer.from(String(event.audio), "base64"));
      case "input.transcript":
        return this.#report("heard", String(event.text));
      case "output.transcript":
        return this.#report("said", String(event.text));
      case "output.done":
        return this.#report("replied");
      case "output.interrupted":
        return this.#report("interrupted");
      case "delegation.request":
        return this.#report("delegation", event.id, String(event.text));
      case "error":
        return this.#report("failed", describe(event.error));
      case "session.closed":
        this.#settle(Number.isFinite(event.usage?.seconds) && event.usage.seconds >= 0 ? event.usage.seconds : null);
        return this.#report("closed", "remote_hangup");
    }
  }
}
