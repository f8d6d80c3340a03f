// A realtime voice service on loopback. It opens and closes sessions by itself, prints every event that it gets, and
// sends each line of its input to the latest connection. Its first line names its port.
import { createInterface } from "node:readline";
import { WebSocketServer } from "ws";

const key = process.argv[2];
const server = new WebSocketServer({
  host: "127.0.0.1",
  port: 0,
  verifyClient: ({ req }) => req.headers.authorization === `Bearer ${key}`,
});
let latest;

server.on("listening", () => console.log(JSON.stringify({ port: server.address().port })));
server.on("connection", (socket) => {
  latest = socket;
  socket.on("error", () => {});
  socket.on("message", (data) => {
    console.log(String(data));
    const { type } = JSON.parse(data);
    if (type === "session.start") socket.send(JSON.stringify({ type: "session.started" }));
    if (type === "session.close") socket.send(JSON.stringify({ type: "session.closed", usage: { seconds: 7 } }));
  });
});
createInterface({ input: process.stdin })
  .on("line", (line) => latest.send(line))
  .on("close", () => process.exit(0));
