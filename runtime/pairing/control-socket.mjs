// The client side of the application's control socket. Connections are made from this very process, because whatever
// the user grants belongs to its process id.
import { lstat, readdir } from "node:fs/promises";
import { createConnection } from "node:net";
import { join } from "node:path";

const maxRequestBytes = 16384;
const maxReplyBytes = 65536;
// Longer than the application takes to read, handle and answer its slowest request.
const replyTimeoutMs = 9000;
const instanceForm = /^[0-9a-f]{16}$/;

const refusal = (error, detail) => ({ ok: false, error, detail });
const cancelled = () => refusal("cancelled", "The request was not sent.");
const notRunning = () =>
  refusal("unavailable", "Sollerin is not running, or its local assistant controls are switched off.");
const noReply = () =>
  refusal("uncertain", "Sollerin gave no reply. Read its status before you try anything again.");

export const isInstance = (text) => typeof text === "string" && instanceForm.test(text);

// The sockets in the user's private folder, newest first. Those of crashed runs stay there and refuse connections.
async function socketPaths(instance) {
  const folder = `/tmp/sl-${process.getuid()}`;
  const isOurs = (status, mode) => status?.uid === process.getuid() && (status.mode & 0o7777) === mode;
  const status = await lstat(folder).catch(() => null);
  if (!isOurs(status, 0o700) || !status.isDirectory()) return [];

  const sockets = [];
  for (const name of instance ? [`${instance}.sock`] : await readdir(folder)) {
    const path = join(folder, name);
    const file = name.endsWith(".sock") && isInstance(name.slice(0, -5)) ? await lstat(path).catch(() => null) : null;
    if (isOurs(file, 0o600) && file.isSocket()) sockets.push({ path, made: file.mtimeMs });
  }
  return sockets.sort((first, second) => second.made - first.made).map((socket) => socket.path);
}

function connect(path) {
  return new Promise((resolve) => {
    const socket = createConnection(path, () => resolve(socket));
    socket.on("error", () => resolve(null));
  });
}

function parseReply(bytes) {
  try {
    const reply = bytes.at(-1) === 0x0a ? JSON.parse(bytes.toString("utf8")) : null;
    return reply?.constructor === Object ? reply : noReply();
  } catch {
    return noReply();
  }
}

function exchange(socket, line) {
  return new Promise((resolve) => {
    let received = Buffer.alloc(0);
    socket.setTimeout(replyTimeoutMs, () => socket.destroy());
    socket.on("data", (chunk) => {
      received = Buffer.concat([received, chunk]);
      if (received.includes(0x0a) || received.length > maxReplyBytes) socket.destroy();
    });
    socket.on("close", () => resolve(parseReply(received)));
    socket.write(line);
  });
}

export class ControlSocket {
  // The application drops a fifth connection unanswered, so requests wait for their turn here.
  #queue = Promise.resolve();

  // With an instance, only that run of the application is ever spoken to.
  constructor({ instance, delegated }) {
    this.instance = instance;
    this.delegated = delegated;
  }

  // Sends one request and gives the reply. A request is never sent twice, whatever became of it, and never at all if
  // its caller cancelled it while it waited: nobody would learn what it had started.
  request(action, params = {}, { instance = this.instance, signal } = {}) {
    const send = () => (signal?.aborted ? cancelled() : this.#send(action, params, instance));
    const reply = this.#queue.then(send).catch(notRunning);
    this.#queue = reply;
    return reply;
  }

  async #send(action, params, instance) {
    if (instance !== undefined && (!isInstance(instance) || (this.instance && instance !== this.instance)))
      return refusal("invalid", "That is not an instance that this tool server may reach.");
    const line = `${JSON.stringify({ action, params })}\n`;
    if (Buffer.byteLength(line) > maxRequestBytes) return refusal("invalid", "The request is too long.");

    for (const path of await socketPaths(instance)) {
      const socket = await connect(path);
      if (socket) return exchange(socket, line);
    }
    return notRunning();
  }
}
