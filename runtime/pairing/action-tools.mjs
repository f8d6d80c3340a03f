// One tool for each action of the control socket: its arguments are the action's parameters.
import { flag, integer, number, record, revision, session, takes, text, texts, word } from "./schema.mjs";

const host = word("divu", "zudiva");
const style = word("2d", "3d");
const height = { type: "integer", enum: [720, 1080] };
const ticket = text("The ticket of the review; it works once.");
const explain = { type: "boolean", enum: [true], description: "Adds the reasons behind the status." };
const route = word("local", "zoom_sdk", "zoom_workplace");
const signal = text("A signal id from signals_list.");
const stage = { stageId: text("The stageId of the latest stage reply."), revision };
const previewID = text("The previewID of the prepared image.");
const url = text("The https address of a public page.");
const counts = record("The counts ignored, promoted and uncertain.");
const tier = { ...integer(0, 7), description: "A render tier, from minimum to ultra." };

const room = {
  control_peer: ["Checks that Sollerin recognises this tool server, and as which client."],
  status: ["Reads the host, voice, graphics and conversation state."],
  configure: [
    "Changes the host, client, voice or look while no conversation runs.",
    takes(
      {},
      {
        host,
        client: word("codex", "claude"),
        style,
        voice: word("automatic", "qwen", "kokoro", "system"),
        graphics: word("automatic", "battery", "quality"),
        response: word("standard", "responsive"),
        earlySpeech: flag("Speak the first sentence while the rest is prepared."),
        avatar: flag("Show the avatar video."),
        reviewAll: { type: "boolean", enum: [true], description: "Have the user review every question." },
        lips: number(0.45, 1.25),
        gesture: number(0, 1.3),
        distance: number(0, 1),
      },
    ),
  ],
  favorite_save: ["Saves the current settings as the host's favourite."],
  favorite_restore: ["Applies the host's favourite settings."],
  voice_preview: ["Plays a sample of the host's voice."],
  speech_timing_preview: [
    "Asks the user to play a phrase several times with a fixed pause.",
    takes({ phrase: text("A short phrase."), repeats: integer(2, 12), pauseMs: integer(100, 3000) }),
  ],
  foreground: ["Brings the main window to the front."],
  background: ["Hides the main window and keeps Sollerin running."],
  viewer_open: ["Opens the local view of what meeting participants would see."],
  viewer_close: ["Closes the local participant view."],
  control_panel: [
    "Opens, closes or reads the settings drawer. Opening needs a page.",
    takes(
      { action: word("status", "open", "close") },
      { page: word("home", "avatar", "voice", "devices", "meetings", "privacy", "updates", "uninstall") },
    ),
  ],
  software_update: [
    "Reads or drives Sollerin's own updates. Every action but status needs the revision.",
    takes(
      { action: word("status", "check", "download", "install", "dismiss", "configure") },
      { revision, autoCheck: flag(), checkOnLaunch: flag(), autoDownload: flag(), autoInstall: flag() },
    ),
  ],
  branding: [
    "Reads or changes the brand name and logo on the avatar video.",
    takes(
      { action: word("status", "preview", "configure", "choose_logo", "disable", "reset") },
      { revision, name: text("The brand name."), logoPNG: text("A small PNG in Base64.") },
    ),
  ],
  diagnostics: [
    "Reads, switches or clears the content-free event log.",
    takes({ action: word("status", "read", "configure", "clear") }, { limit: integer(1, 40), revision, enabled: flag() }),
  ],
  gpu_status: ["Reads the render quality, its limits and the measured frame rate."],
  gpu_configure: [
    "Changes the render quality limits, or resets them.",
    takes({}, { automatic: flag(), minimum: tier, maximum: tier, target: tier, reset: flag("Alone, restores the defaults.") }),
  ],
};

const conversation = {
  mac_handover: [
    "Reads, requests or gives up the user's handover of this computer, or starts listening under it.",
    takes({ action: word("status", "request", "listen", "withdraw") }),
  ],
  chat_prepare: [
    "Starts a paired personal chat and answers its pairing code.",
    takes({}, { invitation: text("The invitation of a copied prompt.") }),
  ],
  chat_finish_input: ["Ends the question that is being recorded."],
  chat_discard: ["Discards the draft question that waits for review."],
  stop: ["Stops the conversation or the realtime session."],
  channel_status: ["Reads what is being heard, who is paired and where replies go."],
  conversation_memory: [
    "Reads, pins or clears the remembered conversation settings.",
    takes({ action: word("status", "pin", "unpin", "clear") }, { revision }),
  ],
  personal_chat_settings: [
    "Reads or changes the personal chat options, or reads guidance for the present state.",
    takes(
      { action: word("status", "configure", "guidance") },
      {
        revision,
        ongoing: flag("No time or reply limit."),
        hidePersonalDrafts: flag(),
        natural: flag("No wake name is needed."),
        keepListening: flag("Keep listening while the chat thinks."),
      },
    ),
  ],
  interruption_mode: [
    "Reads or sets how the host may be interrupted.",
    takes({}, { mode: word("off", "natural", "command") }),
  ],
  acknowledgment_filter: [
    "Reads or sets whether short listener sounds are ignored while the host speaks.",
    takes({}, { enabled: flag() }),
  ],
  backchannel_get: ["Reads the rules for short listener sounds."],
  backchannel_configure: [
    "Changes rules for short listener sounds.",
    takes({ revision, patch: record("Settings of backchannel_get with their new values.") }),
  ],
  backchannel_history: ["Reads the saved comparisons of listener timings."],
  backchannel_log_configure: [
    "Switches or clears the log of timing comparisons.",
    takes({ session, revision }, { enabled: flag(), clear: flag() }),
  ],
  backchannel_compare: [
    "Records which of two listener timings felt better.",
    takes(
      {
        session,
        revision,
        first_ms: integer(100, 1000),
        second_ms: integer(100, 1000),
        rating: word("first", "second", "tie", "neither", "unrated"),
      },
      { first: counts, second: counts },
    ),
  ],
};

const avatar = {
  profiles_list: ["Lists the host profiles and the active one."],
  profiles_save: [
    "Saves a whole host profile.",
    takes({
      id: text("Lower-case letters, digits and hyphens."),
      displayName: text("The name on the name plate."),
      wakeName: text("The name that people say."),
      avatar: host,
      style,
      voice: word("heart", "michael", "serena", "ryan", "system"),
    }),
  ],
  profiles_select: ["Switches to a host profile.", takes({ id: text("An id from profiles_list.") })],
  face_status: ["Reads whether an expression can be shown now.", takes({}, { includeThinking: flag() })],
  face_express: [
    "Shows one expression or gesture from face_list.",
    takes(
      { session, revision, expression: text("A name from face_list.") },
      {
        intensity: number(0, 0.7),
        easing: word("linear", "smooth", "soft"),
        duration_ms: { ...integer(140, 4000), description: "140 to 1200 for blink, else 1500 to 4000." },
        return_to_neutral: { type: "boolean", enum: [true] },
        degrees: { ...number(-20, 20), description: "Required for yaw, pitch and roll." },
        x: { ...number(-1, 1), description: "Required for gaze_to." },
        y: { ...number(-1, 1), description: "Required for gaze_to." },
        variant: word("single", "double", "slow"),
        side: word("left", "right", "both"),
      },
    ),
  ],
  face_configure: [
    "Switches expressions or idle motion, or clears the present cue.",
    takes({ session, revision }, { enabled: flag(), idle: flag(), thinkingGaze: flag(), clear: flag() }),
  ],
  signals_list: ["Lists the meeting signals and whether each can be used."],
  signals_get: ["Reads one meeting signal, with its session and revision.", takes({ id: signal })],
  signals_apply: ["Uses one meeting signal now.", takes({ session, revision, id: signal })],
  signals_configure: [
    "Switches a meeting signal. The optional settings belong to the id statusOverlay.",
    takes(
      { session, revision, id: signal, enabled: flag() },
      {
        activities: texts("The activities that get a badge."),
        corner: text("Where the badge is shown."),
        captions: record("A caption for each activity."),
        language: text("A language code."),
        countryCode: text("A country code."),
        languageMode: word("automatic", "manual"),
        englishCountryCode: word("US", "GB"),
        showAgent: flag(),
        showModel: flag(),
        showVersion: flag(),
        modelLabel: text("Your actual public model name."),
        closeEyesWhenDisconnected: flag(),
        maxWidth: integer(160, 280),
        earcons: texts("The activities that get a sound."),
        phrases: texts("The activities that get a phrase."),
        cue: text("The intent to show for four seconds."),
      },
    ),
  ],
};

const devices = {
  devices_status: ["Reads the state of the virtual webcam, microphone and speaker."],
  devices_agreements: ["Reads what the user has agreed to for the running devices."],
  devices_check: ["Checks whether the staged devices could start."],
  devices_setup: ["Opens the virtual-devices panel for the user."],
  devices_configure: [
    "Stages a selection of virtual devices without starting it.",
    takes(
      { route: word("native", "compatibility"), mic: flag(), speaker: flag(), webcam: flag() },
      {
        preferOpenMic: flag(),
        preferDuplex: flag(),
        preferSolo: flag(),
        rememberSolo: flag(),
        soloIdle: word("twoMinutes", "tenMinutes", "session"),
        addressMode: word("named", "contextual"),
        soloDyadHint: flag(),
      },
    ),
  ],
  devices_review: ["Reviews the staged devices. Show the summary to the user before you commit its ticket."],
  devices_commit: ["Starts the reviewed devices.", takes({ ticket })],
  devices_commit_handoff: ["Starts the reviewed devices and takes the offered handover.", takes({ ticket })],
  devices_commit_managed: ["As devices_commit_handoff, with management of the Zoom microphone.", takes({ ticket })],
  listening_review: ["Reviews a handover of the devices that already run."],
  listening_commit: ["Takes the reviewed handover of the running devices.", takes({ ticket })],
  listening_commit_managed: ["As listening_commit, with management of the Zoom microphone.", takes({ ticket })],
  devices_stop: ["Stops the virtual devices."],
  handoff_status: ["Reads the state of this assistant's handover.", takes({}, { explain })],
  call_status: ["Reads who uses the two virtual audio routes."],
};

const meetings = {
  meeting_route_status: ["Lists the meeting paths and the preferred one."],
  meeting_route_select: ["Chooses the preferred meeting path.", takes({ route, revision })],
  meeting_route_connect: ["Starts the preferred meeting path.", takes({ route, revision, people: integer(1, 16) })],
  meeting_room: ["Opens or closes the local rehearsal window.", takes({ action: word("open_rehearsal", "close") })],
  sdk_policy: [
    "Reads the user's preference for the meeting SDK, asks for it or withdraws it.",
    takes({ action: word("status", "review", "withdraw") }, { revision }),
  ],
  receiver_audio: [
    "Asks the user to switch Zoom's microphone and speaker to the virtual devices, or restores them.",
    takes({ action: word("status", "prepare", "restore", "withdraw") }, { revision, autoRestore: flag() }),
  ],
  zoom_self_mic_status: ["Reads Zoom's mute button."],
  zoom_self_mic_review: ["Reviews a change of Zoom's mute button; the ticket lasts 30 seconds.", takes({ muted: flag() })],
  zoom_self_mic_commit: ["Presses Zoom's mute button as reviewed, once.", takes({ ticket })],
  zoom_self_mic_handoff: ["Mutes or unmutes Zoom in one step, where the user granted that.", takes({ muted: flag() })],
  consent_status: ["Reads the participants' consent check."],
  consent_prepare: [
    "Opens a consent check for a realtime session in a meeting.",
    takes(
      { people: integer(1, 16), seconds: integer(15, 7200), avatar: flag() },
      { announce: flag(), method: word("host", "spoken") },
    ),
  ],
  consent_control: [
    "Retries, withdraws or clears the consent check.",
    takes({ action: word("retry", "withdraw", "clear"), session, revision }),
  ],
};

const realtime = {
  gpt_live_access: [
    "Reads, requests, limits or withdraws the allowance for paid voice, or starts a session under it.",
    takes(
      { action: word("status", "request", "configure", "withdraw", "start", "switch") },
      {
        revision,
        monthlyCents: integer(0, 100000),
        seconds: integer(15, 7200),
        extensionLimitSeconds: integer(15, 7200),
        pairingProof: text("For switch. Leave it out after sollerin_chat_connect, which supplies it."),
      },
    ),
  ],
  live_feed_status: ["Reads the state of the realtime session.", takes({}, { explain })],
  live_feed_cost: ["Quotes the cost of a paid session.", takes({}, { seconds: integer(15, 7200) })],
  live_feed_configure: [
    "Sets or resets the default length of a paid session.",
    takes({}, { seconds: integer(15, 7200), reset: flag() }),
  ],
  live_feed_key: ["Asks the user to save or forget the provider key.", takes({ action: word("save", "forget") })],
  live_feed_request: [
    "Asks the user to approve a realtime session. For a meeting, first choose the compatibility route with devices_configure.",
    takes(
      {
        mode: word("rehearsal", "screen", "local", "gpt_live"),
        people: integer(1, 16),
        floor: word("listen", "operator", "conversation"),
        window: word("off", "text", "image"),
        avatar: flag(),
        credential: { ...word("none", "once", "save", "stored"), description: "none unless the mode is gpt_live." },
      },
      {
        seconds: { ...integer(15, 7200), description: "Required, and at most 1800, unless the mode is gpt_live." },
        voice: word("marin", "cedar"),
        source: word("virtual", "mac"),
        visualBrief: flag(),
        assistant: flag(),
        proactive: flag(),
        activity: word("off", "events", "captions"),
        extensionLimitSeconds: integer(15, 7200),
        micPolicy: word("manual", "verify"),
        profileSwitch: flag(),
        allowReconnect: flag(),
        retainContext: flag(),
        consentSession: text("The session of a completed consent check."),
      },
    ),
  ],
  live_feed_start: ["Starts the approved realtime session."],
  live_feed_control: [
    "Mutes, resumes or stops the realtime session.",
    takes({ action: word("mute", "interrupt", "grant", "resume", "stop_screen", "roster_changed", "stop") }),
  ],
  live_feed_extend: [
    "Extends a paid session within its approved limit.",
    takes({ session, revision, expectedSeconds: integer(15, 7200), toSeconds: integer(15, 7200) }),
  ],
  live_feed_activity: ["Reads the session's events and captions.", takes({ action: word("status", "next", "withdraw") })],
  live_feed_assistant: [
    "Fetches and answers the questions that a paid session relays to you.",
    takes(
      { action: word("status", "next", "answer", "decline", "withdraw") },
      { turn: text("The turn of the question."), text: text("One plain line of at most 280 bytes.") },
    ),
  ],
  live_feed_window: [
    "Reads the one window that the user picked.",
    takes(
      { action: word("select", "read_text", "read_image", "result", "describe") },
      { frame: text("For describe: the frame that was read."), summary: text("For describe: a short summary.") },
    ),
  ],
  live_feed_next: ["Fetches the next question of a local realtime session."],
  live_feed_reply: [
    "Speaks the answer to a question of a local realtime session.",
    takes({ turn: text("The turn of the question."), text: text("One plain line of at most 280 characters.") }),
  ],
  live_media: [
    "Reads the meeting's microphone, recording and participant evidence, or sets the notice style.",
    takes({ action: word("status", "refresh", "configure") }, { style: word("full", "compact"), revision }),
  ],
  live_metrics: [
    "Reads a page of the session's timing samples.",
    takes({}, { session, after: { type: "integer" }, limit: { type: "integer" } }),
  ],
  live_preferences: [
    "Reads or changes the tuning of realtime sessions.",
    takes(
      { action: word("status", "configure", "reset", "save", "restore") },
      { revision, settings: record("Settings of the status reply with their new values.") },
    ),
  ],
  live_profile: [
    "Switches the host profile during a paid session, or checks its name in Zoom.",
    takes(
      { action: word("status", "switch", "cancel", "check_label") },
      {
        session,
        revision,
        id: text("An id from profiles_list."),
        mode: word("adaptive", "provider", "local"),
        context: text("What the new host should know."),
      },
    ),
  ],
};

const presentation = {
  screen_open: ["Opens the shareable presentation window."],
  screen_size: ["Sets the presentation window's height.", takes({ height })],
  screen_test: ["Prepares the test slide."],
  screen_preview: ["Prepares a snapshot of a public page.", takes({ url })],
  screen_present: ["Shows the prepared image to the audience.", takes({ previewID })],
  screen_blank: ["Shows the privacy slate."],
  screen_stop: ["Closes the presentation window."],
  stage_status: ["Reads the state of your private workspace."],
  stage_open: ["Opens your private workspace.", takes({}, { height })],
  stage_apply: [
    "Adds a slide and makes it current.",
    takes(
      { ...stage, section: word("overview", "agenda", "research"), title: text(), items: texts("One to four lines.") },
      { selected: integer(0, 3) },
    ),
  ],
  stage_slide: ["Moves to the neighbouring slide.", takes({ ...stage, action: word("previous", "next") })],
  screen_snapshot: [
    "Reads the workspace as a tree or an image.",
    takes({ ...stage, view: word("tree", "stage", "workspace", "browser") }),
  ],
  screen_click: ["Focuses the workspace panel at a point.", takes({ ...stage, x: integer(0, 1279), y: integer(0, 719) })],
  screen_type: ["Types into the focused workspace panel.", takes({ ...stage, text: text() }, { replace: flag() })],
  stage_clipboard: ["Works the workspace's own clipboard.", takes({ ...stage, action: word("copy", "paste", "clear") })],
  stage_timer: [
    "Works the workspace's countdown.",
    takes({ ...stage, action: word("start", "pause", "reset") }, { seconds: integer(1, 7200) }),
  ],
  stage_browser: ["Loads a public page privately into the workspace.", takes({ ...stage, url })],
  stage_prepare: ["Freezes the current slide for presenting.", takes({ ...stage, target: word("window", "camera") })],
  stage_present: ["Shows the frozen slide on its target.", takes({ ...stage, previewID })],
  stage_blank: ["Takes the slide off every shared surface.", takes(stage)],
  stage_close: ["Closes your private workspace.", takes(stage)],
};

export function actionTools(app) {
  const actions = { ...room, ...conversation, ...avatar, ...devices, ...meetings, ...realtime, ...presentation };
  return Object.entries(actions).map(([name, [description, inputSchema = takes()]]) => ({
    name,
    description,
    inputSchema,
    run: (params, signal) => app.request(name, params, { signal }),
  }));
}
