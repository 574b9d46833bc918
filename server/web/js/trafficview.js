// One port's live traffic: a chunk per event with its time and direction. New chunks are added
// in animation frames within a small time budget, and the oldest are dropped beyond a bounded
// number of chunks and characters, so a fast device never makes the page stall.
//
// Chunks are held in pages of PAGE_CHUNKS, each its own layout container: the browser then lays
// out a few dozen pages and the newest page's chunks in a frame, rather than thousands of chunks
// that all move up whenever the oldest are dropped.
import { clockTime, el } from './format.js';

const FRAME_BUDGET_MS = 8;
// Added in one frame at most: laying out more at once is what makes a frame long. (The desktop
// app uploads at most 64 events every 2 s, so live traffic still shows within a few frames.)
const FRAME_CHARS = 16 * 1024;
const FRAME_CHUNKS = 64;
const FOLLOW_SLACK_PX = 24;
const PAGE_CHUNKS = 100;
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
    const chunks = [];
    let added = 0;
    while (chunks.length < this.pending.length && chunks.length < FRAME_CHUNKS && added < FRAME_CHARS
           && (chunks.length % 8 !== 0 || performance.now() - start < FRAME_BUDGET_MS)) {
      const e = this.pending[chunks.length];
      const text = e.payload_text || '';
      added += text.length;
      const tx = e.event_type === 'tx';
      chunks.push(el('div', { className: `chunk ${tx ? 'tx' : 'rx'}` },
        el('time', { datetime: new Date(Number(e.client_time) || 0).toISOString() }, clockTime(e.client_time)),
        NBSP,
        el('span', { className: 'dir', 'aria-label': tx ? 'sent' : 'received' }, tx ? 'TX' : 'RX'),
        NBSP,
        el('span', { className: 'text' }, text)));
      this.sizes.push(text.length);
      this.chars += text.length;
    }
    this.pending.splice(0, chunks.length);
    this.place(chunks);
    this.trim();
    if (this.following) this.container.scrollTop = this.container.scrollHeight;
    if (this.pending.length) this.frame = requestAnimationFrame(() => this.flush());
  }

  // Fills the newest page, then starts new ones: one insertion into the document per page.
  place(chunks) {
    let at = 0;
    const last = this.container.lastElementChild;
    if (last && last.childElementCount < PAGE_CHUNKS) {
      at = Math.min(chunks.length, PAGE_CHUNKS - last.childElementCount);
      last.append(...chunks.slice(0, at));
    }
    const pages = document.createDocumentFragment();
    for (; at < chunks.length; at += PAGE_CHUNKS)
      pages.append(el('div', { className: 'page' }, ...chunks.slice(at, at + PAGE_CHUNKS)));
    this.container.append(pages);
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
    // Whole pages go at once; of the page that stays, its oldest chunks.
    while (drop > 0) {
      const page = this.container.firstElementChild;
      const count = page.childElementCount;
      if (count <= drop) {
        page.remove();
        drop -= count;
        continue;
      }
      const range = document.createRange();
      range.setStartBefore(page.firstElementChild);
      range.setEndAfter(page.children[drop - 1]);
      range.deleteContents();
      drop = 0;
    }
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
