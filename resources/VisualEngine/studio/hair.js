// Hair is a cap over the skull, and locks that are combed across it.
import { CatmullRomCurve3, DoubleSide, Mesh, MeshPhongMaterial, Vector3 } from "three";
import { mergeGeometries } from "three/addons/utils/BufferGeometryUtils.js";
import { blend, strandTexture } from "./paint.js";
import { bell, ellipsoid, fade, interpolate, mix, randomFrom, rise, sheet, steps } from "./shapes.js";

const centre = new Vector3(0, 345, -14);
const radii = new Vector3(183, 216, 198);
// The lowest elevation that hair grows at, by the angle away from the nose.
const hairline = [[0, 0.6], [0.55, 0.6], [0.9, 0.42], [1.15, 0.02], [1.3, -0.3], [1.42, -0.3], [1.54, -0.1], [1.85, -0.2], [2.3, -0.7], [Math.PI, -0.8]];

const direction = (around, up) => new Vector3(Math.sin(around) * Math.cos(up), -Math.sin(up), Math.cos(around) * Math.cos(up));
const onScalp = (towards, lift = 0) => towards.clone().normalize().multiply(radii).multiplyScalar(1 + lift).add(centre);
// From the forehead (0) back to the crown (1), a little left of the middle.
const parting = (share, offset) => new Vector3(offset, -Math.sin(mix(0.7, 2.1, share)), Math.cos(mix(0.7, 2.1, share)));

// The sheen that hair shows in a ring around the head is painted on, so that it stays soft.
function shade(point, level) {
  const sheen = 1.5 * bell(point.y - 185, 40) + 0.8 * bell(point.y - 520, 60);
  const lit = level * (0.8 + sheen) * mix(0.4, 1, rise(-130, 0, point.z));
  return [lit, lit, lit];
}

function cap() {
  const rows = steps(12).map((down) =>
    steps(56).map((across) => {
      const around = mix(-Math.PI, Math.PI, across);
      const point = onScalp(direction(around, mix(Math.PI / 2, interpolate(hairline, Math.abs(around))[0], down)), -0.075 * rise(0.85, 1, down));
      return { at: point.toArray(), uv: [Math.abs(((across * 28) % 2) - 1), down], shade: shade(point, 0.7) };
    }));
  return sheet(rows);
}

// Fills the gaps between the locks behind the neck.
function curtain(bottom) {
  const rows = steps(6).map((down) =>
    steps(16).map((across) => {
      const around = mix(1.55, 2 * Math.PI - 1.55, across);
      const radius = mix(190, 222, Math.sin(down * 2));
      const point = new Vector3(radius * Math.sin(around), mix(centre.y, bottom, down), centre.z + 0.8 * radius * Math.cos(around));
      return { at: point.toArray(), uv: [Math.abs(((across * 8) % 2) - 1), down], shade: shade(point, 0.6) };
    }));
  return sheet(rows);
}

// A flattened tube along the points. It ends in a point unless it is cut blunt.
function lock(points, width, level, blunt) {
  const curve = new CatmullRomCurve3(points);
  const length = curve.getLength();
  const rows = steps(Math.round(length / 40) + 6).map((along) => {
    const point = curve.getPointAt(along);
    const outward = point.clone().sub(centre).setY(Math.min(point.y - centre.y, 0)).normalize();
    const sideways = outward.clone().cross(curve.getTangentAt(along)).normalize();
    const girth = width * mix(0.35, 1, rise(0, 90 / length, along)) * mix(blunt ? 0.8 : 0, 1, fade(1 - 130 / length, 1, along) ** 0.55);
    return [-1, -0.62, 0, 0.62, 1].map((across) => {
      const ridge = Math.sqrt(1 - across * across);
      const at = point.clone().addScaledVector(sideways, across * girth).addScaledVector(outward, (ridge - 0.6) * girth * 0.42);
      return { at: at.toArray(), uv: [(across + 1) / 2, along], shade: shade(at, level * mix(0.55, 1.1, ridge)) };
    });
  });
  return sheet(rows);
}

// Over the scalp between two directions, standing off it by `volume`.
function combed(from, to, volume, endLift = 0.03) {
  return steps(5).map((share) => {
    const lift = mix(-0.02, endLift, share) + volume * Math.sin(Math.PI * share ** 0.7);
    return onScalp(from.clone().normalize().lerp(to, share), lift);
  });
}

function falling(bottom, random, { blunt = false } = {}) {
  const locks = [];
  for (const side of [-1, 1]) {
    for (const share of steps(11)) {
      const around = side * mix(1.5, 3.05, share ** 1.35);
      const points = combed(parting(share, -0.3), direction(around, 0), mix(0.06, 0.085, random()), 0.16);
      const [start, end, phase] = [points.at(-1), bottom - (blunt ? 6 : 45) * random(), random() * 0.9];
      for (const fall of steps(4).slice(1)) {
        const y = mix(start.y, end, fall);
        const flare = 1 + 0.13 * rise(380, 560, y) + 0.055 * Math.sin(y / 52 + phase) - 0.16 * rise(0.7, 1, fall);
        points.push(new Vector3(start.x * flare, y, mix(start.z, start.z * 0.8, fall)));
      }
      locks.push([points, 50, blunt]);
    }
  }
  return [...locks, ...fringe()];
}

function fringe() {
  const root = parting(0, -0.3);
  const sweep = (up) => [onScalp(root, -0.04), ...[[0.08, up + 0.14], [0.55, up], [1, up - 0.24], [1.32, up - 0.66]].map(([around, height]) => onScalp(direction(around, height), 0.04))];
  return [[sweep(0.44), 30], [sweep(0.58), 36], [combed(root, direction(-1.3, -0.22), 0.06, 0), 30]];
}

function tiedBack() {
  const locks = steps(17).map((share) => {
    const around = mix(-1.5, 1.5, share);
    return [combed(direction(around, interpolate(hairline, Math.abs(around))[0] + 0.04), direction(Math.PI, 1.05), 0.06, 0), 38];
  });
  return [...locks, ...fringe()];
}

function short(volume, random) {
  const locks = steps(8).flatMap((share) => [
    [combed(parting(mix(0.15, 1, share), -0.62), direction(mix(1.3, 2.6, share), mix(0.45, 0.2, share)), volume * mix(1.15, 0.7, share) + 0.02 * random()), 38],
    [combed(parting(share, -0.66), direction(-mix(1.3, 2.9, share), -0.08), 0.06, 0), 34],
    [combed(direction(mix(0.95, 2.2, share), 0.62), direction(mix(1.4, 2.9, share), -0.1), 0.04, 0), 32],
  ]);
  const quiff = [[0.76, 0.6], [0.9, 1]].map(([height, lift]) => {
    const path = [[-0.72, 0.66, -0.3], [-0.4, height, 0.7], [0.15, height, 1], [0.75, height - 0.08, 0.8], [1.3, height - 0.3, 0.2]];
    return [path.map(([around, up, share]) => onScalp(direction(around, up), 0.015 + volume * lift * share)), 40];
  });
  return [...locks, ...quiff];
}

const lengths = { long: 860, bob: 635 };
const styles = {
  long: (random) => falling(lengths.long, random),
  bob: (random) => falling(lengths.bob, random, { blunt: true }),
  bun: tiedBack,
  swept: (random) => short(0.1, random),
  cropped: (random) => short(0.035, random),
};

export function buildHair({ hairStyle, hair }) {
  const random = randomFrom(5);
  const finish = { color: hair, map: strandTexture(), specular: blend(hair, "#000000", 0.3), shininess: 18 };
  const locks = styles[hairStyle](random).map(([points, width, blunt]) => lock(points, width, mix(0.85, 1.2, random()), blunt));
  const mesh = new Mesh(mergeGeometries([...locks, cap(), ...(hairStyle in lengths ? [curtain(lengths[hairStyle] - 55)] : [])]), new MeshPhongMaterial({ ...finish, vertexColors: true, side: DoubleSide }));
  mesh.name = "hair";
  return hairStyle === "bun" ? [mesh, ellipsoid(new MeshPhongMaterial(finish), [0, 128, -120], [88, 74, 80])] : [mesh];
}
