// The private socket on which a chat reaches a voice session: one JSON line in, one JSON line out, for each connection.

import { once } from "node:events";
import { chmodSync, closeSync, constants, fstatSync, openSync } from "node:fs";
import { connect, createServer } from "node:net";
import { homedir } from "node:os";
import { isAbsolute, join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";

const maxRequestUnits = 8192;
const requestMilliseconds = 5000;
const maxConnections = 8;
const retryMilliseconds = 100;

export const validCode = (code) => /^[0-9A-F]{12}$/.test(code);

export function sessionFolder(code) {
  const caches = process.env.XDG_CACHE_HOME;
  return join(caches && isAbsolute(caches) ? caches : join(homedir(), ".cache"), `sollerin-live-${code}`);
}

// A socket's address is limited to about a hundred bytes, which a home folder can exceed; a descriptor's path cannot.
function openPrivateFolder(folder) {
  const descriptor = openSync(folder, constants.O_RDONLY | constants.O_DIRECTORY | constants.O_NOFOLLOW);
  const { uid, mode } = fstatSync(descriptor);
  if (uid !== process.getuid() || (mode & 0o077) !== 0) {
    closeSync(descriptor);
    throw new Error("The session folder is not private.");
  }
  return { descriptor, address: `/proc/self/fd/${descriptor}/chat.sock` };
}

/** The first line as an object; null when it is none, too long, or never completed. */
function readObject(socket, maxUnits) {
  return new Promise((resolve) => {
    let text = "";
    const collect = (chunk) => {
      text += chunk;
      const end = text.indexOf("\n");
      if (end < 0 && text.length <= maxUnits) return;
      socket.off("data", collect);
      try {
        const value = end >= 0 && end <= maxUnits ? JSON.parse(text.slice(0, end)) : null;
        resolve(typeof value === "object" ? value : null);
      } catch {
        resolve(null);
      }
    };
    socket.setEncoding("utf8").on("data", collect);
    socket.on("error", () => {}).on("close", () => resolve(null));
  });
}

/**
 * Answers each request with `await answer(request, signal)`; the signal aborts when the chat hangs up. Closing the
 * returned server removes the socket.
 */
export async function serveChat(folder, answer) {
  const server = createServer(async (socket) => {
    const hungUp = new AbortController();
    socket.on("close", () => hungUp.abort());
    const patience = setTimeout(() => socket.destroy(), requestMilliseconds);
    const request = await readObject(socket, maxRequestUnits);
    clearTimeout(patience);
    const reply = request ? await answer(request, hungUp.signal) : { ok: false, error: "invalid" };
    socket.end(`${JSON.stringify(reply)}\n`, () => socket.destroy());
  });
  server.maxConnections = maxConnections;
  const { address } = openPrivateFolder(folder);
  await once(server.listen(address), "listening");
  // The folder keeps others out until now. A umask would be inherited, and leave a child's new folders unusable.
  chmodSync(address, 0o600);
  return server;
}

async function reach(code, signal) {
  let folder;
  try {
    folder = openPrivateFolder(sessionFolder(code));
    const socket = connect({ path: folder.address, signal });
    await once(socket, "connect");
    return socket;
  } catch {
    return null;
  } finally {
    if (folder) closeSync(folder.descriptor);
  }
}

/**
 * Sends one request to the session with this pairing code, waiting up to `patience` milliseconds for a session that is
 * still starting. "unavailable" means that nothing was sent, "uncertain" that the answer was lost.
 */
export async function askSession(code, request, { signal, patience = 0 } = {}) {
  if (!validCode(code)) return { ok: false, error: "invalid" };
  const giveUp = performance.now() + patience;
  let socket;
  while (!(socket = await reach(code, signal))) {
    if (signal?.aborted || performance.now() >= giveUp) return { ok: false, error: "unavailable" };
    await delay(retryMilliseconds);
  }
  socket.write(`${JSON.stringify(request)}\n`);
  const reply = await readObject(socket, 4 * maxRequestUnits);
  socket.destroy();
  return reply ?? { ok: false, error: "uncertain" };
}
