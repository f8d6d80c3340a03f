// A bridge's line to the application: actions arrive on standard input, events leave on standard output, and nothing
// else is ever printed.

import { createInterface } from "node:readline";

export function emit(event, members = {}) {
  process.stdout.write(`${JSON.stringify({ event, ...members })}\n`);
}

/**
 * Hands each action to the handler of its name until the application closes the line, sends something that makes no
 * sense, or ends this process; then runs `close` once.
 */
export function serveApp(handlers, close) {
  let closed = false;
  const finish = () => {
    if (closed) return;
    closed = true;
    process.stdin.destroy();
    close();
  };
  const lines = createInterface({ input: process.stdin });
  lines.on("line", async (line) => {
    try {
      const message = JSON.parse(line);
      if (!closed) await (Object.hasOwn(handlers, message.action) ? handlers[message.action] : finish)(message);
    } catch {
      finish();
    }
  });
  lines.on("close", finish);
  process.stdout.on("error", finish);
  for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) process.on(signal, finish);
}
