// SPDX-FileCopyrightText: 2026 The stack-demo authors
// SPDX-License-Identifier: MIT

// The lesson page in headless Chromium, driven by puppeteer-core: from the
// first step, the right key through every step of the trace, and at each one
// the marked line, the URL, the boxes drawn (count, addresses, strings in
// order), where each next and prev arrow starts and ends, and the output panel
// against the trace. Then a link to one step. Run by browser.cmake:
//
//   node browser_test.js NODE_MODULES CHROMIUM PAGE TRACE LAST_OUTPUT
//
// The output panel's text at the last step is written to LAST_OUTPUT, for
// browser.cmake to compare with the report byte for byte.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const url = require("url");

const [modules, chromium, pagePath, tracePath, lastOutput] = process.argv.slice(2);
const puppeteer = require(require.resolve("puppeteer-core", { paths: [modules] }));
const trace = JSON.parse(fs.readFileSync(tracePath, "utf8"));

// What the page shows now, read from the drawing itself.
function drawn() {
  const rect = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
  const svg = document.getElementById("arrows").getBoundingClientRect();
  const box = (b) => ({ address: b.dataset.address, rect: rect(b),
    title: b.querySelector(".title").textContent, text: b.querySelector(".text")?.textContent,
    next: b.querySelector(".field.next")?.textContent, prev: b.querySelector(".field.prev")?.textContent,
    size: b.querySelector(".field.size")?.textContent });
  return {
    hash: location.hash,
    line: document.querySelector("#source li[aria-current=step]")?.id,
    live: document.getElementById("live").textContent,
    header: [...document.querySelectorAll("#header .box.header")].map(box),
    nodes: [...document.querySelectorAll("#nodes .box.node")].map(box),
    links: [...document.querySelectorAll("#links path")].map((p) => {
      const a = p.getPointAtLength(0), b = p.getPointAtLength(p.getTotalLength());
      return { kind: p.getAttribute("class"), from: p.dataset.from,
        start: [a.x + svg.left, a.y + svg.top], end: [b.x + svg.left, b.y + svg.top] };
    }),
    output: document.getElementById("output").textContent,
  };
}

const inside = ([x, y], [left, top, right, bottom]) =>
  x >= left - 1.5 && x <= right + 1.5 && y >= top - 1.5 && y <= bottom + 1.5;

function check(shown, step, index) {
  const where = `step ${index + 1} of ${trace.steps.length} (line ${step.line})`;
  const expect = (ok, what) => { if (!ok) throw new Error(`${where}: ${what}`); };
  expect(shown.hash === `#step=${index + 1}`, `the URL ends in ${shown.hash}`);
  expect(shown.line === `L${step.line}`, `the line marked is ${shown.line}`);
  expect(shown.live.startsWith(`Step ${index + 1} of ${trace.steps.length}. Line ${step.line} `),
    `the words for screen readers are "${shown.live}"`);
  expect(shown.output === step.output,
    `the output panel shows ${JSON.stringify(shown.output)}, the trace ${JSON.stringify(step.output)}`);
  const list = step.list;
  if (!list) {
    expect(shown.header.length === 0 && shown.nodes.length === 0 && shown.links.length === 0,
      `the list is ${step.list_state}, yet boxes or links are drawn`);
    return;
  }
  expect(shown.header.length === 1 && shown.header[0].address === list.address &&
    shown.header[0].title.includes(list.address) && shown.header[0].size === `size ${list.size}`,
    `the header is drawn as ${JSON.stringify(shown.header)}, expected ${list.address}, size ${list.size}`);
  const values = shown.nodes.map((n) => n.text), expected = list.nodes.map((n) => n.value);
  expect(JSON.stringify(values) === JSON.stringify(expected),
    `the nodes drawn hold ${JSON.stringify(values)}, the list ${JSON.stringify(expected)}`);
  const boxes = new Map([[list.address, shown.header[0]]]);
  list.nodes.forEach((node, n) => {
    const box = shown.nodes[n];
    expect(box.address === node.address && box.title.includes(node.address),
      `node ${n} is drawn as ${box.title}, expected ${node.address}`);
    boxes.set(node.address, box);
  });
  for (const item of [list, ...list.nodes]) {
    const from = boxes.get(item.address);
    for (const kind of ["next", "prev"]) {
      expect(from[kind] === `${kind} ${item[kind]}`, `${item.address}'s ${kind} reads "${from[kind]}"`);
      const arrows = shown.links.filter((l) => l.kind === kind && l.from === item.address);
      expect(arrows.length === 1, `${arrows.length} ${kind} arrows leave ${item.address}`);
      const to = boxes.get(item[kind]);
      expect(inside(arrows[0].start, from.rect), `${item.address}'s ${kind} arrow starts outside its box`);
      expect(inside(arrows[0].end, to.rect),
        `${item.address}'s ${kind} arrow does not end on ${item[kind]}'s box`);
    }
  }
  expect(shown.links.length === 2 * (list.nodes.length + 1), `${shown.links.length} arrows are drawn`);
}

async function main() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "stack-demo-chromium-"));
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`,
    "--window-size=1400,900"];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
    defaultViewport: { width: 1400, height: 900 } });
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    const address = url.pathToFileURL(path.resolve(pagePath)).href;
    await page.goto(address);
    const count = trace.steps.length;
    for (let index = 0; index <= count; index++) {
      const shown = await page.evaluate(drawn);
      if (errors.length) throw new Error(`the page's script failed: ${errors.join("; ")}`);
      // One right key past the last step: the page stays at the last.
      check(shown, trace.steps[Math.min(index, count - 1)], Math.min(index, count - 1));
      if (index >= count - 1) fs.writeFileSync(lastOutput, shown.output);
      await page.keyboard.press("ArrowRight");
    }
    // A teacher's link to one step.
    const middle = Math.floor(count / 2);
    await page.goto(`${address}#step=${middle + 1}`);
    await page.reload();
    check(await page.evaluate(drawn), trace.steps[middle], middle);
    console.log(`lesson page: ${count} steps checked in Chromium ${await browser.version()}`);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`lesson page: ${error.message}`);
  process.exit(1);
});
