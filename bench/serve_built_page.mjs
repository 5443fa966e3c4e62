// Serves the files of a page built for a browser benchmark: a folder's index.html, else 404.
import { readFileSync } from "node:fs";
import { extname, join } from "node:path";

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

export function serveBuiltFile(folder, request, response) {
  const path = join(folder, new URL(request.url, "http://x").pathname);
  try {
    const body = readFileSync(path.endsWith("/") ? join(path, "index.html") : path);
    response.writeHead(200, { "content-type": TYPES[extname(path)] ?? "application/octet-stream" });
    response.end(body);
  } catch {
    response.writeHead(404).end();
  }
}
