// The onboarding error text chosen by kind, and the text of a thrown failure.
import { describe, expect, it } from "vitest";
import { thrownText, vaultErrorText } from "./errorText";
import { en } from "../i18n/en";

describe("vault error text", () => {
  it.each([
    ["InvalidVault", "not a directory: /x", en.errors.invalidVault],
    ["VaultNotEmpty", "vault is not empty: /x (has_obsidian=true)", en.errors.vaultNotEmptyObsidian],
    ["VaultNotEmpty", "vault is not empty: /x (has_obsidian=false)", en.errors.vaultNotEmpty],
    ["PermissionDenied", "denied", en.errors.permissionDenied],
    ["Io", "disk full", "disk full"],
    ["Io", "", "Something went wrong."],
  ])("%s %j", (kind, message, expected) => {
    expect(vaultErrorText({ kind, message }, en.errors)).toBe(expected);
  });

  it("a thrown value's message, else the unknown text", () => {
    expect(thrownText(new Error("bridge gone"), "U")).toBe("bridge gone");
    expect(thrownText({ message: "" }, "U")).toBe("U");
    expect(thrownText("text", "U")).toBe("U");
    expect(thrownText(null, "U")).toBe("U");
  });
});
