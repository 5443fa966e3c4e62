// Paragraphs ending in " ^id" get that id; nothing else changes.
import { expect, test } from "vitest";
import { rewriteBlockIds } from "./blockIds";

test.each([
  ["plain", "<p>text ^abc</p>", '<p id="^abc" class="vt-block">text</p>'],
  ["spaces and breaks around the id", "<p>a<br>b \n ^x-1_Z \n</p>", '<p id="^x-1_Z" class="vt-block">a<br>b</p>'],
  ["only the last caret counts", "<p>a ^b ^c</p>", '<p id="^c" class="vt-block">a ^b</p>'],
  ["id alone in the paragraph", "<p> ^only</p>", '<p id="^only" class="vt-block"></p>'],
  ["no space before the caret", "<p>text^abc</p>", "<p>text^abc</p>"],
  ["caret first", "<p>^abc</p>", "<p>^abc</p>"],
  ["a character outside ids", "<p>text ^ab.c</p>", "<p>text ^ab.c</p>"],
  ["text after the id", "<p>text ^abc more</p>", "<p>text ^abc more</p>"],
  ["empty id", "<p>text ^</p>", "<p>text ^</p>"],
  ["other paragraphs kept, in order", "<p>x</p>\n<p>y ^1</p>\n<pre>z ^2</pre><p>w ^3</p>", '<p>x</p>\n<p id="^1" class="vt-block">y</p>\n<pre>z ^2</pre><p id="^3" class="vt-block">w</p>'],
  ["a paragraph opened twice ends at the first close", "<p>a<p>b ^k</p> c ^m</p>", '<p id="^k" class="vt-block">a<p>b</p> c ^m</p>'],
  ["unclosed", "<p>a ^b", "<p>a ^b"],
  ["attributes on the paragraph are not a plain paragraph", '<p class="x">a ^b</p>', '<p class="x">a ^b</p>'],
])("%s", (_name, html, expected) => {
  expect(rewriteBlockIds(html)).toBe(expected);
});
