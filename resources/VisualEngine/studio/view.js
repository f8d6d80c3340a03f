import { DirectionalLight, HemisphereLight, PerspectiveCamera, Scene, WebGLRenderer } from "three";
import { Character, metresPerUnit } from "./character.js";
import { roomTexture } from "./paint.js";
import { mix, scenePoint } from "./shapes.js";

const cameraDistance = 3200;
const stillSize = { width: 1280, height: 720 };

function light(color, intensity, position) {
  const lamp = new DirectionalLight(color, intensity);
  lamp.position.set(...position);
  return lamp;
}

// The lit character in its room, on the page's canvas.
export class View {
  #renderer;
  #scene = new Scene();
  #camera = new PerspectiveCamera(20, 16 / 9, 1, 2.4);
  #still = Object.assign(document.createElement("canvas"), stillSize);

  constructor(canvas, height) {
    this.#renderer = new WebGLRenderer({ canvas, antialias: true });
    this.#scene.add(new HemisphereLight("#ffffff", "#e3c9c0", 1.8), light("#fffaf2", 1.6, [-0.5, 0.4, 1]), light("#e6f0ff", 1, [1, 0.45, -0.45]));
    this.setHeight(height);
  }

  setHeight(height) {
    if (height !== this.#renderer.domElement.height) this.#renderer.setSize(Math.floor((height * 16) / 9), height, false);
  }

  dress(recipe) {
    this.character?.root.removeFromParent();
    this.character?.dispose();
    this.#scene.background?.dispose();
    this.character = new Character(recipe);
    this.#scene.add(this.character.root);
    this.#scene.background = roomTexture(recipe);
  }

  // Returns only once the picture is finished, so that timing it measures the GPU too.
  draw(pose, distance) {
    const [middle, span] = [mix(520, 640, distance), mix(980, 1380, distance)];
    this.#camera.position.copy(scenePoint([0, 420, cameraDistance]).multiplyScalar(metresPerUnit));
    this.#camera.lookAt(scenePoint([0, middle, 0]).multiplyScalar(metresPerUnit));
    this.#camera.fov = (360 / Math.PI) * Math.atan(span / 2 / cameraDistance);
    this.#camera.updateProjectionMatrix();
    this.character.apply(pose);
    this.#renderer.render(this.#scene, this.#camera);

    const gl = this.#renderer.getContext();
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
  }

  // What was just drawn, as Base64 of a JPEG of the camera's size.
  still() {
    let source = this.#renderer.domElement;
    if (source.height !== stillSize.height) {
      this.#still.getContext("2d", { willReadFrequently: true }).drawImage(source, 0, 0, stillSize.width, stillSize.height);
      source = this.#still;
    }
    return source.toDataURL("image/jpeg", 0.9).split(",")[1];
  }
}
