// Neck, clothes and arms.
import { CapsuleGeometry, Color, DoubleSide, Mesh, MeshLambertMaterial } from "three";
import { torsoArea, torsoTexture } from "./paint.js";
import { Joint, ellipsoid, fade, interpolate, mix, rise, scenePoint, sheet, steps } from "./shapes.js";

// Height, half width and half depth.
const torsoSections = [[688, 50, 46], [718, 112, 74], [752, 214, 102], [790, 304, 124], [850, 346, 146], [960, 316, 168], [1250, 285, 156], [1500, 290, 150]];
const spineZ = -30;
// How far a full shrug lifts the sleeves and the cloth over the shoulders.
export const shoulderRise = 46;
// Height, then the distance from the middle of the inner and the outer edge.
const lapelEdges = [[704, 84, 92], [760, 100, 146], [830, 102, 184], [846, 101, 160], [862, 99, 192], [1000, 66, 138], [1220, 0, 4]];
const collarEdges = [[690, 84, 92], [730, 76, 116], [780, 38, 112], [812, 2, 100], [830, 42, 92], [866, 76, 78]];

const around = (count) => steps(count).slice(0, -1).map((share) => mix(-Math.PI, Math.PI, share));
const outline = (edges) => [...edges.map(([y, inner]) => [inner, y]), ...edges.map(([y, , outer]) => [outer, y]).reverse()];

function chestZ(x, y, build) {
  const [halfWidth, halfDepth] = interpolate(torsoSections, y);
  return spineZ + halfDepth * Math.sqrt(Math.max(1 - (x / (halfWidth * build)) ** 2, 0));
}

function torso(recipe, build) {
  const rows = steps(24).map((share) => {
    const y = mix(688, 1500, share ** 2);
    const [halfWidth, halfDepth] = interpolate(torsoSections, y);
    return around(40).map((angle) => {
      const x = halfWidth * build * Math.sin(angle);
      return { at: [x, y, spineZ + halfDepth * Math.cos(angle)], uv: [(x - torsoArea.left) / torsoArea.size, 1 - (y - torsoArea.top) / torsoArea.size] };
    });
  });
  const opening = [[80, 660], ...lapelEdges.map(([y, inner]) => [inner + 4, y])];
  const map = torsoTexture(recipe, opening, (recipe.collar ? [lapelEdges, collarEdges] : [lapelEdges]).map(outline));
  // Only the cloth over the shoulders rises with the sleeves; the chest with its lapels and the neck stay put.
  const shoulders = ({ at: [x, y] }) => [0, -shoulderRise * rise(200 * build, 300 * build, Math.abs(x)) * fade(880, 1100, y), 0];
  return new Mesh(sheet(rows, { closed: true, morphs: { shoulders } }), new MeshLambertMaterial({ map }));
}

// A lapel or a collar: a padded piece of cloth that lies on the chest.
function flap(edges, side, lift, build, color) {
  const rows = edges.slice(1).flatMap((to, index) =>
    steps(4).slice(index === 0 ? 0 : 1).map((down) => {
      const [y, inner, outer] = to.map((value, column) => mix(edges[index][column], value, down));
      return [0, 0.08, 0.5, 0.92, 1].map((across) => {
        const x = side * mix(inner, outer, across);
        return { at: [x, y, chestZ(x, y, build) + (across % 1 === 0 ? lift - 6 : lift)] };
      });
    }));
  return new Mesh(sheet(rows), new MeshLambertMaterial({ color, side: DoubleSide }));
}

function neck({ skin, jaw }) {
  const rows = steps(12).map((share) => {
    const y = mix(480, 780, share);
    const radius = mix(62, 84, jaw) + 34 * rise(665, 790, y);
    return around(24).map((angle) => {
      // The chin's shadow.
      const lit = mix(0.46, 1.04, rise(590, 690, y - 26 * Math.cos(angle)));
      return { at: [radius * Math.sin(angle), y, spineZ + radius * Math.cos(angle)], shade: [lit, lit ** 1.25, lit ** 1.35] };
    });
  });
  return new Mesh(sheet(rows, { closed: true }), new MeshLambertMaterial({ color: skin, vertexColors: true }));
}

// Hangs straight down from `top`.
function limb(material, [x, top, z], radius, length, lean = 0) {
  const mesh = new Mesh(new CapsuleGeometry(radius, length, radius > 50 ? 8 : 3, radius > 50 ? 20 : 10).translate(0, -length / 2, 0).rotateZ(lean), material);
  mesh.position.copy(scenePoint([x, top, z]));
  return mesh;
}

// The palm faces forward, with the thumb outwards.
function arm(side, recipe, build) {
  const name = side < 0 ? "right" : "left";
  const [cloth, cuff, skin] = [recipe.jacket, recipe.shirt, recipe.skin].map((color) => new MeshLambertMaterial({ color }));
  const x = side * 280 * build;
  const at = (y, outward = 0) => [x + side * outward, y, spineZ];

  const fingers = [[32, 78], [10, 88], [-12, 80], [-32, 60]].map(([outward, length], index) =>
    Joint.at(`${name}Finger${index}`, at(1745, outward)).hold(limb(skin, at(1745, outward), 12, length, side * outward * 0.004)));
  const hand = Joint.at(`${name}Hand`, at(1640)).hold(
    limb(skin, at(1620), 29, 50), ellipsoid(skin, at(1710), [50, 62, 22]), limb(skin, at(1690, 30), 14, 66, side * 0.75), ...fingers);
  const lower = Joint.at(`${name}LowerArm`, at(1280)).hold(limb(cloth, at(1280), 56, 280), limb(cuff, at(1570), 41, 30), hand);
  const upper = Joint.at(`${name}UpperArm`, at(884)).hold(limb(cloth, at(884), 82, 380), lower);
  return { side, upper, lower, hand, fingers };
}

export function buildBody(recipe) {
  const build = mix(0.96, 1.14, recipe.jaw);
  const flaps = [-1, 1].flatMap((side) => [
    flap(lapelEdges, side, 12, build, new Color(recipe.jacket).multiplyScalar(1.18)),
    ...(recipe.collar ? [flap(collarEdges, side, 24, build, recipe.shirt)] : []),
  ]);
  return { parts: [torso(recipe, build), neck(recipe), ...flaps], arms: [-1, 1].map((side) => arm(side, recipe, build)) };
}
