// Compares our URL patterns with urlpattern-polyfill over the corpus: refusal or not, each
// canonical component, and each match decision. Error texts are not compared.
// usage: node compare.mjs URL_PATTERN_DUMP CORPUS KNOWN_DIFFERENCES
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { URLPattern } from 'urlpattern-polyfill/urlpattern';

const [dump, corpusPath, knownPath] = process.argv.slice(2);
const lines = (path) => readFileSync(path, 'utf8').split('\n').filter((l) => l.trim() !== '' && !l.startsWith('//'));
const corpus = lines(corpusPath).map((l) => JSON.parse(l));
const ours = execFileSync(dump, [corpusPath], { encoding: 'utf8' }).split('\n').filter((l) => l !== '').map((l) => JSON.parse(l));
// Known differences: JSON lines {"pattern": ..., "reason": "..."}.
const known = new Map(lines(knownPath).map((l) => JSON.parse(l)).map((k) => [k.pattern, k.reason]));
const components = ['protocol', 'username', 'password', 'hostname', 'port', 'pathname', 'search', 'hash'];

if (ours.length !== corpus.length) {
  console.error(`url_pattern_dump wrote ${ours.length} results for ${corpus.length} patterns`);
  process.exit(1);
}
let agree = 0;
const listed = [];
const unexpected = [];
corpus.forEach(({ pattern, urls = [] }, i) => {
  const mine = ours[i];
  let theirs;
  try {
    theirs = new URLPattern(pattern);
  } catch {
    theirs = null;
  }
  const problems = [];
  if (theirs === null && mine.error === undefined) problems.push('the polyfill refuses it, we do not');
  else if (theirs !== null && mine.error !== undefined) problems.push(`we refuse it (${mine.error}), the polyfill does not`);
  else if (theirs !== null) {
    for (const c of components) if (theirs[c] !== mine[c]) problems.push(`${c}: ours ${JSON.stringify(mine[c])}, polyfill ${JSON.stringify(theirs[c])}`);
    urls.forEach((url, k) => {
      if (mine.matches[k] === null) return;
      const matched = theirs.test(url);
      if (matched !== mine.matches[k]) problems.push(`${url}: ours ${mine.matches[k]}, polyfill ${matched}`);
    });
  }
  if (problems.length === 0) {
    agree++;
    if (known.has(pattern)) unexpected.push(`${JSON.stringify(pattern)}\n    listed as a known difference but agrees`);
  } else if (known.has(pattern)) {
    listed.push(`${JSON.stringify(pattern)}: ${known.get(pattern)}`);
  } else {
    unexpected.push(`${JSON.stringify(pattern)}\n    ${problems.join('\n    ')}`);
  }
});
console.log(`agreement: ${agree} of ${corpus.length} patterns (${(100 * agree / corpus.length).toFixed(1)}%)`);
if (listed.length) console.log(`known differences (${listed.length}):\n  ${listed.join('\n  ')}`);
if (unexpected.length) {
  console.log(`unexpected differences (${unexpected.length}):\n  ${unexpected.join('\n  ')}`);
  process.exit(1);
}
