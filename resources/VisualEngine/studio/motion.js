// Turns what the application sends (a take's score, face channels, a live level) into one pose for each moment. The
// timing is that of the 2D portrait, so that both hosts speak alike.
import { bell, clamp, fade, mix, rise } from "./shapes.js";

const mouthParts = ["open", "round", "spread", "teeth", "tongue"];
const visemes = [
  [1, 0.05, 0.08, 0.86, 0], [0.39, 0, 0.74, 0.95, 0], [0.4, 0.98, 0, 0.18, 0], [0.56, 0, 0.87, 1, 0], [0.83, 0.8, 0, 0.45, 0],
  [0, 0, 0, 0, 0], [0.14, 0, 0.1, 1, 0], [0.3, 0, 0.25, 0.85, 1], [0.2, 0, 0.6, 1, 0], [0.24, 0.24, 0.06, 0.68, 0.55],
  [0.3, 0.55, 0, 0.55, 0], [0.46, 0.48, 0, 0.5, 0],
];
const closureViseme = 5;
const questionBeat = 2;
const levelLifeSeconds = 0.18;
const blinkCentres = [2.4, 6.12, 10.7, 16, 19.65, 24.6];

const angleChannels = ["yaw", "pitch", "roll"];
const lipChannels = ["press", "part", "purse", "bite"];
const plainChannels = [...lipChannels, "noIdle", "still", "blink", "lower", "widen", "browL", "browR", "inner", "knit", "cornerL", "cornerR",
  "cheek", "nose", "leanIn", "leanBack", "shrug", "drop", "breath", "pointL", "pointR", "openHands"];

export function restPose(face = {}) {
  const read = (names, low, high) => names.map((name) => [name, Number.isFinite(face[name]) ? clamp(face[name], low, high) : 0]);
  return Object.fromEntries([
    ...mouthParts.map((name) => [name, 0]), ...read(plainChannels, 0, 1), ...read(angleChannels, -0.35, 0.35), ...read(["gazeX", "gazeY"], -1, 1),
  ]);
}

function loudness(energy, time) {
  let [sum, weights] = [0, 0.001];
  for (let index = Math.max(Math.floor(time * 100) - 6, 0); index < Math.min(time * 100 + 7, energy.length); index++) {
    sum += bell(index - time * 100, 3.2) * energy[index];
    weights += bell(index - time * 100, 3.2);
  }
  const level = clamp((sum / weights - 0.012) / 0.988);
  return level * (1.7 - 0.7 * level);
}

function mouthShape({ mouth = [], energy = [] }, time) {
  let shape = mouth.length > 0 ? [0, 0, 0, 0, 0] : [0.6, 0, 0, 0.75, 0];
  let [weights, closure] = [mouth.length > 0 ? 0 : 1, 0];
  for (const event of mouth) {
    const [since, number] = [time + 0.023 - event[0], event[event.length === 3 ? 1 : 3]];
    if (Math.abs(since) > 0.17 || !visemes[number]) continue;
    const weight = bell(since, number === closureViseme ? 0.04 : 0.059);
    if (number === closureViseme) closure = Math.max(closure, bell(Math.max(Math.abs(since) - 0.024, 0), 0.024));
    shape = shape.map((part, index) => part + visemes[number][index] * weight);
    weights += weight;
  }
  const scale = ((1 - closure) * loudness(energy, time)) / Math.max(weights, 0.24);
  return Object.fromEntries(mouthParts.map((name, index) => [name, shape[index] * scale]));
}

function addBeats(pose, { beats = [], duration }, time, amount) {
  for (const [at, strength, turn, kind] of beats) {
    const since = time - at;
    const weight = amount * strength * Math.min(1, time / 0.12, (duration - time) / 0.18);
    const brow = 0.2 * weight * bell(since + 0.045, 0.19) * (kind === questionBeat ? 1 : 0.38);
    pose.pitch -= 0.06 * weight * (bell(since - 0.085, 0.145) - 0.5 * bell(since + 0.105, 0.15));
    pose.yaw += 0.075 * weight * turn * bell(since, 0.31);
    pose.browL += brow;
    pose.browR += brow;
  }
}

function addIdle(pose, now, amount) {
  pose.yaw += amount * (0.026 * Math.sin(now * 0.53) + 0.013 * Math.sin(now * 1.21));
  pose.pitch += amount * 0.014 * Math.sin(now * 0.71 + 1);
  pose.roll += amount * 0.013 * Math.sin(now * 0.37 + 2);
  pose.breath += amount * 0.15 * Math.sin(now * 1.45);
}

function idleBlink(now) {
  const since = blinkCentres.map((centre) => (now % 27) - centre).find((distance) => Math.abs(distance) <= 0.14);
  return since === undefined ? 0 : fade(0.018, since < 0 ? 0.08 : 0.128, Math.abs(since));
}

export class Motion {
  face = {};
  eyesClosed = false;
  reduce = false;
  #take = null;
  #level = { from: 0, to: 0, at: -Infinity };

  begin(id, score, time, now) {
    this.#take = { id, score, start: now - time };
  }

  sync(id, time, now) {
    if (this.#take?.id === id) this.#take.start = now - time;
  }

  stop() {
    this.#take = null;
  }

  setLevel(level, now) {
    this.#level = { from: this.#levelAt(now), to: clamp(level), at: now };
  }

  #levelAt(now) {
    const { from, to, at } = this.#level;
    return now - at < levelLifeSeconds ? mix(from, to, rise(0, 0.024, now - at)) : 0;
  }

  // `style` is a look's motion. A camera's request may name the take's time, or ask for the mouth at rest.
  pose(now, style, { time = now - this.#take?.start, rest = false } = {}) {
    const pose = restPose(this.reduce || this.eyesClosed ? {} : this.face);
    const gesture = this.reduce ? 0 : style.gesture;
    const score = rest ? null : this.#take?.score;
    const inTake = score && time >= 0 && time < score.duration;
    if (inTake) {
      if (score.speechWindows?.some(([start, end]) => time >= start && time < end) ?? true) Object.assign(pose, mouthShape(score, time));
      addBeats(pose, score, time, gesture * (1 - pose.still));
    }

    const level = this.eyesClosed ? 0 : this.#levelAt(now);
    if (level > 0) Object.assign(pose, { open: Math.min(level * 0.85, 0.82), round: level * 0.25, teeth: level * 0.5 });
    if (inTake || level > 0) {
      for (const name of lipChannels) pose[name] = 0;
      pose.cornerL *= 0.28;
      pose.cornerR *= 0.28;
    }
    pose.open = Math.min(pose.open * style.lips, 1.2);

    addIdle(pose, now, gesture * (1 - pose.noIdle) * (1 - pose.still));
    pose.blink = this.eyesClosed ? 1 : Math.max(pose.blink, gesture > 0 ? (1 - pose.noIdle) * idleBlink(now) : 0);
    return pose;
  }
}
