// Linux process facts for the desktop benchmarks: the window's web process, CPU time used, the load.
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";

const TICKS_PER_SECOND = Number(execFileSync("getconf", ["CLK_TCK"]).toString().trim());

// The fields of /proc/<pid>/stat after the command name (which may hold spaces).
function statFields(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
}

/** The web process the window process `pid` started, or undefined. */
export function webProcessOf(pid) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const name = readFileSync(`/proc/${entry}/comm`, "utf8").trim();
      if (Number(statFields(entry)[1]) === pid && name.startsWith("WebKitWebProces")) return Number(entry);
    } catch {}
  }
  return undefined;
}

/** CPU time (user and system, all threads) process `pid` has used so far, in ms. */
export function cpuMs(pid) {
  const fields = statFields(pid);
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / TICKS_PER_SECOND;
}

/** The 1, 5 and 15-minute load averages as the benchmarks print them beside their figures. */
export function loadAverage() {
  return readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
}
