// The figure is modelled in the units of the 2D artwork, as [x, y, z]: x from the middle of the face, y downwards and z
// towards the camera. Only this file turns them into the scene's, where y points up.
import { BufferGeometry, Float32BufferAttribute, Group, Mesh, SphereGeometry, Vector3 } from "three";

export const clamp = (value, low = 0, high = 1) => Math.min(Math.max(value, low), high);
export const mix = (from, to, share) => from + (to - from) * share;
export const bell = (distance, width) => Math.exp(-((distance / width) ** 2));
export const steps = (count) => Array.from({ length: count + 1 }, (_, index) => index / count);

export function rise(from, to, value) {
  const share = clamp((value - from) / (to - from));
  return share * share * (3 - 2 * share);
}
export const fade = (from, to, value) => 1 - rise(from, to, value);

// 1 at the centre and 0 outside the ellipse.
export function bump(x, y, width, height) {
  return Math.max(1 - (x / width) ** 2 - (y / height) ** 2, 0) ** 2;
}

// Reads between the rows [at, ...values] of a table, along a smooth curve through them.
export function interpolate(table, at) {
  const next = clamp(table.findIndex((row) => row[0] >= Math.min(at, table.at(-1)[0])), 1, table.length - 1);
  const [before, from, to, after] = [-2, -1, 0, 1].map((offset) => table[clamp(next + offset, 0, table.length - 1)]);
  const span = to[0] - from[0];
  const t = clamp((at - from[0]) / span);
  return from.slice(1).map((_, index) => {
    const slope = (first, last) => ((last[index + 1] - first[index + 1]) / (last[0] - first[0])) * span;
    return mix(from[index + 1], to[index + 1], rise(0, 1, t)) + t * (1 - t) * ((1 - t) * slope(before, to) - t * slope(from, after));
  });
}

// The same sequence at every start, so that a look always gives the same character.
export function randomFrom(seed) {
  return () => (seed = (seed * 16807 + 11) % 2147483647) / 2147483647;
}

export const scenePoint = ([x, y, z]) => new Vector3(x, -y, z);

// A vertex is { at, uv, shade } and whatever else its morphs want to know. A morph answers how far a vertex moves.
export function geometryOf(vertices, triangles, morphs = {}) {
  const points = (read) => new Float32BufferAttribute(vertices.flatMap((vertex) => scenePoint(read(vertex)).toArray()), 3);
  const geometry = new BufferGeometry().setIndex(triangles).setAttribute("position", points((vertex) => vertex.at));
  if (vertices[0].uv) geometry.setAttribute("uv", new Float32BufferAttribute(vertices.flatMap((vertex) => vertex.uv), 2));
  if (vertices[0].shade) geometry.setAttribute("color", new Float32BufferAttribute(vertices.flatMap((vertex) => vertex.shade), 3));
  geometry.computeVertexNormals();

  const targets = Object.entries(morphs).map(([name, move]) => Object.assign(points(move), { name }));
  if (targets.length > 0) geometry.morphAttributes.position = targets;
  geometry.morphTargetsRelative = true;
  return geometry;
}

// A surface of rows of vertices. It faces the camera where its rows run downwards and its columns to the right.
export function sheet(rows, { closed = false, morphs } = {}) {
  const width = rows[0].length;
  const triangles = [];
  for (let row = 0; row + 1 < rows.length; row++) {
    for (let column = 0; column < (closed ? width : width - 1); column++) {
      const [left, right] = [row * width + column, row * width + ((column + 1) % width)];
      triangles.push(left, left + width, right, right, left + width, right + width);
    }
  }
  return geometryOf(rows.flat(), triangles, morphs);
}

export function ellipsoid(material, at, radii) {
  const mesh = new Mesh(new SphereGeometry(1, 18, 12).scale(...radii), material);
  mesh.position.copy(scenePoint(at));
  return mesh;
}

// A part that turns around `pivot`. What is attached keeps its place in the figure.
export class Joint extends Group {
  static at(name, pivot) {
    const joint = Object.assign(new Joint(), { name, origin: scenePoint(pivot) });
    joint.position.copy(joint.origin);
    return joint;
  }

  hold(...parts) {
    for (const part of parts) {
      part.position.sub(this.origin);
      this.add(part);
    }
    return this;
  }
}
