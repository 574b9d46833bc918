// One port's live traffic: a chunk per event with its time and direction. New chunks are added
// in animation frames within a small time budget, and the oldest are dropped beyond a bounded
// number of chunks and characters, so a fast device never makes the page stall.
import { clockTime, el } from './format.js';

const FRAME_BUDGET_MS = 8;
// Added in one frame at most: laying out more at once is what makes a frame long. (The desktop
// app uploads at most 64 events every 2 s, so live traffic still shows within a few frames.)
const FRAME_CHARS = 16 * 1024;
const FRAME_CHUNKS = 64;
const FOLLOW_SLACK_PX = 24;
const NBSP = '\u00a0';

export class TrafficView {
  constructor(container, { maxChunks = 5000, maxChars = 2 * 1024 * 1024, onFollowChange = () => {} } = {}) {
    this.container = container;
    this.maxChunks = maxChunks;
    this.maxChars = maxChars;
    this.onFollowChange = onFollowChange;
    this.pending = [];
    this.sizes = [];       // characters of each shown chunk, oldest first
    this.chars = 0;
    this.following = true;
    this.frame = 0;
    container.addEventListener('scroll', () => this.noteScroll(), { passive: true });
  }

  // The reader scrolled: following stops when they are away from the bottom, resumes at it.
  noteScroll() {
    const c = this.container;
    const atBottom = c.scrollHeight - c.scrollTop - c.clientHeight <= FOLLOW_SLACK_PX;
    if (atBottom !== this.following) {
      this.following = atBottom;
      this.onFollowChange(atBottom);
    }
  }

  append(events) {
    for (const e of events) this.pending.push(e);
    // Beyond what is kept anyway, waiting chunks would only be built and dropped again.
    if (this.pending.length > this.maxChunks) this.pending.splice(0, this.pending.length - this.maxChunks);
    if (!this.frame) this.frame = requestAnimationFrame(() => this.flush());
  }

  flush() {
    this.frame = 0;
    const start = performance.now();
    const fragment = document.createDocumentFragment();
    let taken = 0;
    let added = 0;
    while (taken < this.pending.length && taken < FRAME_CHUNKS && added < FRAME_CHARS
           && (taken % 8 !== 0 || performance.now() - start < FRAME_BUDGET_MS)) {
      const e = this.pending[taken++];
      const text = e.payload_text || '';
      added += text.length;
      const tx = e.event_type === 'tx';
      fragment.append(el('div', { className: `chunk ${tx ? 'tx' : 'rx'}` },
        el('time', { datetime: new Date(Number(e.client_time) || 0).toISOString() }, clockTime(e.client_time)),
        NBSP,
        el('span', { className: 'dir', 'aria-label': tx ? 'sent' : 'received' }, tx ? 'TX' : 'RX'),
        NBSP,
        el('span', { className: 'text' }, text)));
      this.sizes.push(text.length);
      this.chars += text.length;
    }
    this.pending.splice(0, taken);
    this.container.append(fragment);
    this.trim();
    if (this.following) this.container.scrollTop = this.container.scrollHeight;
    if (this.pending.length) this.frame = requestAnimationFrame(() => this.flush());
  }

  trim() {
    let drop = 0;
    while (this.sizes.length - drop > 1
           && (this.sizes.length - drop > this.maxChunks || this.chars > this.maxChars)) {
      this.chars -= this.sizes[drop];
      drop += 1;
    }
    if (!drop) return;
    this.sizes.splice(0, drop);
    for (let i = 0; i < drop; i += 1) this.container.firstElementChild.remove();
  }

  clear() {
    this.pending = [];
    this.sizes = [];
    this.chars = 0;
    this.container.replaceChildren();
    this.following = true;
    this.onFollowChange(true);
  }

  jumpToLatest() {
    this.container.scrollTop = this.container.scrollHeight;
    this.noteScroll();
  }
}
