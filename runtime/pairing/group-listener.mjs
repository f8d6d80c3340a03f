// The worker of a realtime session that uses no provider.
import { serve } from "./live/app-link.mjs";
import { ListenerSession } from "./live/listener-session.mjs";

serve((start) => new ListenerSession(start));
