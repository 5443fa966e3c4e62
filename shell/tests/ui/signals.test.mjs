// SIGTERM and SIGINT with a vault open and work in flight, ten and two times in a row.
import { test } from "node:test";
import { endRepeatedly } from "./closing_support.mjs";

const signal = (name) => (run) => process.kill(run.app.pid, name);

test("SIGTERM and SIGINT end the program within 2 s, every time", (t) =>
  endRepeatedly(t, [...Array(10).fill(signal("SIGTERM")), ...Array(2).fill(signal("SIGINT"))], "signal"));
