// How the character is lit. The library's own materials light every pixel, in linear colour, which a software driver
// cannot do thirty times a second; these light every vertex and leave a pixel one texture read and one product.
import { NoColorSpace, ShaderMaterial } from "three";

const vertexShader = `
  #include <morphtarget_pars_vertex>
  uniform vec3 diffuse;
  uniform vec4 gloss;
  uniform vec2 slide;
  varying vec2 place;
  varying vec3 tint;

  const vec3 key = normalize(vec3(-0.5, 0.4, 1.0));
  const vec3 rim = normalize(vec3(1.0, 0.45, -0.45));

  void main() {
    #include <begin_vertex>
    #include <morphtarget_vertex>
    #include <project_vertex>
    vec3 colour = diffuse;
    #ifdef USE_COLOR
      colour *= color.rgb;
    #endif
    #ifdef LIT
      vec3 facing = normalize(normalMatrix * normal);
      #ifdef DOUBLE_SIDED
        facing *= dot(facing, mvPosition.xyz) > 0.0 ? -1.0 : 1.0;
      #endif
      vec3 ambient = 0.575 * mix(vec3(0.77, 0.58, 0.53), vec3(1.0), 0.5 + 0.5 * facing.y);
      colour *= ambient + vec3(0.51, 0.49, 0.45) * max(dot(facing, key), 0.0) + vec3(0.25, 0.28, 0.32) * max(dot(facing, rim), 0.0);
      colour += gloss.rgb * pow(max(dot(facing, normalize(key + vec3(0.0, 0.0, 1.0))), 1e-4), gloss.a);
    #endif
    tint = pow(colour, vec3(1.0 / 2.2));
    place = uv + slide;
  }`;

const fragmentShader = `
  uniform sampler2D picture;
  varying vec2 place;
  varying vec3 tint;

  void main() {
    #ifdef TEXTURED
      gl_FragColor = vec4(texture2D(picture, place).rgb * tint, 1.0);
    #else
      gl_FragColor = vec4(tint, 1.0);
    #endif
  }`;

// The picture's values go to the screen as they are.
const unconverted = (texture) => texture && Object.assign(texture, { colorSpace: NoColorSpace });

// Stands in on the stage for one of the character's materials.
export function stageMaterial({ color, map, specular, shininess, vertexColors, side, isMeshBasicMaterial }) {
  const uniforms = {
    diffuse: color,
    gloss: specular ? [...specular.clone().multiplyScalar(1.6).toArray(), shininess] : [0, 0, 0, 1],
    slide: map?.offset ?? [0, 0],
    picture: unconverted(map),
  };
  return new ShaderMaterial({
    vertexShader, fragmentShader, vertexColors, side,
    defines: { LIT: !isMeshBasicMaterial, TEXTURED: Boolean(map) },
    uniforms: Object.fromEntries(Object.entries(uniforms).map(([name, value]) => [name, { value }])),
  });
}
