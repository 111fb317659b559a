// Draws the two raster logos into public/logos with nothing but Node's own
// modules: the mark is a few circles and a capsule, so a small anti-aliased
// rasteriser and a hand-written PNG encoder are enough. Run after changing
// the mark: node scripts/make-logos.mjs
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const SIZE = 256;
const SAMPLES = 4; // per axis, for anti-aliasing

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

function encodePng(width, height, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8); // 8-bit RGBA, no interlace
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    rows[y * (width * 4 + 1)] = 0; // filter: none
    rgba.copy(rows, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
const mix = (a, b, t) => a.map((v, i) => v + (b[i] - v) * t);

// Shapes in the 32-unit space of logo-mark.svg.
function insideRoundedSquare(x, y) {
  const r = 8;
  const dx = Math.max(r - x, 0, x - (32 - r));
  const dy = Math.max(r - y, 0, y - (32 - r));
  return x >= 0 && y >= 0 && x <= 32 && y <= 32 && dx * dx + dy * dy <= r * r;
}

function distanceToSegment(x, y, [ax, ay], [bx, by]) {
  const t = Math.max(0, Math.min(1, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)));
  return Math.hypot(x - (ax + t * (bx - ax)), y - (ay + t * (by - ay)));
}

function insideGlyph(x, y) {
  const d = Math.hypot(x - 15, y - 15);
  return Math.abs(d - 7) <= 1.5 || d <= 2 || distanceToSegment(x, y, [19.5, 19.5], [24, 24]) <= 1.5;
}

function render({ backgroundFrom, backgroundTo, glyphFrom, glyphTo }) {
  const pixels = Buffer.alloc(SIZE * SIZE * 4);
  const [bg0, bg1, fg0, fg1] = [backgroundFrom, backgroundTo, glyphFrom, glyphTo].map(hex);
  for (let py = 0; py < SIZE; py++) {
    for (let px = 0; px < SIZE; px++) {
      const sum = [0, 0, 0, 0];
      for (let sy = 0; sy < SAMPLES; sy++) {
        for (let sx = 0; sx < SAMPLES; sx++) {
          const x = ((px + (sx + 0.5) / SAMPLES) / SIZE) * 32;
          const y = ((py + (sy + 0.5) / SAMPLES) / SIZE) * 32;
          if (!insideRoundedSquare(x, y)) continue;
          const t = (x + y) / 64;
          const color = insideGlyph(x, y) ? mix(fg0, fg1, t) : mix(bg0, bg1, t);
          sum[0] += color[0];
          sum[1] += color[1];
          sum[2] += color[2];
          sum[3] += 1;
        }
      }
      const at = (py * SIZE + px) * 4;
      const covered = sum[3];
      if (covered === 0) continue;
      pixels[at] = Math.round(sum[0] / covered);
      pixels[at + 1] = Math.round(sum[1] / covered);
      pixels[at + 2] = Math.round(sum[2] / covered);
      pixels[at + 3] = Math.round((covered / SAMPLES ** 2) * 255);
    }
  }
  return encodePng(SIZE, SIZE, pixels);
}

const out = new URL('../public/logos/', import.meta.url);
// For light backgrounds: the brand gradient with a white glyph.
writeFileSync(new URL('logo-light.png', out),
  render({ backgroundFrom: '#2f5bea', backgroundTo: '#18a38a', glyphFrom: '#ffffff', glyphTo: '#ffffff' }));
// For dark backgrounds: a pale tile with the glyph in the brand gradient.
writeFileSync(new URL('logo-dark.png', out),
  render({ backgroundFrom: '#eef3ff', backgroundTo: '#e6f7f2', glyphFrom: '#2f5bea', glyphTo: '#18a38a' }));
