// The names that face_express accepts, by the part of the avatar that they move.
const names = (list) => list.trim().split(/\s+/);

export const faceCues = {
  headAngle: names("yaw pitch roll"),
  headDirection: names("head_left head_right head_up head_down"),
  gaze: names("gaze_to gaze_camera gaze_away gaze_down"),
  attention: names(`
    turn_left turn_right glance_left glance_right read_paper_left read_paper_right scan_notes gaze_up think_up_left
    think_up_right considering return_to_camera`),
  eyelids: names("blink lid_lower eyes_widen"),
  brows: names("brow_raise brow_inner_up brow_knit"),
  mouth: names("lip_press lip_corner_up lips_part purse bite_lip_light"),
  cheekAndNose: names("cheek_raise nose_wrinkle_light"),
  smiles: names("genuine_smile polite_smile shy_smile proud_smile grin"),
  expressions: names(`
    wonder surprise_light intrigued focus deep_thought recall aha hesitant doubtful_light empathy worry_light relief
    calm playful impressed grateful apologetic embarrassed_light determined patient waiting inviting listening_hard
    agreeing_strongly thinking_aloud`),
  headGestures: names("nod shake head_bob tilt chin_tuck chin_lift"),
  posture: names("look_at_stage lean_in lean_back shrug shoulder_drop breath"),
  arms: names("open_hands point_at_slide"),
};
