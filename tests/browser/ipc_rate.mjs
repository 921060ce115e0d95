// Prints the calls per second a page reaches through the custom scheme in this harness:
// refused calls of the maker's page, one after another and 100 at a time; message posting for
// comparison.
// Usage: node ipc_rate.mjs <page_script_host>
import { startEnvironment, MAKER_ORIGIN } from './harness.mjs'

process.env.ZORVIK_PAGE_SCRIPT_HOST ||= process.argv[2]
const env = await startEnvironment()
env.pages.set('/vantor/', '<!doctype html><p>rate</p>')
async function report(label, os) {
  const s = await env.openSession({ os })
  await s.goto(`${MAKER_ORIGIN}/vantor/`)
  const measure = (mode) => s.evaluate(async (mode) => {
    const invoke = () => window.__ORVANE_INTERNALS__.invoke('plugin:app|version').catch(() => {})
    const run = async (n) => {
      if (mode === 'sequential') {
        for (let i = 0; i < n; ++i) await invoke()
      } else {
        for (let i = 0; i < n; i += 100) await Promise.all(Array.from({ length: 100 }, invoke))
      }
    }
    await run(100) // warm-up: preflight cache, code paths
    const n = mode === 'sequential' ? 500 : 2000
    const start = performance.now()
    await run(n)
    return { calls: n, seconds: (performance.now() - start) / 1000 }
  }, mode, 120000)
  for (const mode of ['sequential', '100 concurrent']) {
    const { calls, seconds } = await measure(mode)
    console.log(`${label}, ${mode}: ${(calls / seconds).toFixed(0)} calls/s ` +
      `(${calls} calls in ${seconds.toFixed(2)} s)`)
  }
  const preflights = s.exchanges.filter((e) => e.method === 'OPTIONS').length
  console.log(`${label}: ${s.posts().length} custom-scheme calls, ${preflights} preflights, ` +
    `${s.messages.length} posted messages`)
  await s.close()
}

try {
  await report('custom scheme', 'windows')
  // Chromium cannot load "ipc:" addresses, so the Linux form falls back to message posting.
  await report('message posting', 'linux')
} finally {
  await env.close()
}
