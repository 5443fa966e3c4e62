// The onboarding flows against a stand-in back end and picker: busy flag, errors, cancels, throws, the MCP step.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeCommands } from "../testing/fakeCommands";

const { calls, answers, commands } = fakeCommands();
let picker: (options: unknown) => Promise<unknown> = async () => null;
vi.mock("@vantorel/core-bindings", () => ({ commands }));
vi.mock("@vantorel/ipc", () => ({
  invoke: async () => null,
  openDialog: (options: unknown) => {
    calls.push(`pick(${JSON.stringify(options)})`);
    return picker(options);
  },
}));

async function fresh() {
  vi.resetModules();
  return {
    flows: await import("./flows"),
    route: await import("../app/route"),
    stores: await import("../app/stores"),
  };
}

function recorder() {
  const seen: string[] = [];
  return {
    seen,
    hooks: {
      setError: (text: string | null) => seen.push(`error ${text}`),
      setBusy: (busy: boolean) => seen.push(`busy ${busy}`),
    },
  };
}

const vault = (path: string) => ({ status: "ok", data: { vault_path: path } });

beforeEach(() => {
  calls.length = 0;
  for (const key of Object.keys(answers)) delete answers[key];
  picker = async () => null;
  localStorage.clear();
  document.documentElement.lang = "";
});

describe("open existing folder", () => {
  it("a cancelled picker: nothing called, busy cleared, no error", async () => {
    const { flows } = await fresh();
    const { seen, hooks } = recorder();
    await flows.openExistingFolder(hooks);
    expect(calls).toEqual(['pick({"directory":true,"multiple":false})']);
    expect(seen).toEqual(["error null", "busy true", "busy false"]);
  });

  it("an error result shows the text of its kind and stays on onboarding", async () => {
    const { flows, route } = await fresh();
    picker = async () => "/x";
    answers.vaultPickExisting = () => ({ status: "error", error: { kind: "Weird", message: "", retriable: false } });
    const { seen, hooks } = recorder();
    await flows.openExistingFolder(hooks);
    expect(seen).toEqual(["error null", "busy true", "error Something went wrong.", "busy false"]);
    expect(route.route().kind).toBe("loading");
  });

  it("a rejected picker shows its message", async () => {
    const { flows } = await fresh();
    picker = async () => {
      throw new Error("dialog not allowed");
    };
    const { seen, hooks } = recorder();
    await flows.openExistingFolder(hooks);
    expect(seen).toEqual(["error null", "busy true", "error dialog not allowed", "busy false"]);
  });

  it("an opened vault: path set, three reloads, the MCP step only until onboarded, then the vault route", async () => {
    const { flows, route, stores } = await fresh();
    picker = async () => "/v";
    answers.vaultPickExisting = () => vault("/v");
    await flows.openExistingFolder(recorder().hooks);
    expect(stores.vaultPath()).toBe("/v");
    expect(calls).toEqual(expect.arrayContaining(["vaultImageBasenames()", "vaultObsidianConfig()", "vaultLocks()"]));
    expect(stores.mcpStepShown()).toBe(true);
    expect(route.route().kind).toBe("vault");
    stores.finishMcpStep();
    expect(localStorage.getItem("vantorel.onboarded")).toBe("1");
    await flows.openExistingFolder(recorder().hooks);
    expect(stores.mcpStepShown()).toBe(false);
  });
});

describe("create new vault", () => {
  it("asks the picker with the suggested folder and sends the page's language", async () => {
    const { flows } = await fresh();
    answers.vaultDefaultNewPath = () => ({ status: "ok", data: "/home/u/Documents/Vantorel" });
    picker = async () => "/home/u/New";
    answers.vaultCreateNew = (path: string) => vault(path);
    document.documentElement.lang = "ja";
    await flows.createNewVault(recorder().hooks);
    expect(calls.slice(0, 3)).toEqual([
      "vaultDefaultNewPath()",
      'pick({"directory":true,"multiple":false,"defaultPath":"/home/u/Documents/Vantorel","title":"Create New Vault"})',
      'vaultCreateNew("/home/u/New","ja")',
    ]);
  });

  it("'en' without a language; a failed suggestion stops before the picker", async () => {
    const { flows } = await fresh();
    answers.vaultDefaultNewPath = () => ({ status: "ok", data: "/d" });
    picker = async () => "/n";
    await flows.createNewVault(recorder().hooks);
    expect(calls).toContain('vaultCreateNew("/n","en")');

    calls.length = 0;
    answers.vaultDefaultNewPath = () => ({ status: "error", error: { kind: "PermissionDenied", message: "no", retriable: false } });
    const { seen, hooks } = recorder();
    await flows.createNewVault(hooks);
    expect(calls).toEqual(["vaultDefaultNewPath()"]);
    expect(seen).toContain("error Permission denied for the selected folder.");
  });
});
