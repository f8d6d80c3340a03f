import { PerspectiveCamera, Scene, WebGLRenderer } from "three";
import { Character, metresPerUnit } from "./character.js";
import { stageMaterial } from "./lighting.js";
import { roomPicture } from "./paint.js";
import { mix, scenePoint } from "./shapes.js";

const cameraDistance = 3200;
const stillSize = { width: 1280, height: 720 };
// Wide enough for both arms.
const figureAspect = 4 / 3;

function release({ geometry, material }) {
  for (const resource of [geometry, material, material?.uniforms.picture.value]) resource?.dispose();
}

function hasSoftwareDriver() {
  const gl = new OffscreenCanvas(1, 1).getContext("webgl2");
  const name = gl.getParameter(gl.getExtension("WEBGL_debug_renderer_info")?.UNMASKED_RENDERER_WEBGL ?? gl.RENDERER);
  gl.getExtension("WEBGL_lose_context")?.loseContext();
  return /llvmpipe|softpipe|swiftshader|software/i.test(name);
}

// The character in its room. The room is a still picture behind the figure's canvas, so that a frame draws only what
// moves.
export class View {
  #renderer;
  #room;
  #multisampled;
  #character;
  #scene = new Scene();
  #camera = new PerspectiveCamera(20, figureAspect, 1, 2.4);
  #still = Object.assign(document.createElement("canvas"), stillSize).getContext("2d", { alpha: false, willReadFrequently: true });

  constructor(figureCanvas, roomCanvas, { height, edit }) {
    // Multisampling would halve a software driver's frame rate, which only the editor can afford.
    this.#multisampled = edit || !hasSoftwareDriver();
    this.#renderer = new WebGLRenderer({ canvas: figureCanvas, antialias: this.#multisampled, alpha: true });
    this.#room = Object.assign(roomCanvas, stillSize).getContext("2d", { alpha: false, willReadFrequently: true });
    this.setHeight(height);
  }

  setHeight(height) {
    if (height !== this.#renderer.domElement.height) this.#renderer.setSize(Math.round(height * figureAspect), height, false);
  }

  dress(recipe) {
    const worn = this.#character?.root;
    this.#character = new Character(recipe);
    this.#character.root.traverse((part) => part.isMesh && (part.material = stageMaterial(part.material)));
    this.#scene.clear().add(this.#character.root);
    // Compiled before the old materials go, so that their shaders are kept.
    this.#renderer.compile(this.#scene, this.#camera);
    worn?.traverse(release);
    this.#room.drawImage(roomPicture(recipe), 0, 0, stillSize.width, stillSize.height);
  }

  // Returns only once the picture is finished, so that timing it measures the GPU too.
  draw(pose, distance) {
    const [middle, span] = [mix(520, 640, distance), mix(980, 1380, distance)];
    this.#camera.position.copy(scenePoint([0, 420, cameraDistance]).multiplyScalar(metresPerUnit));
    this.#camera.lookAt(scenePoint([0, middle, 0]).multiplyScalar(metresPerUnit));
    this.#camera.fov = (360 / Math.PI) * Math.atan(span / 2 / cameraDistance);
    this.#camera.updateProjectionMatrix();
    this.#character.apply(pose);
    this.#renderer.render(this.#scene, this.#camera);

    const gl = this.#renderer.getContext();
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
  }

  // What was just drawn, as Base64 of a JPEG of the camera's size.
  still() {
    const width = stillSize.height * figureAspect;
    this.#still.drawImage(this.#room.canvas, 0, 0);
    // Half a pixel off, each pixel is the mean of four, which takes the steps out of the edges.
    const offset = this.#multisampled ? 0 : 0.5;
    this.#still.drawImage(this.#renderer.domElement, (stillSize.width - width) / 2 + offset, offset, width, stillSize.height);
    return this.#still.canvas.toDataURL("image/jpeg", 0.9).split(",")[1];
  }
}
