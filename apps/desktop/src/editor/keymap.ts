// The note editor's key map: CodeMirror's standard maps, then indenting, saving and heading levels.
import { closeBracketsKeymap, completionKeymap } from "@codemirror/autocomplete";
import { defaultKeymap, historyKeymap, indentLess, indentMore, indentWithTab } from "@codemirror/commands";
import { markdownKeymap } from "@codemirror/lang-markdown";
import { type KeyBinding, keymap } from "@codemirror/view";
import { setHeadingLevel } from "./headingLevel";

export function noteKeymap(onSave: () => void) {
  const headingKeys: KeyBinding[] = [0, 1, 2, 3, 4, 5, 6].map((level) => ({
    key: `Mod-${level}`,
    run: setHeadingLevel(level),
    preventDefault: true,
  }));
  return keymap.of([
    ...defaultKeymap,
    ...historyKeymap,
    ...completionKeymap,
    ...closeBracketsKeymap,
    ...markdownKeymap,
    { key: "Tab", run: indentMore, shift: indentLess },
    indentWithTab,
    {
      key: "Mod-s",
      run: () => {
        onSave();
        return true;
      },
      preventDefault: true,
    },
    ...headingKeys,
  ]);
}
