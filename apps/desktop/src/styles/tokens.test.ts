// Dark values exist only for tokens the light theme defines, and differ from them.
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
  const dark = declarations(blockAfter("@variant dark"));

  it("every dark value overrides a light token with a different value", () => {
    expect(dark.size).toBeGreaterThan(0);
    for (const [name, value] of dark) {
      expect(light.has(name), name).toBe(true);
      expect(light.get(name), name).not.toBe(value);
    }
    expect([light.get("--color-surface"), dark.get("--color-surface")]).toEqual(["#fff", "#0d0d10"]);
  });

  it("the system's dark scheme also darkens the page's own controls", () => {
    expect(blockAfter("html:not(.light):not(.dark)")).toContain("color-scheme: dark");
  });
});
