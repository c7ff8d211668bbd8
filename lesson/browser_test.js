// SPDX-FileCopyrightText: 2026 The stack-demo authors
// SPDX-License-Identifier: MIT

// The lesson page in headless Chromium, driven by puppeteer-core, on each
// page given (the lesson page and a five-push page) at three viewport sizes
// (a phone, a projector, a desktop). One view after another:
//
//   steps     from the first step, the right key through every step the page
//             shows ("Not the lesson" folded), then those folded, opened; at
//             each one what the trace holds: the lines marked (the one that
//             ran, the one that runs next, in view in its panel), the URL, the
//             boxes (ids, states, strings, change marks, freed ghosts, each
//             in the same place at every step), where
//             each link's arrow starts and ends, the output and stdout's
//             buffer; and no sideways scroll of the page, no arrow across any
//             text (points along each arrow, away from its ends, against the
//             boxes of the visible text)
//   keys      focus stays on Next and Back at the last and first steps; Home,
//             End; an arrow key with a modifier is left to the browser
//   axe       axe-core finds no serious or critical violation; in forced
//             colours next and prev still differ in colour and dashes
//   print     the step printed whole on A4: no buttons, the code unclipped,
//             the drawing within the paper, arrows on their boxes and across
//             no text
//   no script without JavaScript: main.cpp and every step as text
//   link      a teacher's link to one step
//
// Run by browser.cmake:
//
//   node browser_test.js NODE_MODULES CHROMIUM LAST_OUTPUT PAGE TRACE [PAGE TRACE]...
//
// The output panel's text at the first page's last step is written to
// LAST_OUTPUT, for browser.cmake to compare with the report byte for byte.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const url = require("url");

const [modules, chromium, lastOutput, ...pages] = process.argv.slice(2);
const need = (name) => require.resolve(name, { paths: [modules] });
const puppeteer = require(need("puppeteer-core"));
const axeSource = fs.readFileSync(path.join(path.dirname(need("axe-core")), "axe.min.js"), "utf8");
// A phone, a projector and a desktop; the narrowest phone, and the projector
// at 200% zoom, whose CSS pixels are half as many.
const sizes = [[390, 844], [1280, 720], [1400, 900], [320, 640], [640, 360]];

// What the page shows now, read from the drawing itself.
function drawn() {
  const rect = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
  // A closed <details> keeps its content's boxes (content-visibility), unseen but its summary.
  const folded = (e) => { const d = e.closest("details:not([open])"); return d && !e.closest("summary"); };
  const visible = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden" &&
    !folded(e);
  const arrows = document.getElementById("arrows"), svg = arrows.getBoundingClientRect();
  const code = document.getElementById("code");
  const marked = (selector) => { const e = document.querySelector(selector); return e && { id: e.id, rect: rect(e) }; };
  // What of an element its scrolling ancestors let show.
  const clip = (e, [left, top, right, bottom]) => {
    for (let up = e.parentElement; up && up !== document.body; up = up.parentElement) {
      if (getComputedStyle(up).overflow === "visible") continue;
      const c = up.getBoundingClientRect();
      left = Math.max(left, c.left); top = Math.max(top, c.top);
      right = Math.min(right, c.right); bottom = Math.min(bottom, c.bottom);
    }
    return right > left && bottom > top ? [left, top, right, bottom] : null;
  };
  // The boxes of every piece of visible text, but the words for screen readers only.
  const texts = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement;
    if (!node.textContent.trim() || parent.closest(".sr, script, style, svg") || !visible(parent)) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    for (const r of range.getClientRects()) {
      const seen = clip(parent, [r.left, r.top, r.right, r.bottom]);
      if (seen) texts.push({ text: node.textContent.trim().slice(0, 40), rect: seen });
    }
  }
  return {
    hash: location.hash,
    next: marked("#source li[aria-current=step]"),
    ran: marked("#source li.ran"),
    panel: rect(code),
    live: document.getElementById("live").textContent,
    counter: document.getElementById("counter").textContent,
    fold: !document.getElementById("fold").hidden,
    pageWidth: document.documentElement.scrollWidth,
    viewWidth: document.documentElement.clientWidth,
    boxes: [...document.querySelectorAll("#boxes .box")].map((b) => ({
      id: b.dataset.id, state: b.dataset.state || null, rect: rect(b), className: b.className, left: b.offsetLeft,
      title: b.querySelector(".title").textContent, label: b.getAttribute("aria-label"),
      fields: [...b.querySelectorAll(".field")].map((f) => ({ name: f.dataset.name,
        text: (f.querySelector(".text, .value") || f).textContent, changed: f.classList.contains("changed"),
        heard: f.textContent })),
    })),
    links: [...document.querySelectorAll("#links path")].map((p) => {
      const length = p.getTotalLength(), points = [];
      for (let at = 8; at < length - 14; at += 3) {
        const q = p.getPointAtLength(at), x = q.x + svg.left, y = q.y + svg.top;
        if (clip(arrows, [x - 0.5, y - 0.5, x + 0.5, y + 0.5])) points.push([x, y]);
      }
      const a = p.getPointAtLength(0), b = p.getPointAtLength(length);
      return { kind: p.getAttribute("class").split(" ")[0], from: p.dataset.from, to: p.dataset.to,
        field: p.dataset.field, points, start: [a.x + svg.left, a.y + svg.top], end: [b.x + svg.left, b.y + svg.top] };
    }),
    texts,
    output: document.getElementById("output").textContent,
    buffered: document.getElementById("buffered").textContent,
  };
}

const inside = ([x, y], [left, top, right, bottom], slack = 1.5) =>
  x >= left - slack && x <= right + slack && y >= top - slack && y <= bottom + slack;

// The drawing's arrows against the trace, and against the text on the page.
function checkDrawing(shown, step, expect) {
  const boxes = new Map(shown.boxes.map((b) => [b.id, b]));
  const live = (b) => !b.state || b.state === "new";
  // A link's target: live, or freed and still pointed into (a dangling reference).
  const target = (id) => step.boxes.some((b) => b.id === id && (live(b) || b.state === "freed"));
  for (const item of step.boxes.filter(live)) {
    for (const f of item.fields.filter((x) => x.link && target(x.link))) {
      const arrows = shown.links.filter((l) => l.from === item.id && l.field === f.name);
      expect(arrows.length === 1, `${arrows.length} arrows for ${item.label}'s ${f.name}`);
      expect(arrows[0].to === f.link, `${item.label}'s ${f.name} arrow points to ${arrows[0].to}, not ${f.link}`);
      expect(inside(arrows[0].start, boxes.get(item.id).rect), `${item.label}'s ${f.name} arrow starts outside its box`);
      expect(inside(arrows[0].end, boxes.get(f.link).rect), `${item.label}'s ${f.name} arrow does not end on ${f.link}'s box`);
    }
  }
  const expected = step.boxes.filter(live).flatMap((b) => b.fields.filter((f) => f.link && target(f.link)));
  expect(shown.links.length === expected.length, `${shown.links.length} arrows drawn, ${expected.length} links`);
  for (const l of shown.links) {
    const hit = l.points.map((p) => [p, shown.texts.find((t) => inside(p, t.rect, 0))]).find(([, t]) => t);
    expect(!hit, hit && `${l.from}'s ${l.field} arrow crosses the text "${hit[1].text}" at ${hit[0].map(Math.round)}`);
  }
}

function check(shown, steps, index) {
  const step = steps[index];
  const where = `step ${index + 1} of ${steps.length} (line ${step.line})`;
  const expect = (ok, what) => { if (!ok) throw new Error(`${where}: ${what}`); };
  expect(shown.hash === `#step=${index + 1}`, `the URL ends in ${shown.hash}`);
  expect(shown.counter === `Step ${index + 1} of ${steps.length}`, `the counter reads ${shown.counter}`);
  expect(shown.pageWidth <= shown.viewWidth, `the page is ${shown.pageWidth} px wide in a ${shown.viewWidth} px view`);
  expect(((shown.next && shown.next.id) || undefined) === (step.line ? `L${step.line}` : undefined), `the line marked next is ${shown.next && shown.next.id}`);
  expect(((shown.ran && shown.ran.id) || undefined) === (step.ran ? `L${step.ran}` : undefined), `the line marked as run is ${shown.ran && shown.ran.id}`);
  const mark = shown.next || shown.ran;
  expect(inside([mark.rect[0] + 1, mark.rect[1]], shown.panel) && inside([mark.rect[0] + 1, mark.rect[3]], shown.panel),
    `the marked line ${mark.id} is out of view in the code panel`);
  expect(shown.live.startsWith(`Step ${index + 1} of ${steps.length}.`), `the words for screen readers are "${shown.live}"`);
  expect(shown.output === step.output, `the output panel shows ${JSON.stringify(shown.output)}, the trace ${JSON.stringify(step.output)}`);
  expect(shown.buffered === step.buffered, `the buffer panel shows ${JSON.stringify(shown.buffered)}, the trace ${JSON.stringify(step.buffered)}`);
  expect(shown.boxes.length === step.boxes.length, `${shown.boxes.length} boxes drawn, ${step.boxes.length} in the trace`);
  step.boxes.forEach((item, n) => {
    const box = shown.boxes[n];
    expect(box.id === item.id && box.state === (item.state || null), `box ${n} is ${box.id} (${box.state}), expected ${item.id} (${item.state})`);
    if (item.state === "freed" || item.state === "destroyed") {
      expect(box.title.includes(`by ${item.by}`) && shown.live.includes(`${item.label} is ${item.state} by ${item.by}`),
        `${item.label}, ${item.state}, reads "${box.title}" and is not said so`);
    } else if (item.state === "new") {
      expect(/\bnew\b/.test(box.className) && shown.live.includes(item.label), `${item.label} is not marked new`);
    }
    if (item.state === "not yet constructed") return;
    expect(box.title.includes(item.id) || item.state, `${item.label} is titled "${box.title}"`);
    expect(box.fields.length === item.fields.length, `${item.label} has ${box.fields.length} fields drawn`);
    item.fields.forEach((f, k) => {
      const drawnField = box.fields[k];
      expect(drawnField.text === (f.string ? f.value : `${f.name} ${f.value}`), `${item.label}'s ${f.name} reads "${drawnField.text}"`);
      expect(drawnField.changed === Boolean(f.changed), `${item.label}'s ${f.name} is ${drawnField.changed ? "" : "not "}marked changed`);
      if (f.link && !item.state) {
        const target = step.boxes.find((b) => b.id === f.link && (!b.state || b.state === "new")) ||
          step.boxes.find((b) => b.id === f.link && b.state === "freed");
        expect(target && drawnField.heard.includes(target.label), `${item.label}'s ${f.name} does not say its target by name`);
      }
    });
  });
  if (step.line === null) {
    expect(!step.boxes.some((b) => !b.state || b.state === "new") && !shown.links.length &&
      shown.live.includes("the heap is empty"), "after main returned, something is still drawn in memory");
  }
  checkDrawing(shown, step, expect);
}

async function read(page, errors) {
  const shown = await page.evaluate(drawn);
  if (errors.length) throw new Error(`the page's script failed: ${errors.join("; ")}`);
  return shown;
}

async function views(browser, pagePath, trace, size, first) {
  const steps = trace.steps;
  const [width, height] = size;
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  const address = url.pathToFileURL(path.resolve(pagePath)).href;
  const view = async (name, run) => {
    try {
      await run();
    } catch (error) {
      throw new Error(`${path.basename(path.dirname(path.resolve(pagePath)))}/${path.basename(pagePath)} at ${width}x${height}, ${name}: ${error.message}`);
    }
  };
  await page.goto(address);
  const source = await page.evaluate(() => document.querySelectorAll("#source li").length);
  if (source !== trace.source.length) {
    throw new Error(`${pagePath}: ${source} of main.cpp's ${trace.source.length} lines are on the page`);
  }
  const figures = {};

  await view("steps", async () => {
    const seen = [];
    // Each box keeps its place in the drawing from step to step.
    const places = new Map();
    const kept = (shown, index) => {
      for (const box of shown.boxes) {
        if (!places.has(box.id)) places.set(box.id, box.left);
        if (places.get(box.id) !== box.left) {
          throw new Error(`step ${index + 1}: ${box.id} moved from ${places.get(box.id)} px to ${box.left} px`);
        }
      }
    };
    let shown = await read(page, errors);
    for (let i = 0; i <= steps.length; i++) {
      const index = Number(shown.hash.slice("#step=".length)) - 1;
      if (seen.includes(index)) break;
      seen.push(index);
      check(shown, steps, index);
      kept(shown, index);
      if (index === steps.length - 1 && first) fs.writeFileSync(lastOutput, shown.output);
      await page.keyboard.press("ArrowRight");
      shown = await read(page, errors);
    }
    // The folded steps, opened from the first of them.
    const foldedSteps = steps.map((_, i) => i).filter((i) => !seen.includes(i));
    if (foldedSteps.length) {
      const start = foldedSteps[0] - 1;
      if (!seen.includes(start)) throw new Error(`the folded steps do not start after a step shown`);
      await page.goto(`${address}#step=${start + 1}`);
      await page.reload();
      if (!(await read(page, errors)).fold) throw new Error(`step ${start + 1} does not say that it folds the steps after it`);
      await page.click("#fold-toggle");
      for (const index of foldedSteps) {
        await page.keyboard.press("ArrowRight");
        const folded = await read(page, errors);
        check(folded, steps, index);
        kept(folded, index);
      }
    }
    figures.shown = seen.length;
    // The time of a step change, for the note.
    figures.stepMs = await page.evaluate(() => {
      const t0 = performance.now();
      for (let n = 0; n < 20; n++) document.getElementById("forward").click(), document.getElementById("back").click();
      return (performance.now() - t0) / 40;
    });
  });

  await view("keys", async () => {
    // An arrow key with a modifier is the browser's, not a step.
    const before = await page.evaluate(() => location.hash);
    for (const modifier of ["Alt", "Shift", "Control"]) {
      await page.keyboard.down(modifier);
      await page.keyboard.press("ArrowLeft");
      await page.keyboard.up(modifier);
    }
    const after = await page.evaluate(() => location.hash);
    if (after !== before) throw new Error(`an arrow key with a modifier moved the page from ${before} to ${after}`);
    await page.keyboard.press("End");
    await page.focus("#forward");
    await page.keyboard.press("Enter");
    let state = await page.evaluate(() => [location.hash, document.activeElement.id]);
    if (state[0] !== `#step=${steps.length}` || state[1] !== "forward") throw new Error(`at the last step, Next leaves focus on "${state[1]}" at ${state[0]}`);
    await page.keyboard.press("Home");
    await page.focus("#back");
    await page.keyboard.press("Enter");
    state = await page.evaluate(() => [location.hash, document.activeElement.id]);
    if (state[0] !== "#step=1" || state[1] !== "back") throw new Error(`at the first step, Back leaves focus on "${state[1]}" at ${state[0]}`);
  });

  await view("axe", async () => {
    await page.goto(`${address}#step=${steps.findIndex((s) => s.boxes.some((b) => b.state === "freed")) + 1}`);
    await page.reload();
    await page.addScriptTag({ content: axeSource });
    const found = await page.evaluate(async () => (await window.axe.run(document)).violations
      .map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.length })));
    figures.axe = found;
    const bad = found.filter((v) => v.impact === "serious" || v.impact === "critical");
    if (bad.length) throw new Error(`axe-core: ${bad.map((v) => `${v.id} (${v.impact}, ${v.nodes} nodes)`).join(", ")}`);
    // In forced colours, next and prev keep a colour and a dash pattern each.
    const cdp = await page.createCDPSession();
    await cdp.send("Emulation.setEmulatedMedia", { features: [{ name: "forced-colors", value: "active" }] });
    // (Where the step draws both: a forward_list or a vector has no prev.)
    const strokes = await page.evaluate(() => ["next", "prev"].map((kind) => {
      const path = document.querySelector(`#links path.${kind}`);
      if (!path) return null;
      const style = getComputedStyle(path);
      return `${style.stroke} ${style.strokeDasharray}`;
    }));
    await cdp.send("Emulation.setEmulatedMedia", { features: [] });
    await cdp.detach();
    if (strokes[0] && strokes[1] &&
        (strokes[0] === strokes[1] || strokes[0].split(" ").pop() === strokes[1].split(" ").pop())) {
      throw new Error(`in forced colours, next is drawn ${strokes[0]} and prev ${strokes[1]}`);
    }
  });

  await view("print", async () => {
    // On A4 with Chromium's default margins: 718 CSS pixels wide.
    await page.setViewport({ width: 718, height });
    await page.emulateMediaType("print");
    // The page lays itself out again, in print's rem, when the media change reaches it.
    await page.waitForFunction(() => Number(document.getElementById("stage").dataset.rem) ===
      parseFloat(getComputedStyle(document.documentElement).fontSize), { timeout: 5000 });
    const shown = await read(page, errors);
    const printed = await page.evaluate(() => ({
      buttons: [...document.querySelectorAll("button")].filter((b) => b.getClientRects().length).length,
      clipped: document.getElementById("code").scrollHeight > document.getElementById("code").clientHeight + 1,
      stage: document.getElementById("stage").getBoundingClientRect().right,
      paper: document.documentElement.clientWidth,
    }));
    await page.emulateMediaType(null);
    await page.setViewport({ width, height });
    if (printed.buttons) throw new Error(`${printed.buttons} buttons are printed`);
    if (printed.clipped) throw new Error("the code is clipped in print");
    if (printed.stage > printed.paper) throw new Error(`the memory drawing ends at ${printed.stage} px, past the paper's ${printed.paper}`);
    const index = Number(shown.hash.slice("#step=".length)) - 1;
    checkDrawing(shown, steps[index], (ok, what) => { if (!ok) throw new Error(what); });
  });

  await view("no script", async () => {
    const plain = await browser.newPage();
    await plain.setJavaScriptEnabled(false);
    await plain.setViewport({ width, height });
    await plain.goto(address);
    const text = await plain.evaluate(() => {
      const view = document.getElementById("text-view");
      return { shown: view.getClientRects().length > 0, steps: view.querySelectorAll("li[id^=text-step-]").length,
        text: view.textContent, lesson: document.getElementById("lesson").getClientRects().length,
        width: document.documentElement.scrollWidth, view: document.documentElement.clientWidth };
    });
    await plain.close();
    if (!text.shown || text.lesson) throw new Error("the text view is hidden, or the empty lesson shown");
    if (text.steps !== steps.length) throw new Error(`the text view has ${text.steps} steps, the trace ${steps.length}`);
    const missing = trace.source.find((line) => !text.text.includes(line));
    if (missing !== undefined) throw new Error(`the text view lacks main.cpp's line ${JSON.stringify(missing)}`);
    if (text.width > text.view) throw new Error(`the text view is ${text.width} px wide in a ${text.view} px view`);
  });

  await view("link", async () => {
    const middle = Math.floor(steps.length / 2);
    await page.goto(`${address}#step=${middle + 1}`);
    await page.reload();
    check(await read(page, errors), steps, middle);
  });
  figures.size = fs.statSync(pagePath).size;
  await page.close();
  return figures;
}

async function main() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "stack-demo-chromium-"));
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
  try {
    for (let n = 0; n < pages.length; n += 2) {
      const trace = JSON.parse(fs.readFileSync(pages[n + 1], "utf8"));
      for (const size of sizes) {
        const f = await views(browser, pages[n], trace, size, n === 0);
        console.log(`lesson page ${pages[n]} at ${size.join("x")}: ${trace.steps.length} steps ` +
          `(${f.shown} shown, the rest folded) checked; ${f.size} bytes; a step change takes ` +
          `${f.stepMs.toFixed(1)} ms; axe-core: ${f.axe.map((v) => `${v.id} (${v.impact})`).join(", ") || "no violations"}`);
      }
    }
    console.log(`in Chromium ${await browser.version()}`);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`lesson page: ${error.message}`);
  process.exit(1);
});
