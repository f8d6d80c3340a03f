// The Chrome compatibility route: opens Chrome or Chromium on a profile of Divu's own, and closes it when asked to end.
// usage: DIVU_ZOOM_ROOM_ID=NUMBER node launch.mjs --zoom-seat --prepare-preview [--divu-avatar]

import { spawn } from "node:child_process";
import { once } from "node:events";
import { existsSync, mkdirSync } from "node:fs";
import { createServer } from "node:net";
import { homedir } from "node:os";
import { join } from "node:path";

import { writeControls } from "./open-controls.mjs";
import { joinAddress } from "./zoom-web-floor.mjs";

const closeMilliseconds = 5000;

const options = process.argv.slice(2);
const meeting = joinAddress(process.env.DIVU_ZOOM_ROOM_ID);
const program = ["google-chrome", "chromium", "chromium-browser"]
  .flatMap((name) => process.env.PATH.split(":").map((folder) => join(folder, name)))
  .find(existsSync);
if (!meeting || !program || !options.includes("--zoom-seat") || !options.includes("--prepare-preview")) process.exit(64);

let browser;
let stopping = false;
process.on("SIGTERM", () => {
  if (!browser) process.exit(0);
  stopping = true;
  browser.kill();
  setTimeout(() => browser.kill("SIGKILL"), closeMilliseconds);
});

// One session for each user. An abstract socket is a lock that cannot outlive its holder.
await once(createServer().listen(`\0sollerin-chrome-route-${process.getuid()}`), "listening");

const profile = join(process.env.XDG_DATA_HOME || join(homedir(), ".local/share"), "Sollerin Chrome Profile");
mkdirSync(profile, { recursive: true, mode: 0o700 });
const controls = await writeControls(profile, { avatar: options.includes("--divu-avatar") });

const flags = [`--user-data-dir=${profile}`, "--no-first-run", "--no-default-browser-check", "--new-window"];
browser = spawn(program, [...flags, controls, meeting], { stdio: "ignore" });
const [status] = await once(browser, "exit");
process.exit(stopping || status === 0 ? 0 : 1);
