// A look is what the application stores for a host. Stored looks are not trusted: reading one keeps only known values.

export const choices = {
  hairStyle: { long: "Long", bob: "Bob", bun: "Bun", swept: "Swept", cropped: "Cropped" },
  skin: { "#f6d2b8": "Fair", "#eab18a": "Light tan", "#d39a70": "Tan", "#b47a52": "Bronze", "#8d5a3b": "Brown", "#66402b": "Deep" },
  hair: { "#1d1716": "Black", "#33241e": "Espresso", "#4a2b1e": "Chestnut", "#8a4222": "Auburn", "#c1975a": "Blond", "#a9a7a6": "Silver" },
  eyes: { "#8a5129": "Brown", "#4a2c1a": "Dark", "#8a7434": "Hazel", "#55804f": "Green", "#4d7fae": "Blue", "#76838c": "Grey" },
  jacket: { "#1a7f7e": "Teal", "#2c4672": "Navy", "#41464e": "Charcoal", "#7d2c44": "Wine", "#b98350": "Camel", "#5d7350": "Olive" },
  shirt: { "#f8f0e2": "Cream", "#e2edf7": "Sky", "#ffffff": "White", "#f2cfc9": "Rose", "#e5bb63": "Mustard", "#2b2d33": "Black" },
  wall: { "#e4e6d8": "Sage", "#dce3e6": "Mist", "#efe0cf": "Sand", "#e3dbea": "Lilac", "#8fb0ab": "Lagoon", "#566272": "Slate" },
};

export const ranges = { jaw: [0, 1], lips: [0.45, 1.25], gesture: [0, 1.3], distance: [0, 1] };

const recipes = {
  divu: { hairStyle: "long", skin: "#eab18a", hair: "#4a2b1e", eyes: "#8a5129", jacket: "#1a7f7e", shirt: "#f8f0e2", wall: "#e4e6d8",
    jaw: 0.15, makeUp: true, earrings: true, beard: false, glasses: false, collar: false },
  zudiva: { hairStyle: "swept", skin: "#d39a70", hair: "#33241e", eyes: "#8a5129", jacket: "#2c4672", shirt: "#e2edf7", wall: "#dce3e6",
    jaw: 0.8, makeUp: false, earrings: false, beard: true, glasses: false, collar: true },
};

function accepts(key, value, usual) {
  if (typeof value !== typeof usual) return false;
  if (key in choices) return Object.hasOwn(choices[key], value);
  return !(key in ranges) || (value >= ranges[key][0] && value <= ranges[key][1]);
}

function known(stored, usual) {
  return Object.fromEntries(
    Object.entries(usual).map(([key, value]) => [key, accepts(key, stored?.[key], value) ? stored[key] : value]));
}

export function readLook(host, stored) {
  return {
    version: 1,
    ...known(stored, { title: "", voice: "" }),
    recipe: { editor: "AvatarEditor", version: 1, ...known(stored?.recipe, recipes[host]) },
    motion: known(stored?.motion, { lips: 1, gesture: 1, distance: 0 }),
  };
}
