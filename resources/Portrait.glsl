// The animated 2D portrait. The vertex stage moves head and body by bending a mesh laid over the artwork; the fragment
// stage moves the features and paints what a still picture cannot hold: the eyeballs and the inside of the mouth.
//
// Positions are in the units of resources/artwork: x from the middle of the face, y downwards. The renderer defines
// VERTEX, or one of WIDE, CLOSE and FACE for the three regions of the mesh, so only the face pays for the features.

uniform vec4 pose[10];

#define MOUTH_OPEN pose[0].x
#define MOUTH_ROUND pose[0].y
#define MOUTH_SPREAD pose[0].z
#define TEETH pose[0].w
#define TONGUE pose[1].x
#define BEAT_NOD pose[1].y
#define BEAT_TURN pose[1].z
#define BEAT_BROW pose[1].w
#define TIME pose[2].x
#define BLINK pose[2].y
#define IDLE pose[2].z
#define MALE pose[2].w
#define DISTANCE pose[3].x
#define YAW pose[3].y
#define PITCH pose[3].z
#define ROLL pose[3].w
#define GAZE pose[4].xy
#define LOWER pose[4].z
#define WIDEN pose[4].w
#define BROWS pose[5].xy
#define INNER pose[5].z
#define KNIT pose[5].w
#define PRESS pose[6].x
#define CORNERS pose[6].yz
#define PART pose[6].w
#define PURSE pose[7].x
#define BITE pose[7].y
#define CHEEK pose[7].z
#define NOSE pose[7].w
#define LEAN (pose[8].x - pose[8].y)
#define SHOULDERS (pose[8].z - 0.6 * pose[8].w)
#define BREATH pose[9].x

// Landmarks: Divu's, then Zudiva's.
#define EYE_CENTRE vec2(mix(78.0, 79.0, MALE), 390.0)
#define EYE_HALF_WIDTH mix(40.0, 39.0, MALE)
#define UPPER_LID mix(22.5, 20.0, MALE)
#define LOWER_LID mix(10.5, 9.5, MALE)
#define IRIS_RADIUS mix(19.0, 17.5, MALE)
#define IRIS_COLOUR mix(vec3(0.58, 0.345, 0.17), vec3(0.5, 0.353, 0.173), MALE)
#define MOUTH_Y mix(543.0, 549.0, MALE)
#define MOUTH_HALF_WIDTH mix(61.0, 64.0, MALE)
#define MOUTH_CURVE mix(15.0, 14.0, MALE)
#define CHIN_Y mix(630.0, 642.0, MALE)

const vec4 closeFrame = vec4(-836.0, 0.0, 1672.0, 941.0);
const vec4 wideFrame = vec4(-1168.0, -64.0, 2336.0, 1314.0);

float fade(float from, float to, float value)
{
    return 1.0 - smoothstep(from, to, value);
}

// 1 at the centre and exactly 0 outside the ellipse, so that no movement reaches the edge of its region.
float bump(vec2 point, vec2 centre, vec2 radii)
{
    vec2 offset = (point - centre) / radii;
    float inside = max(1.0 - dot(offset, offset), 0.0);
    return inside * inside;
}

#ifdef VERTEX

layout(location = 0) in vec2 position;
out vec2 place;

vec2 turnHead(vec2 point)
{
    float yaw = YAW + 0.075 * BEAT_TURN + IDLE * (0.022 * sin(TIME * 0.53) + 0.012 * sin(TIME * 1.21));
    float pitch = PITCH - 0.06 * BEAT_NOD + IDLE * 0.014 * sin(TIME * 0.71 + 1.0);
    float roll = 0.75 * ROLL + 0.018 * BEAT_TURN + IDLE * 0.009 * sin(TIME * 0.37 + 2.0);

    // What is nearer to the camera travels further, which is what makes a flat picture seem to turn.
    float depth = 55.0 + 125.0 * bump(point, vec2(0.0, 420.0), vec2(270.0, 400.0))
        + 38.0 * bump(point, vec2(0.0, 455.0), vec2(66.0, 105.0));
    // Less curved across the face, or the eyes would slant in a nod.
    float pitchDepth = 0.45 * depth + 25.0 + 62.0 * bump(point, vec2(0.0, 430.0), vec2(480.0, 380.0));
    vec2 pivot = vec2(0.0, 640.0);
    vec2 moved = point + vec2(yaw * depth, -1.2 * pitch * pitchDepth) - pivot;
    moved = pivot + mat2(cos(roll), sin(roll), -sin(roll), cos(roll)) * moved;
    return mix(point, moved, fade(290.0, 590.0, abs(point.x)) * fade(620.0, 790.0, point.y));
}

vec2 moveBody(vec2 point, vec2 rest)
{
    float breath = BREATH + IDLE * 0.13 * sin(TIME * 1.45);
    float shoulder = smoothstep(600.0, 790.0, rest.y) * smoothstep(40.0, 300.0, abs(rest.x));
    vec2 moved = point + vec2(IDLE * 2.5 * sin(TIME * 0.29), -breath * 12.0 - shoulder * (SHOULDERS * 52.0 + breath * 9.0));
    moved += LEAN * (0.11 * (point - vec2(0.0, 560.0)) + vec2(0.0, 14.0));
    return mix(point, moved, fade(460.0, 640.0, abs(rest.x)) * fade(941.0, 1250.0, rest.y));
}

void main()
{
    place = position;
    vec2 moved = moveBody(turnHead(position), position);
    // The top and bottom rows stay put, or a nod would pull the edge of the artwork into view.
    moved = mix(position, moved, smoothstep(-64.0, 60.0, position.y));
    vec4 frame = mix(closeFrame, wideFrame, DISTANCE);
    gl_Position = vec4((moved - frame.xy) / frame.zw * 2.0 - 1.0, 0.0, 1.0);
}

#else

uniform sampler2D eyes;
uniform sampler2D closed;
uniform sampler2D wide;

in vec2 place;
out vec4 pixel;

vec3 look(sampler2D image, vec4 frame, vec2 point)
{
    return texture(image, (point - frame.xy) / frame.zw).rgb;
}

#ifdef FACE

// Most cues play at about a third of their range; this lifts those into view and keeps the strongest ones natural.
float felt(float channel)
{
    return channel / (0.5 + 0.7 * channel);
}

// Every "moved" function answers where in the artwork the skin now at `point` came from.
vec2 movedBrowsAndCheeks(vec2 point)
{
    float side = sign(point.x);
    vec2 mirrored = vec2(abs(point.x), point.y);
    float raised = felt(mix(BROWS.x, BROWS.y, smoothstep(-30.0, 30.0, point.x))) + 0.3 * BEAT_BROW + 0.25 * WIDEN;
    float forehead = smoothstep(232.0, 312.0, point.y) * fade(326.0, 376.0, point.y) * fade(120.0, 176.0, mirrored.x);
    float innerEnd = bump(mirrored, vec2(36.0, 328.0), vec2(74.0, 52.0));

    vec2 shift = vec2(0.0, -19.0 * raised * forehead + (11.0 * felt(KNIT) - 19.0 * felt(INNER)) * innerEnd);
    shift.x -= side * 9.0 * felt(KNIT) * innerEnd * smoothstep(0.0, 28.0, mirrored.x);
    shift.y -= 10.0 * felt(LOWER + 0.35 * CHEEK) * bump(mirrored, EYE_CENTRE + vec2(2.0, 16.0), vec2(64.0, 36.0));
    shift.y -= 11.0 * felt(CHEEK) * bump(mirrored, vec2(98.0, 465.0), vec2(78.0, 78.0));
    shift.y -= 11.0 * felt(NOSE) * bump(mirrored, vec2(16.0, 474.0), vec2(62.0, 72.0));
    return point - shift;
}

vec2 movedJawAndCorners(vec2 point, float opening, float pucker)
{
    float across = abs(point.x);
    point.y -= 19.0 * opening * smoothstep(MOUTH_Y - 56.0, MOUTH_Y + 80.0, point.y)
        * fade(CHIN_Y + 16.0, CHIN_Y + 96.0, point.y) * fade(90.0, 196.0, across);

    float smile = felt(mix(CORNERS.x, CORNERS.y, smoothstep(-40.0, 40.0, point.x)));
    float scale = 1.0 + 0.13 * MOUTH_SPREAD + 0.2 * smile - 0.27 * pucker - 0.04 * opening;
    float corner = MOUTH_HALF_WIDTH * scale;
    float near = fade(corner, 158.0, across) * fade(18.0, mix(62.0, 84.0, step(MOUTH_Y, point.y)), abs(point.y - MOUTH_Y));
    float along = min(across / corner, 1.0);
    float lift = 15.0 * smile - 11.0 * pucker - 4.0 * opening - 8.0 * felt(PRESS) - 7.0 * felt(INNER + KNIT);
    return point + near * vec2(sign(point.x) * along * (MOUTH_HALF_WIDTH - corner), lift * along * along);
}

// `down` is measured from the edge of the upper lip; `gap` is the opening in this column, `widest` in the middle.
vec3 insideMouth(float x, float along, float down, float gap, float widest, float teeth, float blur)
{
    float centred = 1.0 - along * along;
    vec3 colour = mix(vec3(0.15, 0.035, 0.045), vec3(0.3, 0.08, 0.095), down / max(gap, 1.0));

    float tongueTop = widest * (0.62 - 0.42 * TONGUE) + x * x * 0.007;
    vec3 tongue = mix(vec3(0.62, 0.24, 0.27), vec3(0.84, 0.43, 0.44), smoothstep(0.0, 12.0 - 7.0 * TONGUE, down - tongueTop));
    colour = mix(colour, tongue * (0.45 + 0.55 * centred), smoothstep(-2.0, 2.5, down - tongueTop));

    // Teeth look narrower towards the back of the arch.
    float between = abs(fract(abs(x) / (12.5 - abs(x) * 0.055) + 0.5) - 0.5);
    float notch = fade(0.0, 0.13, between);
    vec3 enamel = vec3(0.985, 0.965, 0.93) * (1.0 - 0.09 * notch) * mix(vec3(0.42, 0.3, 0.29), vec3(1.0), smoothstep(0.05, 0.62, centred));

    float lowerEdge = gap - (5.5 * teeth * teeth - 5.0 * TONGUE) * centred + 1.2;
    colour = mix(colour, enamel * 0.8, smoothstep(-blur, blur, down - lowerEdge));
    float upperEdge = min(14.0 * teeth, 0.66 * widest + 1.0) * (0.62 + 0.38 * centred) - 0.7 * notch - 0.6;
    return mix(colour, enamel * (0.74 + 0.26 * smoothstep(0.0, 4.5, down)), fade(-blur, blur, down - upperEdge));
}

vec3 eyeball(vec2 point, float belowLid, float along, float blur)
{
    vec2 wander = IDLE * vec2(0.045 * smoothstep(-0.15, 0.15, sin(TIME * 0.9) * sin(TIME * 0.41)) - 0.02, 0.0);
    vec2 centre = vec2(sign(point.x) * (EYE_CENTRE.x - 2.0), EYE_CENTRE.y - 5.0);
    vec2 gaze = (GAZE + wander) / (0.7 + 0.6 * length(GAZE)) * vec2(21.0, 12.0);
    vec2 offset = point - centre - gaze;
    float radius = length(offset);

    vec3 white = mix(vec3(0.97, 0.945, 0.925), vec3(0.8, 0.66, 0.63), smoothstep(0.5, 1.05, abs(along)));
    vec3 iris = IRIS_COLOUR * (0.95 + 0.4 * offset.y / IRIS_RADIUS);
    iris = mix(iris, vec3(0.16, 0.085, 0.045), smoothstep(IRIS_RADIUS * 0.62, IRIS_RADIUS * 0.97, radius));
    iris = mix(iris, vec3(0.07, 0.04, 0.03), fade(8.4 - blur, 8.4 + blur, radius));
    vec3 colour = mix(white, iris, fade(IRIS_RADIUS - blur, IRIS_RADIUS + blur, radius));
    colour *= mix(vec3(0.6, 0.53, 0.51), vec3(1.0), smoothstep(0.0, 10.0, belowLid));

    // The catch lights belong to the room, so they follow the eye only part of the way.
    vec2 glint = offset + 0.2 * gaze;
    colour = mix(colour, vec3(1.0), 0.95 * fade(3.7 - blur, 3.7 + blur, length(glint + 6.5)));
    return mix(colour, vec3(1.0), 0.45 * fade(1.7 - blur, 1.7 + blur, length(glint - 7.0)));
}

vec3 withEye(vec2 point, vec2 source, float blur)
{
    float along = (abs(source.x) - EYE_CENTRE.x) / EYE_HALF_WIDTH;
    float arch = max(1.0 - along * along, 1e-6);
    float corners = EYE_CENTRE.y - 3.0 * along;
    float openLid = corners - UPPER_LID * pow(arch, 0.72) * (1.0 - 0.12 * along);
    float lowerLid = corners + LOWER_LID * pow(arch, 0.85) * (1.0 + 0.18 * along);
    float droop = (GAZE.y > 0.0 ? 0.42 : 0.12) * GAZE.y + 0.14 * LOWER - 0.13 * felt(WIDEN);
    float lid = mix(openLid, lowerLid, mix(droop, 1.0, BLINK));
    float travel = lid - openLid;
    float lashes = mix(2.2 + 2.5 * (along + 1.0), 4.6, MALE);

    // The lashes travel with the lid and leave the closed keyframe's eyelid behind them.
    float onLashes = smoothstep(-lashes - 1.4, -lashes - 0.2, source.y - lid) * step(source.y, lid + 1.0);
    vec3 colour = look(eyes, closeFrame, source - vec2(0.0, travel * step(0.5, onLashes)));
    float uncovered = smoothstep(-lashes - 4.0, -lashes - 1.5, source.y - openLid) * clamp(travel, 0.0, 1.0)
        * (1.0 - smoothstep(0.5, 1.0, onLashes)) * step(source.y, lid);
    vec3 shut = look(closed, closeFrame, source);
    colour = mix(colour, shut, uncovered);

    float visible = smoothstep(-blur, blur, source.y - lid) * fade(-blur - 0.6, blur - 0.6, source.y - lowerLid)
        * fade(0.96, 1.0, abs(along));
    colour = mix(colour, eyeball(point, source.y - lid, along, blur), visible);
    return mix(colour, shut, smoothstep(0.86, 0.98, BLINK));
}

vec3 portraitFrame(vec2 point)
{
    float blur = 0.75 * fwidth(point.x);
    float opening = MOUTH_OPEN + 0.3 * felt(PART);
    float pucker = min(1.15 * MOUTH_ROUND + 0.9 * felt(PURSE), 1.0);
    float teeth = min(1.35 * TEETH + 1.8 * felt(PART) + 1.2 * felt(BITE), 1.0);
    vec2 source = movedJawAndCorners(movedBrowsAndCheeks(point), opening, pucker);

    float along = source.x / MOUTH_HALF_WIDTH;
    float seam = MOUTH_Y - MOUTH_CURVE * min(along * along, 1.0);
    float aperture = along / (0.97 - 0.14 * pucker);
    float profile = pow(max(1.0 - aperture * aperture, 1e-6), 0.72 - 0.16 * pucker);
    float raise = 8.0 * opening + 2.5 * teeth + 3.0 * pucker * opening;
    float drop = (24.0 - 5.0 * pucker) * opening + 2.0 * teeth;
    float up = raise * profile;
    float down = drop * profile;

    float height = source.y - seam;
    float beyond = max(height - down, 0.0) + min(height + up, 0.0);
    float thinning = 0.7 * felt(PRESS) - 0.08 * pucker + 0.15 * MOUTH_SPREAD + 0.15 * opening + step(0.0, height) * 1.1 * felt(BITE);
    source.y = seam + beyond * (1.0 + thinning * bump(vec2(along, beyond), vec2(0.0), vec2(1.5, 62.0)))
        + down * smoothstep(14.0, 96.0, beyond) - up * smoothstep(6.0, 46.0, -beyond);

    vec3 colour = withEye(point, source, blur);
    float inside = smoothstep(-blur, blur, height + up) * fade(-blur, blur, height - down) * smoothstep(0.0, 2.0, up + down);
    return mix(colour, insideMouth(point.x, aperture, height + up, up + down, raise + drop, teeth, blur), inside);
}

#elif defined(CLOSE)

vec3 portraitFrame(vec2 point)
{
    return look(eyes, closeFrame, point);
}

#else

vec3 portraitFrame(vec2 point)
{
    return look(wide, wideFrame, point);
}

#endif

void main()
{
    pixel = vec4(portraitFrame(place), 1.0);
}

#endif
