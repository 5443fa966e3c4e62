// The vault view's pure parts: the shown-note filter, calendar dating and grid, relative time, timeline groups, sort menu, rescan guard, reveal batches,
// the notes kept across list answers.
import { describe, expect, it } from "vitest";
import { filterTitle, noteFolder, shownNotes } from "./shownNotes";
import { calendarDateKey, dayPreview, groupByCalendarDate, monthGrid, shiftMonth } from "./calendar";
import { relativeTimeLabel } from "./relativeTime";
import { byUpdateNewestFirst, timelineGroups, timelineHeading } from "./timeline";
import { dateKeyOf } from "./dates";
import { sortMenuItems } from "./sortMenu";
import { guardedRescan, isRescanKey } from "./rescan";
import { batchStarts, gridBatchSize, gridColumns } from "./revealBatches";
import { keepUnchangedNotes } from "./keptNotes";

const NONE = { folder: null, tag: null, trash: false, starred: false };
const note = (path: string, extra: { tags?: string[]; starred?: boolean } = {}) => ({ path, tags: extra.tags ?? [], starred: extra.starred ?? false });

describe("shown notes", () => {
  const notes = [
    note("Projects.md", { starred: true }),
    note("Projects/a.md", { tags: ["work"] }),
    note("Projects/sub/b.md"),
    note("Projects-old/c.md", { tags: ["work-old", "work"] }),
    note("Projects.markdown", { tags: ["Work"] }),
  ];
  const paths = (filter: typeof NONE | Record<string, unknown>) => shownNotes(notes, { ...NONE, ...filter }).map((n) => n.path);

  it.each([
    ["no filter", {}, notes.map((n) => n.path)],
    ["folder: the note beside it and everything under it", { folder: "Projects" }, ["Projects.md", "Projects/a.md", "Projects/sub/b.md"]],
    ["nested folder", { folder: "Projects/sub" }, ["Projects/sub/b.md"]],
    ["tag matches exactly", { tag: "work" }, ["Projects/a.md", "Projects-old/c.md"]],
    ["starred", { starred: true }, ["Projects.md"]],
  ])("%s", (_name, filter, expected) => {
    expect(paths(filter)).toEqual(expected);
  });

  it("titles the header by the filter", () => {
    const texts = { starred: "Starred", allNotes: "All Notes" };
    expect([{}, { starred: true }, { tag: "x" }, { folder: "a/b" }].map((f) => filterTitle({ ...NONE, ...f }, texts))).toEqual([
      "All Notes",
      "Starred",
      "#x",
      "a/b",
    ]);
  });

  it("gives a note's folder, or / at the root", () => {
    expect([noteFolder("a.md"), noteFolder("x/y/a.md")]).toEqual(["/", "x/y"]);
  });
});

describe("calendar", () => {
  const created = new Date(2024, 4, 17, 23, 30).getTime();
  it.each([
    ["2024-02-30.md", "2024-03-01"],
    ["daily/2024-12-32.MD", "2025-01-01"],
    ["2024-13-01.markdown", "2025-01-01"],
    ["2024-03-05.md", "2024-03-05"],
    ["Meeting.md", "2024-05-17"],
    ["2024-3-5.md", "2024-05-17"],
  ])("%s is filed under %s", (path, key) => {
    expect(calendarDateKey({ path, created_at: created })).toBe(key);
  });

  it("groups by date in the given order, and a day shows three with +N", () => {
    const day = ["e", "d", "c", "b", "a"].map((name) => ({ path: `${name}.md`, created_at: created }));
    const groups = groupByCalendarDate([...day, { path: "2024-02-30.md", created_at: 0 }]);
    expect(groups.get("2024-05-17")!.map((n) => n.path)).toEqual(["e.md", "d.md", "c.md", "b.md", "a.md"]);
    const preview = dayPreview(groups.get("2024-05-17")!);
    expect([preview.shown.length, preview.more]).toEqual([3, 2]);
    expect(dayPreview(groups.get("2024-03-01")!).more).toBe(0);
  });

  it.each([
    // February 2024 starts on a Thursday: 4 + 29 days = 5 weeks.
    [2024, 1, 35, "2024-01-28", "2024-03-02"],
    // February 2015 starts on a Sunday and has 28 days: exactly 4 weeks.
    [2015, 1, 28, "2015-02-01", "2015-02-28"],
    // August 2026 starts on a Saturday: 6 + 31 = 6 weeks.
    [2026, 7, 42, "2026-07-26", "2026-09-05"],
  ])("grid of %i-%i has %i cells from Sunday", (year, month, cells, first, last) => {
    const grid = monthGrid(year, month);
    expect(grid.length).toBe(cells);
    expect([grid[0].key, grid[grid.length - 1].key]).toEqual([first, last]);
    expect(grid[0].date.getDay()).toBe(0);
    expect(grid.filter((cell) => cell.inMonth).length).toBe(new Date(year, month + 1, 0).getDate());
  });

  it("wraps months into the neighbouring years", () => {
    expect([shiftMonth(2024, 0, -1), shiftMonth(2024, 11, 1)]).toEqual([
      { year: 2023, month: 11 },
      { year: 2025, month: 0 },
    ]);
  });
});

describe("relative time", () => {
  const now = new Date(2024, 5, 15, 12, 0).getTime();
  const ago = (ms: number) => relativeTimeLabel(now - ms, now, "en");
  it.each([
    ["missing", () => relativeTimeLabel(0, now, "en"), ""],
    ["90 seconds", () => ago(90_000), "2 minutes ago"],
    ["10 seconds", () => ago(10_000), "this minute"],
    ["59 minutes", () => ago(59 * 60_000), "59 minutes ago"],
    ["90 minutes rounds up", () => ago(90 * 60_000), "2 hours ago"],
    ["25 hours", () => ago(25 * 3_600_000), "yesterday"],
    ["29 days", () => ago(29 * 86_400_000), "29 days ago"],
    ["30 days shows the date", () => ago(30 * 86_400_000), "May 16, 2024"],
  ])("%s", (_name, label, expected) => {
    expect(label()).toBe(expected);
  });
});

describe("timeline", () => {
  const now = new Date(2024, 5, 15, 12, 0).getTime();
  const at = (id: string, updated_at: number) => ({ id, updated_at });
  const texts = { today: "Today", yesterday: "Yesterday" };

  it("sorts by update, groups consecutive dates and heads them", () => {
    const notes = [at("old", now - 40 * 86_400_000), at("now", now), at("y", now - 25 * 3_600_000), at("now2", now - 60_000)];
    const groups = timelineGroups(byUpdateNewestFirst(notes));
    expect(groups.map((g) => g.notes.map((n) => n.id))).toEqual([["now", "now2"], ["y"], ["old"]]);
    expect(groups.map((g) => timelineHeading(g.key, now, "en", texts))).toEqual(["Today", "Yesterday", "Mon, May 6, 2024"]);
  });

  it("25 hours before early morning falls on the day before yesterday", () => {
    const early = new Date(2024, 5, 15, 0, 30).getTime();
    expect(timelineHeading(dateKeyOf(early - 25 * 3_600_000), early, "en", texts)).toBe("Thu, June 13, 2024");
  });
});

describe("sort menu and rescan", () => {
  it("ticks the current sort and indents the others", () => {
    const labels = { UpdatedDesc: "Recently updated", CreatedDesc: "Recently created", TitleAsc: "Title", WordCountDesc: "Length" };
    expect(sortMenuItems("UpdatedDesc", (sort) => labels[sort]).map((item) => item.label)).toEqual([
      "✓ Recently updated",
      "    Recently created",
      "    Title",
      "    Length",
    ]);
  });

  it.each([
    [{ key: "r", ctrlKey: true, metaKey: false }, true],
    [{ key: "R", ctrlKey: false, metaKey: true }, true],
    [{ key: "r", ctrlKey: false, metaKey: false }, false],
    [{ key: "t", ctrlKey: true, metaKey: false }, false],
  ])("rescan key %o → %s", (event, expected) => {
    expect(isRescanKey(event)).toBe(expected);
  });

  it("runs one rescan at a time and clears the guard after a failure", async () => {
    let runs = 0;
    let finish: () => void = () => {};
    let fail = false;
    const rescan = guardedRescan(() => {
      runs += 1;
      if (fail) return Promise.reject(new Error("scan failed"));
      return new Promise<void>((resolve) => (finish = resolve));
    });
    const first = rescan();
    expect(await rescan()).toBe(false);
    finish();
    expect(await first).toBe(true);
    fail = true;
    expect(await rescan()).toBe(true);
    fail = false;
    const third = rescan();
    finish();
    expect(await third).toBe(true);
    expect(runs).toBe(3);
  });
});

describe("reveal batches", () => {
  it("cuts the revealed items at the batch size, the last batch partial", () => {
    expect(batchStarts(0, 120)).toEqual([]);
    expect(batchStarts(120, 120)).toEqual([0]);
    expect(batchStarts(250, 120)).toEqual([0, 120, 240]);
  });

  // As repeat(auto-fill, minmax(min, 1fr)) does: n columns fit when n·min + (n−1)·gap ≤ width.
  it.each([
    [0, 1],
    [219, 1],
    [452, 2],
    [451.5, 1],
    [1008, 4],
    [1612, 7],
  ])("grid of width %s at 220 px + 12 px gaps → %s columns", (width, columns) => {
    expect(gridColumns(width, 220, 12)).toBe(columns);
  });

  it.each([
    [4, 120],
    [5, 120],
    [7, 126],
    [9, 126],
    [11, 121],
    [1, 120],
  ])("%s columns: batches of %s cards, whole rows", (columns, size) => {
    expect(gridBatchSize(120, columns)).toBe(size);
    expect(size % columns).toBe(0);
  });
});

describe("notes kept across list answers", () => {
  const summary = (id: string, extra: Record<string, unknown> = {}) => ({
    id, path: `${id}.md`, title: id, excerpt: "", tags: ["a"], updated_at: 1, created_at: 1, word_count: 1,
    backlink_count: 0, cover_url: null, starred: false, ...extra,
  });
  const previous = [summary("x"), summary("y"), summary("z")];

  it("keeps the object of an unchanged note wherever it moved, in the new order, and drops the gone ones", () => {
    const next = [summary("z"), summary("new"), summary("x")];
    const kept = keepUnchangedNotes(previous, next);
    expect(kept.map((n) => n.id)).toEqual(["z", "new", "x"]);
    expect(kept[0]).toBe(previous[2]);
    expect(kept[1]).toBe(next[1]);
    expect(kept[2]).toBe(previous[0]);
  });

  it.each([
    ["title", { title: "X" }],
    ["starred", { starred: true }],
    ["cover", { cover_url: "c.png" }],
    ["a tag changed", { tags: ["b"] }],
    ["a tag added", { tags: ["a", "b"] }],
    ["the time", { updated_at: 2 }],
  ])("takes the new object when %s differs", (_name, change) => {
    const next = [summary("x", change)];
    expect(keepUnchangedNotes(previous, next)[0]).toBe(next[0]);
  });
});
