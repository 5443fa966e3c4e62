// The embedded front end under its security policy.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { requireTools, sleep } from "../../../testing/ui/harness.mjs";
import { withDesktop, expectedPolicy, policyViolations } from "./support.mjs";

test("start document at any route, inline scripts blocked, plain-http images never requested", async (t) => {
  if (!requireTools(t)) return;
  let requests = 0;
  const server = createServer((_, response) => {
    requests += 1;
    response.end("x");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  try {
    await withDesktop(async (desktop) => {
      const { session } = await desktop.start();
      await session.url("app://localhost/vault");
      await session.waitReady();
      // The start document says "ja"; the mounted root puts the interface language in its place.
      const languages = ["en", "ja", "zh", "ko", "de", "es"];
      const [lang, title] = await session.execute("return [document.documentElement.lang, document.title]");
      assert.ok(languages.includes(lang), lang);
      assert.equal(title, "");
      assert.equal(await session.execute("return document.querySelectorAll('#root header.vt-header').length"), 1);
      assert.deepEqual(await policyViolations(session), []);

      const violation = await session.execute(`
        return new Promise((resolve) => {
          document.addEventListener("securitypolicyviolation", (event) => resolve({
            directive: event.effectiveDirective, policy: event.originalPolicy, ran: window.__inlineRan === true }), { once: true });
          const script = document.createElement("script");
          script.textContent = "window.__inlineRan = true";
          document.body.appendChild(script);
        });`);
      assert.equal(violation.ran, false);
      assert.equal(violation.directive, "script-src-elem");
      const { base, full } = expectedPolicy();
      assert.equal(base.length, 199);
      assert.equal(violation.policy, full);
      assert.equal(await session.execute("return window.__inlineRan === true"), false);

      const port = server.address().port;
      await session.execute(`const image = new Image(); image.src = "http://127.0.0.1:${port}/x.png"; document.body.appendChild(image);`);
      await sleep(500);
      assert.equal(requests, 0);

      // The page stays on the app scheme: no navigation away, no second window.
      await session.execute(`window.open("http://127.0.0.1:${port}/popup"); location.href = "http://127.0.0.1:${port}/away";`);
      await sleep(500);
      assert.equal(await session.execute("return location.href"), "app://localhost/vault");
      assert.equal((await session.call("GET", "/window/handles")).length, 1);
      assert.equal(requests, 0);
    });
  } finally {
    server.close();
  }
});
