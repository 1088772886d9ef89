// The page around the reader: draws its frames, hands it keys, plays its
// card, loads the magazine, and keeps window.kelvo up to date for tests and
// demos (docs/web.md describes it).
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const isOn = (name) => ['1', 'true', 'yes', 'on'].includes(params.get(name) || '');
  const headless = isOn('headless');
  const loadStartMs = performance.now();

  // The state tests and demos read.
  const api = {
    status: 'loading',   // then "running", and "exited" or "failed"
    exitCode: null,
    message: '',         // why a run failed, as the page shows it
    shots: {},           // "NAME.png": PNG data URL of the frame as scanned
    texts: {},           // "NAME": the 4800 bytes of text memory, base64
    audio: {state: 'off', framesPlayed: 0, rateHz: 0},
    framesShown: 0,
    firstFrameMs: null,  // from the start of page load to the first frame drawn
    errors: [],
  };
  window.kelvo = api;

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const ctx = canvas.getContext('2d', {alpha: false});
  const messageBox = document.getElementById('message');
  const soundHint = document.getElementById('sound');
  let module = null;
  let image = null;
  let running = null;  // the current run's promise
  const held = new Set();         // codes the reader saw go down
  const hostTaken = new Set();    // codes the page kept for itself (Alt+Enter)

  function showMessage(text) {
    api.message = text;
    messageBox.textContent = text;
    messageBox.style.display = text ? 'block' : 'none';
  }

  // --- the picture -----------------------------------------------------------

  function layout() {
    if (!module) return;
    const out = module._malloc(16);
    module._kelvo_layout(canvas.width, canvas.height, stage.clientWidth, stage.clientHeight, out);
    const r = module.HEAP32.subarray(out >> 2, (out >> 2) + 4);
    Object.assign(canvas.style, {left: r[0] + 'px', top: r[1] + 'px', width: r[2] + 'px', height: r[3] + 'px'});
    module._free(out);
  }
  new ResizeObserver(() => {
    layout();
    if (module) module._kelvo_redraw();
  }).observe(stage);

  function rgbaImage(context, rgba, width, height) {
    const im = context.createImageData(width, height);
    im.data.set(rgba);
    return im;
  }

  // Called by the reader (web_main.cpp).
  window.kelvoHost = {
    present(rgba, width, height) {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        image = null;
        layout();
      }
      if (!image) image = ctx.createImageData(width, height);
      image.data.set(rgba);
      ctx.putImageData(image, 0, 0);
      api.framesShown++;
      if (api.firstFrameMs === null) api.firstFrameMs = performance.now() - loadStartMs;
    },
    shot(name, rgba, width, height) {
      const c = document.createElement('canvas');
      c.width = width;
      c.height = height;
      const cx = c.getContext('2d');
      cx.putImageData(rgbaImage(cx, rgba, width, height), 0, 0);
      api.shots[name] = c.toDataURL('image/png');
    },
    text(name, bytes) {
      let s = '';
      for (let i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
      api.texts[name] = btoa(s);
    },
    audioFormat(rateHz) {
      api.audio.rateHz = rateHz;
    },
    audioPush(samples, rateHz) {
      if (audio.post) audio.post(samples, rateHz);
    },
  };

  // --- full screen ------------------------------------------------------------

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else stage.requestFullscreen().catch(() => {});
  }
  document.getElementById('full').addEventListener('click', toggleFullscreen);

  // --- keys -------------------------------------------------------------------

  // Called straight, not through ccall: while the reader sleeps at a
  // retrace, ccall would hand back a promise (and take over the run's).
  let codeBuffer = 0;
  const kCodeBytes = 64;
  function sendKey(code, down, repeat) {
    if (!module || code.length >= kCodeBytes) return -1;
    if (!codeBuffer) codeBuffer = module._malloc(kCodeBytes);
    for (let i = 0; i < code.length; i++) module.HEAPU8[codeBuffer + i] = code.charCodeAt(i) & 0x7f;
    module.HEAPU8[codeBuffer + code.length] = 0;
    return module._kelvo_key(codeBuffer, down ? 1 : 0, repeat ? 1 : 0);
  }

  window.addEventListener('keydown', (e) => {
    startAudio();
    // Alt+Enter belongs to the page, as to the native window: the reader
    // sees the Alt, neither the Enter nor its release.
    if ((e.code === 'Enter' || e.code === 'NumpadEnter') && e.altKey) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      hostTaken.add(e.code);
      return;
    }
    const used = sendKey(e.code, true, e.repeat);
    if (used >= 0) held.add(e.code);
    if (used === 1) e.preventDefault();
  });
  window.addEventListener('keyup', (e) => {
    if (hostTaken.delete(e.code)) return;
    if (!held.delete(e.code)) return;  // went down before the page had the focus
    if (sendKey(e.code, false, false) === 1) e.preventDefault();
  });
  // A key let go while the page has no focus never reports its release.
  window.addEventListener('blur', () => {
    for (const code of held) sendKey(code, false, false);
    held.clear();
  });
  stage.addEventListener('mousedown', () => startAudio());

  // --- audio ------------------------------------------------------------------

  const audio = {context: null, post: null};

  // The device played `frames` card frames: the reader's card moves on as
  // far, and tops the device up again (kelvoHost.audioPush).
  function devicePlayed(frames) {
    api.audio.framesPlayed += frames;
    if (module && running) module._kelvo_audio_played(frames);
  }

  // Browsers let a page make sound only after a key press or a click.
  async function startAudio() {
    if (headless || audio.context || !module) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    api.audio.state = 'starting';
    const context = (audio.context = new Context({latencyHint: 'interactive'}));
    try {
      if (context.audioWorklet && typeof AudioWorkletNode === 'function') {
        await context.audioWorklet.addModule('kelvo-audio.js');
        const node = new AudioWorkletNode(context, 'kelvo-card', {numberOfInputs: 0, outputChannelCount: [2]});
        node.port.onmessage = (e) => devicePlayed(e.data.consumed);
        node.connect(context.destination);
        audio.post = (samples, rateHz, clear) =>
          samples ? node.port.postMessage({samples, rateHz}, [samples.buffer]) : node.port.postMessage({clear});
        api.audio.kind = 'worklet';
      } else {
        // No AudioWorklet: the same queue on the page's thread.
        const queue = new window.KelvoCardQueue(context.sampleRate);
        const node = context.createScriptProcessor(2048, 0, 2);
        node.onaudioprocess = (e) => {
          queue.fill(e.outputBuffer.getChannelData(0), e.outputBuffer.getChannelData(1));
          const n = queue.takeConsumed();
          if (n > 0) devicePlayed(n);
        };
        node.connect(context.destination);
        audio.post = (samples, rateHz, clear) => (samples ? queue.push(samples, rateHz) : clear && queue.clear());
        api.audio.kind = 'scriptprocessor';
      }
      await context.resume();
      if (running) module._kelvo_audio_start();
      api.audio.state = 'running';
      soundHint.textContent = '';
    } catch (err) {
      api.audio.state = 'failed';
      api.errors.push('audio: ' + err);
    }
  }

  // --- the magazine and the runs ---------------------------------------------

  async function run(bytes, name) {
    if (running) {
      module._kelvo_stop();
      await running;
    }
    showMessage('');
    module.FS.writeFile('/issue/kelvo17.exe', bytes);
    api.status = 'running';
    api.exitCode = null;
    api.shots = {};
    api.texts = {};
    running = module.ccall('kelvo_run', 'number', ['string'], [location.search], {async: true});
    if (audio.post) {
      audio.post(null, 0, true);
      module._kelvo_audio_start();
    }
    const code = await running;
    running = null;
    const said = module.UTF8ToString(module._kelvo_messages()).trim();
    api.exitCode = code;
    api.status = code === 0 ? 'exited' : 'failed';
    if (said) showMessage(said.replace(/kelvo17\.exe/g, name));
    else if (code === 0) showMessage('The reader has ended. Reload the page to read again.');
  }

  async function fetchMagazine() {
    const url = params.get('magazine') || 'kelvo17.exe';
    const name = url.split('/').pop() || url;
    try {
      const response = await fetch(url);
      if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
      return {bytes: new Uint8Array(await response.arrayBuffer()), name};
    } catch (err) {
      api.status = 'failed';
      showMessage(`No magazine to read: ${url} could not be loaded (${err.message}).\n` +
                  'Drop an issue (its .exe) on this page, or open one with the button below.');
      return null;
    }
  }

  async function runLocalFile(file) {
    if (!file || !module) return;
    await run(new Uint8Array(await file.arrayBuffer()), file.name);
  }
  const picker = document.getElementById('file');
  document.getElementById('open').addEventListener('click', () => picker.click());
  picker.addEventListener('change', () => {
    const file = picker.files[0];
    picker.value = '';  // so that the same file can be picked again
    runLocalFile(file);
  });
  window.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dropping');
  });
  window.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  window.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dropping');
    runLocalFile(e.dataTransfer.files[0]);
  });

  window.addEventListener('error', (e) => api.errors.push(String(e.message)));

  window.kelvoPage = {
    async start() {
      if (headless) soundHint.textContent = 'headless: virtual time, no sound';
      try {
        module = await createKelvo({
          print: (line) => console.log(line),
          printErr: (line) => console.warn(line),
        });
      } catch (err) {
        api.status = 'failed';
        showMessage('The reader could not be loaded: ' + err);
        return;
      }
      module.FS.mkdir('/issue');
      module.FS.chdir('/issue');
      layout();
      const magazine = await fetchMagazine();
      if (magazine) await run(magazine.bytes, magazine.name);
    },
  };
})();
