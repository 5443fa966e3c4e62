// The generated large note the read-mode benchmarks share.

// Deterministic mixed Markdown shaped like the note editor's large note (about 20,000 lines
// per megabyte): headings, prose with inline marks, links, tags and math, lists, tasks, code,
// callouts, tables, embeds, comments and block ids, in sections of about 45 lines.
export function generatedNote(targetBytes) {
  const parts = ["---\ntitle: Generated\ntags:\n  - bench\n  - read\n---\n"];
  let size = parts[0].length;
  for (let i = 0; size < targetBytes; i++) {
    const block = `## Section ${i}

Paragraph ${i} with **bold**, *emphasis*, \`code\`, a [[Note ${i % 97}|link]], a #tag${i % 13} and ==marked== text.
A second line with $a_${i} + b^2$ math, a [web link](https://example.org/${i}) and a footnote-free sentence. ^b${i}

- item one with #list
- item two
  - nested ${i}
- [ ] task ${i}
- [x] done ${i}

> [!note] Callout ${i}
> Body of the callout with *stress* and [[Target ${i}]].

\`\`\`ts
function f${i}(x: number): number {
  // comment ${i}
  return x * ${i} + "s".length;
}
\`\`\`

| key | value |
|---|---|
| a${i} | ${i} |
| b | ${i * 2} |

![[image-${i}.png|200]] %%hidden ${i}%%

1. first
2. second
3. third

Plain closing paragraph number ${i}: notes are mostly ordinary prose, so most of the text is sentences like these ones, which carry no markup at all and only wrap onto a few lines of the page before the next heading starts another section of the generated note for the benchmark.

Another paragraph follows with a little more prose about section ${i}, written to keep the average line near fifty characters, with a *word* or two of **emphasis** now and then, and it goes on for a while longer so that the section reads like a real note with real paragraphs in it, which is what most of a large note is made of.

A third paragraph of section ${i} closes it: long notes such as meeting logs, journals and drafts are mostly written text, and the renderer must keep up with them as well as with the structured parts above.
`;
    parts.push(block);
    size += block.length;
  }
  return parts.join("\n");
}
