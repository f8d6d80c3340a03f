// The offline rehearsal: two scripted turns through real speech, recognition and frames in a simulated meeting. It
// prints what it counted, and the application decides whether that is a pass.
// usage: node native-rehearsal.mjs APPLICATION

import { replyIssue, says } from "../pairing/turns.mjs";
import { renderSpeech } from "../synthesize.mjs";
import { Recognizer } from "../transcription/transcribe.mjs";
import { renderFrames } from "./avatar-frames.mjs";
import { OfflineMeeting } from "./offline-zoom.mjs";
import { meetingRate } from "./zoom-packets.mjs";

const script = [
  { question: "What is the first topic of the meeting?", cue: "first topic", reply: "We begin with the plan." },
  { question: "When is the next meeting?", cue: "next meeting", reply: "We meet again on Friday." },
];

const executable = process.argv[2];
const meeting = new OfflineMeeting();
const recognizer = new Recognizer();
const counts = { recognized: 0, turns: 0, pcmBytes: 0 };

try {
  for (const { question, cue, reply } of script) {
    const asked = await renderSpeech(executable, "divu", question);
    if (!says((await recognizer.transcribe(asked, meetingRate)).text, cue)) continue;
    counts.recognized++;
    if (replyIssue(reply)) continue;
    counts.pcmBytes += meeting.takeTurn(await renderSpeech(executable, "divu", reply)).length;
    counts.turns++;
  }
} finally {
  recognizer.close();
}

// A frame counts only when it shows a change.
const pictures = await renderFrames(executable, "--rehearsal-frames");
const frames = pictures.filter((frame, index) => index === 0 || !frame.equals(pictures[index - 1])).length;

const { muted, handRaised, verifiedResets } = meeting;
console.log(
  JSON.stringify({ offline: true, scripted: true, live: false, ...counts, verifiedResets, frames, muted, handRaised }),
);
