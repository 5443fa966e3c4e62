// The two dark rules must carry the same values, and only for tokens the light theme defines.
import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

// Read from disk: the test run hands style sheets over empty.
const tokens = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "tokens.css"), "utf8");

function declarations(block: string): Map<string, string> {
  return new Map(
    [...block.matchAll(/(--[\w-]+)\s*:\s*([^;]+);/g)].map(([, name, value]) => [name, value.trim()] as [string, string]),
  );
}

function blockAfter(selector: string): string {
  const start = tokens.indexOf(`${selector} {`);
  expect(start).toBeGreaterThanOrEqual(0);
  return tokens.slice(start, tokens.indexOf("}", start));
}

describe("theme tokens", () => {
  const light = declarations(blockAfter("@theme static"));
  const darkClass = declarations(blockAfter("\n.dark"));
  const darkSystem = declarations(blockAfter("html:not(.light):not(.dark)"));

  it("the class rule and the system rule give the same dark values", () => {
    expect([...darkSystem]).toEqual([...darkClass]);
    expect(blockAfter("html:not(.light):not(.dark)")).toContain("color-scheme: dark");
  });

  it("every dark value overrides a light token with a different value", () => {
    for (const [name, value] of darkClass) {
      expect(light.has(name), name).toBe(true);
      expect(light.get(name), name).not.toBe(value);
    }
    expect([light.get("--color-surface"), darkClass.get("--color-surface")]).toEqual(["#fff", "#0d0d10"]);
  });
});
