// The worker of a paid realtime session. The provider's address is fixed by the build, in provider.json.
import { readFileSync } from "node:fs";
import { serve } from "./live/app-link.mjs";
import { PaidSession } from "./live/paid-session.mjs";

function providerAddress() {
  try {
    return JSON.parse(readFileSync(new URL("provider.json", import.meta.url), "utf8")).address;
  } catch {
    return "";
  }
}

serve((start) => new PaidSession(start, providerAddress()));
