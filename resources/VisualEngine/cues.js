// Turns timed words and a 10 ms energy envelope into what the avatars animate.
//
//   words:         [seconds, text, ends a question, starts a phrase]
//   mouth:         [seconds, viseme, weight], in time order
//   beats:         [seconds, strength, turn, kind], in time order
//   speechWindows: [start, end] in seconds
var SpeechCues = (function () {
  "use strict";

  const AH = 0, EE = 1, OO = 2, EH = 3, OH = 4, CLOSED = 5, F = 6, TH = 7, S = 8, L = 9, SH = 10, R = 11;
  const STRESS_BEAT = 0, PHRASE_BEAT = 1, QUESTION_BEAT = 2;

  const framesPerSecond = 100;
  const voicedEnergy = 0.03;
  const shortestPause = 0.16;
  const windowMargin = 0.04;
  // The avatars blend neighbouring shapes, so a held sound must be repeated this often to keep its shape.
  const longestHold = 0.07;
  const shortestBeatGap = 0.55;

  // Common words whose spelling misleads.
  const irregular = new Map([
    ["a", [AH]], ["i", [AH, EE]], ["i'm", [AH, EE, CLOSED]], ["i'd", [AH, EE, L]], ["i'll", [AH, EE, L]],
    ["the", [TH, EH]], ["to", [L, OO]], ["two", [L, OO]], ["do", [L, OO]], ["who", [OO]], ["you", [EE, OO]],
    ["your", [EE, OH, R]], ["of", [AH, F]], ["one", [OO, AH, L]], ["once", [OO, AH, L, S]], ["are", [AH, R]],
    ["have", [AH, F]], ["give", [EE, F]], ["some", [S, AH, CLOSED]], ["come", [AH, CLOSED]], ["said", [S, EH, L]],
    ["my", [CLOSED, AH, EE]], ["by", [CLOSED, AH, EE]], ["why", [OO, AH, EE]], ["hi", [AH, EE]],
    ["how", [AH, OO]], ["now", [L, AH, OO]], ["we", [OO, EE]], ["me", [CLOSED, EE]], ["be", [CLOSED, EE]],
    ["he", [EE]], ["she", [SH, EE]], ["there", [TH, EH, R]], ["where", [OO, EH, R]], ["were", [OO, R]],
  ]);

  // The first spelling that matches wins. Sounds made at the back of the mouth show nothing of their own.
  const spellings = [
    [/[ts]ion/, [SH, EH, L]], [/tch|ch|sh|dge|j/, [SH]], [/th/, [TH]], [/ph/, [F]], [/wh|qu/, [OO]], [/wr/, [R]],
    [/igh|i(?=[^aeiou]e[sd]?$)/, [AH, EE]], [/a[iy]|ey|a(?=[^aeiou]e[sd]?$)/, [EH, EE]],
    [/o[iy]/, [OH, EE]], [/oo|ew|ue|u(?=[^aeiou]e[sd]?$)/, [OO]], [/ou/, [AH, OO]], [/ow|oa/, [OH, OO]],
    [/a[uw]|oh?/, [OH]], [/ee|ea|ie|ei/, [EE]], [/[eiu]r+(?![aeiouy])/, [R]], [/a|u/, [AH]], [/e/, [EH]],
    [/i|y/, [EE]], [/[mbp]+/, [CLOSED]], [/[fv]+/, [F]], [/[szx]+|c(?=[eiy])/, [S]], [/ng|gh|[ckgh]/, []],
    [/[tdnl]+/, [L]], [/r+/, [R]], [/w/, [OO]],
  ].map(([pattern, visemes]) => [new RegExp("^(?:" + pattern.source + ")"), visemes]);

  const digits = "zero one two three four five six seven eight nine".split(" ");

  function isVowel(viseme) {
    return viseme <= OH;
  }

  function visemesOfWord(word) {
    if (irregular.has(word)) return irregular.get(word);
    const silentEnding = /[aeiouy].*[^aeiou]e$/.test(word);
    const visemes = [];
    let rest = word.replace(/'/g, "");
    while (rest && !(silentEnding && rest === "e")) {
      const spelling = spellings.find(([pattern]) => pattern.test(rest));
      if (spelling) visemes.push(...spelling[1]);
      rest = spelling ? rest.replace(spelling[0], "") : rest.slice(1);
    }
    return visemes;
  }

  function visemesOf(text) {
    const plain = text.normalize("NFD").toLowerCase().replace(/[\u0300-\u036f]/g, "").replace(/\u2019/g, "'");
    const words = plain.replace(/[0-9]/g, (digit) => " " + digits[digit] + " ").match(/[a-z']+/g) || [];
    const visemes = [].concat(...words.map(visemesOfWord));
    // Another script still gets an open mouth, which the energy then moves.
    return visemes.length ? visemes : [AH];
  }

  function voicedRuns(energy) {
    const runs = [];
    energy.forEach((level, frame) => {
      if (level <= voicedEnergy) return;
      const start = frame / framesPerSecond;
      const end = (frame + 1) / framesPerSecond;
      const last = runs[runs.length - 1];
      if (last && start - last[1] < shortestPause) last[1] = end;
      else runs.push([start, end]);
    });
    return runs;
  }

  // A word lasts until the next one begins, less any silence at either end.
  function spanOf(start, limit, runs) {
    const heard = runs.filter((run) => run[1] > start && run[0] < limit);
    if (!heard.length) return null;
    // Marks run a little late, so a run that only just begins before the limit belongs to the next word.
    if (heard.length > 1 && limit - heard[heard.length - 1][0] < windowMargin) heard.pop();
    return [Math.max(start, heard[0][0]), Math.min(limit, heard[heard.length - 1][1])];
  }

  function mouthOf(text, start, end) {
    const visemes = visemesOf(text);
    const share = (viseme) => (isVowel(viseme) ? 1.6 : 1);
    const unit = (end - start) / visemes.reduce((sum, viseme) => sum + share(viseme), 0);
    const events = [];
    let time = start;
    for (const viseme of visemes) {
      const length = share(viseme) * unit;
      const holds = viseme === CLOSED ? 1 : Math.ceil(length / longestHold);
      for (let hold = 0; hold < holds; ++hold) events.push([time + ((hold + 0.5) * length) / holds, viseme, 1]);
      time += length;
    }
    return events;
  }

  function loudestMoment(energy, start, end) {
    let peak = Math.min(Math.floor(start * framesPerSecond), energy.length - 1);
    for (let frame = peak; frame < Math.min(end * framesPerSecond, energy.length); ++frame) {
      if (energy[frame] > energy[peak]) peak = frame;
    }
    return { time: Math.max(start, peak / framesPerSecond), level: energy[peak] };
  }

  function beatsOf(words, energy) {
    const beats = [];
    words.forEach((word, index) => {
      const peak = loudestMoment(energy, word.start, word.end);
      const kind = word.question ? QUESTION_BEAT : word.phrase || index === 0 ? PHRASE_BEAT : STRESS_BEAT;
      if (kind === STRESS_BEAT && (word.end - word.start < 0.22 || peak.level < 0.38)) return;
      if (beats.length && peak.time - beats[beats.length - 1][0] < shortestBeatGap) {
        if (kind !== QUESTION_BEAT) return;
        beats.pop();
      }
      const strength = Math.min(1, 0.25 + peak.level + 0.1 * kind);
      beats.push([peak.time, strength, beats.length % 2 ? -0.45 : 0.45, kind]);
    });
    return beats;
  }

  function score(entries, energy, duration) {
    const runs = voicedRuns(energy);
    const words = [];
    entries.forEach(([time, text, question, phrase], index) => {
      const span = spanOf(time, index + 1 < entries.length ? entries[index + 1][0] : duration, runs);
      if (span) words.push({ text, question, phrase, start: span[0], end: span[1] });
    });
    return {
      duration,
      energy,
      mouth: [].concat(...words.map((word) => mouthOf(word.text, word.start, word.end))),
      beats: beatsOf(words, energy),
      speechWindows: runs.map((run) => [Math.max(0, run[0] - windowMargin), Math.min(duration, run[1] + windowMargin)]),
    };
  }

  return { score };
})();
