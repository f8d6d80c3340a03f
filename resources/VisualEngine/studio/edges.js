// Smooths the stairs along the edges of a finished picture, for drivers that cannot afford multisampling. One pass
// over the picture: a flat pixel costs five reads, and a pixel on an edge is blended along it from four more.
import { BufferAttribute, BufferGeometry, Mesh, NoBlending, OrthographicCamera, ShaderMaterial, WebGLRenderTarget } from "three";

const vertexShader = `
  varying vec2 place;

  void main() {
    place = uv;
    gl_Position = vec4(position.xy, 0.0, 1.0);
  }`;

const fragmentShader = `
  uniform sampler2D picture;
  uniform vec2 texel;
  varying vec2 place;

  // Contrast below which a pixel is left as it is, and the limits of how far along an edge it is blended.
  const float evenContrast = 0.05;
  const float reduceShare = 1.0 / 8.0;
  const float reduceLeast = 1.0 / 128.0;
  const float span = 8.0;

  float luma(vec4 colour) {
    return dot(colour.rgb, vec3(0.299, 0.587, 0.114));
  }

  vec4 at(vec2 offset) {
    return texture2D(picture, place + offset * texel);
  }

  void main() {
    vec4 middle = texture2D(picture, place);
    float m = luma(middle);
    float lowerLeft = luma(at(vec2(-1.0, -1.0)));
    float lowerRight = luma(at(vec2(1.0, -1.0)));
    float upperLeft = luma(at(vec2(-1.0, 1.0)));
    float upperRight = luma(at(vec2(1.0, 1.0)));
    float lowest = min(m, min(min(lowerLeft, lowerRight), min(upperLeft, upperRight)));
    float highest = max(m, max(max(lowerLeft, lowerRight), max(upperLeft, upperRight)));
    if (highest - lowest < evenContrast) {
      gl_FragColor = middle;
      return;
    }

    // The luma changes most across the edge; the blend runs along it, the further the flatter the edge.
    vec2 across = vec2(lowerRight + upperRight - lowerLeft - upperLeft, upperLeft + upperRight - lowerLeft - lowerRight);
    float reduce = max((lowerLeft + lowerRight + upperLeft + upperRight) * 0.25 * reduceShare, reduceLeast);
    vec2 along = clamp(vec2(across.y, -across.x) / (min(abs(across.x), abs(across.y)) + reduce), -span, span);
    vec4 near = 0.5 * (at(along * (1.0 / 3.0 - 0.5)) + at(along * (2.0 / 3.0 - 0.5)));
    vec4 far = 0.5 * near + 0.25 * (at(along * -0.5) + at(along * 0.5));
    float l = luma(far);
    gl_FragColor = l < lowest || l > highest ? near : far;
  }`;

// One triangle that covers the whole target.
function coveringTriangle() {
  return new BufferGeometry()
    .setAttribute("position", new BufferAttribute(new Float32Array([-1, -1, 0, 3, -1, 0, -1, 3, 0]), 3))
    .setAttribute("uv", new BufferAttribute(new Float32Array([0, 0, 2, 0, 0, 2]), 2));
}

export class EdgeFilter {
  #target = new WebGLRenderTarget(1, 1);
  #camera = new OrthographicCamera();
  #pass = Object.assign(new Mesh(
    coveringTriangle(),
    new ShaderMaterial({
      vertexShader, fragmentShader, blending: NoBlending, depthTest: false, depthWrite: false,
      uniforms: { picture: { value: this.#target.texture }, texel: { value: [1, 1] } },
    }),
  ), { frustumCulled: false });

  setSize(width, height) {
    this.#target.setSize(width, height);
    this.#pass.material.uniforms.texel.value = [1 / width, 1 / height];
  }

  // Draws the scene into the filter's own picture, and that, smoothed, where the renderer draws.
  render(renderer, scene, camera) {
    const output = renderer.getRenderTarget();
    renderer.setRenderTarget(this.#target);
    renderer.render(scene, camera);
    renderer.setRenderTarget(output);
    renderer.render(this.#pass, this.#camera);
  }
}
