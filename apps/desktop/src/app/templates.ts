// Templates: the folder setting, listing through the back end, and placeholder expansion.
import { createSignal } from "solid-js";
import { commands, type TemplateDto } from "@vantorel/core-bindings";
import { readSetting, writeSetting } from "./settingStorage";

const FOLDER_KEY = "vantorel.templates.folder";
const DEFAULT_FOLDER = "templates";

/** The stored folder trimmed; blank or missing gives "templates". */
export function readTemplatesFolder(stored: string | null): string {
  const trimmed = (stored ?? "").trim();
  return trimmed === "" ? DEFAULT_FOLDER : trimmed;
}

/** The folder as kept: trimmed, no leading or trailing "/", "templates" when nothing is left. */
export function normaliseTemplatesFolder(value: string): string {
  const cleaned = value.trim().replace(/^\/+|\/+$/g, "");
  return cleaned === "" ? DEFAULT_FOLDER : cleaned;
}

const [folder, setFolderSignal] = createSignal(readTemplatesFolder(readSetting(FOLDER_KEY)));
export const templatesFolder = folder;
export function setTemplatesFolder(value: string): void {
  const next = normaliseTemplatesFolder(value);
  setFolderSignal(next);
  writeSetting(FOLDER_KEY, next);
}

/** The templates of the current folder; none when the call fails. */
export async function listTemplates(): Promise<TemplateDto[]> {
  try {
    const result = await commands.templatesList(folder());
    return result.status === "ok" ? result.data : [];
  } catch {
    return [];
  }
}

const pad = (value: number) => String(value).padStart(2, "0");

/** YYYY, MM, DD, HH, mm, ss in that order; everything else stays. */
export function formatDate(now: Date, format: string): string {
  return format
    .replaceAll("YYYY", String(now.getFullYear()))
    .replaceAll("MM", pad(now.getMonth() + 1))
    .replaceAll("DD", pad(now.getDate()))
    .replaceAll("HH", pad(now.getHours()))
    .replaceAll("mm", pad(now.getMinutes()))
    .replaceAll("ss", pad(now.getSeconds()));
}

export interface ExpandedTemplate {
  readonly content: string;
  /** Offset in UTF-16 code units, or null when the template has no cursor mark. */
  readonly cursor: number | null;
}

const DATE = /\{\{\s*date(?::([^}]+))?\s*\}\}/gi;
const TIME = /\{\{\s*time(?::([^}]+))?\s*\}\}/gi;
const TITLE = /\{\{\s*title\s*\}\}/gi;
const CURSOR = /\{\{\s*cursor\s*\}\}/i;
const CURSORS = /\{\{\s*cursor\s*\}\}/gi;

/** Fills date, time and title (the title as typed, never a replacement pattern) and finds the cursor. */
export function expandTemplate(content: string, values: { title: string }, now: Date = new Date()): ExpandedTemplate {
  const withFormat = (fallback: string) => (_: string, format: string | undefined) =>
    formatDate(now, format && format.trim() ? format.trim() : fallback);
  let text = content.replace(DATE, withFormat("YYYY-MM-DD")).replace(TIME, withFormat("HH:mm"));
  text = text.replace(TITLE, () => values.title);
  const mark = CURSOR.exec(text);
  return { content: text.replace(CURSORS, ""), cursor: mark ? mark.index : null };
}
