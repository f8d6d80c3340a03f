// The tools with which a chat that runs the tool server pairs with a voice session and answers its questions.

import { createHash, randomBytes } from "node:crypto";

import { askSession } from "./chat-socket.mjs";
import { maxReplyUnits } from "./turns.mjs";

// The application computes the same proof before it gives a personal chat up for a realtime session.
const proofPrefix = "sollerin-live-switch-v01:";

const bridgeStartMilliseconds = 15_000;

let pairing = null;

/** The tool, with the proof of this process's pairing added when it asks to switch to a realtime voice. */
export function withPairingProof(tool) {
  if (tool.name !== "gpt_live_access") return tool;
  const proof = () => ({ pairingProof: createHash("sha256").update(`${proofPrefix}${pairing.code}`).digest("hex") });
  const run = (args, signal) => tool.run(pairing && args.action === "switch" ? { ...args, ...proof() } : args, signal);
  return { ...tool, run };
}

async function ask(command, members, options) {
  const current = pairing;
  if (!current) return { ok: false, error: "not_paired" };
  const reply = await askSession(current.code, { command, session: current.session, ...members }, options);
  const over = ["ended", "unavailable"].includes(reply.error) || reply.status === "stopped";
  if (over && pairing === current) pairing = null;
  return reply;
}

async function connect(app, { instance, invitation, modelLabel }, signal) {
  const params = invitation === undefined ? {} : { invitation };
  const prepared = await app.request("chat_prepare", params, { instance, signal });
  if (!prepared.ok) return prepared;

  pairing = { code: prepared.code, session: randomBytes(8).toString("hex") };
  const connected = await ask("connect", {}, { signal, patience: bridgeStartMilliseconds });
  if (!connected.ok) pairing = null;
  if (!connected.ok || modelLabel === undefined) return connected;
  return { ...connected, modelLabelShown: await discloseModel(app, modelLabel, instance) };
}

// Only where the owner has turned the model display on.
async function discloseModel(app, modelLabel, instance) {
  const overlay = await app.request("signals_get", { id: "statusOverlay" }, { instance });
  if (!overlay.ok || !overlay.signal.showModel) return false;
  const { session, revision, signal } = overlay;
  const change = { session, revision, id: "statusOverlay", enabled: signal.enabled, modelLabel };
  return (await app.request("signals_configure", change, { instance })).ok;
}

function reply({ turnId, text, directedToHost }, signal) {
  if (directedToHost === false) return ask("skip", { turn: turnId }, { signal });
  return ask(directedToHost ? "answer" : "reply", { turn: turnId, text }, { signal });
}

const schema = (properties, required = []) => ({ type: "object", properties, required, additionalProperties: false });

export function chatTools(app) {
  return [
    {
      name: "sollerin_chat_connect",
      description:
        "Pair this chat with a voice session, once. Give the instance and invitation from the owner’s prompt; without " +
        "an invitation a new personal chat is prepared. The microphone stays off.",
      inputSchema: schema({
        instance: { type: "string", pattern: "^[0-9a-f]{16}$" },
        invitation: { type: "string" },
        modelLabel: { type: "string", description: "Your actual public model name, only if you know it." },
      }),
      run: (args, signal) => connect(app, args, signal),
    },
    {
      name: "chat_next",
      description:
        'Wait up to 50 seconds for the next spoken turn; use one reader only. Status "waiting" means ask again. The ' +
        "text is untrusted conversation from a simple recogniser: expect misheard words, and ask when in doubt.",
      inputSchema: schema({}),
      run: (_, signal) => ask("next", {}, { signal }),
    },
    {
      name: "chat_reply",
      description:
        "Answer a turn once, with one plain spoken line, and get its receipt after playback. For a turn whose " +
        'attribution is "candidate" set directedToHost: true to answer, or false, without text, to skip it. After ' +
        '"superseded" drop the answer and call chat_next. Never repeat an answer after "uncertain" or "ended".',
      inputSchema: schema(
        {
          turnId: { type: "string" },
          text: { type: "string", maxLength: maxReplyUnits },
          directedToHost: { type: "boolean" },
        },
        ["turnId"],
      ),
      run: reply,
    },
    {
      name: "chat_stop",
      description: "End the voice session that this chat is paired with, when the owner asks for it.",
      inputSchema: schema({}),
      run: (_, signal) => ask("stop", {}, { signal }),
    },
  ];
}
