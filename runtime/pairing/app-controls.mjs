// The tool server through which a chat assistant drives Sollerin: MCP on the standard streams, the control socket
// behind it. Sollerin checks this process's exact arguments, so it must never change its title or start itself again.
import { Server } from "@modelcontextprotocol/sdk/server/index.js";
import { StdioServerTransport } from "@modelcontextprotocol/sdk/server/stdio.js";
import { CallToolRequestSchema, ErrorCode, ListToolsRequestSchema, McpError } from "@modelcontextprotocol/sdk/types.js";

import { actionTools } from "./action-tools.mjs";
import { chatTools, withPairingProof } from "./chat-tools.mjs";
import { ControlSocket, isInstance } from "./control-socket.mjs";
import { faceCues } from "./face-cues.mjs";
import { guide } from "./guide.mjs";
import { takes } from "./schema.mjs";

const usageStatus = 64;

function parseOptions(words) {
  const named = words[0] === "--instance";
  const instance = named ? words[1] : undefined;
  const [command, ...rest] = words.slice(named ? 2 : 0);
  const delegated = rest.length === 1 && rest[0] === "--delegated";
  const wellFormed = command === "mcp" && (delegated || rest.length === 0) && (!named || isInstance(instance));
  return wellFormed ? { instance, delegated } : null;
}

const referenceTools = [
  {
    name: "sollerin_guide",
    description: "Explains how to use Sollerin's tools. Read it first.",
    inputSchema: takes(),
    run: async () => ({ ok: true, guide }),
  },
  {
    name: "face_list",
    description: "Lists the expressions and gestures that face_express can show.",
    inputSchema: takes(),
    run: async () => ({ ok: true, cues: faceCues }),
  },
];

async function serve(tools) {
  const server = new Server(
    { name: "sollerin", version: "1" },
    { capabilities: { tools: {} }, instructions: "Read sollerin_guide before you use the other tools." },
  );
  server.setRequestHandler(ListToolsRequestSchema, () => ({
    tools: tools.map(({ name, description, inputSchema }) => ({ name, description, inputSchema })),
  }));
  server.setRequestHandler(CallToolRequestSchema, async ({ params }, { signal }) => {
    const tool = tools.find(({ name }) => name === params.name);
    if (!tool) throw new McpError(ErrorCode.InvalidParams, `There is no tool named ${params.name}.`);
    const reply = await tool.run(params.arguments ?? {}, signal);
    return { content: [{ type: "text", text: JSON.stringify(reply) }], isError: reply.ok !== true };
  });
  // Sollerin withdraws an assistant's grants when this process ends, so it must end with its client.
  process.stdin.on("end", () => process.exit(0));
  await server.connect(new StdioServerTransport());
}

const options = parseOptions(process.argv.slice(2));
if (!options) {
  console.error("usage: node app-controls.mjs [--instance ID] mcp [--delegated]");
  process.exit(usageStatus);
}
const app = new ControlSocket(options);
await serve([...referenceTools, ...chatTools(app), ...actionTools(app).map(withPairingProof)]);
