import { describe, expect, it } from "vitest";
import type { LinkOpenContext } from "./context";
import { openLinkTarget } from "./openLink";

function recorder(created: { status: "ok"; data: { id: string } } | { status: "error"; error: never }) {
  const calls: string[] = [];
  const ctx: LinkOpenContext = {
    resolveWikilink: (name) => (name === "Known" ? { id: "n1", path: "Known.md", title: "Known" } : null),
    noteCreate: async (title, relativePath) => {
      calls.push(`create ${title} ${relativePath}`);
      return created;
    },
    flush: () => void calls.push("flush"),
    refresh: () => void calls.push("refresh"),
    markOpenInEdit: (id) => void calls.push(`edit ${id}`),
    openNote: (id) => void calls.push(`open ${id}`),
  };
  return { calls, ctx };
}

describe("opening a link target", () => {
  it("opens a note found by its name, after the heading part is cut off", async () => {
    const { calls, ctx } = recorder({ status: "ok", data: { id: "x" } });
    await openLinkTarget(" Known #Part", ctx);
    expect(calls).toEqual(["flush", "open n1"]);
  });

  it("creates a missing note and opens it in edit mode", async () => {
    const { calls, ctx } = recorder({ status: "ok", data: { id: "n2" } });
    await openLinkTarget("New idea^block", ctx);
    expect(calls).toEqual(["create New idea null", "flush", "refresh", "edit n2", "open n2"]);
  });

  it("does nothing more when creating fails", async () => {
    const { calls, ctx } = recorder({ status: "error", error: undefined as never });
    await openLinkTarget("New", ctx);
    expect(calls).toEqual(["create New null"]);
  });
});
