// The live stage: draws at the rate that the application announces, and reports what each frame cost.
import { seconds, seed, send } from "./bridge.js";
import { Motion } from "./motion.js";

const missedAfterIntervals = 1.45;
// A longer gap between two frames is a pause and not a miss.
const pauseSeconds = 0.5;
// Face values that are replayed later than this belong to a cue that is over.
const faceLifeSeconds = 0.5;

export function startLive(view, look) {
  const motion = Object.assign(new Motion(), { reduce: seed.reduce });
  let { rate } = seed;
  let paused = false;
  let previewRevision = 0;
  let lastFrame = null;
  let due = 0;
  let timer;

  function draw(request) {
    const start = seconds();
    view.draw(motion.pose(start, look.motion, request), look.motion.distance);
    if (!document.hidden) {
      const gap = start - (lastFrame ?? start);
      const missed = !request && gap < pauseSeconds && gap * rate > missedAfterIntervals;
      send("renderCost", { seconds: seconds() - start, missed, previewRevision, previewTimes: [start] });
    }
    lastFrame = start;
  }

  // A timer and not animation frames: those come at the display's rate, which a target rate need not divide.
  function tick() {
    due = Math.max(due + 1 / rate, seconds());
    if (paused || document.hidden) lastFrame = null;
    else draw();
    timer = setTimeout(tick, (due - seconds()) * 1000);
  }

  const handlers = {
    power(message) {
      rate = message.rate > 0 ? message.rate : rate;
      motion.reduce = message.reduce === true;
      view.setPace(rate, message.height);
    },
    pause: ({ value }) => (paused = value === true),
    liveLevel: ({ value }) => motion.setLevel(Number(value) || 0, seconds()),
    eyesClosed: ({ value }) => (motion.eyesClosed = value),
    face: ({ values, age }) => (motion.face = age < faceLifeSeconds ? values : { noIdle: values.noIdle, still: values.still }),
    begin: ({ id, score, time }) => motion.begin(id, score, time, seconds()),
    sync: ({ id, time }) => motion.sync(id, time, seconds()),
    stop: () => motion.stop(),
  };

  window.motion = (message) => {
    if ((message.previewRevision ?? previewRevision) !== previewRevision) {
      previewRevision = message.previewRevision;
      lastFrame = null;
    }
    handlers[message.type]?.(message);
  };
  window.cameraFrame = (request) => {
    draw(request);
    const still = view.still();
    // The camera's frame is on screen too, and takes the place of the next one.
    clearTimeout(timer);
    due = seconds() + 1 / rate;
    timer = setTimeout(tick, 1000 / rate);
    return still;
  };

  // The first picture compiles the shaders, and must not count as a late frame.
  view.draw(motion.pose(seconds(), look.motion), look.motion.distance);
  send("ready", { fittedPortrait: false });
  tick();
}
