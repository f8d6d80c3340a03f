"use strict";

// The moments of a meeting with an AI participant, each with who is present and who speaks.
const scenes = [
  {
    title: "Say who is joining",
    advice: "Tell everyone that an AI will take part, what it hears and where their words go.",
    present: ["you", "guest"],
    speaker: "you",
    line: "I’d like my AI assistant to join us. It will listen and can answer questions.",
  },
  {
    title: "Ask each person",
    advice: "Wait for a clear yes from everyone. Silence is not consent, and one no keeps the AI out.",
    present: ["you", "guest"],
    speaker: "guest",
    line: "Yes, that’s fine with me.",
  },
  {
    title: "Give it the floor",
    advice: "The AI is always labelled. Address it by name, and interrupt it whenever you need to.",
    present: ["you", "host", "guest"],
    speaker: "host",
    line: "Hello, I’m Divu, an AI assistant. Ask me anything about today’s agenda.",
  },
  {
    title: "Someone new arrives",
    advice: "The earlier consent does not cover a newcomer. Stop the AI, and ask again before it goes on.",
    present: ["you", "host", "guest", "newcomer"],
    paused: true,
    speaker: "you",
    line: "Welcome. I’ve stopped my AI assistant. Are you comfortable with it listening?",
  },
  {
    title: "End it plainly",
    advice: "Stop the virtual devices, and check the participant list to see that the AI has left.",
    present: ["you", "guest", "newcomer"],
    speaker: "you",
    line: "The AI has left, and it isn’t listening any more.",
  },
];

const element = (id) => document.getElementById(id);
let current = 0;

function show(index) {
  current = index % scenes.length;
  const scene = scenes[current];
  for (const tile of element("tiles").children) {
    tile.hidden = !scene.present.includes(tile.id);
    tile.classList.toggle("speaking", tile.id === scene.speaker);
  }
  element("host").classList.toggle("paused", scene.paused === true);
  element("count").textContent = `Step ${current + 1} of ${scenes.length}`;
  element("title").textContent = scene.title;
  element("advice").textContent = scene.advice;
  element("speaker").textContent = element(scene.speaker).querySelector("figcaption").textContent;
  element("line").textContent = scene.line;
  element("back").disabled = current === 0;
  element("next").textContent = current === scenes.length - 1 ? "Start again" : "Next";
}

element("back").addEventListener("click", () => show(current - 1));
element("next").addEventListener("click", () => show(current + 1));
show(0);
