// The browser edition end to end: the site in build-web/site served on
// 127.0.0.1 and opened in Debian's chromium, against the native headless
// reader in build/. Run by scripts/test-web (node --test).
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {chromium} from 'playwright-core';

import {serve} from '../../../frontend/web/serve.mjs';
import {decodePng} from './png.mjs';

const root = resolve(import.meta.dirname ?? new URL('.', import.meta.url).pathname, '../../..');
const site = join(root, 'build-web/site');
const nativeReader = join(root, 'build/kelvo');
const sampleIssue = join(root, 'build/kelvo17.exe');

// A tour of the sample issue: the cover, its picture, the next page sliding
// in, another article and a page picked with F5, and out. Shots and text
// dumps on the way.
const kClock = '12:34:56';
const kScript = [
  'wait:420', 'shot:cover.png', 'text:cover.txt',
  'space', 'wait:200', 'shot:picture.png', 'esc', 'wait:200', 'shot:back.png', 'text:back.txt',
  'right', 'wait:12', 'shot:sliding.png', 'wait:60', 'shot:page2.png',
  'down', 'down', 'enter', 'wait:90', 'shot:history.png', 'text:history.txt',
  'f5', 'wait:60', 'shot:page5.png',
  'esc',
].join(' ');

let server;
let browser;
let baseUrl;

before(async () => {
  server = await serve(site, 0);
  baseUrl = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({
    executablePath: process.env.KELVO_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--mute-audio'],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
});

// A page whose console errors and uncaught exceptions fail the test.
async function openPage(query, t) {
  const context = await browser.newContext({viewport: {width: 1024, height: 700}});
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push('console: ' + m.text());
  });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  t.after(() => context.close());
  await page.goto(baseUrl + query);
  return {page, problems};
}

async function waitForEnd(page, timeoutMs) {
  await page.waitForFunction(() => ['exited', 'failed'].includes(window.kelvo?.status), null,
                             {timeout: timeoutMs, polling: 200});
  return page.evaluate(() => ({status: kelvo.status, exitCode: kelvo.exitCode, message: kelvo.message}));
}

test('a key script in the page gives the native headless reader\'s shots and texts', async (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'kelvo-web-'));
  t.after(() => rmSync(dir, {recursive: true, force: true}));
  execFileSync(nativeReader, ['--headless', '--clock', kClock, '--magazine', sampleIssue, '--script', kScript],
               {cwd: dir, stdio: ['ignore', 'inherit', 'inherit']});

  const query = '?headless=1&clock=' + kClock + '&script=' + encodeURIComponent(kScript);
  const {page, problems} = await openPage(query, t);
  const end = await waitForEnd(page, 180_000);
  assert.deepEqual(end, {status: 'exited', exitCode: 0, message: end.message});
  const {shots, texts} = await page.evaluate(() => ({shots: kelvo.shots, texts: kelvo.texts}));

  const shotNames = kScript.split(' ').filter((s) => s.startsWith('shot:')).map((s) => s.slice(5));
  assert.deepEqual(Object.keys(shots).sort(), [...shotNames].sort());
  for (const name of shotNames) {
    const native = decodePng(readFileSync(join(dir, name)));
    const web = decodePng(Buffer.from(shots[name].split(',')[1], 'base64'));
    assert.equal(`${web.width}x${web.height}`, `${native.width}x${native.height}`, name);
    const differing = web.rgb.findIndex((v, i) => v !== native.rgb[i]);
    assert.equal(differing, -1, `${name}: first differing pixel at ${Math.floor(differing / 3)}`);
  }
  for (const name of ['cover.txt', 'back.txt', 'history.txt']) {
    const web = Buffer.from(texts[name], 'base64');
    assert.equal(web.length, 4800, name);
    assert.ok(web.equals(readFileSync(join(dir, name))), `${name} differs`);
  }
  // The script went somewhere: the picture and a page mid-slide are not the cover.
  const cover = readFileSync(join(dir, 'cover.png'));
  assert.ok(!cover.equals(readFileSync(join(dir, 'picture.png'))));
  assert.ok(!cover.equals(readFileSync(join(dir, 'sliding.png'))));
  assert.deepEqual(problems, []);
});

test('a key press starts the audio, and the card plays at its own rate', async (t) => {
  const {page, problems} = await openPage('', t);
  await page.waitForFunction(() => kelvo.status === 'running' && kelvo.framesShown > 0, null, {timeout: 60_000});
  assert.equal(await page.evaluate(() => kelvo.audio.state), 'off');  // no sound before the user asks
  await page.keyboard.press('KeyA');  // a key the reader ignores
  await page.waitForFunction(() => kelvo.audio.state === 'running' && kelvo.audio.framesPlayed > 0, null,
                             {timeout: 30_000});
  assert.equal(await page.evaluate(() => kelvo.audio.kind), 'worklet');
  // Over a few seconds the worklet consumes the card's frames at the card's rate.
  const first = await page.evaluate(() => ({t: performance.now(), n: kelvo.audio.framesPlayed}));
  await page.waitForTimeout(4000);
  const last = await page.evaluate(() => ({t: performance.now(), n: kelvo.audio.framesPlayed, rate: kelvo.audio.rateHz}));
  const measuredHz = (last.n - first.n) / ((last.t - first.t) / 1000);
  assert.ok(last.rate > 0, 'the card reported its rate');
  assert.ok(Math.abs(measuredHz / last.rate - 1) < 0.05,
            `played ${measuredHz.toFixed(0)} frames/s, the card runs at ${last.rate} Hz`);
  assert.equal(await page.evaluate(() => kelvo.status), 'running');

  // The reader's keys are the reader's: F5 must not reload the page, the
  // arrows must not scroll it; other keys keep the browser's meaning.
  await page.evaluate(() => {
    window.seen = [];
    addEventListener('keydown', (e) => seen.push([e.code, e.defaultPrevented]));
  });
  for (const key of ['F5', 'ArrowDown', 'Space', 'KeyA', 'NumpadAdd']) await page.keyboard.press(key);
  assert.deepEqual(await page.evaluate(() => seen),
                   [['F5', true], ['ArrowDown', true], ['Space', true], ['KeyA', false], ['NumpadAdd', true]]);
  // Alt+Enter is the page's: full screen, as in the native window.
  await page.keyboard.press('Alt+Enter');
  await page.waitForFunction(() => document.fullscreenElement?.id === 'stage', null, {timeout: 10_000});
  assert.deepEqual(problems, []);
});

test('without an AudioWorklet the card plays through a ScriptProcessor at its rate', async (t) => {
  const context = await browser.newContext();
  t.after(() => context.close());
  await context.addInitScript(() => {
    delete window.AudioWorkletNode;
  });
  const page = await context.newPage();
  await page.goto(baseUrl + '?sound=sbpro');
  await page.waitForFunction(() => kelvo.status === 'running' && kelvo.framesShown > 0, null, {timeout: 60_000});
  await page.mouse.click(300, 200);  // a click starts the audio as well as a key
  await page.waitForFunction(() => kelvo.audio.state === 'running' && kelvo.audio.framesPlayed > 0, null,
                             {timeout: 30_000});
  assert.equal(await page.evaluate(() => kelvo.audio.kind), 'scriptprocessor');
  const first = await page.evaluate(() => ({t: performance.now(), n: kelvo.audio.framesPlayed}));
  await page.waitForTimeout(4000);
  const last = await page.evaluate(() => ({t: performance.now(), n: kelvo.audio.framesPlayed, rate: kelvo.audio.rateHz}));
  const measuredHz = (last.n - first.n) / ((last.t - first.t) / 1000);
  assert.ok(last.rate > 0);
  assert.ok(Math.abs(measuredHz / last.rate - 1) < 0.05,
            `played ${measuredHz.toFixed(0)} frames/s, the card runs at ${last.rate} Hz`);
});

test('an issue picked from the computer replaces the one that failed', async (t) => {
  const {page, problems} = await openPage('?magazine=missing.exe&scrolllock=1', t);
  await waitForEnd(page, 30_000);
  await page.setInputFiles('#file', sampleIssue);
  await page.waitForFunction(() => kelvo.status === 'running' && kelvo.framesShown > 0, null, {timeout: 30_000});
  assert.equal(await page.isVisible('#message'), false);
  // Picked again while it runs: the running reader is stopped and the new one starts.
  await page.evaluate(() => (window.firstRun = kelvo.shots));
  await page.setInputFiles('#file', sampleIssue);
  await page.waitForFunction(() => kelvo.shots !== window.firstRun && kelvo.status === 'running', null,
                             {timeout: 30_000});
  await page.waitForTimeout(500);
  assert.equal(await page.evaluate(() => kelvo.status), 'running');
  // The missing issue's fetch is the one console error expected here.
  assert.deepEqual(problems.filter((p) => !p.includes('404')), []);
});

test('without a magazine the page says so', async (t) => {
  const {page} = await openPage('?magazine=missing.exe', t);
  const end = await waitForEnd(page, 30_000);
  assert.equal(end.status, 'failed');
  assert.match(end.message, /missing\.exe/);
  assert.ok(await page.isVisible('#message'));
});

test('a file that is not a magazine ends the reader with the cause on the page', async (t) => {
  const context = await browser.newContext();
  t.after(() => context.close());
  const page = await context.newPage();
  await page.route('**/junk.exe', (route) => route.fulfill({body: Buffer.alloc(3000, 0x41)}));
  await page.goto(baseUrl + '?scrolllock=1&magazine=junk.exe');
  const end = await waitForEnd(page, 60_000);
  assert.equal(end.status, 'failed');
  assert.equal(end.exitCode, 1);
  assert.match(end.message, /junk\.exe: /);
});

test('a bad parameter is named on the page and nothing runs', async (t) => {
  const {page} = await openPage('?sound=adlib', t);
  const end = await waitForEnd(page, 30_000);
  assert.equal(end.status, 'failed');
  assert.equal(end.exitCode, 2);
  assert.match(end.message, /sound/);
});
