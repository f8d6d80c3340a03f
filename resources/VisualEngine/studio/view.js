import { PerspectiveCamera, Scene, WebGLRenderer } from "three";
import { Character, metresPerUnit } from "./character.js";
import { EdgeFilter } from "./edges.js";
import { stageMaterial } from "./lighting.js";
import { roomPicture } from "./paint.js";
import { mix, scenePoint } from "./shapes.js";

const cameraDistance = 3200;
const stillSize = { width: 1280, height: 720 };
// Wide enough for both arms.
const figureAspect = 4 / 3;
// How much drawing, in frames a second times lines squared, still leaves a software driver the time to smooth the
// edges: that of 540 lines at 15 frames a second. At 720 lines and 30 frames the smoothing would cost the frame rate and
// the camera's stills the time they need; from 1080 lines on, the still is made smaller, which smooths it as well.
const smoothedWork = 15 * 540 ** 2;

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
  #edges;
  #smoothing = false;
  #character;
  #scene = new Scene();
  #camera = new PerspectiveCamera(20, figureAspect, 1, 2.4);
  #still = Object.assign(document.createElement("canvas"), stillSize).getContext("2d", { alpha: false, willReadFrequently: true });

  constructor(figureCanvas, roomCanvas, { height, rate, edit }) {
    // A software driver takes more than half as long again for a multisampled frame, which only the editor can afford;
    // the live stage smooths the edges afterwards where that fits in its frames.
    const multisampled = edit || !hasSoftwareDriver();
    this.#edges = multisampled ? null : new EdgeFilter();
    this.#renderer = new WebGLRenderer({ canvas: figureCanvas, antialias: multisampled, alpha: true });
    this.#room = Object.assign(roomCanvas, stillSize).getContext("2d", { alpha: false, willReadFrequently: true });
    this.setPace(rate, height);
  }

  // The frame rate and the height that the stage asks for.
  setPace(rate, height) {
    this.#smoothing = this.#edges !== null && rate * height ** 2 <= smoothedWork;
    if (height === this.#renderer.domElement.height) return;
    const width = Math.round(height * figureAspect);
    this.#renderer.setSize(width, height, false);
    this.#edges?.setSize(width, height);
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
    if (this.#smoothing) this.#edges.render(this.#renderer, this.#scene, this.#camera);
    else this.#renderer.render(this.#scene, this.#camera);

    const gl = this.#renderer.getContext();
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
  }

  // What was just drawn, as Base64 of a JPEG of the camera's size.
  still() {
    const width = stillSize.height * figureAspect;
    this.#still.drawImage(this.#room.canvas, 0, 0);
    // Half a pixel off, each pixel is the mean of four, which softens the stairs of a picture that has them.
    const offset = this.#edges && !this.#smoothing ? 0.5 : 0;
    this.#still.drawImage(this.#renderer.domElement, (stillSize.width - width) / 2 + offset, offset, width, stillSize.height);
    return this.#still.canvas.toDataURL("image/jpeg", 0.9).split(",")[1];
  }
}
