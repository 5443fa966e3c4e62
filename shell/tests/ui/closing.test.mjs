// Closing the window with a vault open and work in flight, twenty times in a row.
import { test } from "node:test";
import { endRepeatedly } from "./closing_support.mjs";

test("closing the window ends the program within 2 s, every time", (t) =>
  endRepeatedly(t, Array(20).fill((run) => run.session.call("DELETE", "/window").catch(() => {})), "close"));
