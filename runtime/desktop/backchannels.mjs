// Tells a listener's "mm-hm" from a bid for the floor, by the backchannel settings that the application sends.

import { pausePhrases, wordsOf } from "../pairing/turns.mjs";

// These always interrupt; the settings can only add to them.
const protectedPhrases = [...pausePhrases, "no", "what", "why", "how", "sorry", "but", "excuse me"];
const laughter = ["ha ha", "ha ha ha", "heh heh"];

// The recogniser needs hums spelt as its dictionary has them.
const hums = { mm: ["mm", "hmm"], "mm-hm": ["mm hmm"], "mm-hmm": ["mm hmm"], mhm: ["mm hmm"], "uh-huh": ["uh huh"] };

// The recogniser's only language.
const english = "en";

const bytesPerMillisecond = 32;
// The application does not say how far a reply has got, so that is reckoned from the voices' usual pace.
const spokenUnitsPerSecond = 16;
const paceErrorSeconds = 1;

export class Backchannels {
  #recognizer;
  #policy = null;
  #language = english;
  #ignoredAt = [];
  #hostAsksAt = [];
  #counts = { ignored: 0, promoted: 0, uncertain: 0 };

  constructor(recognizer) {
    this.#recognizer = recognizer;
  }

  configure(policy, language = english) {
    this.#policy = policy;
    this.#language = language;
    if (policy.report_to_agent !== "counts") this.forget();
  }

  forget() {
    this.#ignoredAt = [];
    this.#counts = { ignored: 0, promoted: 0, uncertain: 0 };
  }

  /** The reactions so far, or null when the settings keep them from the assistant. */
  get counts() {
    return this.#policy?.report_to_agent === "counts" ? this.#counts : null;
  }

  /** The host begins to say this. A "yeah" soon after one of its questions is an answer. */
  hostBegins(text, now) {
    this.#hostAsksAt = [...text.matchAll(/\?/g)].map(({ index }) => now + index / spokenUnitsPerSecond);
  }

  /** Whether the host may talk on over this sound. Times are in seconds. Whatever is unclear gives up the floor. */
  async ignores(pcm, now) {
    const verdict = await this.#judge(pcm, now).catch(() => "uncertain");
    this.#counts[verdict]++;
    return verdict === "ignored";
  }

  #acknowledgments() {
    const { lexicon, languages, max_words: maxWords } = this.#policy;
    if (this.#language !== english || (languages !== "auto" && !languages.includes(english))) return [];
    const phrases = Array.isArray(lexicon) ? lexicon : (lexicon[english] ?? []);
    return phrases
      .filter((phrase) => phrase.split(" ").length <= maxWords)
      .flatMap((phrase) => (Object.hasOwn(hums, phrase) ? hums[phrase] : [wordsOf(phrase).join(" ")]));
  }

  async #judge(pcm, now) {
    const policy = this.#policy;
    const bids = [...protectedPhrases, ...policy.always_interrupt].map((phrase) => wordsOf(phrase).join(" "));
    const said = await this.#recognizer.match(pcm, [...new Set([...bids, ...this.#acknowledgments(), ...laughter])]);
    if (said === null) return "uncertain";
    if (bids.includes(said) || !policy.enabled) return "promoted";
    if (laughter.includes(said)) {
      const short = pcm.length / bytesPerMillisecond <= policy.laughter_max_ms;
      return policy.laughter === "ignore_short" && short ? "ignored" : "promoted";
    }

    const answering = this.#hostAsksAt.some(
      (asked) => now >= asked - paceErrorSeconds && now <= asked + policy.question_answer_window_s,
    );
    this.#ignoredAt = [...this.#ignoredAt.filter((time) => now - time <= policy.repeat_window_s), now];
    const insisting = this.#ignoredAt.length >= policy.repeat_as_bid;
    return insisting || (answering && policy.context_mode === "statement_only") ? "promoted" : "ignored";
  }
}
