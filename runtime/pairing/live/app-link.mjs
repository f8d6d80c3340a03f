// The line protocol between a realtime worker and the application: one JSON object on each line.
import { createInterface } from "node:readline";

export const wireRate = 24000;

export function send(message) {
  process.stdout.write(JSON.stringify(message) + "\n");
}

/** Ends the process once everything that was sent has left it. */
export function exitAfterSending() {
  process.stdout.write("", () => process.exit(0));
}

function parse(line) {
  try {
    const message = JSON.parse(line);
    return typeof message?.type === "string" ? message : null;
  } catch {
    return null;
  }
}

/**
 * Makes a session from the start line and hands it every later line. The end of input counts as "stop", so that a
 * session never outlives the application.
 */
export function serve(createSession) {
  if (process.argv[2] !== "--stdio") process.exit(64);

  let session = null;
  const stop = () => (session ? session.stop() : exitAfterSending());
  process.stdout.on("error", stop);
  createInterface({ input: process.stdin })
    .on("close", stop)
    .on("line", (line) => {
      const message = parse(line);
      if (message?.type === "stop") return stop();
      if (session) return message && session.receive(message) ? undefined : session.fail("protocol");
      if (message?.type === "start" && typeof message.name === "string" && message.seconds > 0) {
        session = createSession(message);
      } else {
        send({ type: "error", reason: "protocol" });
        exitAfterSending();
      }
    });
}
