// Build of the page that hosts the note editor alone for window checks; never embedded in a release.
import { fileURLToPath, URL } from "node:url";
import { mergeConfig } from "vite";
import app from "../../vite.config";

export default mergeConfig(app, {
  root: fileURLToPath(new URL(".", import.meta.url)),
  build: {
    outDir: process.env.EDITOR_HOST_OUT ?? "dist",
    emptyOutDir: true,
  },
});
