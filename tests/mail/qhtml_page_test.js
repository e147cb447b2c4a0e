// The editor page alone in headless Chromium: node qhtml_page_test.js <node_modules> <page> <chromium>
"use strict";
const path = require("path");
const { chromium } = require(path.resolve(process.argv[2], "playwright-core"));
const pageFile = path.resolve(process.argv[3]);
const executablePath = process.argv[4] || "/usr/bin/chromium";
const flags = ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync"];

const results = [];
function check(name, ok, detail) {
  results.push({ name, ok });
  console.log((ok ? "PASS " : "FAIL ") + name + (ok ? "" : " :: " + detail));
}

async function freshPage(browser) {
  const context = await browser.newContext();
  const page = await context.newPage();
  page.on("pageerror", (e) => console.log("page error: " + e.message));
  await page.goto("file://" + pageFile);
  // A host that records the state messages, as the program's channel would.
  await page.evaluate(() => { window.__messages = []; qHost = { postMessage: (m) => window.__messages.push(m) }; });
  return page;
}

async function nextFrames(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

async function roundTrip(page) {
  const samples = [
    "<p>Comillas \"dobles\" y 'simples', barra \\ y C:\\ruta\\fichero</p>",
    "<p>línea uno\nlínea dos</p><p>Ñandú, acción, pingüino, €</p>",
    "<p>fuera del plano básico: \u{1F600} \u{1D11E}</p>",
    "<p>separador\u2028de línea y\u2029párrafo</p>",
  ];
  for (const html of samples) {
    const back = await page.evaluate((h) => { qSetHtml(h); return qGetHtml(); }, html);
    check("round trip " + JSON.stringify(html).slice(0, 40), back === html, JSON.stringify(back));
  }
}

async function fontSizes(page) {
  for (const [given, expected] of [["abc", "16px"], [120, "96px"], [2, "8px"], ["24", "24px"]]) {
    const size = await page.evaluate((g) => {
      qSetHtml("<p>texto</p>");
      const range = document.createRange();
      range.selectNodeContents(editor.querySelector("p"));
      const sel = getSelection(); sel.removeAllRanges(); sel.addRange(range); qSaveSelection();
      qSetFontSize(g);
      const span = editor.querySelector("span[style*='font-size']");
      return span ? span.style.fontSize + "|" + span.textContent : "none";
    }, given);
    check("qSetFontSize(" + JSON.stringify(given) + ") on selected text", size === expected + "|texto", size);
  }
  const collapsed = await page.evaluate(() => {
    qSetHtml("<p>abc</p>");
    qSetFontSize(30);
    const live = editor.querySelector("span[data-font-cursor-marker]");
    return { live: live ? live.style.fontSize : "none", html: qGetHtml() };
  });
  check("qSetFontSize at a collapsed caret leaves a marker in the live page", collapsed.live === "30px", collapsed.live);
  check("qGetHtml drops the empty marker and zero-width characters",
        collapsed.html === "<p>abc</p>" && !/[\u200B\uFEFF]/.test(collapsed.html), JSON.stringify(collapsed.html));
  const typed = await page.evaluate(() => {
    qSetHtml("<p>abc</p>");
    const range = document.createRange(); range.setStart(editor.querySelector("p").firstChild, 3);
    const sel = getSelection(); sel.removeAllRanges(); sel.addRange(range); qSaveSelection();
    qSetFontSize(30);
    qInsertTextAtCursor("XY");
    return qGetHtml();
  });
  check("text typed after a collapsed size takes the size", typed === '<p>abc<span style="font-size: 30px;">XY</span></p>', typed);
}

async function stateMessages(page) {
  await page.evaluate(() => { qSetHtml("<p><b>negrita</b> normal</p>"); qSendEditorState(); });
  await nextFrames(page);
  const placeCaret = () => {
    const text = editor.querySelector("b").firstChild;
    const range = document.createRange(); range.setStart(text, 2); range.collapse(true);
    const sel = getSelection(); sel.removeAllRanges(); sel.addRange(range);
  };
  await page.evaluate(() => { window.__messages = []; });
  await page.evaluate(placeCaret);
  await nextFrames(page);
  await page.evaluate(placeCaret);
  await nextFrames(page);
  await page.evaluate(() => qSendEditorState());
  const messages = await page.evaluate(() => window.__messages);
  check("the same caret twice sends one state message", messages.length === 1, JSON.stringify(messages));
  const m = messages[0] || {};
  check("the state message is an object with the caret's formatting",
        m.type === "editorState" && m.bold === true && m.italic === false && m.fontSize === 16 && m.blockFormat === "p"
          && m.fontName === "Arial" && m.textColor === "#111111" && m.backgroundColor === "", JSON.stringify(m));
}

async function highlight(page) {
  await page.evaluate(() => {
    qSetHtml("<p>marcado</p>");
    const range = document.createRange(); range.selectNodeContents(editor.querySelector("p"));
    const sel = getSelection(); sel.removeAllRanges(); sel.addRange(range); qSaveSelection();
    qSetBackgroundColor("#FFFF00");
    const text = editor.querySelector("p span") ? editor.querySelector("p span").firstChild : editor.querySelector("p").firstChild;
    const caret = document.createRange(); caret.setStart(text, 3); caret.collapse(true);
    sel.removeAllRanges(); sel.addRange(caret);
  });
  const state = await page.evaluate(() => qBuildEditorState());
  check("a highlight is reported as the background colour", state.backgroundColor === "#FFFF00", JSON.stringify(state));
}

async function images(page) {
  const svg = "data:image/svg+xml;base64," + Buffer.from(
    '<svg xmlns="http://www.w3.org/2000/svg" width="500" height="100"><rect width="500" height="100" fill="red"/></svg>').toString("base64");
  const inserted = await page.evaluate(async (src) => {
    qSetHtml("<p>antes</p>");
    qInsertImageUrl(src, "");
    const img = editor.querySelector("img");
    await new Promise((r) => { if (img.complete) r(); else img.addEventListener("load", r); });
    await new Promise((r) => requestAnimationFrame(r));
    return { alt: img.alt, width: img.style.width, draggable: img.draggable, frame: imageResizeBox.style.display,
             next: img.nextSibling && img.nextSibling.nodeName };
  }, svg);
  check("an inserted image gets its width, the default text and the resize frame",
        inserted.alt === "Imagen" && inserted.width === "500px" && inserted.draggable === false && inserted.frame === "block"
          && inserted.next === "BR", JSON.stringify(inserted));
  const removed = await page.evaluate(() => {
    editor.dispatchEvent(new KeyboardEvent("keydown", { key: "Delete", bubbles: true, cancelable: true }));
    return { images: editor.querySelectorAll("img").length, frame: imageResizeBox.style.display };
  });
  check("Delete removes the selected image", removed.images === 0 && removed.frame === "none", JSON.stringify(removed));
}

async function lineBreaks(page) {
  const html = await page.evaluate(() => { qSetHtml(""); qInsertTextAtCursor("uno\r\ndos\rtres\ncuatro"); return qGetHtml(); });
  check("CR LF, CR and LF become line-break elements", html === "uno<br>dos<br>tres<br>cuatro", html);
}

async function scriptsBlocked(page) {
  const outcome = await page.evaluate(async () => {
    window.__ran = 0;
    let violations = 0;
    document.addEventListener("securitypolicyviolation", () => { violations++; });
    qSetHtml("<p>x</p>");
    qInsertHtmlAtCursor('<img src="no-existe.png" onerror="window.__ran=1"><script>window.__ran=2<\/script>');
    document.execCommand("insertHTML", false, '<img src="tampoco.png" onerror="window.__ran=3">');
    qSetHtml('<img src="otra.png" onerror="window.__ran=4">');
    await new Promise((r) => setTimeout(r, 800));
    return { ran: window.__ran, violations, images: editor.querySelectorAll("img").length };
  });
  check("an <img onerror> in pasted or loaded HTML never runs", outcome.ran === 0 && outcome.violations >= 1, JSON.stringify(outcome));
}

(async () => {
  const browser = await chromium.launch({ executablePath, args: flags, headless: true });
  try {
    const page = await freshPage(browser);
    await roundTrip(page);
    await fontSizes(page);
    await stateMessages(page);
    await highlight(page);
    await images(page);
    await lineBreaks(page);
    await scriptsBlocked(await freshPage(browser));
  } catch (e) {
    check("page test ran to the end", false, e.stack);
  } finally {
    await browser.close();
  }
  const failed = results.filter((r) => !r.ok).length;
  console.log(`${results.length - failed} passed, ${failed} failed`);
  process.exit(failed === 0 && results.length > 0 ? 0 : 1);
})();
