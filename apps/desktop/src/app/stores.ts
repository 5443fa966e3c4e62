// The shared state of the open vault: its path, the note shown, image names, link settings, refresh counter, templates, onboarding step.
import { createSignal } from "solid-js";
import { commands, type ObsidianAppConfigDto, type TemplateDto } from "@vantorel/core-bindings";
import { readSetting, writeSetting } from "./settingStorage";
import { listTemplates } from "./templates";

export const [vaultPath, setVaultPath] = createSignal<string | null>(null);
export const [currentNotePath, setCurrentNotePath] = createSignal<string | null>(null);

/** Lower-case image file name → vault-relative path. */
const [imageNames, setImageNames] = createSignal<Readonly<Record<string, string>>>({});
export { imageNames };
export async function reloadImageNames(): Promise<void> {
  try {
    const result = await commands.vaultImageBasenames();
    if (result.status === "ok") setImageNames(result.data ?? {});
  } catch {
    // The map stays as it was.
  }
}

export const DEFAULT_OBSIDIAN_CONFIG: ObsidianAppConfigDto = {
  attachment_folder_kind: "root",
  attachment_folder_path: "",
  user_ignore_filters: [],
  new_link_format: "shortest",
  use_markdown_links: false,
};
const [obsidianConfig, setObsidianConfig] = createSignal<ObsidianAppConfigDto>(DEFAULT_OBSIDIAN_CONFIG);
export { obsidianConfig };
export async function reloadObsidianConfig(): Promise<void> {
  try {
    const result = await commands.vaultObsidianConfig();
    if (result.status === "ok") setObsidianConfig(result.data);
  } catch {
    // The settings stay as they were.
  }
}

/** Views fetch their lists again whenever this changes. */
const [refreshCounter, setRefreshCounter] = createSignal(0);
export { refreshCounter };
export function refresh(): void {
  setRefreshCounter((count) => count + 1);
}

const [templates, setTemplates] = createSignal<readonly TemplateDto[]>([]);
export { templates };
// Only the last answer counts when reloads overlap.
let templatesRequest = 0;
export async function reloadTemplates(): Promise<void> {
  const request = ++templatesRequest;
  setTemplates([]);
  const list = await listTemplates();
  if (request === templatesRequest) setTemplates(list);
}

const ONBOARDED_KEY = "vantorel.onboarded";
export const isOnboarded = () => readSetting(ONBOARDED_KEY) === "1";
const [mcpStepShown, setMcpStepShown] = createSignal(false);
export { mcpStepShown };
export function showMcpStep(): void {
  setMcpStepShown(true);
}
export function finishMcpStep(): void {
  writeSetting(ONBOARDED_KEY, "1");
  setMcpStepShown(false);
}
