// The voice bridge: stands between one voice session of the application and the chat that is paired with it. Speech is
// recognised here, and only text goes on.

import { readdirSync, rmdirSync, rmSync } from "node:fs";
import { join } from "node:path";

import { serveChat } from "../pairing/chat-socket.mjs";
import { Recognizer } from "../transcription/transcribe.mjs";
import { emit, serveApp } from "./app-link.mjs";
import { hostNames, SdkConversation } from "./sdk-conversation.mjs";
import { VoiceSession } from "./voice-session.mjs";

const personalReplies = 30;
const testReplies = 2;

// Long enough for a waiting chat to be told that the session has ended.
const farewellMilliseconds = 200;

const [folder, ...flags] = process.argv.slice(2);
const has = (flag) => flags.includes(flag);
const after = (flag, distance = 1) => (has(flag) ? flags[flags.indexOf(flag) + distance] : undefined);

const personal = has("--personal");
const host = after("--personal", 2) ?? "divu";
const replyLimit = personal ? personalReplies : Number(after("--turn-limit") ?? testReplies);
const options = {
  personal,
  client: after("--personal") ?? "codex",
  hostName: hostNames[host],
  replyLimit: has("--ongoing-local") ? null : replyLimit,
  reportsReader: process.env.SOLLERIN_ASSISTANT_WAIT === "1",
  virtualMic: has("--virtual-mic"),
  interactiveAddressing: has("--interactive-addressing"),
  soloDyadHint: !has("--no-solo-dyad-hint"),
  operatorSignals: has("--solo-operator-signals"),
  naturalLocal: has("--natural-local"),
};

const sdkTest = has("--sdk-test") ? new SdkConversation(after("--sdk-test"), host) : null;
const speak = sdkTest ? (id, text) => sdkTest.speak(id, text, emit) : (id, text) => emit("speak", { id, text });

const recognizer = new Recognizer();
const session = new VoiceSession(options, { recognizer, emit, speak });
const server = await serveChat(folder, (request, hungUp) => session.chat.answer(request, hungUp));

serveApp(session.actions, () => {
  session.chat.end();
  recognizer.close();
  sdkTest?.close();
  server.close();
  try {
    for (const name of readdirSync(folder)) rmSync(join(folder, name), { force: true });
    // An application that has crashed is not there to remove the folder.
    rmdirSync(folder);
  } catch {
    // It is gone already.
  }
  setTimeout(() => process.exit(), farewellMilliseconds).unref();
});
emit("ready");
