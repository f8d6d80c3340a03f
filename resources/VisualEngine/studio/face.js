// The face's landmarks, its relief, and the ways in which it moves.
import { bell, bump, clamp, fade, interpolate, mix, rise } from "./shapes.js";

export const eye = { x: 76, y: 392, halfWidth: 42, above: 24.5, below: 12, iris: 21.5 };
export const mouth = { y: 540, halfWidth: 57, curve: 15 };
export const crownY = 138;
export const chinY = 628;

// Positions along an eye run from -1 at its inner corner to 1 at its outer.
export const alongEye = (x) => (Math.abs(x) - eye.x) / eye.halfWidth;
const arch = (along) => Math.max(1 - along * along, 0);
export const upperLid = (along) => eye.y - eye.above * arch(along) ** 0.66 * (1 - 0.08 * along);
export const lowerLid = (along) => eye.y + eye.below * arch(along) ** 0.8 * (1 + 0.16 * along);
export const lipSeam = (x) => mouth.y - mouth.curve * Math.min((x / mouth.halfWidth) ** 2, 1);

const noseProfile = [[360, 0, 14], [392, 8, 13], [430, 25, 14], [458, 39, 18], [470, 40, 19], [484, 20, 18], [496, 0, 18]];

// The head's cross-section at a height.
export function section(y, jaw) {
  const upper = Math.sqrt(arch(clamp((345 - y) / (345 - crownY))));
  const down = clamp((y - 372) / (chinY - 372));
  const lower = Math.max(1 - down ** mix(2.15, 3.2, jaw), 0) ** 0.52;
  return { halfWidth: 172 * upper * lower, front: 158 * upper * lower, back: 200 * upper * lower, centre: 92 * down ** 2.2 };
}

function relief(x, y) {
  const across = Math.abs(x);
  const [noseHeight, noseWidth] = interpolate(noseProfile, y);
  const belowSeam = y - lipSeam(x);
  const lips = 6 * bell(belowSeam + 8, 8) + 9 * bell(belowSeam - 11, 10) - 5 * bell(belowSeam - 33, 12);
  return (
    Math.max(noseHeight, 0) * bell(x, noseWidth) + 14 * bump(across - 22, y - 474, 21, 21) -
    15 * bump(across - 66, y - 388, 74, 58) + 10 * bump(across - eye.x, y - 388, 52, 40) +
    11 * bump(across - 92, y - 468, 72, 66) + 5 * bump(x, y - 535, 95, 62) + 11 * bump(x, y - 600, 58, 40) +
    lips * arch(x / (mouth.halfWidth + 6))
  );
}

// How far forward the skin lies.
export function depth(x, y, jaw) {
  const { halfWidth, front, centre } = section(y, jaw);
  const facing = halfWidth > 0 ? arch(x / halfWidth) ** 0.42 : 0;
  return centre + front * facing + relief(x, y) * Math.min(facing * 2, 1);
}

// Where the face's painting lies.
export const canvasArea = { left: -200, top: 240, size: 400 };
export const faceUv = (x, y) => [(x - canvasArea.left) / canvasArea.size, 1 - (y - canvasArea.top) / canvasArea.size];

// A vertex knows whether it lies below the eyes' slit (`belowEyes`) and below the mouth's (`belowLips`), since the two
// edges of a slit can share one position.
export function faceMorphs(jaw) {
  const onFront = (move) => (vertex) => (vertex.at[2] < -20 ? [0, 0, 0] : move(vertex.at[0], vertex.at[1], vertex));
  const overSkin = (x, y, down) => [0, down, depth(x, y + down, jaw) - depth(x, y, jaw)];
  const nearMouth = (x, y) => fade(mouth.halfWidth, 140, Math.abs(x)) * fade(22, 70, Math.abs(y - mouth.y));
  const alongMouth = (x) => clamp(x / mouth.halfWidth, -1, 1);
  const lipArch = (x) => arch(x / (mouth.halfWidth - 4)) ** 0.7;
  const forehead = (x, y) => rise(225, 310, y) * fade(328, 372, y) * fade(125, 175, Math.abs(x));
  const innerBrow = (x, y) => bump(Math.abs(x) - 36, y - 326, 74, 50);

  const brow = (side) => (x, y) => overSkin(x, y, -20 * forehead(x, y) * rise(-30, 30, x * side));
  const corner = (side) => (x, y) => {
    const weight = nearMouth(x, y) * rise(-30, 30, x * side);
    return [11 * alongMouth(x) * weight, -15 * alongMouth(x) ** 2 * weight, -6 * alongMouth(x) ** 2 * weight];
  };

  const moves = {
    open(x, y, { belowLips }) {
      const hinge = rise(mouth.y - 50, mouth.y + 70, y) * fade(70, 190, Math.abs(x));
      const fromSeam = Math.abs(y - lipSeam(x));
      const lip = belowLips ? 24 * fade(16, 85, fromSeam) : -9 * fade(8, 42, fromSeam);
      return [-2 * alongMouth(x) * nearMouth(x, y), 21 * hinge + lip * lipArch(x), -9 * hinge];
    },
    teeth: (x, y, { belowLips }) => [0, (belowLips ? 2.5 : -3.5) * lipArch(x) * fade(10, 44, Math.abs(y - lipSeam(x))), 0],
    round(x, y) {
      const [along, near] = [alongMouth(x), nearMouth(x, y)];
      return [-18 * along * near, 10 * along ** 2 * near, (12 - 3 * along ** 2) * near];
    },
    spread: (x, y) => [8 * alongMouth(x) * nearMouth(x, y), 0, -3 * nearMouth(x, y)],
    press: (x, y) => [0, (7 * alongMouth(x) ** 2 - 0.35 * (y - lipSeam(x)) * bump(x, y - lipSeam(x), 80, 60)) * nearMouth(x, y), 0],
    bite: (x, y, { belowLips }) => [0, 0, 0].map((_, axis) => (belowLips ? [0, -0.45 * (y - lipSeam(x)), -6][axis] * bump(x, y - lipSeam(x), 70, 55) : 0)),
    cornerL: corner(-1),
    cornerR: corner(1),
    blink(x, y, { belowEyes }) {
      const along = alongEye(x);
      return overSkin(x, y, belowEyes ? 0 : (lowerLid(along) - upperLid(along)) * fade(8, 30, upperLid(along) - y));
    },
    lower: (x, y, { belowEyes }) => overSkin(x, y, belowEyes ? -9 * arch(alongEye(x)) * fade(0, 45, y - lowerLid(alongEye(x))) : 0),
    browL: brow(-1),
    browR: brow(1),
    inner: (x, y) => overSkin(x, y, -19 * innerBrow(x, y)),
    knit: (x, y) => [-9 * clamp(x / 28, -1, 1) * innerBrow(x, y), 11 * innerBrow(x, y), 2 * innerBrow(x, y)],
    cheek: (x, y) => [0, -10, 7].map((amount) => amount * bump(Math.abs(x) - 96, y - 470, 74, 64)),
    nose: (x, y) => [0, -10 * bump(Math.abs(x) - 14, y - 470, 52, 62), 0],
  };
  return Object.fromEntries(Object.entries(moves).map(([name, move]) => [name, onFront(move)]));
}
