// SPDX-FileCopyrightText: 2026 The stack-demo authors
// SPDX-License-Identifier: MIT

// The lesson page in headless Chromium, driven by puppeteer-core, on each
// page given (the lesson page, a six-push page, the pages of the README's
// changes) at each window of `sizes`, as a learner meets it. Each rule below
// is written once and applied to every page: those of `stepRules` at every
// step, in every window they name; then the views, once a window:
//
//   steps     from the first step, the right key through every step the page
//             shows ("Not the lesson" folded), then those folded, opened; at
//             each one the rules of `stepRules`
//   keys      focus stays on Next and Back at the last and first steps; Home,
//             End; an arrow key with a modifier is left to the browser, and
//             so is an arrow key in a panel that scrolls sideways
//   axe       axe-core finds no serious or critical violation; in forced
//             colours next and prev still differ in colour and dashes
//   print     the step on one A4 page: no buttons, the code unclipped, the
//             drawing within the paper, arrows on their boxes, type of 9 pt
//             at least, every text at 4.5:1 against what prints behind it,
//             the licence line
//   words     the title and the legend name what the page draws, and the page
//             holds no path of its build folder
//   undefined on the first page, its container said empty before the step
//             that reads its top: that step is marked undefined, and no other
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
// Two phones, a projector, the projector at 150% zoom (two thirds as many
// CSS pixels), a desktop, the narrowest phone and the projector at 200%
// zoom; "seen" marks the windows where a step, its changes and its code must
// be in view together.
const sizes = [
  { size: [360, 740], seen: true }, { size: [390, 844], seen: true },
  { size: [1280, 720], seen: true, projector: true }, { size: [853, 480], seen: true },
  { size: [1400, 900] }, { size: [320, 640] }, { size: [640, 360] },
];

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
  // Words for screen readers only, and an address said whole where the box shows its last digits.
  const unseen = (e) => e.closest(".sr") || (e.closest(".full") && e.closest(".full").getBoundingClientRect().width <= 1);
  // What an element shows: its text without the short forms of addresses said whole.
  const shows = (e) => { const c = e.cloneNode(true); c.querySelectorAll(".brief").forEach((b) => b.remove()); return c.textContent; };
  // The boxes of every piece of visible text, but the words for screen readers only.
  const texts = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement;
    if (!node.textContent.trim() || parent.closest("script, style, svg") || unseen(parent) || !visible(parent)) continue;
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
      seen: clip(b, rect(b)), overflows: [b, ...b.querySelectorAll("*")].some((e) => !unseen(e) && e.scrollWidth > e.clientWidth + 1),
      fields: [...b.querySelectorAll(".field")].map((f) => ({ name: f.dataset.name,
        text: shows(f.querySelector(".text, .value") || f), changed: f.classList.contains("changed"),
        heard: f.textContent })),
    })),
    // Each piece of text in the drawing, and the box or band it belongs to.
    stageTexts: [...document.querySelectorAll("#boxes .box, .band-name")].flatMap((holder) => {
      const out = [], w = document.createTreeWalker(holder, NodeFilter.SHOW_TEXT);
      for (let node = w.nextNode(); node; node = w.nextNode()) {
        if (!node.textContent.trim() || unseen(node.parentElement) || !visible(node.parentElement)) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        for (const r of range.getClientRects()) out.push({ text: node.textContent.trim().slice(0, 40), rect: [r.left, r.top, r.right, r.bottom], holder: rect(holder) });
      }
      return out;
    }),
    window: [innerWidth, innerHeight],
    bar: getComputedStyle(document.getElementById("bar")).position === "sticky" ? document.getElementById("bar").getBoundingClientRect().bottom : 0,
    forwardRect: rect(document.getElementById("forward")),
    codeShown: [...document.querySelectorAll("#source li.ran, #source li[aria-current], #strip li")]
      .filter((e) => visible(e)).map((e) => ({ text: e.textContent, rect: clip(e, rect(e)) })),
    streams: ["output", "buffered"].map((id) => rect(document.getElementById(id))),
    sizes: { code: parseFloat(getComputedStyle(document.querySelector("#source li")).fontSize),
      output: parseFloat(getComputedStyle(document.getElementById("output")).fontSize),
      boxes: Math.min(...[...document.querySelectorAll("#boxes .box .field, #boxes .box .title")].map((e) => parseFloat(getComputedStyle(e).fontSize))) },
    undefinedShown: !document.getElementById("undefined").hidden,
    links: [...document.querySelectorAll("#links path")].map((p) => {
      const length = p.getTotalLength(), points = [];
      for (let at = 8; at < length - 14; at += 3) {
        const q = p.getPointAtLength(at), x = q.x + svg.left, y = q.y + svg.top;
        if (clip(arrows, [x - 0.5, y - 0.5, x + 0.5, y + 0.5])) points.push([x, y]);
      }
      const a = p.getPointAtLength(0), b = p.getPointAtLength(length), run = [];
      for (let at = 0; at <= length; at += 2) { const q = p.getPointAtLength(at); run.push([q.x, q.y]); }
      return { kind: p.getAttribute("class").split(" ")[0], from: p.dataset.from, to: p.dataset.to,
        field: p.dataset.field, points, run, start: [a.x + svg.left, a.y + svg.top], end: [b.x + svg.left, b.y + svg.top] };
    }),
    texts,
    output: document.getElementById("output").textContent,
    buffered: document.getElementById("buffered").textContent,
  };
}

const inside = ([x, y], [left, top, right, bottom], slack = 1.5) =>
  x >= left - slack && x <= right + slack && y >= top - slack && y <= bottom + slack;
const within = ([l, t, r, b], outer, slack = 1) => inside([l, t], outer, slack) && inside([r, b], outer, slack);
const live = (b) => !b.state || b.state === "new";
// A link's target: live, or freed and still pointed into (a dangling reference).
const targetOf = (step, id) => step.boxes.find((b) => b.id === id && live(b)) ||
  step.boxes.find((b) => b.id === id && b.state === "freed");
// A freed block is freed at the step where the step before still held it.
const justFreed = (steps, index, box) => index === 0 || steps[index - 1].boxes.some((b) => b.id === box.id && live(b));
// What the line that ran changed: the boxes a learner must see after Next.
const changedBoxes = (steps, index) => steps[index].boxes.filter((b) => b.state === "new" || b.state === "destroyed" ||
  (b.state === "freed" && justFreed(steps, index, b)) || (!b.state && b.fields.some((f) => f.changed)));
// A call that reads or removes the top of a container that held nothing.
function undefinedCall(trace, index) {
  const step = trace.steps[index];
  if (!index || !step.ran) return null;
  const code = trace.source[step.ran - 1].replace(/\/\/.*$/, "");
  return trace.steps[index - 1].boxes.filter((b) => b.holds && live(b) && !b.holds.values.length)
    .map((b) => new RegExp(`\\b${b.title}\\s*\\.\\s*(front|back|top|pop_front|pop_back|pop)\\s*\\(`).exec(code))
    .find(Boolean) || null;
}

// Two arrows share a run where one follows the other for 8 px and more.
function sharedRun(a, b) {
  const cells = new Set(b.run.map(([x, y]) => `${Math.round(x / 2)},${Math.round(y / 2)}`));
  const near = ([x, y]) => { const cx = Math.round(x / 2), cy = Math.round(y / 2);
    for (let i = -1; i <= 1; i++) for (let j = -1; j <= 1; j++) if (cells.has(`${cx + i},${cy + j}`)) return true;
    return false; };
  let length = 0;
  for (const p of a.run) {
    length = near(p) ? length + 1 : 0;
    if (length >= 5) return p;
  }
  return null;
}

// The rules of every step: what, where (`at`, a window's flags; every
// window where absent), and the check, which throws with what it saw.
const stepRules = [
  { what: "the step is the trace's", check(shown, trace, index, expect) {
    const steps = trace.steps, step = steps[index];
    expect(shown.hash === `#step=${index + 1}`, `the URL ends in ${shown.hash}`);
    expect(shown.counter === `Step ${index + 1} of ${steps.length}`, `the counter reads ${shown.counter}`);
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
      if (item.state === "new") expect(/\bnew\b/.test(box.className) && shown.live.includes(item.label), `${item.label} is not marked new`);
      if (item.state === "not yet constructed") return;
      expect(box.title.includes(item.id) || item.state, `${item.label} is titled "${box.title}"`);
      expect(box.fields.length === item.fields.length, `${item.label} has ${box.fields.length} fields drawn`);
      item.fields.forEach((f, k) => {
        const drawnField = box.fields[k];
        expect(drawnField.text === (f.string ? f.value : `${f.name} ${f.value}`), `${item.label}'s ${f.name} reads "${drawnField.text}"`);
        expect(drawnField.changed === Boolean(f.changed), `${item.label}'s ${f.name} is ${drawnField.changed ? "" : "not "}marked changed`);
      });
    });
    if (step.line === null) {
      expect(!step.boxes.some(live) && !shown.links.length && shown.live.includes("the heap is empty"),
        "after main returned, something is still drawn in memory");
    }
  } },
  { what: "every link is said by what it points to", check(shown, trace, index, expect) {
    const step = trace.steps[index];
    step.boxes.forEach((item, n) => item.fields.forEach((f, k) => {
      const target = f.link && targetOf(step, f.link);
      if (target) expect(shown.boxes[n].fields[k].heard.includes(target.label), `${item.label}'s ${f.name} does not say ${target.label}: "${shown.boxes[n].fields[k].heard}"`);
    }));
  } },
  { what: "a freed or destroyed block is said once, when freed, and then as still referred to", check(shown, trace, index, expect) {
    const steps = trace.steps;
    steps[index].boxes.forEach((item, n) => {
      if (item.state !== "freed" && item.state !== "destroyed") return;
      const said = shown.live.includes(`${item.label} is ${item.state} by ${item.by}`);
      if (justFreed(steps, index, item) || item.state === "destroyed") {
        expect(said && shown.boxes[n].title.includes(`by ${item.by}`), `${item.label}, ${item.state}, reads "${shown.boxes[n].title}" and is not said so`);
      } else {
        expect(!said, `${item.label}, freed before, is announced as freed again`);
        expect(/still referred to/.test(shown.boxes[n].label), `${item.label}, freed before and still drawn, is heard as "${shown.boxes[n].label}"`);
      }
    });
  } },
  { what: "a jump over folded steps is said", check(shown, trace, index, expect, from) {
    if (from === undefined || Math.abs(index - from) <= 1) return;
    const a = Math.min(index, from) + 2, b = Math.max(index, from);
    expect(shown.live.includes(a === b ? `Step ${a} is folded` : `Steps ${a} to ${b} are folded`),
      `from step ${from + 1} to ${index + 1}, the skipped steps are not said: "${shown.live}"`);
  } },
  { what: "a call of undefined behaviour is marked", check(shown, trace, index, expect) {
    const call = undefinedCall(trace, index);
    expect(Boolean(call) === shown.undefinedShown && Boolean(call) === /Undefined behaviour/.test(shown.live),
      call ? `line ${trace.steps[index].ran} calls ${call[0]} on an empty container, unmarked` : "a step is marked undefined without such a call");
  } },
  { what: "the page never scrolls sideways", check(shown, trace, index, expect) {
    expect(shown.pageWidth <= shown.viewWidth, `the page is ${shown.pageWidth} px wide in a ${shown.viewWidth} px view`);
  } },
  { what: "each arrow runs from its field's box to its target's, across no text", check(shown, trace, index, expect) {
    const step = trace.steps[index];
    const boxes = new Map(shown.boxes.map((b) => [b.id, b]));
    for (const item of step.boxes.filter(live)) {
      for (const f of item.fields.filter((x) => x.link && targetOf(step, x.link))) {
        const arrows = shown.links.filter((l) => l.from === item.id && l.field === f.name);
        expect(arrows.length === 1, `${arrows.length} arrows for ${item.label}'s ${f.name}`);
        expect(arrows[0].to === f.link, `${item.label}'s ${f.name} arrow points to ${arrows[0].to}, not ${f.link}`);
        expect(inside(arrows[0].start, boxes.get(item.id).rect), `${item.label}'s ${f.name} arrow starts outside its box`);
        expect(inside(arrows[0].end, boxes.get(f.link).rect), `${item.label}'s ${f.name} arrow does not end on ${f.link}'s box`);
      }
    }
    const expected = step.boxes.filter(live).flatMap((b) => b.fields.filter((f) => f.link && targetOf(step, f.link)));
    expect(shown.links.length === expected.length, `${shown.links.length} arrows drawn, ${expected.length} links`);
    for (const l of shown.links) {
      const hit = l.points.map((p) => [p, shown.texts.find((t) => inside(p, t.rect, 0))]).find(([, t]) => t);
      expect(!hit, hit && `${l.from}'s ${l.field} arrow crosses the text "${hit[1].text}" at ${hit[0].map(Math.round)}`);
    }
  } },
  { what: "no two arrows share a run", check(shown, trace, index, expect) {
    shown.links.forEach((a, i) => shown.links.slice(i + 1).forEach((b) => {
      const at = sharedRun(a, b);
      expect(!at, at && `${a.from}'s ${a.field} and ${b.from}'s ${b.field} arrows run together at ${at.map(Math.round)}`);
    }));
  } },
  { what: "no text in the drawing is cut", check(shown, trace, index, expect) {
    for (const b of shown.boxes) expect(!b.overflows, `${b.label}: its text is wider than its box`);
    const cut = shown.stageTexts.find((t) => !within(t.rect, t.holder));
    expect(!cut, cut && `"${cut.text}" lies outside its box`);
  } },
  { what: "after Next, what the line changed is in view, with Next", at: "seen", check(shown, trace, index, expect) {
    const [width, height] = shown.window, view = [0, shown.bar, width, height];
    expect(within(shown.forwardRect, [0, 0, width, height]), "Next is out of the window");
    for (const item of changedBoxes(trace.steps, index)) {
      const box = shown.boxes[trace.steps[index].boxes.indexOf(item)];
      expect(box.seen && within(box.rect, box.seen) && within(box.rect, view),
        `${item.label}, which the line changed, is not wholly in view (at ${box.rect.map(Math.round)}, the window ${view.map(Math.round)})`);
    }
  } },
  { what: "the step's code is in view", at: "seen", check(shown, trace, index, expect) {
    const step = trace.steps[index], line = step.line || step.ran;
    const [width, height] = shown.window;
    const seen = shown.codeShown.some((c) => c.rect && within(c.rect, [0, 0, width, height]) &&
      c.text.includes(trace.source[line - 1].trim()));
    expect(seen, `line ${line} is not in view, in the code panel or at the top`);
  } },
  { what: "on a projector, the output is in view and the text 16 px at least", at: "projector", check(shown, trace, index, expect) {
    const [width, height] = shown.window;
    expect(shown.streams.every((r) => within(r, [0, 0, width, height])), "the output or the buffer panel is out of the window");
    expect(Object.values(shown.sizes).every((px) => px >= 16), `the code, the output and the boxes are in type of ${Object.values(shown.sizes).join(", ")} px`);
  } },
];

function check(shown, trace, index, window, from) {
  const step = trace.steps[index];
  const where = `step ${index + 1} of ${trace.steps.length} (line ${step.line})`;
  for (const rule of stepRules) {
    if (rule.at && !window[rule.at]) continue;
    rule.check(shown, trace, index, (ok, what) => { if (!ok) throw new Error(`${where}: ${rule.what}: ${what}`); }, from);
  }
}

async function read(page, errors) {
  const shown = await page.evaluate(drawn);
  if (errors.length) throw new Error(`the page's script failed: ${errors.join("; ")}`);
  return shown;
}

async function views(browser, pagePath, trace, window, first) {
  const steps = trace.steps;
  const [width, height] = window.size;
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
      check(shown, trace, index, window, seen[seen.length - 1]);
      seen.push(index);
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
      await page.focus("#fold-toggle");
      await page.keyboard.press("Enter");
      for (const index of foldedSteps) {
        await page.keyboard.press("ArrowRight");
        const folded = await read(page, errors);
        check(folded, trace, index, window, index - 1);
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
    // In a panel that scrolls sideways, the arrow keys scroll it, and the step stays.
    for (const panel of ["#stage-scroll", "#code"]) {
      await page.focus(panel);
      const wide = await page.evaluate((p) => { const e = document.querySelector(p); return e.scrollWidth > e.clientWidth; }, panel);
      await page.keyboard.press("ArrowRight");
      const moved = await page.evaluate(() => location.hash);
      if (wide && moved !== "#step=1") throw new Error(`the right key in ${panel}, which scrolls sideways, moved the page to ${moved}`);
      if (!wide && moved !== "#step=2") throw new Error(`the right key in ${panel} left the page at ${moved}`);
      await page.keyboard.press("Home");
    }
  });

  if (window === sizes[0]) await view("words", async () => {
    // No path of the build in the page: the same bytes from any build folder.
    const bytes = fs.readFileSync(pagePath, "utf8");
    for (let folder = path.dirname(path.resolve(pagePath)), n = 0; n < 3 && folder.length > 1; n++, folder = path.dirname(folder)) {
      if (bytes.includes(folder)) throw new Error(`the page holds its build folder's path ${folder}`);
    }
    // The title, the heading and the legend say what the page draws.
    const holder = steps.flatMap((s) => s.boxes).find((b) => b.holds);
    const words = await page.evaluate(() => ({ title: document.title, h1: document.querySelector("h1").textContent,
      legend: document.getElementById("links-legend").textContent }));
    const name = `std::${holder.holds.container}`;
    for (const [what, text] of Object.entries(words).filter(([k]) => k !== "legend")) {
      if (!text.includes(name) || (holder.kind === "stack") !== text.includes("std::stack")) {
        throw new Error(`the ${what} reads "${text}" for a ${holder.holds.type}`);
      }
    }
    const prev = steps.some((s) => s.boxes.some((b) => b.fields.some((f) => f.link && /(^|\.)prev$/.test(f.name))));
    if (prev !== /\bprev\b/.test(words.legend)) throw new Error(`the legend reads "${words.legend}"${prev ? "" : ", on a page without prev"}`);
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
    // The step that holds the most on the heap, printed on A4 with margins of 1 cm: 718 CSS
    // pixels wide.
    const most = steps.reduce((m, st, i) => st.boxes.filter((b) => b.area === "heap").length >
      steps[m].boxes.filter((b) => b.area === "heap").length ? i : m, 0);
    await page.goto(`${address}#step=${most + 1}`);
    await page.reload();
    await page.setViewport({ width: 718, height });
    await page.emulateMediaType("print");
    await page.evaluate(() => window.dispatchEvent(new Event("beforeprint")));
    await page.waitForFunction(() => Number(document.getElementById("stage").dataset.rem) ===
      parseFloat(getComputedStyle(document.documentElement).fontSize), { timeout: 5000 });
    const shown = await read(page, errors);
    const printed = await page.evaluate(() => {
      const visible = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden" && !e.closest("details:not([open])");
      const rgb = (c) => (c.match(/[\d.]+/g) || []).map(Number);
      const lum = ([r, g, b]) => { const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
        return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b); };
      // What prints behind an element: the nearest background that prints (print-color-adjust:
      // exact), else the paper.
      const behind = (e) => {
        for (let up = e; up; up = up.parentElement) {
          const style = getComputedStyle(up), c = rgb(style.backgroundColor);
          if ((c.length < 4 || c[3] > 0) && c.length >= 3 && style.backgroundColor !== "rgba(0, 0, 0, 0)" &&
              (style.printColorAdjust || style.webkitPrintColorAdjust) === "exact") return c;
        }
        return [255, 255, 255];
      };
      let smallest = Infinity, worst = { ratio: Infinity };
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const e = node.parentElement;
        if (!node.textContent.trim() || e.closest(".sr, script, style, svg") || !visible(e)) continue;
        const style = getComputedStyle(e);
        smallest = Math.min(smallest, parseFloat(style.fontSize));
        const [a, b] = [lum(rgb(style.color)), lum(behind(e))];
        const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
        if (ratio < worst.ratio) worst = { ratio, text: node.textContent.trim().slice(0, 40), color: style.color };
      }
      const licence = document.getElementById("licence");
      return {
        buttons: [...document.querySelectorAll("button")].filter((b) => b.getClientRects().length).length,
        clipped: document.getElementById("code").scrollHeight > document.getElementById("code").clientHeight + 1,
        stage: document.getElementById("stage").getBoundingClientRect().right,
        paper: document.documentElement.clientWidth, smallest, worst, licence: visible(licence) && licence.textContent,
      };
    });
    const pdf = Buffer.from(await page.pdf({ format: "A4", margin: { top: "1cm", bottom: "1cm", left: "1cm", right: "1cm" } }));
    const pages = (pdf.toString("latin1").match(/\/Type\s*\/Page(?![s\w])/g) || []).length;
    await page.emulateMediaType(null);
    await page.setViewport({ width, height });
    figures.printed = { pages, smallest: (printed.smallest * 0.75).toFixed(1) };
    if (printed.buttons) throw new Error(`${printed.buttons} buttons are printed`);
    if (printed.clipped) throw new Error("the code is clipped in print");
    if (printed.stage > printed.paper) throw new Error(`the memory drawing ends at ${printed.stage} px, past the paper's ${printed.paper}`);
    if (pages !== 1) throw new Error(`step ${most + 1} prints on ${pages} pages of A4`);
    if (printed.smallest < 12) throw new Error(`the smallest printed type is ${printed.smallest * 0.75} pt, under 9 pt`);
    if (printed.worst.ratio < 4.5) throw new Error(`"${printed.worst.text}" prints ${printed.worst.color} at ${printed.worst.ratio.toFixed(2)}:1`);
    if (!/licen[cs]e/i.test(printed.licence || "")) throw new Error("the licence line is not printed");
    const index = Number(shown.hash.slice("#step=".length)) - 1;
    for (const rule of stepRules.filter((r) => /arrow|cut/.test(r.what))) {
      rule.check(shown, trace, index, (ok, what) => { if (!ok) throw new Error(`${rule.what}: ${what}`); });
    }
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
    check(await read(page, errors), trace, middle, window);
  });
  if (first && window === sizes[0]) await view("undefined", async () => {
    // The mark where no page of this build shows it (a reading of an empty container crashes
    // in some builds): this page, its container said empty before the first step that reads
    // its top.
    const reads = steps.findIndex((st, i) => i > 0 && st.ran && steps[i - 1].boxes.some((b) => b.holds &&
      new RegExp(`\\b${b.title}\\s*\\.\\s*(front|top)\\s*\\(`).test(trace.source[st.ran - 1].replace(/\/\/.*$/, ""))));
    if (reads < 0) return;
    const changed = JSON.parse(JSON.stringify(trace));
    for (const b of changed.steps[reads - 1].boxes) if (b.holds) b.holds.values = [];
    const html = fs.readFileSync(pagePath, "utf8");
    const start = html.indexOf(">", html.indexOf('<script type="application/json" id="trace"')) + 1;
    const fixture = path.join(path.dirname(lastOutput), "undefined.html");
    fs.writeFileSync(fixture, html.slice(0, start) + JSON.stringify(changed).replace(/</g, "\\u003c") +
      html.slice(html.indexOf("</script>", start)));
    await page.goto(`${url.pathToFileURL(fixture).href}#step=${reads + 1}`);
    await page.reload();
    check(await read(page, errors), changed, reads, window);
    await page.goto(`${url.pathToFileURL(fixture).href}#step=${reads}`);
    await page.reload();
    check(await read(page, errors), changed, reads - 1, window);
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
      for (const window of sizes) {
        const f = await views(browser, pages[n], trace, window, n === 0);
        console.log(`lesson page ${pages[n]} at ${window.size.join("x")}: ${trace.steps.length} steps ` +
          `(${f.shown} shown, the rest folded) checked; ${f.size} bytes; a step change takes ` +
          `${f.stepMs.toFixed(1)} ms; axe-core: ${f.axe.map((v) => `${v.id} (${v.impact})`).join(", ") || "no violations"}; ` +
          `printed: ${f.printed.pages} A4 page(s), type of ${f.printed.smallest} pt and more`);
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
