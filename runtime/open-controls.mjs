// The Chrome route's Meeting Controls: a local page that shows whether both virtual audio routes are ready.

import { execFile } from "node:child_process";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { promisify } from "node:util";

import { frameHeight, frameWidth, renderFrames } from "./desktop/avatar-frames.mjs";

const program = (name) => fileURLToPath(new URL(`../../MacOS/${name}`, import.meta.url));

async function readRoutes() {
  try {
    return JSON.parse((await promisify(execFile)(program("SollerinVoiceProbe"), [], { timeout: 4000 })).stdout);
  } catch {
    return {};
  }
}

/** The frames one below the other, as a BMP file. */
function filmStrip(frames) {
  const header = Buffer.alloc(54);
  header.write("BM");
  header.writeUInt32LE(header.length + frames.length * frames[0].length, 2);
  header.writeUInt32LE(header.length, 10);
  header.writeUInt32LE(40, 14);
  header.writeInt32LE(frameWidth, 18);
  header.writeInt32LE(-frameHeight * frames.length, 22);
  header.writeUInt16LE(1, 26);
  header.writeUInt16LE(32, 28);
  return Buffer.concat([header, ...frames]);
}

async function avatarMarkup(folder) {
  const frames = await renderFrames(program("Sollerin"), "--native-avatar");
  await writeFile(join(folder, "divu.bmp"), filmStrip(frames));
  return `<style>@keyframes play { to { background-position-y: ${-frameHeight * frames.length}px } }</style>
<div role="img" aria-label="Divu, the AI host" style="width: ${frameWidth}px; height: ${frameHeight}px;
  border-radius: 12px; background: url(divu.bmp); animation: play 4s steps(${frames.length}) infinite"></div>`;
}

const row = (text, ready) => `<li><b class="${ready ? "ready" : "missing"}">${ready ? "Ready" : "Not ready"}</b> ${text}`;

/** Writes the page into the folder and answers its address. */
export async function writeControls(folder, { avatar }) {
  const routes = await readRoutes();
  const page = join(folder, "meeting-controls.html");
  await writeFile(
    page,
    `<!doctype html>
<meta charset="utf-8">
<title>Meeting Controls</title>
<style>
  body { font: 16px/1.6 Inter, sans-serif; color: #112d38; background: #f4f8f7; width: 640px; margin: 40px auto }
  ul { list-style: none; padding: 0 } b { display: inline-block; width: 6em }
  .ready { color: #1c8c4e } .missing { color: #c82834 }
</style>
<h1>Meeting Controls</h1>
${avatar ? await avatarMarkup(folder) : ""}
<ul>
  ${row("Divu’s microphone in Zoom: BlackHole 2ch", routes.outputReady)}
  ${row("Divu’s speaker in Zoom: BlackHole 16ch", routes.inputReady)}
  ${row("Your own default devices are separate from both", routes.separateDefaults)}
</ul>
<p>Checked when this window opened. Choose these two devices in the Zoom tab, and stay muted, before you ask to join.
`,
  );
  return pathToFileURL(page).href;
}
