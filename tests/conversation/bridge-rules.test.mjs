import assert from "node:assert/strict";
import test from "node:test";

import { Backchannels } from "../../runtime/desktop/backchannels.mjs";
import { asksOffRecord, saidTo } from "../../runtime/pairing/turns.mjs";

const policy = {
  enabled: true,
  languages: "auto",
  lexicon: ["yeah", "mm-hm", "right"],
  always_interrupt: ["right"],
  max_words: 2,
  context_mode: "statement_only",
  question_answer_window_s: 4,
  repeat_as_bid: 3,
  repeat_window_s: 3,
};

/** Whether each of the listener's sounds, given as [second, words], is talked over during this reply. */
async function talkedOver(reply, sounds) {
  const backchannels = new Backchannels({ match: async (said, phrases) => (phrases.includes(said) ? said : null) });
  backchannels.configure(policy);
  backchannels.hostBegins(reply, 0);
  const verdicts = [];
  for (const [second, said] of sounds) verdicts.push(await backchannels.ignores(said, second));
  return verdicts;
}

test("a yeah is an answer only once the host has come to its question", async () => {
  const reply = `${"The boat leaves at nine. ".repeat(6)}Shall I book it?`;
  assert.deepEqual(await talkedOver(reply, [[2, "yeah"], [10.5, "yeah"]]), [true, false]);
});

test("bids, unclear sounds and insistence take the floor", async () => {
  const sounds = [[1, "wait"], [2, "right"], [3, "marmalade"], [4, "mm hmm"], [5, "yeah"], [6, "yeah"]];
  assert.deepEqual(await talkedOver("It is late.", sounds), [false, false, false, true, true, false]);
});

test("a name calls the host at the start or the end, and is only mentioned in the middle", () => {
  assert.equal(saidTo("Divu", "hey Divu what time is it"), "what time is it");
  assert.equal(saidTo("Divu", "what time is it Divu"), "what time is it");
  assert.equal(saidTo("Divu", "I told them that Divu would know"), null);
  assert.ok(asksOffRecord("Divu", "Divu let's go off the record"));
  assert.ok(!asksOffRecord("Divu", "Divu what does off the record mean"));
});
