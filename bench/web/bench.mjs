// The browser edition's numbers (scripts/bench-web): download sizes, time to
// the first frame, headless speed against the native reader, CPU use while
// idling on a page with music against the native window's.
import {execFileSync, spawn} from 'node:child_process';
import {mkdtempSync, readFileSync, readdirSync, rmSync, statSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {gzipSync, brotliCompressSync, constants as zlib} from 'node:zlib';

const root = resolve(new URL('.', import.meta.url).pathname, '../..');
const {chromium} = createRequire(join(root, 'tests/web/e2e/package.json'))('playwright-core');
const {serve} = await import(join(root, 'frontend/web/serve.mjs'));
const site = join(root, 'build-web/site');
const nativeReader = join(root, 'build/kelvo');
const issue = join(root, 'build/kelvo17.exe');
const kIdleSeconds = Number(process.env.KELVO_BENCH_IDLE_S || 10);
const kSpeedFrames = Number(process.env.KELVO_BENCH_FRAMES || 50000);

const kb = (n) => (n / 1024).toFixed(1) + ' KiB';

// --- sizes --------------------------------------------------------------------
console.log('Sizes (raw, gzip -9, brotli -11):');
let totalGzip = 0;
for (const f of readdirSync(site).filter((f) => /\.(js|wasm|html)$/.test(f)).sort()) {
  const bytes = readFileSync(join(site, f));
  const gz = gzipSync(bytes, {level: 9}).length;
  const br = brotliCompressSync(bytes, {params: {[zlib.BROTLI_PARAM_QUALITY]: 11}}).length;
  if (/\.(js|wasm)$/.test(f)) totalGzip += gz;
  console.log(`  ${f.padEnd(16)} ${kb(bytes.length).padStart(11)} ${kb(gz).padStart(11)} ${kb(br).padStart(11)}`);
}
console.log(`  wasm + JavaScript, gzip: ${kb(totalGzip)} (goal: under 1024 KiB)`);
console.log(`  the issue: ${kb(statSync(join(site, 'kelvo17.exe')).size)}`);

const server = await serve(site, 0);
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({executablePath: process.env.KELVO_CHROMIUM || '/usr/bin/chromium',
                                       args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required']});
try {
  // --- first frame ------------------------------------------------------------
  const firsts = [];
  for (let i = 0; i < 3; i++) {
    const page = await browser.newPage();
    await page.goto(base);
    await page.waitForFunction(() => kelvo.firstFrameMs !== null, null, {timeout: 60_000});
    firsts.push(await page.evaluate(() => kelvo.firstFrameMs));
    await page.close();
  }
  firsts.sort((a, b) => a - b);
  console.log(`Page load to first frame: ${firsts.map((t) => t.toFixed(0) + ' ms').join(', ')} (median ${firsts[1].toFixed(0)} ms)`);

  // --- headless speed -----------------------------------------------------------
  const script = `wait:${kSpeedFrames} esc`;
  const dir = mkdtempSync(join(tmpdir(), 'kelvo-bench-'));
  const t0 = process.hrtime.bigint();
  execFileSync(nativeReader, ['--headless', '--clock', '12:00:00', '--magazine', issue, '--script', script], {cwd: dir});
  const nativeS = Number(process.hrtime.bigint() - t0) / 1e9;
  rmSync(dir, {recursive: true, force: true});
  const page = await browser.newPage();
  await page.goto(base + '?headless=1&script=' + encodeURIComponent(script));
  await page.waitForFunction(() => kelvo.status === 'running', null, {timeout: 60_000});
  const start = await page.evaluate(() => performance.now());
  await page.waitForFunction(() => kelvo.status !== 'running', null, {timeout: 600_000, polling: 100});
  const webS = ((await page.evaluate(() => performance.now())) - start) / 1000;
  await page.close();
  // The run is the script's frames plus the reader's start and exit (a few hundred).
  console.log(`Headless, "${script}": native ${nativeS.toFixed(2)} s (${(kSpeedFrames / nativeS).toFixed(0)} fps), ` +
              `page ${webS.toFixed(2)} s (${(kSpeedFrames / webS).toFixed(0)} fps): the page at ${(100 * nativeS / webS).toFixed(0)} % of native`);

  // --- idle CPU with music ------------------------------------------------------
  const idle = await browser.newPage();
  const cdp = await idle.context().newCDPSession(idle);
  await cdp.send('Performance.enable');
  await idle.goto(base);
  await idle.waitForFunction(() => kelvo.status === 'running', null, {timeout: 60_000});
  await idle.keyboard.press('KeyA');
  await idle.waitForFunction(() => kelvo.audio.state === 'running', null, {timeout: 30_000});
  await idle.waitForTimeout(3000);  // past the fade-in
  const metric = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const m0 = await metric();
  await idle.waitForTimeout(kIdleSeconds * 1000);
  const m1 = await metric();
  const wall = m1.Timestamp - m0.Timestamp;
  const busy = (m1.TaskDuration - m0.TaskDuration) / wall;
  const audioHz = await idle.evaluate(() => kelvo.audio.rateHz);
  console.log(`Idle on the cover with music (${audioHz} Hz): the page's main thread busy ${(100 * busy).toFixed(1)} % of one core`);
  await idle.close();

  // The native window on SDL's dummy drivers, the same way.
  const proc = spawn(nativeReader, ['--magazine', issue], {
    cwd: tmpdir(), stdio: 'ignore',
    env: {...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy'},
  });
  const ticks = () => {
    const f = readFileSync(`/proc/${proc.pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return Number(f[11]) + Number(f[12]);  // utime + stime, in clock ticks
  };
  await new Promise((ok) => setTimeout(ok, 6000));
  let nativeLine = 'the native window could not be measured';
  try {
    const c0 = ticks();
    const w0 = Date.now();
    await new Promise((ok) => setTimeout(ok, kIdleSeconds * 1000));
    const cpu = (ticks() - c0) / 100 / ((Date.now() - w0) / 1000);
    nativeLine = `the native window (SDL dummy drivers) ${(100 * cpu).toFixed(1)} % of one core`;
  } catch {}
  proc.kill('SIGTERM');
  console.log(`Idle, native: ${nativeLine}`);
} finally {
  await browser.close();
  server.close();
}
