// The character editor: controls beside a moving preview of the look that they describe.
import { GLTFExporter } from "three/addons/exporters/GLTFExporter.js";
import { seconds, seed, send } from "./bridge.js";
import { Character } from "./character.js";
import { choices, ranges, readLook } from "./look.js";
import { Motion } from "./motion.js";

const maxTitleLength = 40;

// A few silent syllables, to judge the lips and the head by.
const demoScore = {
  duration: 2.6,
  energy: Array.from({ length: 260 }, (_, index) => 0.45 + 0.2 * Math.sin(index / 4)),
  mouth: [3, 9, 4, 2, 0, 1, 5, 7, 3, 8, 4, 11, 5, 0, 6, 1, 10, 2, 9, 5].map((viseme, index) => [0.1 + index * 0.125, viseme, 1]),
  beats: [[0.4, 1, 0.6, 1], [1.3, 0.8, -0.6, 0], [2.1, 1, 0.3, 2]],
};

function element(tag, properties = {}, ...children) {
  const made = Object.assign(document.createElement(tag), properties);
  made.append(...children);
  return made;
}

const heading = (title) => element("h2", {}, title);
const row = (title, control) => element("label", { className: "row" }, title, control);

function menu(id, options, value, pick) {
  const items = options.map(([key, title]) => element("option", { value: key, selected: key === value }, title));
  return element("select", { id, onchange: (event) => pick(event.target.value) }, ...items);
}

async function exportCharacter(recipe) {
  const character = new Character(recipe);
  const file = await new GLTFExporter().parseAsync(character.root, { binary: true });
  const reader = new FileReader();
  reader.onload = () => send("export", { data: reader.result.split(",")[1] });
  reader.readAsDataURL(new Blob([file]));
}

class Editor {
  #view;
  #look;
  #dressed = true;
  #motion = Object.assign(new Motion(), { reduce: seed.reduce });

  constructor(view, look) {
    this.#view = view;
    this.#look = look;
    this.#showControls();
    this.#showActions();
    this.#draw();
  }

  #draw() {
    if (!this.#dressed) this.#view.dress(this.#look.recipe);
    this.#dressed = true;
    const start = seconds();
    this.#view.draw(this.#motion.pose(start, this.#look.motion), this.#look.motion.distance);
    // The controls share this thread, so a slow frame is followed by as long a rest.
    setTimeout(() => this.#draw(), 1000 * Math.max(1 / Math.min(seed.rate, 30), seconds() - start));
  }

  #change(key, value) {
    const inRecipe = key in this.#look.recipe;
    (inRecipe ? this.#look.recipe : this.#look.motion)[key] = value;
    this.#dressed &&= !inRecipe;
  }

  #swatches(title, key) {
    const buttons = Object.entries(choices[key]).map(([colour, name]) => {
      const button = element("input", { type: "radio", name: key, title: name, checked: colour === this.#look.recipe[key], onchange: () => this.#change(key, colour) });
      button.style.background = colour;
      return button;
    });
    const group = element("div", { className: "row" }, title, element("div", { className: "swatches" }, ...buttons));
    group.setAttribute("role", "radiogroup");
    group.setAttribute("aria-label", title);
    return group;
  }

  #slider(title, key) {
    const [min, max] = ranges[key];
    const value = this.#look.recipe[key] ?? this.#look.motion[key];
    // Rebuilding the figure takes too long to follow a drag.
    const event = key in this.#look.recipe ? "onchange" : "oninput";
    return row(title, element("input", { id: key, type: "range", min, max, step: 0.05, value, [event]: ({ target }) => this.#change(key, target.valueAsNumber) }));
  }

  #toggle(title, key) {
    return row(title, element("input", { id: key, type: "checkbox", checked: this.#look.recipe[key], onchange: ({ target }) => this.#change(key, target.checked) }));
  }

  #savedLooks() {
    if (seed.looks.length === 0) return [];
    const titles = seed.looks.map((look, index) => [String(index), String(look.title ?? "Untitled")]);
    return [row("Saved looks", menu("looks", [["", "Choose…"], ...titles], "", (index) => {
      if (index === "") return;
      this.#look = readLook(seed.host, seed.looks[index]);
      this.#dressed = false;
      this.#showControls();
    }))];
  }

  #showControls() {
    const look = this.#look;
    const usualVoice = seed.voices.find((voice) => voice.id === seed.defaultVoice);
    const voices = [["", usualVoice ? `Default (${usualVoice.label})` : "Default"], ...seed.voices.map((voice) => [voice.id, voice.label])];
    if (!voices.some(([id]) => id === look.voice)) look.voice = "";

    const controls = document.getElementById("controls");
    controls.hidden = false;
    controls.replaceChildren(
      heading("Look"), ...this.#savedLooks(),
      row("Name", element("input", { id: "title", type: "text", value: look.title, maxLength: maxTitleLength, placeholder: "To keep it in your looks",
        oninput: ({ target }) => (look.title = target.value.trim()) })),
      heading("Face and hair"),
      this.#swatches("Skin", "skin"), this.#swatches("Eyes", "eyes"), this.#swatches("Hair colour", "hair"),
      row("Hair style", menu("hairStyle", Object.entries(choices.hairStyle), look.recipe.hairStyle, (style) => this.#change("hairStyle", style))),
      this.#slider("Build", "jaw"), this.#toggle("Glasses", "glasses"), this.#toggle("Make-up", "makeUp"), this.#toggle("Earrings", "earrings"), this.#toggle("Beard", "beard"),
      heading("Clothes and room"),
      this.#swatches("Jacket", "jacket"), this.#swatches("Shirt", "shirt"), this.#toggle("Shirt collar", "collar"), this.#swatches("Wall", "wall"),
      heading("Movement and voice"),
      this.#slider("Lip movement", "lips"), this.#slider("Head movement", "gesture"), this.#slider("Camera distance", "distance"),
      row("Voice", menu("voice", voices, look.voice, (id) => (look.voice = id))));
  }

  #showActions() {
    const status = element("output");
    const button = (id, title, onclick) => element("button", { id, onclick }, title);
    const actions = document.getElementById("actions");
    actions.hidden = false;
    actions.append(
      button("demo", "Try movement", () => {
        this.#motion.begin(0, demoScore, 0, seconds());
        send("demo");
      }),
      button("export", "Export…", () => exportCharacter(this.#look.recipe).catch(() => (status.value = "The character could not be exported."))),
      status,
      button("reset", "Reset", () => send("reset")),
      button("cancel", "Cancel", () => send("cancel")),
      button("save", "Save", () => send("save", { profile: this.#look })));
    addEventListener("keydown", (event) => event.key === "Escape" && send("cancel"));
  }
}

export function startEditor(view, look) {
  new Editor(view, look);
  send("editor");
}
