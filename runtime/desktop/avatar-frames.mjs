// Pictures of the host from the application's own frame renderer.

import { execFile } from "node:child_process";
import { promisify } from "node:util";

export const frameWidth = 640;
export const frameHeight = 360;
const frameBytes = frameWidth * frameHeight * 4;
const maxFrames = 40;

/** The whole BGRA frames, top row first, that the option makes the application write. */
export async function renderFrames(executable, option) {
  const limits = { encoding: "buffer", maxBuffer: maxFrames * frameBytes, timeout: 60_000 };
  const { stdout } = await promisify(execFile)(executable, [option], limits);
  const count = Math.floor(stdout.length / frameBytes);
  return Array.from({ length: count }, (_, index) => stdout.subarray(index * frameBytes, (index + 1) * frameBytes));
}
