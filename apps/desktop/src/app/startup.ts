// Start-up against the back end and the reactions to its events, in the order that sees an auto-open either way.
import { commands } from "@vantorel/core-bindings";
import { listen, type UnlistenFn } from "@vantorel/ipc";
import { route, showOnboarding, showVault } from "./route";
import { reloadImageNames, reloadObsidianConfig, refresh, setVaultPath } from "./stores";
import { reloadLocks } from "./locks";
import { setTemplatesFolder } from "./templates";
import { recordChange, type VaultChanges } from "./vaultPrefs";

/** When a vault is found open or announced: the obsidian templates folder, if it names one, becomes ours. */
export async function adoptTemplatesFolder(): Promise<void> {
  try {
    const result = await commands.obsidianTemplatesFolder();
    if (result.status === "ok" && result.data && result.data.trim() !== "") setTemplatesFolder(result.data);
  } catch {
    // The setting stays.
  }
}

function reloadVaultStores(): void {
  void reloadImageNames();
  void reloadObsidianConfig();
  void adoptTemplatesFolder();
  void reloadLocks();
}

function onboardingIfLoading(): void {
  if (route().kind === "loading") showOnboarding();
}

async function onVaultOpened(): Promise<void> {
  try {
    const status = await commands.vaultStatus();
    if (status.status === "ok" && status.data) setVaultPath(status.data.vault_path ?? null);
  } catch {
    // Whatever the answer, the vault route follows.
  }
  reloadVaultStores();
  showVault();
  refresh();
}

/** Asks the back end what to show; waits in "loading" while the auto-open is still at work. */
async function settleRoute(): Promise<void> {
  try {
    const status = await commands.vaultStatus();
    if (status.status === "ok" && status.data) {
      setVaultPath(status.data.vault_path ?? null);
      reloadVaultStores();
      showVault();
      return;
    }
    if (!(await commands.vaultAutoOpenPending())) onboardingIfLoading();
  } catch {
    onboardingIfLoading();
  }
}

/**
 * Runs start-up; resolves to the function that ends every subscription. A subscription
 * that fails to register rejects, and start-up stops there.
 */
export async function startUp(): Promise<() => void> {
  const subscriptions: UnlistenFn[] = [];
  const stop = () => {
    for (const unlisten of subscriptions.splice(0)) unlisten().catch(() => {});
  };
  try {
    subscriptions.push(await listen("vault://opened", () => void onVaultOpened()));
    subscriptions.push(await listen("vault://onboarding", onboardingIfLoading));
    await settleRoute();
    subscriptions.push(
      await listen<VaultChanges>("vault://changed", (event) => {
        recordChange(event.payload);
        refresh();
        void reloadImageNames();
      }),
    );
    subscriptions.push(
      await listen("vault://locks-changed", () => {
        void reloadLocks();
        refresh();
      }),
    );
  } catch (error) {
    stop();
    throw error;
  }
  return stop;
}
