// The IPC client against a stand-in bridge: envelopes in both forms, rejections, events, drag region.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke, listen, once, Channel, convertFileSrc, DRAG_REGION_ATTRIBUTE } from "./index";

type Posted = { cmd: string; args: Record<string, unknown> };
let posted: Posted[] = [];
let answer: (message: Posted) => unknown;

beforeEach(() => {
  posted = [];
  answer = () => ({ ok: true, data: null });
  window.webkit = {
    messageHandlers: {
      ipc: {
        postMessage: async (message) => {
          posted.push(message);
          return answer(message);
        },
      },
    },
  };
});
afterEach(() => {
  delete window.webkit;
});

describe("invoke", () => {
  const ipcError = { kind: "NoVault", message: "no vault is currently open", retriable: false };
  it.each([
    ["object envelope", { ok: true, data: { a: 1 } }, { a: 1 }],
    ["text envelope", JSON.stringify({ ok: true, data: { a: 1 } }), { a: 1 }],
    ["null data as text", '{"ok":true,"data":null}', null],
  ])("resolves with the value of an %s", async (_, reply, value) => {
    answer = () => reply;
    await expect(invoke("x")).resolves.toEqual(value);
  });

  it.each([
    ["an error record", { ok: false, error: ipcError }, ipcError],
    ["an error record as text", JSON.stringify({ ok: false, error: ipcError }), ipcError],
    ["a refusal text", { ok: false, error: "Command x not allowed by ACL" }, "Command x not allowed by ACL"],
  ])("rejects with %s as sent", async (_, reply, value) => {
    answer = () => reply;
    const failure = await invoke("x").catch((error) => error);
    expect(failure).toEqual(value);
    expect(failure instanceof Error).toBe(false);
  });

  it("sends the name and one argument object, empty when none, null kept", async () => {
    await invoke("ping");
    await invoke("note_create", { title: "A", relativePath: null });
    expect(posted).toEqual([
      { cmd: "ping", args: {} },
      { cmd: "note_create", args: { title: "A", relativePath: null } },
    ]);
  });

  it("rejects with an Error when the post fails, the bridge is missing or the reply is malformed", async () => {
    answer = () => {
      throw "bridge down";
    };
    await expect(invoke("x")).rejects.toBeInstanceOf(Error);
    answer = () => 42;
    await expect(invoke("x")).rejects.toBeInstanceOf(Error);
    delete window.webkit;
    await expect(invoke("x")).rejects.toThrow("the IPC bridge is not available");
  });
});

describe("events and channels", () => {
  // A stand-in event hub: listen answers growing subscription ids, emit delivers to all.
  function hub() {
    const subscriptions = new Map<number, { event: string; handler: number }>();
    let nextId = 0;
    answer = (message) => {
      const args = message.args as Record<string, any>;
      if (message.cmd === "plugin:event|listen") {
        nextId += 1;
        subscriptions.set(nextId, { event: args.event, handler: args.handler });
        return { ok: true, data: nextId };
      }
      if (message.cmd === "plugin:event|unlisten") {
        subscriptions.delete(args.eventId);
        return { ok: true, data: null };
      }
      if (message.cmd === "plugin:event|emit") {
        for (const [id, s] of subscriptions) {
          if (s.event === args.event) window.__vantorelReceive!(s.handler, { event: s.event, id, payload: args.payload });
        }
        return { ok: true, data: null };
      }
      return { ok: true, data: null };
    };
  }

  it("delivers to every subscription, none after unlisten; once fires once", async () => {
    hub();
    const got: string[] = [];
    const stopA = await listen<number>("t://e", (m) => got.push(`a${m.payload}`));
    const stopB = await listen<number>("t://e", (m) => got.push(`b${m.payload}`));
    await once<number>("t://e", (m) => got.push(`o${m.payload}`));
    await invoke("plugin:event|emit", { event: "t://e", payload: 1 });
    await stopA();
    await invoke("plugin:event|emit", { event: "t://e", payload: 2 });
    await stopB();
    await invoke("plugin:event|emit", { event: "t://e", payload: 3 });
    expect(got).toEqual(["a1", "b1", "o1", "b2"]);
    const listens = posted.filter((m) => m.cmd === "plugin:event|listen");
    expect(listens[0].args).toMatchObject({ event: "t://e", target: { kind: "Any" } });
    for (const m of listens) expect(Number.isInteger(m.args.handler) && (m.args.handler as number) > 0).toBe(true);
  });

  it("a subscription the back end refuses rejects", async () => {
    answer = () => ({ ok: false, error: "Command plugin:event|listen not allowed by ACL" });
    await expect(listen("t://e", () => {})).rejects.toBe("Command plugin:event|listen not allowed by ACL");
  });

  it("a channel receives its messages in order", () => {
    const got: unknown[] = [];
    const channel = new Channel<number>((m) => got.push(m));
    window.__vantorelReceive!(channel.id, 1);
    window.__vantorelReceive!(channel.id, 2);
    channel.close();
    window.__vantorelReceive!(channel.id, 3);
    expect(got).toEqual([1, 2]);
  });
});

describe("window", () => {
  it("turns a path into an asset URL", () => {
    expect(convertFileSrc("/home/a b/ü#.png")).toBe("asset://localhost/%2Fhome%2Fa%20b%2F%C3%BC%23.png");
  });

  it("a press on a drag-region element asks to drag the main window; its children do not", async () => {
    const bar = document.createElement("header");
    bar.setAttribute(DRAG_REGION_ATTRIBUTE, "");
    const button = document.createElement("button");
    bar.appendChild(button);
    document.body.appendChild(bar);
    button.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0 }));
    bar.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0 }));
    await vi.waitFor(() => expect(posted).toEqual([{ cmd: "plugin:window|start_dragging", args: { label: "main" } }]));
    bar.remove();
  });
});
