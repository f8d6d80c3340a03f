// Bundles one script for sollerin_script and tells the build which files went into it.
const { writeFileSync } = require("node:fs");
const { dirname, join, resolve } = require("node:path");

const [modules, platform, source, output, depfile] = process.argv.slice(2);
const esbuild = require(join(modules, "esbuild"));

const platforms = {
  node: {
    format: "esm",
    target: "node18",
    // Libraries written as CommonJS call require, which a module lacks.
    banner: {
      js: 'import { createRequire as requireFrom } from "node:module"; const require = requireFrom(import.meta.url);',
    },
    // Optional native speed-ups of ws, which does without them.
    external: ["bufferutil", "utf-8-validate"],
  },
  // The Chromium inside Qt WebEngine 6.4.
  browser: { format: "iife", target: "chrome102" },
};

const folder = dirname(source);
const { metafile } = esbuild.buildSync({
  ...platforms[platform],
  platform,
  entryPoints: [source],
  outfile: output,
  absWorkingDir: folder,
  nodePaths: [modules],
  bundle: true,
  // This also drops the comments that would name paths of the build machine.
  minifyWhitespace: true,
  lineLimit: 200,
  metafile: true,
  logLevel: "warning",
});

const escaped = (path) => path.replaceAll(" ", "\\ ");
const inputs = Object.keys(metafile.inputs).filter((path) => !path.includes("node_modules/"));
writeFileSync(depfile, `${escaped(output)}: ${inputs.map((path) => escaped(resolve(folder, path))).join(" ")}\n`);
