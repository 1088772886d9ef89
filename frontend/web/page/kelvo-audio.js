// The emulated card's samples on the page's audio device. Loaded twice: as
// an AudioWorklet module (it registers the processor) and as a plain script
// (the ScriptProcessor fallback uses the same queue on the page's thread).
//
// The queue holds stereo float frames at the card's rate; it resamples to
// the device's rate and counts the card frames it has played, which the page
// reports to the reader: the card plays exactly as fast as this consumes.
'use strict';

class KelvoCardQueue {
  constructor(deviceRateHz) {
    this.deviceRateHz = deviceRateHz;
    this.chunks = [];      // {samples: Float32Array (L, R, ...), rateHz}
    this.position = 0;     // in card frames into chunks[0], with a fraction
    this.consumed = 0;     // whole card frames played and not yet reported
  }

  push(samples, rateHz) {
    if (samples.length >= 2 && rateHz > 0) this.chunks.push({samples, rateHz});
  }

  // Fills the two channels; what the card has not delivered yet is silence
  // and is not counted as played.
  fill(left, right) {
    for (let i = 0; i < left.length; i++) {
      while (this.chunks.length && this.position >= this.chunks[0].samples.length / 2) {
        this.position -= this.chunks[0].samples.length / 2;
        this.chunks.shift();
      }
      if (!this.chunks.length) {
        left[i] = right[i] = 0;
        continue;
      }
      const chunk = this.chunks[0];
      const s = chunk.samples;
      const frame = Math.floor(this.position);
      const frac = this.position - frame;
      const next = frame + 1 < s.length / 2 ? frame + 1 : frame;
      left[i] = s[2 * frame] + (s[2 * next] - s[2 * frame]) * frac;
      right[i] = s[2 * frame + 1] + (s[2 * next + 1] - s[2 * frame + 1]) * frac;
      this.position += chunk.rateHz / this.deviceRateHz;
      this.consumed += Math.floor(this.position) - frame;
    }
  }

  takeConsumed() {
    const n = this.consumed;
    this.consumed = 0;
    return n;
  }

  clear() {
    this.chunks = [];
    this.position = 0;
    this.consumed = 0;
  }
}

if (typeof registerProcessor === 'function') {
  // Reports about every 10 ms, so the card's clock never lags far behind.
  const kReportFrames = 512;

  class KelvoCardProcessor extends AudioWorkletProcessor {
    constructor() {
      super();
      this.queue = new KelvoCardQueue(sampleRate);
      this.sinceReport = 0;
      this.port.onmessage = (e) => {
        if (e.data.clear) this.queue.clear();
        if (e.data.samples) this.queue.push(e.data.samples, e.data.rateHz);
      };
    }

    process(inputs, outputs) {
      const out = outputs[0];
      const left = out[0];
      const right = out.length > 1 ? out[1] : new Float32Array(left.length);
      this.queue.fill(left, right);
      this.sinceReport += left.length;
      if (this.sinceReport >= kReportFrames) {
        this.sinceReport = 0;
        const consumed = this.queue.takeConsumed();
        if (consumed > 0) this.port.postMessage({consumed});
      }
      return true;
    }
  }
  registerProcessor('kelvo-card', KelvoCardProcessor);
} else if (typeof window !== 'undefined') {
  window.KelvoCardQueue = KelvoCardQueue;
}
