// The native meeting bridge. Joining needs a licensed meeting SDK, which this runtime does not have, so it answers the
// readiness probe with that reason and ends any session in its first state.
const usageStatus = 64;
const reason =
  "This installation has no licensed Zoom Meeting SDK, so it cannot join a meeting by itself. " +
  "Use Zoom Workplace with the virtual devices instead.";

const answers = {
  status: { ready: false, reason },
  "listen-status": { ready: false, reason },
  run: { event: "state", message: reason, final: true },
  listen: { event: "state", message: reason, final: true, listenOnly: true },
};

const command = process.argv[2];
if (Object.hasOwn(answers, command)) {
  console.log(JSON.stringify(answers[command]));
} else {
  console.error("usage: native-meeting.mjs status|listen-status BUNDLE\n       native-meeting.mjs run|listen BUNDLE FOLDER CODE");
  process.exitCode = usageStatus;
}
