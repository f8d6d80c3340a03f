// Speech from the application's own reply renderer.

import { execFile } from "node:child_process";

import { meetingRate } from "./desktop/zoom-packets.mjs";

const renderFlags = { divu: "--render-reply", zudiva: "--render-zudiva" };
const renderMilliseconds = 30_000;
const maxPcmBytes = 20 * meetingRate * 2;

/** One line in a host's voice, as 48 kHz mono 16-bit PCM. */
export function renderSpeech(executable, host, text, signal) {
  const limits = { encoding: "buffer", maxBuffer: maxPcmBytes, timeout: renderMilliseconds, signal };
  return new Promise((resolve, reject) => {
    const child = execFile(executable, [renderFlags[host]], limits, (error, pcm) =>
      error ? reject(error) : resolve(pcm),
    );
    child.stdin.on("error", reject).end(text);
  });
}
