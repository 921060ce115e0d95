// Compresses every <name>.bin in the given folder with Node's zlib Brotli encoder under many
// parameter sets, writing <name>.<label>.br beside it. Streamed variants flush between chunks,
// which puts empty metadata blocks into the stream.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const C = zlib.constants;
const dir = process.argv[2];

function paramSets() {
  const sets = [];
  for (let q = 0; q <= 11; q++) {
    for (const w of [10, 13, 17, 22, 24]) {
      sets.push({label: `q${q}w${w}`, params: {[C.BROTLI_PARAM_QUALITY]: q, [C.BROTLI_PARAM_LGWIN]: w}});
    }
  }
  sets.push({label: 'text', params: {[C.BROTLI_PARAM_MODE]: C.BROTLI_MODE_TEXT}});
  sets.push({label: 'font', params: {[C.BROTLI_PARAM_MODE]: C.BROTLI_MODE_FONT}});
  sets.push({label: 'lgblock16', params: {[C.BROTLI_PARAM_LGBLOCK]: 16, [C.BROTLI_PARAM_QUALITY]: 9}});
  sets.push({label: 'nocontext', params: {[C.BROTLI_PARAM_DISABLE_LITERAL_CONTEXT_MODELING]: 1}});
  sets.push({label: 'postfix2direct8',
             params: {[C.BROTLI_PARAM_NPOSTFIX]: 2, [C.BROTLI_PARAM_NDIRECT]: 8, [C.BROTLI_PARAM_QUALITY]: 10}});
  sets.push({label: 'postfix3direct120',
             params: {[C.BROTLI_PARAM_NPOSTFIX]: 3, [C.BROTLI_PARAM_NDIRECT]: 120, [C.BROTLI_PARAM_QUALITY]: 11}});
  return sets;
}

function streamed(input, params) {
  return new Promise((resolve, reject) => {
    const encoder = zlib.createBrotliCompress({params});
    const chunks = [];
    encoder.on('data', (c) => chunks.push(c));
    encoder.on('end', () => resolve(Buffer.concat(chunks)));
    encoder.on('error', reject);
    const step = 4096;
    let at = 0;
    const next = () => {
      if (at >= input.length) {
        encoder.end();
        return;
      }
      encoder.write(input.subarray(at, at + step));
      at += step;
      encoder.flush(C.BROTLI_OPERATION_FLUSH, next);
    };
    next();
  });
}

async function main() {
  for (const file of fs.readdirSync(dir).filter((f) => f.endsWith('.bin'))) {
    const name = file.slice(0, -4);
    const input = fs.readFileSync(path.join(dir, file));
    for (const {label, params} of paramSets()) {
      fs.writeFileSync(path.join(dir, `${name}.${label}.br`), zlib.brotliCompressSync(input, {params}));
    }
    for (const q of [1, 5, 11]) {
      const out = await streamed(input, {[C.BROTLI_PARAM_QUALITY]: q});
      fs.writeFileSync(path.join(dir, `${name}.flushed-q${q}.br`), out);
    }
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
