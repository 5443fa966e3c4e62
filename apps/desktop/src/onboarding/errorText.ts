// The text the onboarding screen shows for a failed vault command, chosen by the error's kind.
import type { IpcError } from "@vantorel/core-bindings";

export interface ErrorTexts {
  readonly invalidVault: string;
  readonly vaultNotEmpty: string;
  readonly vaultNotEmptyObsidian: string;
  readonly permissionDenied: string;
  readonly unknown: string;
}

// The back end's wording inside a "VaultNotEmpty" message for a folder with Obsidian settings.
const OBSIDIAN_MARK = "has_obsidian=true";

export function vaultErrorText(error: Pick<IpcError, "kind" | "message">, texts: ErrorTexts): string {
  switch (error.kind) {
    case "InvalidVault":
      return texts.invalidVault;
    case "VaultNotEmpty":
      return error.message.includes(OBSIDIAN_MARK) ? texts.vaultNotEmptyObsidian : texts.vaultNotEmpty;
    case "PermissionDenied":
      return texts.permissionDenied;
    default:
      return error.message === "" ? texts.unknown : error.message;
  }
}

/** A thrown failure: its message, or the unknown text when it has none. */
export function thrownText(thrown: unknown, unknown: string): string {
  const message = thrown && typeof thrown === "object" && "message" in thrown ? (thrown as { message: unknown }).message : null;
  return typeof message === "string" && message !== "" ? message : unknown;
}
