// The commands with which a chat takes part in a voice session. Each prints one JSON line, and exits with 0 when that
// line says "ok".

import { askSession, validCode } from "./chat-socket.mjs";

const usage = `usage: native-codex.mjs [codex|claude] connect|next|stop CODE
       native-codex.mjs [codex|claude] reply|answer CODE TURN_ID   (the spoken line on standard input)
       native-codex.mjs [codex|claude] skip CODE TURN_ID
`;
const usageStatus = 64;
const maxInputBytes = 4096;

const commands = {
  connect: {},
  next: {},
  stop: {},
  skip: { turn: true },
  reply: { turn: true, text: true },
  answer: { turn: true, text: true },
};

// Where each client tells its commands which chat they run in.
const sessionVariables = {
  codex: ["CODEX_THREAD_ID", "CODEX_SESSION_ID"],
  claude: ["CLAUDE_CODE_SESSION_ID", "CLAUDE_SESSION_ID"],
};

async function readLine() {
  const chunks = [];
  let size = 0;
  for await (const chunk of process.stdin) {
    chunks.push(chunk);
    if ((size += chunk.length) > maxInputBytes) break;
  }
  return Buffer.concat(chunks)
    .toString("utf8", 0, maxInputBytes)
    .replace(/\r?\n$/, "");
}

const words = process.argv.slice(2);
const client = Object.hasOwn(sessionVariables, words[0]) ? words.shift() : "codex";
const [command, code, turn] = words;
const takes = Object.hasOwn(commands, command) ? commands[command] : null;
if (!takes || words.length !== (takes.turn ? 3 : 2) || !validCode(code)) {
  process.stderr.write(usage);
  process.exit(usageStatus);
}

const session = sessionVariables[client].map((name) => process.env[name]).find(Boolean) ?? "unnamed";
const text = takes.text ? await readLine() : undefined;
const reply = await askSession(code, { command, client, session, turn, text });
console.log(JSON.stringify(reply));
process.exitCode = reply.ok ? 0 : 1;
