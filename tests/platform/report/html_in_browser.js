// An exported report page in headless Chromium through playwright-core:
//   node html_in_browser.js <node_modules> <page> <chromium> <text>...
// Prints one JSON line with what the browser shows and exits 0 when every text is on screen
// (in a text laid out with a size, inside the page) and every picture loaded.
"use strict";
const path = require("path");
const { chromium } = require(path.resolve(process.argv[2], "playwright-core"));
const pageFile = path.resolve(process.argv[3]);
const executablePath = process.argv[4] || "/usr/bin/chromium";
const texts = process.argv.slice(5);
const flags = ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync"];

(async () => {
  let outcome = { ok: false };
  const browser = await chromium.launch({ executablePath, args: flags, headless: true });
  try {
    const page = await (await browser.newContext()).newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.goto("file://" + pageFile, { waitUntil: "load", timeout: 60000 });
    const shown = await page.evaluate((wanted) => {
      const width = document.documentElement.scrollWidth;
      const found = {};
      for (const text of wanted) {
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        found[text] = false;
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          if (!node.nodeValue.includes(text))
            continue;
          const box = node.parentElement.getBoundingClientRect();
          const style = getComputedStyle(node.parentElement);
          if (box.width > 0 && box.height > 0 && box.right <= width + 1 && style.visibility !== "hidden" && style.display !== "none")
            found[text] = true;
        }
      }
      const images = [...document.images];
      return { found, images: images.length, broken: images.filter((i) => !i.complete || i.naturalWidth === 0).length };
    }, texts);
    outcome = { ...shown, errors, ok: Object.values(shown.found).every(Boolean) && shown.broken === 0 && errors.length === 0 };
  } catch (e) {
    outcome.error = e.stack;
  } finally {
    await browser.close();
  }
  console.log(JSON.stringify(outcome));
  process.exit(outcome.ok ? 0 : 1);
})();
