// What tests and benchmarks read of the page: the IPC client always, the stores and services under automation only.
import { commands } from "@vantorel/core-bindings";
import { Channel, convertFileSrc, invoke, listen } from "@vantorel/ipc";
import { EditorView } from "@codemirror/view";
import * as route from "./route";
import * as stores from "./stores";
import * as locks from "./locks";
import * as vaultPrefs from "./vaultPrefs";
import * as editorSettings from "./editorSettings";
import * as templates from "./templates";
import * as dialogs from "./dialogs";
import * as theme from "./theme";
import * as i18n from "../i18n";
import * as toasts from "../ui/toasts";
import * as contextMenu from "../ui/contextMenu";
import * as actionRequests from "../actions/requests";
import * as noteActions from "../actions/noteActions";
import * as noteDrag from "../actions/noteDrag";

declare global {
  interface Window {
    vantorel?: { invoke: typeof invoke; listen: typeof listen; Channel: typeof Channel; convertFileSrc: typeof convertFileSrc };
    __vantorel?: Record<string, unknown>;
  }
}

export function exposeTestSurface(): void {
  window.vantorel = { invoke, listen, Channel, convertFileSrc };
  if (!navigator.webdriver) return;
  // Tests check that nothing the page does trips the window's security policy.
  const violations: string[] = [];
  document.addEventListener("securitypolicyviolation", (event) =>
    violations.push(`${event.effectiveDirective} ${event.blockedURI} ${event.sourceFile}:${event.lineNumber}`),
  );
  window.__vantorel = {
    violations,
    commands,
    stores: { route, stores, locks, vaultPrefs, editorSettings, templates, dialogs, theme, i18n },
    services: { toasts, contextMenu, actionRequests, noteActions, noteDrag },
    // The editor's state behind an element of it: decorations hide text, so its DOM does not show the document.
    editorViewOf: (element: HTMLElement) => EditorView.findFromDOM(element),
  };
}
