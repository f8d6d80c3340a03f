// The character's textures, painted from its recipe in the figure's own units.
import { CanvasTexture, Color, LinearMipmapNearestFilter, SRGBColorSpace } from "three";
import { canvasArea, eye, lowerLid, mouth, upperLid } from "./face.js";
import { mix, randomFrom, steps } from "./shapes.js";

export const blend = (from, to, share) => `#${new Color(from).lerp(new Color(to), share).getHexString()}`;
const tint = (colour, filter) => `#${new Color(colour).multiply(new Color(filter)).getHexString()}`;
const oval = (x, y, width, height) => `M${x - width} ${y}a${width} ${height} 0 1 0 ${2 * width} 0a${width} ${height} 0 1 0 ${-2 * width} 0`;
export const polyline = (points) => `M${points.map((point) => point.join(" ")).join("L")}`;

function painting({ left, top, size, height = size }, pixels, ground, draw) {
  const scale = pixels / size;
  const canvas = Object.assign(document.createElement("canvas"), { width: pixels, height: Math.round(height * scale) });
  // A canvas on the GPU would have to compile a shader for each blur, which takes seconds on a software driver.
  const context = canvas.getContext("2d", { willReadFrequently: true });
  context.fillStyle = ground;
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.setTransform(scale, 0, 0, scale, -left * scale, -top * scale);
  context.lineCap = context.lineJoin = "round";

  // Softness comes from the shadow of a shape drawn out of sight, which costs only the area that it covers.
  const brush = (path, colour, { opacity = 1, soft = 0, width = 0 } = {}) => {
    const away = soft > 0 ? 4 * pixels : 0;
    context.save();
    context.setTransform(new DOMMatrix().translate(0, -away).multiply(context.getTransform()));
    Object.assign(context, { fillStyle: colour, strokeStyle: colour, lineWidth: width, globalAlpha: opacity });
    if (soft > 0) Object.assign(context, { shadowColor: colour, shadowBlur: 2 * soft * scale, shadowOffsetY: away });
    if (width > 0) context.stroke(new Path2D(path));
    else context.fill(new Path2D(path), "evenodd");
    context.restore();
  };
  const mirrored = (drawSide) => {
    drawSide();
    context.scale(-1, 1);
    drawSide();
    context.scale(-1, 1);
  };
  draw(brush, mirrored);
  return Object.assign(new CanvasTexture(canvas), { colorSpace: SRGBColorSpace, minFilter: LinearMipmapNearestFilter });
}

const lidLine = (lid, offset = 0) =>
  polyline(steps(20).map((share) => 2 * share - 1).map((along) => [eye.x + eye.halfWidth * along, lid(along) + offset]));

function paintBeard(brush, colour) {
  const beard = "M-200 420H-166C-158 476 -126 506 -90 514C-64 502 -36 498 0 502C36 498 64 502 90 514C126 506 158 476 166 420H200V660H-200Z" +
    "M-66 536C-62 574 -40 584 -16 580L-12 570H12L16 580C40 584 62 574 66 536C48 518 -48 518 -66 536Z";
  brush(beard, colour, { opacity: 0.42, soft: 7 });
  const random = randomFrom(7);
  const probe = document.createElement("canvas").getContext("2d", { willReadFrequently: true });
  const outline = new Path2D(beard);
  const hairs = steps(5000).map(() => [mix(-176, 176, random()), mix(430, 630, random())]);
  const strokes = hairs.filter(([x, y]) => probe.isPointInPath(outline, x, y, "evenodd")).map(([x, y]) => `M${x} ${y}l${-x / 120} 3`);
  brush(strokes.join(""), colour, { opacity: 0.3, width: 0.8 });
}

function paintLips(brush, { skin, makeUp }) {
  const { y, halfWidth: width, curve } = mouth;
  const [top, bottom] = makeUp ? [14, 22] : [10, 18];
  const colour = makeUp ? blend(tint(skin, "#f0a0b0"), "#cc6470", 0.5) : tint(skin, "#e6c0cc");
  const seam = `M${-width} ${y - curve}Q0 ${y + curve} ${width} ${y - curve}`;
  brush(`${seam}C42 ${y + bottom * 0.5} 28 ${y + bottom} 0 ${y + bottom}C-28 ${y + bottom} -42 ${y + bottom * 0.5} ${-width} ${y - curve}`, colour, { soft: 1 });
  brush(`${seam}C38 ${y - curve + 1} 24 ${y - top - 1} 11 ${y - top}L0 ${y - top + 2.5}L-11 ${y - top}C-24 ${y - top - 1} -38 ${y - curve + 1} ${-width} ${y - curve}`,
    tint(colour, "#f0e0e0"), { soft: 1 });
  brush(oval(-4, y + 10, 17, 2.6), "#ffe9df", { opacity: makeUp ? 0.4 : 0.18, soft: 2 });
  brush(seam, tint(colour, "#805858"), { width: 2.6, soft: 0.7 });
}

export function faceTexture(recipe) {
  const { skin, hair, makeUp, beard } = recipe;
  const shadow = tint(skin, "#b4847c");
  const brows = blend(hair, "#1c110d", 0.55);
  return painting(canvasArea, 768, skin, (brush, mirrored) => {
    mirrored(() => {
      brush(oval(102, 466, 40, 27), tint(skin, "#ff9ea8"), { opacity: makeUp ? 0.36 : 0.18, soft: 17 });
      brush(oval(eye.x + 2, eye.y - 14, 48, 24), shadow, { opacity: makeUp ? 0.42 : 0.3, soft: 8 });
      brush(lidLine(upperLid, -11), shadow, { opacity: 0.55, width: 2, soft: 1.2 });
      brush(lidLine(lowerLid), tint(shadow, "#b0a0a0"), { opacity: 0.7, width: 3.4, soft: 1 });
      brush(makeUp ? "M31 326C56 313 102 305 134 340C102 321 62 326 34 337Q28 333 31 326" : "M28 324C58 311 108 309 139 345C106 329 62 331 32 341Q25 334 28 324",
        brows, { opacity: 0.93, soft: 1.1 });
      brush("M25 458Q38 470 30 484", shadow, { opacity: 0.5, width: 3.5, soft: 2.5 });
      brush(oval(15, 485, 7.5, 3), tint(shadow, "#907070"), { opacity: 0.85, soft: 1.4 });
      brush(oval(mouth.halfWidth + 1, mouth.y - mouth.curve - 1, 4, 4), shadow, { opacity: 0.7, soft: 2.5 });
    });
    brush(oval(0, 466, 20, 15), tint(skin, "#ffb4b4"), { opacity: 0.18, soft: 8 });
    brush(oval(2, 495, 22, 4), shadow, { opacity: 0.25, soft: 4 });
    if (beard) paintBeard(brush, brows);
    paintLips(brush, recipe);
  });
}

export const eyeballSize = 160;

export function eyeTexture({ eyes }) {
  const { iris } = eye;
  return painting({ left: -eyeballSize / 2, top: -eyeballSize / 2, size: eyeballSize }, 256, "#fbf6f1", (brush) => {
    brush(oval(0, 0, iris, iris), tint(eyes, "#585050"));
    brush(oval(0, 1.5, iris - 4.5, iris - 4.5), eyes, { soft: 1.6 });
    brush(oval(1, 11, 11, 5), blend(eyes, "#ffe2b0", 0.25), { opacity: 0.8, soft: 3 });
    brush(oval(0, 0, 9.8, 9.8), "#100908", { soft: 0.4 });
    brush(oval(-7.5, -7.5, 4.3, 4.3) + oval(8, 7, 1.7, 1.7), "#ffffff", { soft: 0.3 });
  });
}

// Strands along the texture's height, in greys for the hair's colour to tint.
export function strandTexture() {
  const random = randomFrom(3);
  return painting({ left: 0, top: 0, size: 128 }, 128, "#d8d8d8", (brush) => {
    for (let strand = 0; strand < 70; strand++) {
      const stroke = `M${random() * 128} ${mix(-60, 70, random())}v${mix(60, 160, random())}`;
      brush(stroke, strand % 2 ? "#ffffff" : "#8c8c8c", { opacity: mix(0.2, 0.6, random()), width: mix(1, 3.5, random()) });
    }
  });
}

export const torsoArea = { left: -420, top: 660, size: 840 };

// `layers` are the outlines of what lies on the cloth and shades it.
export function torsoTexture({ skin, jacket, shirt, collar }, opening, layers) {
  return painting(torsoArea, 768, jacket, (brush, mirrored) => {
    brush(polyline([...opening, ...opening.map(([x, y]) => [-x, y]).reverse()]), shirt);
    if (collar) {
      brush("M-13 800V1500M13 800V1500", tint(shirt, "#b8c0c8"), { width: 2 });
      brush([880, 990, 1100].map((y) => oval(0, y, 5.5, 5.5)).join(""), tint(shirt, "#c8ccd0"));
    }
    const neckline = collar ? "M-100 660V720L0 812L100 720V660Z" : "M-104 660V790C-90 890 90 890 104 790V660Z";
    brush(neckline, tint(shirt, "#b0a8a0"), { width: 5, soft: 2, opacity: 0.7 });
    brush(neckline, skin);
    mirrored(() => layers.forEach((outline) => brush(polyline(outline), "#140c0c", { opacity: 0.5, width: 14, soft: 6 })));
  });
}

// Far out of focus: the webcam's status badge is only ever placed on a background without edges.
export function roomPicture({ wall }) {
  const soft = 30;
  const { image } = painting({ left: -836, top: 0, size: 1672, height: 941 }, 480, tint(wall, "#d6e2e0"), (paint) => {
    const brush = (path, colour, options) => paint(path, blend(colour, wall, 0.32), options);
    paint(oval(-140, 340, 720, 620), blend(wall, "#fff4e4", 0.4), { soft: 170 });
    brush("M-900 -50H-620V236H-900ZM-900 264H-620V640H-900Z", "#fffdf4", { opacity: 0.85, soft });
    const leaves = [[-560, 500], [-610, 400], [-690, 360], [-770, 410], [-660, 500], [-750, 550], [-570, 640], [-840, 600], [-650, 660], [-770, 690]];
    leaves.forEach(([x, y], index) => {
      brush(`M-700 900Q-700 ${y + 160} ${x} ${y + 40}`, "#5d876a", { width: 6, soft });
      brush(oval(x, y, 36, 84), ["#6fa07e", "#588a6d", "#8ab58c"][index % 3], { soft });
    });
    brush("M-800 850H-600L-612 1000H-788Z", "#efe6d8", { soft });
    brush("M560 330H900V352H560ZM560 690H900V712H560Z", "#b8946f", { soft });
    ["#4f8b88", "#e9dcc5", "#d08b62"].forEach((colour, index) => brush(`M${750 + 38 * index} 330v-150h34v150Z`, colour, { soft }));
    brush(`${oval(650, 280, 42, 52)}`, "#f5eee2", { soft });
    brush("M650 230Q646 160 604 110M650 230Q654 150 690 96", "#6f9c78", { width: 24, soft });
    brush(oval(700, 570, 120, 120), "#ffe2a0", { opacity: 0.7, soft: 40 });
    brush("M692 600h16v90h-16Z", "#9b7650", { soft });
    brush("M655 500H745L772 610H628Z", "#fff4d8", { soft });
  });
  return image;
}
