// The settings dialog rendered without a window: when its loaders ask the back end, what shows before
// the answers, the version's fallback, the threshold field, and closing with Escape.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeCommands } from "../testing/fakeCommands";

const { calls, answers, commands } = fakeCommands();
let version: () => Promise<string> = async () => "9.9.9";
vi.mock("@vantorel/core-bindings", () => ({ commands }));
vi.mock("@vantorel/ipc", () => ({ invoke: async () => null, appVersion: () => version(), openDialog: async () => null }));

let dispose: (() => void) | null = null;
beforeEach(() => {
  calls.length = 0;
  for (const key of Object.keys(answers)) delete answers[key];
  answers.semanticThreshold = () => ({ status: "ok", data: 0.35 });
  answers.notesPaths = () => ({ status: "ok", data: [] });
  version = async () => "9.9.9";
  localStorage.clear();
});
afterEach(() => {
  dispose?.();
  dispose = null;
  document.body.innerHTML = "";
});

async function mount() {
  vi.resetModules();
  const solid = await import("solid-js");
  const { render } = await import("solid-js/web");
  const { SettingsDialog } = await import("./SettingsDialog");
  const stores = await import("../app/stores");
  const [open, setOpen] = solid.createRoot(() => solid.createSignal(false));
  const root = document.createElement("div");
  document.body.appendChild(root);
  dispose = render(() => <SettingsDialog open={open()} onClose={() => setOpen(false)} />, root);
  return { setOpen, open, stores };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const named = (name: string) => calls.filter((call) => call.startsWith(name)).length;
const click = (selector: string) => document.querySelector<HTMLElement>(selector)!.click();
const textOf = (selector: string) => document.querySelector(selector)?.textContent ?? null;

describe("settings dialog", () => {
  it("asks the HTTP information and log-in start only while open on MCP with a vault", async () => {
    let answerInfo!: (value: unknown) => void;
    answers.mcpHttpInfo = () => new Promise((resolve) => (answerInfo = resolve));
    const { setOpen, stores } = await mount();
    setOpen(true);
    click(".vt-settings-category-mcp");
    await flush();
    expect(named("mcpHttpInfo")).toBe(0);  // no vault yet
    expect(named("mcpConfig")).toBe(0);

    stores.setVaultPath("/v");
    await flush();
    expect([named("mcpHttpInfo"), named("mcpHttpAutostartGet"), named("mcpConfig")]).toEqual([1, 1, 1]);
    // Before the answers: "…", "○ Stopped", an unticked box.
    expect(textOf(".vt-settings-token")).toBe("…");
    expect(textOf(".vt-settings-url")).toBe("…");
    expect(textOf(".vt-settings-serve")).toBe("…");
    expect(textOf(".vt-settings-mcp-status")).toBe("○ Stopped");
    expect(document.querySelector<HTMLInputElement>(".vt-settings-autostart")!.checked).toBe(false);
    answerInfo({ status: "ok", data: { token: "a".repeat(4) + "b".repeat(56) + "c".repeat(4), url: "http://h:8787/mcp", serve_command: "x", running: true } });
    await flush();
    expect(textOf(".vt-settings-token")).toBe(`aaaa${"•".repeat(24)}cccc`);
    expect(textOf(".vt-settings-mcp-status")).toBe("● Running");

    click(".vt-settings-category-general");
    await flush();
    setOpen(false);
    await flush();
    expect(named("mcpHttpInfo")).toBe(1);
    setOpen(true);  // reopens on General: nothing asked
    await flush();
    expect(named("mcpHttpInfo")).toBe(1);
    click(".vt-settings-category-mcp");
    await flush();
    setOpen(false);
    setOpen(true);  // reopening on MCP asks again
    await flush();
    expect(named("mcpHttpInfo")).toBe(3);
    expect(named("mcpConfig")).toBe(1);
  });

  it("the version or '0.0.1'; the threshold asked on each opening and shown with two decimals", async () => {
    version = async () => Promise.reject(new Error("no"));
    answers.semanticThreshold = () => ({ status: "ok", data: 0.5 });
    const { setOpen } = await mount();
    setOpen(true);
    await flush();
    expect(textOf(".vt-settings-about")).toBe("Vantorel · Version 0.0.1");
    expect(document.querySelector<HTMLInputElement>(".vt-settings-threshold")!.value).toBe("0.50");
    setOpen(false);
    setOpen(true);
    await flush();
    expect(named("semanticThreshold")).toBe(2);
  });

  it("Escape closes the dialog and keeps the category for the next opening", async () => {
    const { setOpen, open } = await mount();
    setOpen(true);
    click(".vt-settings-category-templates");
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", cancelable: true }));
    expect(open()).toBe(false);
    setOpen(true);
    expect(document.querySelector(".vt-settings-template-folder")).not.toBeNull();
  });
});
