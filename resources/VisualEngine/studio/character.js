import { Group } from "three";
import { buildBody, shoulderRise } from "./body.js";
import { buildHair } from "./hair.js";
import { buildHead } from "./head.js";
import { eyeballSize } from "./paint.js";
import { Joint, clamp, mix, rise } from "./shapes.js";

export const metresPerUnit = 0.0005;

// In shares of a full shrug: the sleeves and the torso's shoulders move together, so that no sleeve stands out.
const shoulderLift = (pose) => (46 * pose.shrug - 26 * pose.drop + 8 * pose.breath) / shoulderRise;

// Most cues play at about a third of their range; this lifts those into view and keeps the strongest ones natural.
const felt = (channel = 0) => channel / (0.5 + 0.7 * channel);

function morphWeights(pose) {
  const { open, round, spread, teeth, tongue, part, purse, bite, blink, gazeY, lower, cheek, widen } = pose;
  const droop = (gazeY > 0 ? 0.4 : 0.1) * gazeY + 0.12 * lower - 0.2 * felt(widen);
  const weights = {
    open: open + 0.3 * felt(part),
    round: Math.min(1.1 * round + 0.9 * felt(purse), 1),
    teeth: Math.min(1.3 * teeth + 1.8 * felt(part) + felt(bite), 1),
    spread,
    tongue,
    blink: mix(droop, 1, blink),
    lower: felt(lower + 0.35 * cheek) * (1 - blink),
    shoulders: shoulderLift(pose),
  };
  for (const name of ["press", "bite", "cornerL", "cornerR", "browL", "browR", "inner", "knit", "cheek", "nose"]) weights[name] = felt(pose[name]);
  return weights;
}

function poseArm({ side, upper, lower, hand, fingers }, pose) {
  const pointing = rise(0, 0.28, side < 0 ? pose.pointL : pose.pointR);
  const offering = rise(0, 0.28, pose.openHands);
  const raised = Math.max(pointing, offering);
  upper.position.y = upper.userData.restY + shoulderRise * shoulderLift(pose);
  upper.rotation.set(-0.25 * raised, 0, side * 0.1);
  lower.rotation.set(-2.45 * raised, side * (0.12 * offering + 0.1 * pointing), 0, "YXZ");
  hand.rotation.set(-0.1 * raised, side * 2.9 * raised, side * (0.25 * offering + 0.75 * pointing), "ZYX");
  fingers.forEach((finger, index) => {
    const curl = index > 0 ? pointing : 0;
    finger.rotation.x = -0.15 - 2.6 * curl;
    finger.scale.y = 1 - 0.5 * curl;
  });
}

// The figure that a recipe describes, as joints and meshes that a pose can move.
export class Character {
  constructor(recipe) {
    const { parts, iris } = buildHead(recipe);
    const body = buildBody(recipe);
    this.iris = iris;
    this.arms = body.arms;
    this.head = Joint.at("head", [0, 540, -20]).hold(...parts, ...buildHair(recipe));
    this.chest = Joint.at("chest", [0, 1400, -30]).hold(...body.parts, this.head, ...this.arms.map((arm) => arm.upper));
    for (const { upper } of this.arms) upper.userData.restY = upper.position.y;
    this.morphing = [...parts, ...body.parts].filter((part) => part.morphTargetDictionary);

    this.root = new Group().add(this.chest);
    this.root.name = "character";
    this.root.scale.setScalar(metresPerUnit);
  }

  apply(pose) {
    const weights = morphWeights(pose);
    for (const mesh of this.morphing) {
      for (const [name, index] of Object.entries(mesh.morphTargetDictionary)) mesh.morphTargetInfluences[index] = weights[name];
    }

    // The eyes hold the camera while the head drifts.
    const reach = 1 / (0.7 + 0.6 * Math.hypot(pose.gazeX, pose.gazeY)) / eyeballSize;
    const gazeX = clamp(pose.gazeX - 0.7 * pose.yaw, -1, 1);
    this.iris.offset.set(-21 * gazeX * reach, 12 * (pose.gazeY + 0.7 * pose.pitch) * reach);

    const lean = pose.leanIn - pose.leanBack;
    this.head.rotation.set(-1.1 * pose.pitch - 0.1 * lean, 1.15 * pose.yaw, -0.85 * pose.roll);
    this.chest.rotation.set(0.16 * lean, 0.2 * pose.yaw, -0.06 * pose.roll);
    this.chest.position.y = this.chest.origin.y + 11 * pose.breath + 14 * pose.shrug - 8 * pose.drop;
    for (const arm of this.arms) poseArm(arm, pose);
  }
}
