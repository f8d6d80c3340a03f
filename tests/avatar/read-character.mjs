// Loads an exported character with the glTF loader and prints the names of its nodes and of its face's morphs.
import { readFileSync } from "node:fs";

const [modules, file] = process.argv.slice(2);
const { GLTFLoader } = await import(`${modules}/three/examples/jsm/loaders/GLTFLoader.js`);

// Node.js cannot decode pictures.
const loader = new GLTFLoader().register(() => ({ name: "no-pictures", loadTexture: async () => null }));
const { scene } = await loader.parseAsync(new Uint8Array(readFileSync(file)).buffer, "");
const nodes = [];
scene.traverse((node) => nodes.push(node.name));
console.log(JSON.stringify({ nodes, morphs: Object.keys(scene.getObjectByName("face").morphTargetDictionary) }));
