// Compares our URL parser with Node's WHATWG URL over the corpus, field by field.
// usage: node compare.mjs URL_DUMP CORPUS KNOWN_DIFFERENCES
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

const [dump, corpusPath, knownPath] = process.argv.slice(2);
const corpus = readFileSync(corpusPath, 'utf8').split('\n').filter((l) => l !== '').map((l) => JSON.parse(l));
const ours = execFileSync(dump, [corpusPath], { encoding: 'utf8', maxBuffer: 64 << 20 })
  .split('\n').filter((l) => l !== '').map((l) => JSON.parse(l));
// Known differences: JSON lines {"case": <corpus entry>, "reason": "..."}.
const known = new Map(readFileSync(knownPath, 'utf8').split('\n').filter((l) => l.trim() !== '' && !l.startsWith('//'))
  .map((l) => JSON.parse(l)).map((k) => [JSON.stringify(k.case), k.reason]));

if (ours.length !== corpus.length) {
  console.error(`url_dump wrote ${ours.length} results for ${corpus.length} inputs`);
  process.exit(1);
}
const fields = ['href', 'protocol', 'username', 'password', 'host', 'hostname', 'port', 'pathname', 'search', 'hash', 'origin'];
let agree = 0;
const unexpected = [];
const listed = [];
const stale = new Set(known.keys());
corpus.forEach((entry, i) => {
  const [input, base] = Array.isArray(entry) ? entry : [entry, undefined];
  let theirs;
  try {
    const u = new URL(input, base);
    theirs = Object.fromEntries(fields.map((f) => [f, u[f]]));
  } catch {
    theirs = null;
  }
  const mine = ours[i];
  const problems = [];
  if (mine.reparse !== undefined && mine.reparse !== mine.href) problems.push(`re-parsing href gives ${mine.reparse}`);
  if (theirs === null && mine.failure === undefined) problems.push(`Node fails, we give ${mine.href}`);
  else if (theirs !== null && mine.failure !== undefined) problems.push(`we fail (${mine.failure}), Node gives ${theirs.href}`);
  else if (theirs !== null) {
    for (const f of fields) if (theirs[f] !== mine[f]) problems.push(`${f}: ours ${JSON.stringify(mine[f])}, Node ${JSON.stringify(theirs[f])}`);
  }
  const key = JSON.stringify(entry);
  if (problems.length === 0) {
    agree++;
    return;
  }
  if (known.has(key)) {
    stale.delete(key);
    listed.push(`${key}: ${known.get(key)}`);
  } else {
    unexpected.push(`${key}\n    ${problems.join('\n    ')}`);
  }
});
for (const key of stale) if (!listed.some((l) => l.startsWith(key))) unexpected.push(`${key}\n    listed as a known difference but agrees`);
console.log(`agreement: ${agree} of ${corpus.length} inputs (${(100 * agree / corpus.length).toFixed(1)}%)`);
if (listed.length) console.log(`known differences (${listed.length}):\n  ${listed.join('\n  ')}`);
if (unexpected.length) {
  console.log(`unexpected differences (${unexpected.length}):\n  ${unexpected.join('\n  ')}`);
  process.exit(1);
}
