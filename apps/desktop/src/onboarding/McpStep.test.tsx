// The MCP step rendered without a window: "…" until the snippet loads, the copy label's timers, and finishing.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

let snippetAnswer: () => Promise<unknown> = async () => ({ status: "ok", data: { snippet: "{ snippet }" } });
vi.mock("@vantorel/core-bindings", () => ({ commands: { mcpConfig: () => snippetAnswer() } }));
vi.mock("@vantorel/ipc", () => ({ invoke: async () => null }));

let dispose: (() => void) | null = null;
const written: string[] = [];
beforeEach(() => {
  written.length = 0;
  localStorage.clear();
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: { writeText: async (text: string) => void written.push(text) },
  });
});
afterEach(() => {
  dispose?.();
  dispose = null;
  document.body.innerHTML = "";
  vi.useRealTimers();
});

async function mount() {
  vi.resetModules();
  // Solid itself is loaded afresh with the modules, so the component and its stores share one instance.
  const { render } = await import("solid-js/web");
  const { McpStep } = await import("./McpStep");
  const stores = await import("../app/stores");
  const root = document.createElement("div");
  document.body.appendChild(root);
  dispose = render(() => <McpStep />, root);
  return stores;
}

const snippetText = () => document.querySelector(".vt-mcp-snippet")!.textContent;
const label = () => document.querySelector(".vt-mcp-copy-label")!.textContent;
const settle = () => vi.advanceTimersByTimeAsync(0);

describe("MCP step", () => {
  it("shows '…' until the snippet arrives, and an empty box after an error", async () => {
    let answer!: (value: unknown) => void;
    snippetAnswer = () => new Promise((resolve) => (answer = resolve));
    await mount();
    expect(snippetText()).toBe("…");
    answer({ status: "error", error: { kind: "Io", message: "x", retriable: false } });
    await Promise.resolve();
    await Promise.resolve();
    expect(snippetText()).toBe("");
  });

  it("each copy keeps its own 1600 ms timer: a second copy 1 s later still turns back at 1600 ms", async () => {
    vi.useFakeTimers();
    snippetAnswer = async () => ({ status: "ok", data: { snippet: "{ snippet }" } });
    await mount();
    await settle();
    const copy = document.querySelector<HTMLButtonElement>(".vt-mcp-copy")!;
    copy.click();
    await settle();
    expect(label()).toBe("Copied");
    await vi.advanceTimersByTimeAsync(1000);
    copy.click();
    await settle();
    await vi.advanceTimersByTimeAsync(599);
    expect(label()).toBe("Copied");
    await vi.advanceTimersByTimeAsync(1);
    expect(label()).toBe("Copy");
    expect(written).toEqual(["{ snippet }", "{ snippet }"]);
  });

  it("a failed clipboard write leaves the label; Skip and Get started both finish", async () => {
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: async () => Promise.reject(new Error("denied")) } });
    const stores = await mount();
    document.querySelector<HTMLButtonElement>(".vt-mcp-copy")!.click();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(label()).toBe("Copy");
    for (const button of [".vt-mcp-skip", ".vt-mcp-finish"]) {
      stores.showMcpStep();
      localStorage.clear();
      document.querySelector<HTMLButtonElement>(button)!.click();
      expect(localStorage.getItem("vantorel.onboarded")).toBe("1");
      expect(stores.mcpStepShown()).toBe(false);
    }
  });
});
