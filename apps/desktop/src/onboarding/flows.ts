// The onboarding screen's flows: open an existing folder, create a new vault, and what follows an opened vault.
import { commands, type IpcError, type Result, type VaultStatus } from "@vantorel/core-bindings";
import { openDialog } from "@vantorel/ipc";
import { t } from "../i18n";
import { showVault } from "../app/route";
import { isOnboarded, reloadImageNames, reloadObsidianConfig, setVaultPath, showMcpStep } from "../app/stores";
import { reloadLocks } from "../app/locks";
import { thrownText, vaultErrorText } from "./errorText";

export function vaultOpened(path: string | null): void {
  setVaultPath(path);
  void reloadImageNames();
  void reloadObsidianConfig();
  void reloadLocks();
  if (!isOnboarded()) showMcpStep();
  showVault();
}

export interface FlowHooks {
  readonly setError: (text: string | null) => void;
  readonly setBusy: (busy: boolean) => void;
}

const errorText = (error: IpcError) =>
  vaultErrorText(error, {
    invalidVault: t.errors.invalidVault(),
    vaultNotEmpty: t.errors.vaultNotEmpty(),
    vaultNotEmptyObsidian: t.errors.vaultNotEmptyObsidian(),
    permissionDenied: t.errors.permissionDenied(),
    unknown: t.errors.unknown(),
  });

/** Runs one flow with the busy flag set; the error text clears first and catches any throw. */
async function runFlow(hooks: FlowHooks, flow: () => Promise<void>): Promise<void> {
  hooks.setError(null);
  hooks.setBusy(true);
  try {
    await flow();
  } catch (thrown) {
    hooks.setError(thrownText(thrown, t.errors.unknown()));
  } finally {
    hooks.setBusy(false);
  }
}

function finish(hooks: FlowHooks, result: Result<VaultStatus, IpcError>): void {
  if (result.status === "error") hooks.setError(errorText(result.error));
  else vaultOpened(result.data?.vault_path ?? null);
}

export function openExistingFolder(hooks: FlowHooks): Promise<void> {
  return runFlow(hooks, async () => {
    const path = await openDialog({ directory: true, multiple: false });
    if (typeof path !== "string") return;
    finish(hooks, await commands.vaultPickExisting(path));
  });
}

export function createNewVault(hooks: FlowHooks): Promise<void> {
  return runFlow(hooks, async () => {
    const suggested = await commands.vaultDefaultNewPath();
    if (suggested.status === "error") {
      hooks.setError(errorText(suggested.error));
      return;
    }
    const path = await openDialog({
      directory: true,
      multiple: false,
      defaultPath: suggested.data,
      title: t.onboarding.createNew(),
    });
    if (typeof path !== "string") return;
    const locale = document.documentElement.lang || "en";
    finish(hooks, await commands.vaultCreateNew(path, locale));
  });
}
