// An assistant built on the MCP SDK's own client. It starts the tool server named by its arguments, and prints the
// server's tools and the replies to a few calls.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [command, ...args] = process.argv.slice(2);
const client = new Client({ name: "test-assistant", version: "1" });
await client.connect(new StdioClientTransport({ command, args }));

const call = async (name, params) => JSON.parse((await client.callTool({ name, arguments: params })).content[0].text);
const report = {
  tools: (await client.listTools()).tools,
  peer: await call("control_peer"),
  configured: await call("configure", { client: "claude", host: "zudiva", lips: 0.45 }),
  status: await call("status"),
  face: await call("face_status"),
  cues: await call("face_list"),
};
await client.close();
console.log(JSON.stringify(report));
