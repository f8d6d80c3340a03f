// The head: skin with slits for the eyes and the mouth, and what lies behind and around them.
import { CatmullRomCurve3, DoubleSide, Mesh, MeshBasicMaterial, MeshLambertMaterial, MeshPhongMaterial, TorusGeometry, TubeGeometry } from "three";
import { alongEye, chinY, crownY, depth, eye, faceMorphs, faceUv, lipSeam, lowerLid, mouth, section, upperLid } from "./face.js";
import { blend, eyeTexture, eyeballSize, faceTexture } from "./paint.js";
import { ellipsoid, fade, geometryOf, mix, rise, scenePoint, sheet, steps } from "./shapes.js";

const between = (from, to, count) => steps(count).slice(0, -1).map((share) => mix(from, to, share));
const grey = (level) => [level, level, level];

// Fine across the face and coarse at the back, where the hair covers it.
const angles = [...between(-Math.PI, -1.6, 4), ...between(-1.6, -0.86, 7), ...between(-0.86, 0.86, 68), ...between(0.86, 1.6, 7), ...between(1.6, Math.PI, 4)];
const heights = [
  crownY, 146, 165, 195, 225, 255, 280, ...between(300, eye.y, 13), ...between(eye.y, 452, 8), ...between(452, mouth.y, 20),
  ...between(mouth.y, 580, 9), ...between(580, 620, 6), 620, 624, 627, chinY,
];

// The rows of the mesh are bent so that one of them runs along the eyelids and another between the lips.
function skinVertex(angle, row, jaw, sides) {
  const { halfWidth, back, centre } = section(row, jaw);
  const x = halfWidth * Math.sin(angle);
  if (Math.cos(angle) < 0) return { at: [x, row, centre + back * Math.cos(angle)], uv: faceUv(Math.sign(x || 1) * 195, row), ...sides };

  const lid = (sides.belowEyes ? lowerLid : upperLid)(alongEye(x));
  const y = row + (lid - eye.y) * fade(0, 75, Math.abs(row - eye.y)) +
    (lipSeam(x) - mouth.y + mouth.curve * rise(mouth.halfWidth, 130, Math.abs(x))) * fade(14, 60, Math.abs(row - mouth.y));
  return { at: [x, y, depth(x, y, jaw)], uv: faceUv(x, y), ...sides };
}

function skinGeometry(jaw, morphs) {
  const vertices = [];
  const add = (vertex) => vertices.push(vertex) - 1;
  // For each row, the vertices that the faces above it use and those that the faces below it use.
  const rows = heights.map((row) =>
    angles.map((angle) => {
      const upper = skinVertex(angle, row, jaw, { belowEyes: row > eye.y, belowLips: row > mouth.y });
      const [x, , z] = upper.at;
      const slit = z > 60 && (row === eye.y ? Math.abs(alongEye(x)) < 1 : row === mouth.y && Math.abs(x) < mouth.halfWidth);
      const above = add(upper);
      return { above, below: slit ? add(skinVertex(angle, row, jaw, { belowEyes: true, belowLips: row === mouth.y })) : above };
    }));

  const triangles = rows.slice(1).flatMap((lower, row) =>
    angles.flatMap((_, left) => {
      const [upper, right] = [rows[row], (left + 1) % angles.length];
      return [upper[left].below, lower[left].above, upper[right].below, upper[right].below, lower[left].above, lower[right].above];
    }));
  return geometryOf(vertices, triangles, morphs);
}

function eyeball(side, jaw, material) {
  const rows = steps(8).map((down) =>
    steps(14).map((across) => {
      const [x, y] = [side * eye.x + mix(-46, 46, across), eye.y + mix(-34, 17, down)];
      const lit = mix(0.42, 1, rise(-3, 15, y - upperLid(alongEye(x)))) * mix(1, 0.66, rise(0.55, 1.05, Math.abs(alongEye(x))));
      const uv = [0.5 + (x - side * (eye.x - 2)) / eyeballSize, 0.5 - (y - eye.y + 5) / eyeballSize];
      return { at: [x, y, depth(x, y, jaw) - 4.5], uv, shade: [lit, lit ** 1.1, lit ** 1.15] };
    }));
  return new Mesh(sheet(rows), material);
}

function lashes(side, { jaw, makeUp }, morphs, material) {
  const rows = [1, 0].map((outward) =>
    steps(32).map((share) => {
      const along = mix(-1, makeUp ? 1.2 : 1.04, share);
      const thickness = (makeUp ? mix(3, 10, share) : 5) * Math.min(share * 8 + 0.3, (1 - share) * 6, 1);
      const x = side * (eye.x + eye.halfWidth * along);
      const y = upperLid(along) - 34 * Math.max(along - 1, 0) + 1 - outward * thickness;
      return { at: [x, y, depth(x, y, jaw) + 4 + 3 * outward] };
    }));
  return new Mesh(sheet(rows, { morphs }), material);
}

// Teeth, tongue and throat are curved strips behind the lips.
function insideMouth(jaw) {
  const material = new MeshBasicMaterial({ vertexColors: true });
  const strip = ({ halfWidth, top, bottom, behind, bend, colour, morphs }) => {
    const rows = steps(4).map((down) =>
      steps(16).map((across) => {
        const along = 2 * across - 1;
        const lit = mix(1, 0.2, Math.abs(along) ** 2.5);
        const at = [halfWidth * along, mouth.y - 1 + mix(top, bottom, down) + bend * along ** 2, depth(0, mouth.y, jaw) - behind - 30 * along ** 2];
        return { at, shade: colour(down).map((channel) => channel * lit) };
      }));
    return new Mesh(sheet(rows, { morphs }), material);
  };
  const moving = (moves) => Object.fromEntries(Object.entries(moves).map(([name, move]) => [name, () => move]));
  return [
    strip({ halfWidth: 84, top: -30, bottom: 54, behind: 42, bend: -8, colour: () => [0.045, 0.005, 0.007] }),
    strip({ halfWidth: 50, top: -18, bottom: 0, behind: 15, bend: -11, colour: (down) => grey(mix(0.45, 0.95, down)).map((level, channel) => level * (1 - 0.04 * channel)),
      morphs: moving({ teeth: [0, 10, 0], open: [0, 1, 0] }) }),
    strip({ halfWidth: 42, top: 10, bottom: 24, behind: 23, bend: -15, colour: () => [0.66, 0.62, 0.56], morphs: moving({ teeth: [0, -9, 0], open: [0, 29, -6] }) }),
    strip({ halfWidth: 36, top: 6, bottom: 34, behind: 32, bend: 9, colour: (down) => [0.5, 0.11, 0.12].map((channel) => channel * mix(0.5, 1.3, down)),
      morphs: moving({ open: [0, 16, 0], tongue: [0, -9, 12] }) }),
  ];
}

function ear(side, { skin, earrings }) {
  const rim = ellipsoid(new MeshLambertMaterial({ color: skin }), [side * 174, 420, -4], [26, 47, 12]);
  const hollow = ellipsoid(new MeshLambertMaterial({ color: blend(skin, "#7a3526", 0.55) }), [side * 180, 420, 1], [13, 28, 8]);
  for (const part of [rim, hollow]) part.rotation.set(0, side * 0.5, side * -0.2);
  if (!earrings) return [rim, hollow];

  const ring = new Mesh(new TorusGeometry(15, 2.8, 6, 20), new MeshPhongMaterial({ color: "#e9b84f", specular: "#fff0c0", shininess: 50 }));
  ring.position.copy(scenePoint([side * 170, 478, 26]));
  ring.rotation.y = side * 0.7;
  return [rim, hollow, ring];
}

function glasses() {
  const material = new MeshPhongMaterial({ color: "#33262a", shininess: 60 });
  const wire = (points, closed) => new Mesh(new TubeGeometry(new CatmullRomCurve3(points.map(scenePoint), closed), 36, 3.2, 6, closed), material);
  const rim = [[22, 372, 186], [44, 354, 185], [112, 354, 172], [136, 374, 164], [124, 422, 169], [78, 436, 181], [34, 420, 186]];
  const temple = [[136, 372, 164], [166, 372, 110], [178, 378, 0]];
  const onSide = (side, points) => points.map(([x, y, z]) => [side * x, y, z]);
  return [wire([[-22, 378, 186], [0, 371, 189], [22, 378, 186]], false),
    ...[-1, 1].flatMap((side) => [wire(onSide(side, rim), true), wire(onSide(side, temple), false)])];
}

// `iris` is the eyes' texture, which is slid to aim the gaze.
export function buildHead(recipe) {
  const morphs = faceMorphs(recipe.jaw);
  const iris = eyeTexture(recipe);
  const eyeMaterial = new MeshBasicMaterial({ map: iris, vertexColors: true });
  const lashMaterial = new MeshBasicMaterial({ color: "#1f110d", side: DoubleSide });
  const skin = new Mesh(skinGeometry(recipe.jaw, morphs), new MeshPhongMaterial({ map: faceTexture(recipe), specular: "#2a2220", shininess: 22 }));
  skin.name = "face";

  const { blink, browL, browR, inner, knit } = morphs;
  const parts = [skin, ...insideMouth(recipe.jaw), ...(recipe.glasses ? glasses() : [])];
  for (const side of [-1, 1])
    parts.push(eyeball(side, recipe.jaw, eyeMaterial), lashes(side, recipe, { blink, browL, browR, inner, knit }, lashMaterial), ...ear(side, recipe));
  return { parts, iris };
}
