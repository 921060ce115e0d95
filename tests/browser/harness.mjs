// A real Chromium with the shell's page scripts, a stand-in for the maker's https host, and the
// bridge traffic answered by the shell's own code through the test host program.
//
// Requests to the custom scheme are paused with the DevTools protocol's Fetch domain on the
// browser-level session: it sees CORS preflights and leaves Chromium's CORS checks in force,
// as a web view that intercepts by address prefix does.
import { spawn, execFileSync } from 'node:child_process'
import fs from 'node:fs'
import https from 'node:https'
import os from 'node:os'
import path from 'node:path'
import readline from 'node:readline'
import { chromium } from 'playwright-core'

export const MAKER_HOST = 'quorin.site'
export const MAKER_ORIGIN = `https://${MAKER_HOST}`
export const LOCAL_ORIGIN = 'http://orvane.localhost'
const CHROMIUM = process.env.ZORVIK_CHROMIUM || '/usr/bin/chromium'
const STEP_TIMEOUT = 10000

// Rejects when `promise` has not settled in `ms`: a lost answer fails a test instead of hanging it.
export function within(promise, ms = STEP_TIMEOUT, what = 'step') {
  let timer
  return Promise.race([
    promise,
    new Promise((_resolve, reject) => {
      timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms)
    })
  ]).finally(() => clearTimeout(timer))
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

// The test host program: the scripts and the bridge, over JSON lines.
class Host {
  static async start(args) {
    const program = process.env.ZORVIK_PAGE_SCRIPT_HOST
    if (!program) throw new Error('ZORVIK_PAGE_SCRIPT_HOST is not set')
    const host = new Host()
    host.proc = spawn(program, args, { stdio: ['pipe', 'pipe', 'inherit'] })
    host.pending = new Map()
    host.nextId = 1
    host.diagnostics = []
    const ready = new Promise((resolve, reject) => {
      host.proc.once('exit', (code) => reject(new Error(`host exited with ${code}`)))
      host.onReady = resolve
    })
    readline.createInterface({ input: host.proc.stdout }).on('line', (text) => host.#line(text))
    const first = await within(ready, STEP_TIMEOUT, 'host start')
    host.key = first.key
    host.scripts = first.scripts
    return host
  }

  #line(text) {
    const line = JSON.parse(text)
    if (line.type === 'ready') {
      this.onReady(line)
    } else if (line.type === 'diagnostic') {
      this.diagnostics.push(line.line)
    } else {
      const entry = this.pending.get(line.id)
      if (entry) entry(line)
    }
  }

  // Sends one line; `onLine` receives every answer carrying its id.
  send(line, onLine) {
    const id = this.nextId++
    this.pending.set(id, onLine)
    this.proc.stdin.write(JSON.stringify({ id, ...line }) + '\n')
    return id
  }

  // Resolves with the first answer whose type is one of `finalTypes`.
  ask(line, finalTypes) {
    return within(
      new Promise((resolve) => {
        const id = this.send(line, (answer) => {
          if (finalTypes.includes(answer.type)) {
            this.pending.delete(id)
            resolve(answer)
          }
        })
      }),
      STEP_TIMEOUT,
      `host ${line.type}`
    )
  }

  close() {
    this.proc.stdin.end()
    this.proc.kill()
  }
}

function makeCertificate(dir) {
  const key = path.join(dir, 'key.pem')
  const cert = path.join(dir, 'cert.pem')
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert, '-days', '1',
    '-subj', `/CN=${MAKER_HOST}`, '-addext', `subjectAltName=DNS:${MAKER_HOST}`
  ], { stdio: 'ignore', timeout: STEP_TIMEOUT })
  return { key: fs.readFileSync(key), cert: fs.readFileSync(cert) }
}

// Starts the browser and the maker-host stand-in; pages are added with `env.pages.set()`.
export async function startEnvironment() {
  const env = new Environment()
  await env.start()
  return env
}

class Environment {
  pages = new Map()
  session = null

  async start() {
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorvik-browser-'))
    this.server = https.createServer(makeCertificate(this.dir), (request, response) => {
      const page = this.pages.get(new URL(request.url, MAKER_ORIGIN).pathname)
      response.writeHead(page === undefined ? 404 : 200, { 'Content-Type': 'text/html' })
      response.end(page ?? 'not found')
    })
    await new Promise((resolve) => this.server.listen(0, '127.0.0.1', resolve))
    const port = this.server.address().port
    this.chromium = spawn(CHROMIUM, [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run',
      `--user-data-dir=${path.join(this.dir, 'profile')}`, '--remote-debugging-port=0',
      // The stand-in serves the maker's host name with a certificate of its own.
      `--host-resolver-rules=MAP ${MAKER_HOST}:443 127.0.0.1:${port}`,
      '--ignore-certificate-errors', 'about:blank'
    ], { stdio: ['ignore', 'ignore', 'pipe'], detached: true }) // its own process group
    this.chromiumExited = new Promise((resolve) => this.chromium.once('exit', resolve))
    // Never leave a browser behind, even when the test runner is stopped.
    const killGroup = () => {
      try {
        process.kill(-this.chromium.pid, 'SIGKILL')
      } catch {
        // already gone
      }
    }
    process.once('exit', killGroup)
    for (const signal of ['SIGTERM', 'SIGINT']) {
      process.once(signal, () => {
        killGroup()
        process.exit(1)
      })
    }
    const endpoint = await within(new Promise((resolve, reject) => {
      let text = ''
      this.chromium.stderr.on('data', (data) => {
        text += data
        const match = text.match(/DevTools listening on (ws:\S+)/)
        if (match) resolve(match[1])
      })
      this.chromium.once('exit', (code) => reject(new Error(`chromium exited with ${code}`)))
    }), 20000, 'chromium start')
    this.browser = await within(chromium.connectOverCDP(endpoint), 20000, 'connect')
    this.browserSession = await this.browser.newBrowserCDPSession()
    this.browserSession.on('Fetch.requestPaused', (event) => this.#paused(event))
    await this.browserSession.send('Fetch.enable', {
      patterns: [
        { urlPattern: 'http://ipc.localhost/*' },
        { urlPattern: 'https://ipc.localhost/*' },
        { urlPattern: `${LOCAL_ORIGIN}/*` }
      ]
    })
  }

  async #paused(event) {
    const { requestId, request } = event
    try {
      if (request.url.startsWith(LOCAL_ORIGIN)) {
        // Test pages under the shell's local origin.
        const page = this.pages.get('local:' + new URL(request.url).pathname)
        await this.browserSession.send('Fetch.fulfillRequest', {
          requestId,
          responseCode: page === undefined ? 404 : 200,
          responseHeaders: [{ name: 'Content-Type', value: 'text/html' }],
          body: Buffer.from(page ?? 'not found').toString('base64')
        })
        return
      }
      if (!this.session) {
        await this.browserSession.send('Fetch.failRequest', { requestId, errorReason: 'Aborted' })
        return
      }
      await this.session.exchange(requestId, request)
    } catch (e) {
      // The page may be gone already.
    }
  }

  async openSession(options = {}) {
    if (this.session) await this.session.close()
    this.session = await Session.open(this, options)
    return this.session
  }

  async close() {
    if (this.session) await this.session.close().catch(() => {})
    await this.browser?.close().catch(() => {})
    this.chromium?.kill()
    await within(this.chromiumExited, 5000, 'chromium exit').catch(() => {})
    try {
      process.kill(-this.chromium.pid, 'SIGKILL') // helpers that outlived the browser
    } catch {
      // none left
    }
    this.server.closeAllConnections()
    await new Promise((resolve) => this.server.close(resolve))
    fs.rmSync(this.dir, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 })
  }
}

const HOST_CHANNEL_BINDING = '__zorvikTestHostChannel'

// Stand-ins for the host message channels (WebView2's and WebKitGTK's), installed before the
// shell's scripts: they take the binding the test registered and remove it from the page's view.
const HOST_CHANNEL_SCRIPT = `if (window === window.top) {
  const send = window.${HOST_CHANNEL_BINDING}
  delete window.${HOST_CHANNEL_BINDING}
  const channel = Object.freeze({ postMessage: (text) => send(String(text)) })
  window.chrome = window.chrome || {}
  Object.defineProperty(window.chrome, 'webview', { value: channel })
  Object.defineProperty(window, 'webkit', {
    value: Object.freeze({ messageHandlers: Object.freeze({ ipc: channel }) })
  })
}`

// One page with the shell's scripts and its own host program.
class Session {
  exchanges = [] // every custom-scheme request with what it was answered
  messages = [] // every posted message with the scripts it produced
  console = []
  held = [] // requests the bridge left unanswered
  // Changes to the next request of a method, as a web view could see them: { method, fail }
  // fails it at the network level, { method, headers } alters what reaches the bridge.
  interfere = []

  static async open(env, { hostArgs = [], os: osName } = {}) {
    const session = new Session()
    session.env = env
    session.host = await Host.start([...(osName ? ['--os', osName] : []), ...hostArgs])
    session.context = await env.browser.newContext()
    session.page = await session.context.newPage()
    session.page.on('console', (message) => session.console.push({
      type: message.type(), text: message.text()
    }))
    session.cdp = await session.context.newCDPSession(session.page)
    session.cdp.on('Runtime.bindingCalled', (event) => session.#posted(event))
    await session.cdp.send('Runtime.enable')
    await session.cdp.send('Runtime.addBinding', { name: HOST_CHANNEL_BINDING })
    await session.cdp.send('Page.enable')
    for (const source of [HOST_CHANNEL_SCRIPT, ...session.host.scripts]) {
      await session.cdp.send('Page.addScriptToEvaluateOnNewDocument', { source })
    }
    return session
  }

  get key() {
    return this.host.key
  }

  async goto(url) {
    await within(this.page.goto(url, { waitUntil: 'load', timeout: STEP_TIMEOUT }),
      STEP_TIMEOUT + 1000, `load ${url}`)
  }

  // Evaluates in the page with a deadline.
  evaluate(fn, arg, ms = STEP_TIMEOUT) {
    return within(this.page.evaluate(fn, arg), ms, 'evaluate')
  }

  // Calls internals invoke in the page: { ok, value } or { ok: false, error }, within a deadline.
  // `payload` is a script expression evaluated in the page (so that Maps and buffers are real).
  invoke(cmd, payload, options, ms = 5000) {
    return this.evaluate(
      ({ cmd, payload, options, ms }) => {
        const value = payload === undefined ? undefined : (0, eval)(`(${payload})`)
        const call = window.__ORVANE_INTERNALS__.invoke(cmd, value, options).then(
          (value) => ({ ok: true, value: value instanceof ArrayBuffer
            ? { arrayBuffer: Array.from(new Uint8Array(value)) } : value }),
          (error) => ({ ok: false, error })
        )
        const timeout = new Promise((resolve) =>
          setTimeout(() => resolve({ timedOut: true }), ms))
        return Promise.race([call, timeout])
      },
      { cmd, payload, options, ms },
      ms + 2000
    )
  }

  async exchange(requestId, request) {
    const body = (request.postDataEntries || [])
      .map((entry) => Buffer.from(entry.bytes || '', 'base64'))
    const record = {
      method: request.method,
      url: request.url,
      // Header names compare without regard to case; the page's Headers object lowercases them.
      headers: Object.fromEntries(
        Object.entries(request.headers).map(([name, value]) => [name.toLowerCase(), value])),
      body: Buffer.concat(body),
      response: null
    }
    this.exchanges.push(record)
    const interference = this.interfere.findIndex((i) => i.method === request.method)
    const headers = { ...record.headers }
    if (interference >= 0) {
      const [change] = this.interfere.splice(interference, 1)
      if (change.fail) {
        record.failed = true
        await this.env.browserSession.send('Fetch.failRequest', { requestId, errorReason: 'Failed' })
        return
      }
      Object.assign(headers, change.headers)
      record.alteredHeaders = headers
    }
    const answer = await this.host.ask({
      type: 'request',
      method: request.method,
      url: request.url,
      headers: Object.entries(headers),
      body: record.body.toString('base64')
    }, ['response', 'unanswered'])
    if (answer.type === 'unanswered') {
      record.unanswered = true
      this.held.push(requestId)
      return
    }
    record.response = {
      status: answer.status,
      headers: Object.fromEntries(
        answer.headers.map(([name, value]) => [name.toLowerCase(), value])),
      body: Buffer.from(answer.body, 'base64')
    }
    await this.env.browserSession.send('Fetch.fulfillRequest', {
      requestId,
      responseCode: answer.status,
      responsePhrase: answer.reason || undefined,
      responseHeaders: answer.headers.map(([name, value]) => ({ name, value })),
      body: answer.body
    })
  }

  async #posted(event) {
    if (event.name !== HOST_CHANNEL_BINDING) return
    const record = { text: event.payload, scripts: [] }
    this.messages.push(record)
    const url = this.page.url()
    await new Promise((resolve) => {
      const id = this.host.send({ type: 'message', text: event.payload, url }, (line) => {
        if (line.type === 'script') record.scripts.push(line.script)
        if (line.type === 'done') {
          this.host.pending.delete(id)
          resolve()
        }
      })
    })
    for (const expression of record.scripts) {
      await this.cdp.send('Runtime.evaluate', {
        expression, contextId: event.executionContextId
      }).catch(() => {})
    }
    record.done = true
  }

  // Waits until `predicate` holds over this session, or fails.
  async until(predicate, what, ms = STEP_TIMEOUT) {
    const deadline = Date.now() + ms
    while (!predicate()) {
      if (Date.now() > deadline) throw new Error(`${what}: not seen within ${ms} ms`)
      await sleep(20)
    }
  }

  posts() {
    return this.exchanges.filter((e) => e.method === 'POST')
  }

  async close() {
    for (const requestId of this.held) {
      await this.env.browserSession.send('Fetch.failRequest', {
        requestId, errorReason: 'Aborted'
      }).catch(() => {})
    }
    await this.context.close().catch(() => {})
    this.host.close()
    if (this.env.session === this) this.env.session = null
  }
}
