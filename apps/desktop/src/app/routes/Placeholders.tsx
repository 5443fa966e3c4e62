// A stand-in pane for the vault view, which is still to come.
import type { JSX } from "solid-js";

function Pane(props: { name: string; children?: JSX.Element }) {
  return (
    <div class={`vt-pane vt-pane-${props.name} flex h-full w-full flex-col items-center justify-center gap-2 bg-surface text-text-tertiary`} data-pane={props.name}>
      {props.children}
    </div>
  );
}

export function VaultPane(props: { vaultPath: string | null }) {
  return (
    <Pane name="vault">
      <span class="text-[13px]">{props.vaultPath ?? ""}</span>
    </Pane>
  );
}
