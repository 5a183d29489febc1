// Every dialog of the page is one for the keyboard too: the guided tour, the
// run's report, the advanced tools' report and the questions asked before an
// action take the focus when they open, keep Tab and Shift+Tab inside, close
// with Escape (the tour as "Passer"), give the focus back where it was, and
// name themselves as modal dialogs. At the smallest and a large window size.

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserForFile } from "./kit/browser.mjs";

const session = browserForFile();
let page;

const SIZES = [
  { width: 1080, height: 700 },
  { width: 1600, height: 1000 },
];

const QUIET_LISTS = {
  list_startup: { value: [] },
  list_services: { value: [] },
  system_snapshot: { value: { processes: [] } },
  "event:emit": { value: null },
  notify_if_hidden: { value: null },
  log_action: { value: null },
};

const CLEAN_REPORT = { files_deleted: 1, dirs_deleted: 0, bytes_freed: 0, locked: 0, scheduled_reboot: 0, elevated: false };

// What has the focus: its text and whether it lies in the open dialog.
function focused() {
  return page.page.evaluate(() => {
    const element = document.activeElement;
    return {
      text: element?.innerText?.trim() ?? "",
      role: element?.getAttribute("role") ?? null,
      inDialog: Boolean(element?.closest('[role="dialog"]')),
    };
  });
}

async function untilFocusInDialog() {
  // The focus moves in once the dialog is drawn, which a busy machine delays.
  return page.until(async () => {
    const now = await focused();
    return now.inDialog ? now : null;
  }, "the dialog to take the focus");
}

// Tab and Shift+Tab go round the dialog's controls without leaving it.
async function tabStaysInside(controls) {
  for (const key of ["Tab", "Shift+Tab"]) {
    const seen = new Set();
    for (let press = 0; press < controls + 2; press++) {
      await page.page.keyboard.press(key);
      const now = await focused();
      assert.equal(now.inDialog, true, `${key} left the dialog after ${press + 1} presses`);
      seen.add(now.text);
    }
    assert.equal(seen.size, controls, `${key} reached ${[...seen].join(" | ")}`);
  }
}

async function dialogNames() {
  return page.page.locator('[role="dialog"]').evaluateAll((all) =>
    all.map((dialog) => [dialog.getAttribute("aria-modal"), dialog.getAttribute("aria-label")]),
  );
}

async function openOptimisation(size, answers = {}) {
  page = await session.open({ storage: { talvo_tour_seen: "1" }, clock: true, size, answers: { ...QUIET_LISTS, ...answers } });
  await page.page.locator(".nav-entry", { hasText: "Optimisation" }).click();
  await page.page.locator(".optimisation-page").waitFor();
  await page.tick();
}

for (const size of SIZES) {
  const at = `${size.width}×${size.height}`;

  describe(`the guided tour at ${at}`, () => {
    it("opens with the focus on its main button and closes with Escape as Passer does", async () => {
      page = await session.open({ clock: true, size });
      await page.page.locator(".tour-layer.shown").waitFor();
      assert.deepEqual(await untilFocusInDialog(), { text: "Suivant →", role: null, inDialog: true });
      assert.deepEqual(await dialogNames(), [["true", "Visite guidée"]]);
      await page.screenshot(`tour-focus-next-${size.width}`);
      // ✕, "Passer" and the main button.
      await tabStaysInside(3);
      await page.page.keyboard.press("Escape");
      await page.page.clock.runFor(300);
      assert.equal(await page.count(".tour-layer"), 0);
      assert.equal(await page.page.evaluate(() => localStorage.getItem("talvo_tour_seen")), "1");
    });

    it('gives the focus back to "?" once it closes', async () => {
      page = await session.open({ clock: true, size, storage: { talvo_tour_seen: "1" } });
      await page.page.locator(".tour-button").focus();
      await page.page.keyboard.press("Enter");
      await page.tick();
      await untilFocusInDialog();
      await page.page.keyboard.press("Tab");
      await page.page.keyboard.press("Escape");
      await page.page.clock.runFor(300);
      assert.equal(await page.count(".tour-layer"), 0);
      assert.equal(await page.page.locator(".tour-button").evaluate((button) => button === document.activeElement), true);
    });
  });

  describe(`the optimisation page's dialogs at ${at}`, () => {
    it("holds the keyboard in the run's question and in its report", async () => {
      await openOptimisation(size, { clean_files: { value: CLEAN_REPORT }, list_startup: { value: [] } });
      const launch = page.page.locator(".optim-launch");
      await launch.focus();
      await page.page.keyboard.press("Enter");
      await page.tick();
      assert.equal((await untilFocusInDialog()).role, "dialog");
      assert.deepEqual(await dialogNames(), [["true", "Lancer l’optimisation"]]);
      // The deep-clean box, "Annuler" and "Lancer".
      await tabStaysInside(3);
      await page.page.keyboard.press("Escape");
      await page.tick();
      assert.equal(await page.count('[role="dialog"]'), 0);
      assert.equal(await launch.evaluate((button) => button === document.activeElement), true);

      await launch.click();
      await page.page.locator(".confirm-launch").click();
      // The run's two tasks, each followed by its pause.
      await page.untilCalled("clean_files");
      await page.page.clock.runFor(250);
      await page.untilCalled("list_startup", 2);
      await page.page.clock.runFor(250);
      await page.page.locator(".report-panel").waitFor();
      await untilFocusInDialog();
      assert.deepEqual(await dialogNames(), [["true", "Rapport d'Optimisation"]]);
      // ✕, the report's text (to scroll it) and "Fermer".
      await tabStaysInside(3);
      await page.page.keyboard.press("Escape");
      await page.tick();
      assert.equal(await page.count(".report-panel"), 0);
      assert.equal(await launch.evaluate((button) => button === document.activeElement), true);
    });

    it("holds the keyboard in the tools' report and gives the focus back to the tool", async () => {
      await openOptimisation(size, { gpu_info: { value: [] } });
      const analyse = page.page.locator(".tool-button[data-tool=gpu]");
      await analyse.focus();
      await page.page.keyboard.press("Enter");
      await page.tick();
      await page.page.locator(".report-panel").waitFor();
      assert.equal((await untilFocusInDialog()).role, "dialog");
      assert.deepEqual(await dialogNames(), [["true", "Rapport outils avancés"]]);
      await tabStaysInside(3);
      await page.page.keyboard.press("Escape");
      await page.tick();
      assert.equal(await page.count(".report-panel"), 0);
      assert.equal(await analyse.evaluate((button) => button === document.activeElement), true);
    });
  });
}

describe("dialogs over dialogs", () => {
  it("lets only the latest dialog answer the keys", async () => {
    await openOptimisation(SIZES[0], { gpu_info: { value: [] } });
    await page.page.locator(".tool-button[data-tool=gpu]").click();
    await page.tick();
    await page.page.locator(".report-panel").waitFor();
    // The tour opened over the report (a script's click: the report's layer
    // covers the "?" button) takes Escape for itself.
    await page.page.locator(".tour-button").dispatchEvent("click");
    await page.tick();
    await page.page.locator(".tour-layer.shown").waitFor();
    await page.page.keyboard.press("Escape");
    await page.page.clock.runFor(300);
    assert.equal(await page.count(".tour-layer"), 0);
    assert.equal(await page.count(".report-panel"), 1);
    assert.equal((await untilFocusInDialog()).inDialog, true);
  });
});
