// Opens the built page in headless Chromium with the stand-in native side.
//
// Environment (set by ctest):
//   TALVO_NODE_MODULES   the page's npm packages (playwright-core)
//   TALVO_PAGE_FOLDER    the built page files
//   TALVO_CONTENT_POLICY the C++ header holding the program's content policy
//   TALVO_SCREENSHOTS    where screenshots go

import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { extname, join, normalize } from "node:path";
import { after, afterEach, before } from "node:test";
import { installStandin } from "./standin.mjs";

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
}

const { chromium } = createRequire(join(required("TALVO_NODE_MODULES"), "/"))("playwright-core");
const pageFolder = required("TALVO_PAGE_FOLDER");
const screenshots = required("TALVO_SCREENSHOTS");

export const ORIGIN = "http://talvo.test";
export const MAIN_SIZE = { width: 1320, height: 860 };
export const POPUP_SIZE = { width: 384, height: 184 };
export const START_TIME = new Date("2025-03-14T09:00:00");
const FRAME_TICKS = 100;

const CONTENT_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
};

// The same policy the program's private origin sends, read from its source.
function contentPolicy() {
  const header = readFileSync(required("TALVO_CONTENT_POLICY"), "utf8");
  const body = /kContentSecurityPolicy\s*=\s*((?:"[^"]*"\s*)+);/.exec(header);
  if (!body) throw new Error("no content policy in the header");
  return [...body[1].matchAll(/"([^"]*)"/g)].map((match) => match[1]).join("");
}

// Serves the page files like the private origin: a path that names no file
// gives the page.
function servePageFiles(policy) {
  return async (route) => {
    const address = new URL(route.request().url());
    if (address.origin !== ORIGIN) return route.abort();
    let path = normalize(decodeURIComponent(address.pathname)).replace(/^\/+/, "");
    let body;
    try {
      body = readFileSync(join(pageFolder, path));
    } catch {
      path = "index.html";
      body = readFileSync(join(pageFolder, path));
    }
    const headers = { "content-type": CONTENT_TYPES[extname(path)] ?? "application/octet-stream" };
    if (path === "index.html") headers["content-security-policy"] = policy;
    return route.fulfill({ status: 200, headers, body });
  };
}

// A protected machine with an empty history, for the pages a test does not
// look at.
export const DASHBOARD_ANSWER = {
  score: 100,
  files_scanned: 4821,
  threats_blocked: 0,
  rules_count: 12,
  realtime_active: true,
  used_mem_mb: 3200,
  total_mem_mb: 8192,
  mem_percent: 39,
  db_status: "À jour",
  last_scan_label: "Il y a 1 h",
  drive_watch_active: true,
  rules_compiled: true,
  threats_unhandled: 0,
};
export const EMPTY_HISTORY = { events: [], scans: 0, threats: 0, bytes_scanned: 0, total_ms: 0 };

export const REALTIME_ANSWER = {
  active: true,
  watched: ["/home/u/Téléchargements"],
  files_checked: 0,
  threats_caught: 0,
  ransomware_alerts: 0,
  last_event: "",
  watch_limit_reached: false,
};

// The names the native side leaves out of scans and real-time protection.
export const SKIPPED_FOLDERS = [
  ".git", ".svn", ".hg", ".vs", ".idea", ".venv", "venv", ".next", ".nuxt", ".cargo", ".rustup", ".gradle",
  "obj", "build", "target", "node_modules", "__pycache__", "$recycle.bin",
];

const DEFAULT_ANSWERS = {
  get_dashboard: { value: DASHBOARD_ANSWER },
  realtime_status: { value: REALTIME_ANSWER },
  get_history: { value: EMPTY_HISTORY },
  window_visible: { value: true },
  take_pending_scan: { value: null },
  list_usb: { value: [] },
  skipped_folders: { value: SKIPPED_FOLDERS },
  "window:hide": { value: null },
  "opener:open_url": { value: null },
};

// Playwright turns these off with a --disable-features of its own, which a
// second one replaces, so they are named again here.
const PLAYWRIGHT_OFF = [
  "AvoidUnnecessaryBeforeUnloadCheckSync",
  "BoundaryEventDispatchTracksNodeRemoval",
  "DestroyProfileOnBrowserClose",
  "DialMediaRouteProvider",
  "GlobalMediaControls",
  "HttpsUpgrades",
  "LensOverlay",
  "MediaRouter",
  "PaintHolding",
  "ThirdPartyStoragePartitioning",
  "Translate",
  "AutoDeElevate",
  "RenderDocument",
  "OptimizationHints",
];
// Headless Chromium preloads the address bar's popups for every window, in a
// renderer that keeps drawing while nothing is shown: a third of the
// browser's processor time in these tests.
const UNUSED_RENDERERS = ["WebUIOmniboxPopup", "WebUIOmniboxAimPopup"];

const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  `--disable-features=${[...PLAYWRIGHT_OFF, ...UNUSED_RENDERERS].join(",")}`,
];

// The waits of a test are set from what opening its page took, as this
// machine runs now: a page's answer to a click or to a native answer asks far
// less of the browser than a new page does, so PATIENCE opens' time is ample,
// and a busy machine slows the waits down with the page instead of failing
// them. Playwright's own 30 s and the kit's 5 s stay the least.
const PATIENCE = 5;
const LEAST_ACTION_WAIT = 30_000;
const LEAST_CONDITION_WAIT = 5_000;

// Nothing moves in the tests: a page that animates keeps headless Chromium
// painting every frame in software, which starves the rest of a busy run.
// Screenshots are taken with animations disabled either way.
function holdStill() {
  const sheet = new CSSStyleSheet();
  sheet.replaceSync("*, *::before, *::after { animation: none !important; transition: none !important; }");
  document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
}

// Playwright starts Chromium on a fresh profile folder of its own; each page
// gets a context of its own, so no storage passes from one test to the next.
export class Browser {
  static async start() {
    const started = Date.now();
    const browser = await chromium.launch({
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: CHROMIUM_FLAGS,
    });
    return new Browser(browser, Date.now() - started);
  }

  // `launchTime` (ms) bounds the first load of each page, before its own
  // opening time is known.
  constructor(browser, launchTime) {
    this.browser = browser;
    this.loadWait = Math.max(LEAST_ACTION_WAIT, 2 * PATIENCE * launchTime);
    this.policy = contentPolicy();
    mkdirSync(screenshots, { recursive: true });
  }

  // A fresh page of its own origin storage. Options: answers (merged over the
  // defaults), hash, size, storage ({key: value}, "unreadable", "unwritable"),
  // soundsFail, clock (fake timers, paused at START_TIME), animations (true
  // keeps the page's own animations, which a test of where layers land needs),
  // beforeLoad (a function run in the page before its script, with
  // beforeLoadArgument).
  async open(options = {}) {
    const started = Date.now();
    const context = await this.browser.newContext({
      viewport: options.size ?? MAIN_SIZE,
      locale: "fr-FR",
    });
    const page = await context.newPage();
    await page.route("**/*", servePageFiles(this.policy));
    const setup = {
      answers: { ...DEFAULT_ANSWERS, ...(options.answers ?? {}) },
      storage: options.storage ?? null,
      soundsFail: options.soundsFail === true,
    };
    await page.addInitScript(installStandin, setup);
    if (options.animations !== true) await page.addInitScript(holdStill);
    if (options.beforeLoad) await page.addInitScript(options.beforeLoad, options.beforeLoadArgument);
    if (options.clock) {
      await page.clock.install({ time: START_TIME });
      await page.clock.pauseAt(new Date(START_TIME.getTime() + 1000));
    }
    await page.goto(`${ORIGIN}/${options.path ?? ""}${options.hash ?? ""}`, {
      timeout: this.loadWait,
    });
    const opened = new StandinPage(page, options.clock === true);
    await opened.tick();
    opened.takeTimeFrom(Date.now() - started);
    return opened;
  }

  stop() {
    return this.browser.close();
  }
}

export class StandinPage {
  constructor(page, fakeClock) {
    this.page = page;
    this.fakeClock = fakeClock;
    this.conditionWait = LEAST_CONDITION_WAIT;
  }

  // The waits of this page, from the time it took to open (ms).
  takeTimeFrom(openTime) {
    this.page.setDefaultTimeout(Math.max(LEAST_ACTION_WAIT, PATIENCE * openTime));
    this.conditionWait = Math.max(LEAST_CONDITION_WAIT, PATIENCE * openTime);
  }

  // Under the fake clock, the page's effects wait for an animation frame: a
  // few frames let them run.
  async tick() {
    if (this.fakeClock) await this.page.clock.runFor(FRAME_TICKS);
  }

  calls() {
    return this.page.evaluate(() => window.__standin.calls);
  }

  async callsNamed(name) {
    return (await this.calls()).filter((call) => (call.cmd ?? call.op) === name);
  }

  // Index of the latest message of that name, for `release`.
  async lastIndexOf(name) {
    const calls = await this.calls();
    return calls.findLastIndex((call) => (call.cmd ?? call.op) === name);
  }

  release(index, outcome) {
    return this.page.evaluate(([at, how]) => window.__standin.release(at, how), [index, outcome]);
  }

  sounds() {
    return this.page.evaluate(() => window.__standin.sounds);
  }

  problems() {
    return this.page.evaluate(() => window.__standin.problems);
  }

  emit(event, payload) {
    return this.page.evaluate(([name, value]) => window.__standin.emit(name, value), [event, payload]);
  }

  // Waits until the condition, evaluated in node, holds.
  async until(condition, what) {
    const deadline = Date.now() + this.conditionWait;
    for (;;) {
      const last = await condition();
      if (last) return last;
      if (Date.now() > deadline) throw new Error(`still waiting for ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  async untilCalled(name, count = 1) {
    return this.until(async () => {
      const found = await this.callsNamed(name);
      return found.length >= count ? found : null;
    }, `${count} call(s) of ${name}`);
  }

  async untilSounds(count) {
    return this.until(async () => {
      const played = await this.sounds();
      return played.length >= count ? played : null;
    }, `${count} sound(s)`);
  }

  text(selector) {
    return this.page.locator(selector).innerText();
  }

  count(selector) {
    return this.page.locator(selector).count();
  }

  async screenshot(name, options = {}) {
    await this.page.screenshot({
      path: join(screenshots, `${name}.png`),
      animations: "disabled",
      ...options,
    });
  }

  close() {
    return this.page.context().close();
  }
}

// One browser for a test file. Each test's page is closed after the test, and
// the test fails on any content-policy violation or page error it caused.
export function browserForFile() {
  const session = {
    browser: null,
    page: null,
    async open(options = {}) {
      session.page = await session.browser.open(options);
      return session.page;
    },
  };
  before(async () => {
    session.browser = await Browser.start();
  });
  after(() => session.browser.stop());
  afterEach(async () => {
    if (!session.page) return;
    const problems = await session.page.problems();
    await session.page.close();
    session.page = null;
    assert.deepEqual(problems, []);
  });
  return session;
}
