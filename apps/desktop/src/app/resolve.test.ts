// Wikilink and image URL resolution over a small vault.
import { describe, expect, it } from "vitest";
import { linkName, resolveImageUrl, resolveWikilink, type ImageContext, type NoteSlug } from "./resolve";

// Ordered by path, as the path list comes.
const slugs: NoteSlug[] = [
  { id: "1", path: "a/plan.md", title: "Alpha plan" },
  { id: "2", path: "b/plan.markdown", title: "" },
  { id: "3", path: "plan.md", title: "Root plan" },
  { id: "4", path: "projects/plan.md", title: "plan" },
  { id: "5", path: "projects/Roadmap.md", title: null },
  { id: "6", path: "x/Note.md", title: "Meeting Notes" },
];

describe("wikilink resolution", () => {
  it.each([
    ["an exact path (rule 1)", "projects/plan.md", "4"],
    ["a path without its extension (rule 2)", "projects/plan", "4"],
    ["a root note wins by rule 2 over earlier notes of that file name", "plan", "3"],
    ["a file name in any folder, first in path order (rule 3)", "Roadmap", "5"],
    ["rule 2 drops .markdown too", "b/plan", "2"],
    ["rules 1 to 3 keep letter case; the title ignores it (rule 4)", "PLAN", "4"],
    ["a title in another case", "meeting notes", "6"],
    ["a wrong-case file name with no such title", "roadmap", undefined],
    ["nothing matches", "missing", undefined],
  ])("%s: %j", (_, name, id) => {
    expect(resolveWikilink(name, slugs)?.id).toBe(id);
  });

  it("rule 3 takes the first in path order when no root note exists", () => {
    expect(resolveWikilink("plan", slugs.filter((slug) => slug.path !== "plan.md"))?.id).toBe("1");
  });

  it.each([
    ["Note#Part", "Note"],
    ["Note^abc", "Note"],
    ["  spaced name  #h", "spaced name"],
    ["plain", "plain"],
  ])("the name of %j is %j", (target, name) => {
    expect(linkName(target)).toBe(name);
  });
});

describe("image URL resolution", () => {
  const base: ImageContext = {
    vaultPath: "/home/u/vault/",
    imageNames: { "photo.png": "media/Photo.png", "my pic.png": "deep/my pic.png" },
    attachmentFolderKind: "root",
    attachmentFolderPath: "",
    currentNotePath: "a/b/c.md",
    convertFileSrc: (path) => `asset:${path}`,
  };

  it.each<[string, string, Partial<ImageContext>, string | null]>([
    ["blank", "   ", {}, null],
    ["empty", "", {}, null],
    ["an address", "https://example.com/x.png", {}, "https://example.com/x.png"],
    ["a scheme in capitals", "DATA:image/png;base64,AAAA", {}, "DATA:image/png;base64,AAAA"],
    ["protocol-relative", "//cdn.example.com/x.png", {}, "//cdn.example.com/x.png"],
    ["an address needs no vault", "https://e.com/x.png", { vaultPath: null }, "https://e.com/x.png"],
    ["no vault", "pic.png", { vaultPath: null }, null],
    ["a known image name, any case", "PHOTO.png", {}, "asset:/home/u/vault/media/Photo.png"],
    ["beside the note", "pic.png", {}, "asset:/home/u/vault/a/b/pic.png"],
    ["the fixed attachment folder", "pic.png", { attachmentFolderKind: "fixed", attachmentFolderPath: "assets/img//" }, "asset:/home/u/vault/assets/img/pic.png"],
    ["a fixed folder cannot lead out of the vault", "pic.png", { attachmentFolderKind: "fixed", attachmentFolderPath: "../../outside" }, "asset:/home/u/vault/outside/pic.png"],
    ["fixed without a folder falls back to the note's", "pic.png", { attachmentFolderKind: "fixed" }, "asset:/home/u/vault/a/b/pic.png"],
    ["a note at the root", "pic.png", { currentNotePath: "c.md" }, "asset:/home/u/vault/pic.png"],
    ["no current note", "pic.png", { currentNotePath: null }, "asset:/home/u/vault/pic.png"],
    ["an inherited object key is no image name", "constructor", {}, "asset:/home/u/vault/a/b/constructor"],
    ["trimmed", "  pic.png  ", {}, "asset:/home/u/vault/a/b/pic.png"],
    ["./ from the note's folder", "./img/x.png", {}, "asset:/home/u/vault/a/b/img/x.png"],
    ["../ climbs one folder", "../x.png", {}, "asset:/home/u/vault/a/x.png"],
    ["never above the vault root", "../../../../etc/x.png", {}, "asset:/home/u/vault/etc/x.png"],
    ["leading / from the vault root", "/img/x.png", {}, "asset:/home/u/vault/img/x.png"],
    ["/.. at the root is dropped", "/../x.png", {}, "asset:/home/u/vault/x.png"],
    ["a plain path from the vault root", "img/./sub//x.png", {}, "asset:/home/u/vault/img/sub/x.png"],
    ["a plain path cannot climb out", "img/../../x.png", {}, "asset:/home/u/vault/x.png"],
    ["./ with nothing left falls back to the root rule", "./..", { currentNotePath: "c.md" }, "asset:/home/u/vault/"],
    ["not percent-decoded", "my%20pic.png", {}, "asset:/home/u/vault/a/b/my%20pic.png"],
    ["a Windows vault path", "pic.png", { vaultPath: "C:\\Users\\u\\vault\\" }, "asset:C:/Users/u/vault/a/b/pic.png"],
  ])("%s: %j", (_, target, overrides, expected) => {
    expect(resolveImageUrl(target, { ...base, ...overrides })).toBe(expected);
  });

  it("hands the absolute path to the asset URL maker", () => {
    const url = resolveImageUrl("my pic.png", {
      ...base,
      convertFileSrc: (path) => `asset://localhost/${encodeURIComponent(path)}`,
    });
    expect(url).toBe("asset://localhost/%2Fhome%2Fu%2Fvault%2Fdeep%2Fmy%20pic.png");
  });
});
