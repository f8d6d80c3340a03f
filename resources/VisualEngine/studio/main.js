import { seed, send } from "./bridge.js";
import { startEditor } from "./editor.js";
import { startLive } from "./live.js";
import { readLook } from "./look.js";
import { View } from "./view.js";

const fail = () => send("failure");
const canvas = document.getElementById("figure");
addEventListener("error", fail);
canvas.addEventListener("webglcontextlost", fail);

const look = readLook(seed.host, seed.profile);
const view = new View(canvas, document.getElementById("room"), seed);
view.dress(look.recipe);
(seed.edit ? startEditor : startLive)(view, look);
