// The shell's page scripts in Chromium, against the shell's own bridge.
import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { LOCAL_ORIGIN, MAKER_ORIGIN, startEnvironment, within } from './harness.mjs'

const APP = `${MAKER_ORIGIN}/vantor/`
const LOCAL = `${LOCAL_ORIGIN}/`
const refusal = (cmd) => `Command ${cmd} not allowed by ACL`
const FALLBACK_WARNING =
  'IPC custom protocol failed, Orvane will now use the postMessage interface instead'

let env
before(async () => {
  env = await startEnvironment()
  env.pages.set('/vantor/', `<!doctype html><html><head><script>
    // The first page script: the shell's scripts must already have run.
    window.seenByFirstPageScript = {
      internals: typeof window.__ORVANE_INTERNALS__,
      invoke: typeof (window.__ORVANE_INTERNALS__ || {}).invoke
    }
  </script></head><body>
    <iframe id="same-origin" src="/vantor/frame"></iframe>
    <div id="empty" data-orvane-drag-region style="padding: 20px; width: 200px">
      <span id="empty-child">child</span></div>
    <div id="deep" data-orvane-drag-region="deep" style="padding: 20px; width: 200px">
      <div><span id="deep-child">descendant</span></div>
      <button id="deep-button">button</button>
      <button id="true-button" data-orvane-drag-region="true">drag button</button></div>
    <div data-orvane-drag-region="false" style="padding: 20px; width: 200px">
      <div><span id="false-child">descendant</span></div></div>
    <title-bar id="shadow-host" data-orvane-drag-region></title-bar>
    <title-bar id="shadow-host-with-button" data-orvane-drag-region button></title-bar>
    <script>
      // A title bar drawn inside an open shadow root: the document sees the host as the target.
      customElements.define('title-bar', class extends HTMLElement {
        connectedCallback() {
          const root = this.attachShadow({ mode: 'open' })
          root.innerHTML = this.hasAttribute('button')
            ? '<div style="padding: 20px; width: 200px"><button>close</button></div>'
            : '<div style="padding: 20px; width: 200px"><span>title</span></div>'
        }
      })
      window.lastMousedown = null
      window.addEventListener('mousedown', (e) => { window.lastMousedown = e }, true)
    </script>
  </body></html>`)
  env.pages.set('/vantor/frame', '<!doctype html><p>frame</p>')
  env.pages.set('local:/', '<!doctype html><p>local page</p>')
})
after(async () => {
  await env?.close()
})

// Every global the scripts define, with its kind, and whether each is read-only.
function describeGlobals() {
  const internals = window.__ORVANE_INTERNALS__
  const fixed = (object, name) => {
    const d = Object.getOwnPropertyDescriptor(object, name)
    return d !== undefined && !d.writable && !d.configurable && !d.enumerable
  }
  const names = [
    [window, 'isOrvane'], [window, '__ORVANE_INTERNALS__'], [window, 'ipc'],
    [window, '__ORVANE_EVENT_PLUGIN_INTERNALS__'],
    [window, '__internal_unstable_listeners_function_id__'],
    ...['metadata', '__ORVANE_PATTERN__', 'ipc', 'postMessage', 'convertFileSrc',
      'transformCallback', 'unregisterCallback', 'runCallback', 'callbacks', 'invoke']
      .map((n) => [internals, n]),
    [internals.plugins, 'path']
  ]
  return {
    allFixed: names.filter(([o, n]) => !fixed(o, n)).map(([, n]) => n),
    isOrvane: window.isOrvane,
    metadata: internals.metadata,
    pattern: internals.__ORVANE_PATTERN__,
    patternFrozen: Object.isFrozen(internals.__ORVANE_PATTERN__),
    ipcFrozen: Object.isFrozen(internals.ipc) && Object.isFrozen(window.ipc),
    path: internals.plugins.path,
    callbacksIsMap: internals.callbacks instanceof Map,
    unregisterListener: typeof window.__ORVANE_EVENT_PLUGIN_INTERNALS__.unregisterListener,
    prototypeFrozen: Object.isFrozen(Object.prototype),
    seenByFirstPageScript: window.seenByFirstPageScript
  }
}

describe('remote page at the maker host', () => {
  let s
  before(async () => {
    s = await env.openSession({ os: 'windows' })
    await s.goto(APP)
  })
  after(() => s.close())

  test('globals exist before the page scripts, read-only, with their values', async () => {
    const g = await s.evaluate(describeGlobals)
    assert.deepEqual(g.allFixed, [])
    assert.equal(g.isOrvane, true)
    assert.deepEqual(g.metadata, { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } })
    assert.deepEqual(g.pattern, { pattern: 'brownfield' })
    assert.ok(g.patternFrozen && g.ipcFrozen && g.callbacksIsMap)
    assert.deepEqual(g.path, { sep: '\\', delimiter: ';' })
    assert.equal(g.unregisterListener, 'function')
    assert.equal(g.prototypeFrozen, false)
    assert.deepEqual(g.seenByFirstPageScript,
      { internals: 'object', invoke: 'function' })
  })

  test('an iframe gets none of the globals', async () => {
    const frame = s.page.frames().find((f) => f.url().endsWith('/vantor/frame'))
    assert.ok(frame, 'the iframe loaded')
    const seen = await within(frame.evaluate(() => ['isOrvane', '__ORVANE_INTERNALS__', 'ipc',
      '__ORVANE_EVENT_PLUGIN_INTERNALS__', '__internal_unstable_listeners_function_id__']
      .filter((n) => n in window)), 5000, 'frame evaluate')
    assert.deepEqual(seen, [])
  })

  test('no global holds the invoke key, not even in a function text', async () => {
    const holders = await s.evaluate((key) => {
      const found = []
      const seen = new Set()
      const visit = (value, where, depth) => {
        if (depth > 6 || value === null || seen.has(value)) return
        if (typeof value === 'string') {
          if (value.includes(key)) found.push(where)
          return
        }
        if (typeof value !== 'object' && typeof value !== 'function') return
        seen.add(value)
        if (typeof value === 'function' && Function.prototype.toString.call(value).includes(key)) {
          found.push(where + ' (source)')
        }
        let names = []
        try { names = Object.getOwnPropertyNames(value) } catch { return }
        for (const name of names) {
          let child
          try { child = value[name] } catch { continue }
          visit(child, `${where}.${name}`, depth + 1)
        }
        if (value instanceof Map) for (const [k, v] of value) visit(v, `${where}[${k}]`, depth + 1)
      }
      visit(window, 'window', 0)
      return found
    }, s.key)
    assert.deepEqual(holders, [])
  })

  test('refused commands reject with the policy text over the custom scheme', async () => {
    for (const cmd of ['plugin:window|title', 'plugin:app|version']) {
      const result = await s.invoke(cmd)
      assert.deepEqual(result, { ok: false, error: refusal(cmd) })
      const post = s.posts().find((e) => decodeURIComponent(new URL(e.url).pathname.slice(1)) === cmd)
      assert.ok(post, `the ${cmd} call went over the custom scheme`)
      assert.equal(post.url, 'http://ipc.localhost/' + encodeURIComponent(cmd))
      assert.equal(post.headers.origin, MAKER_ORIGIN)
      assert.equal(post.headers['orvane-invoke-key'], s.key)
      assert.match(post.headers['orvane-callback'], /^\d+$/)
      assert.match(post.headers['orvane-error'], /^\d+$/)
      assert.equal(post.response.status, 200)
      assert.equal(post.response.headers['orvane-response'], 'error')
      assert.equal(post.response.headers['content-type'], 'application/json')
      assert.equal(post.response.body.toString(), JSON.stringify(refusal(cmd)))
    }
    // Chromium asked first, and the bridge answered the preflight itself.
    const preflight = s.exchanges.find((e) => e.method === 'OPTIONS')
    assert.ok(preflight, 'a CORS preflight reached the bridge')
    assert.equal(preflight.response.status, 200)
    assert.equal(preflight.response.headers['access-control-allow-headers'], '*')
    assert.equal(preflight.response.headers['access-control-allow-origin'], '*')
  })

  test('a malformed request rejects with the 500 text', async () => {
    s.interfere.push({ method: 'POST', headers: { 'content-type': 'text/plain' } })
    const result = await s.invoke('plugin:app|version')
    assert.deepEqual(result, { ok: false, error: 'content type text/plain is not implemented' })
    const post = s.posts().at(-1)
    assert.equal(post.response.status, 500)
    assert.equal(post.response.headers['content-type'], 'text/plain')
  })

  test('page headers travel with the call, under the ones the transport sets', async () => {
    const before = s.posts().length
    await s.invoke('plugin:app|version', '{}', {
      headers: { 'X-Page': 'yes', 'Orvane-Callback': '1', 'Content-Type': 'text/html' }
    })
    const post = s.posts()[before]
    assert.equal(post.headers['x-page'], 'yes')
    assert.notEqual(post.headers['orvane-callback'], '1')
    assert.equal(post.headers['content-type'], 'application/json')
  })

  test('100 concurrent calls each reach their own callbacks', async () => {
    const results = await s.evaluate(() => Promise.all(Array.from({ length: 100 }, (_, i) =>
      window.__ORVANE_INTERNALS__.invoke('plugin:window|title_' + i).catch((e) => e))))
    assert.deepEqual(results, Array.from({ length: 100 }, (_, i) => refusal('plugin:window|title_' + i)))
    assert.equal(await s.evaluate(() => window.__ORVANE_INTERNALS__.callbacks.size), 0)
  })

  test('a wrong key gets no answer on either transport', async () => {
    const diagnostics = s.host.diagnostics.length
    const custom = await s.evaluate(async (key) => {
      const call = fetch('http://ipc.localhost/' + encodeURIComponent('plugin:app|version'), {
        method: 'POST',
        body: '{}',
        headers: {
          'Content-Type': 'application/json', 'Orvane-Callback': '1', 'Orvane-Error': '2',
          'Orvane-Invoke-Key': key
        }
      }).then(() => 'answered', () => 'failed')
      return Promise.race([call, new Promise((r) => setTimeout(() => r('pending'), 1500))])
    }, s.key.slice(0, -1) + (s.key.endsWith('0') ? '1' : '0'))
    assert.equal(custom, 'pending')
    assert.equal(s.exchanges.at(-1).unanswered, true)

    const messagesBefore = s.messages.length
    await s.evaluate(() => window.ipc.postMessage(JSON.stringify({
      cmd: 'plugin:app|version', callback: 1, error: 2, payload: {},
      options: { customProtocolIpcBlocked: true }, __ORVANE_INVOKE_KEY__: 'wrong'
    })))
    await s.until(() => s.messages.length > messagesBefore && s.messages.at(-1).done, 'message')
    assert.deepEqual(s.messages.at(-1).scripts, [])
    const lines = s.host.diagnostics.slice(diagnostics)
    assert.equal(lines.length, 2)
    for (const line of lines) assert.ok(!line.includes(s.key), 'the log line hides the key')
  })

  test('an unknown callback id only warns', async () => {
    const warnings = s.console.length
    await s.evaluate(() => window.__ORVANE_INTERNALS__.runCallback(12345, 'late'))
    await s.until(() => s.console.length > warnings, 'console warning')
    const message = s.console.at(-1)
    assert.equal(message.type, 'warning')
    assert.match(message.text, /callback id 12345 not found/)
  })

  test('events: listen, emit and unlisten scripts of the shell reach page callbacks', async () => {
    const handler = await s.evaluate(() => {
      window.receivedEvents = []
      return window.__ORVANE_INTERNALS__.transformCallback((e) => window.receivedEvents.push(e))
    })
    const forms = await s.host.ask({
      type: 'event-scripts', event: 'zorvik://it\'s', target: { kind: 'Any' }, listener: 5,
      handler, payload: '{"n":1}', ids: [5, 6]
    }, ['event-scripts'])
    await s.evaluate(forms.listen)
    await s.evaluate(forms.emit)
    assert.deepEqual(await s.evaluate(() => window.receivedEvents),
      [{ event: 'zorvik://it\'s', payload: { n: 1 }, id: 5 }])
    await s.evaluate(() => window.__ORVANE_EVENT_PLUGIN_INTERNALS__.unregisterListener('zorvik://it\'s', 5))
    await s.evaluate(forms.emit)
    assert.equal(await s.evaluate(() => window.receivedEvents.length), 1)
    assert.equal(await s.evaluate((id) => window.__ORVANE_INTERNALS__.callbacks.has(id), handler), false)
  })

  test('template values with quotes and backslashes survive embedding', async () => {
    const value = { text: 'it\'s a \\ back\\\\slash, "quoted", </script> \u2028 ☃' }
    const filled = await s.host.ask({
      type: 'fill', template: 'window.probe = __TEMPLATE_probe__', json: { probe: value }
    }, ['filled'])
    await s.evaluate(filled.text)
    assert.deepEqual(await s.evaluate(() => window.probe), value)
  })
})

describe('drag regions', () => {
  let s
  before(async () => {
    s = await env.openSession({ os: 'windows' })
    await s.goto(APP)
  })
  after(() => s.close())

  const commandsOf = (exchanges) => exchanges.filter((e) => e.method === 'POST')
    .map((e) => decodeURIComponent(new URL(e.url).pathname.slice(1)))

  // Press, then wait until the press either invoked its commands or was left to the page.
  async function press(selector, { position, double = false } = {}) {
    const before = s.exchanges.length
    const locator = s.page.locator(selector)
    if (double) await locator.dblclick({ position, timeout: 5000 })
    else await locator.click({ position, timeout: 5000 })
    const prevented = await s.evaluate(() => window.lastMousedown.defaultPrevented)
    const expected = double ? 2 : 1
    if (prevented) {
      await s.until(() => commandsOf(s.exchanges.slice(before)).length >= expected &&
        s.posts().every((e) => e.response), 'drag command')
    }
    return { prevented, commands: commandsOf(s.exchanges.slice(before)) }
  }

  const corner = { x: 3, y: 3 }
  const table = [
    ['the element whose attribute is empty', '#empty', corner, true],
    ['a child of that element', '#empty-child', undefined, false],
    ['a descendant of a "deep" region', '#deep-child', undefined, true],
    ['the "deep" region itself', '#deep', corner, true],
    ['a BUTTON without the attribute in a "deep" region', '#deep-button', undefined, false],
    ['a BUTTON whose own attribute is "true"', '#true-button', undefined, true],
    ['a descendant of a "false" region', '#false-child', undefined, false],
    ['the shadow content of a region host', '#shadow-host span', undefined, true],
    ['a BUTTON in the shadow content of a region host', '#shadow-host-with-button button',
      undefined, false]
  ]
  for (const [name, selector, position, drags] of table) {
    test(`press on ${name}: ${drags ? 'drag' : 'no drag'}`, async () => {
      const { prevented, commands } = await press(selector, { position })
      assert.equal(prevented, drags)
      assert.deepEqual(commands, drags ? ['plugin:window|start_dragging'] : [])
    })
  }

  test('a double click starts dragging, then toggles maximisation', async () => {
    const { commands } = await press('#empty', { position: corner, double: true })
    assert.deepEqual(commands, ['plugin:window|start_dragging', 'plugin:window|internal_toggle_maximize'])
    const last = s.posts().at(-1)
    assert.equal(last.response.body.toString(),
      JSON.stringify(refusal('plugin:window|internal_toggle_maximize')))
  })

  test('a right-button press is left to the page', async () => {
    const before = s.exchanges.length
    await s.page.locator('#empty').click({ position: corner, button: 'right', timeout: 5000 })
    assert.equal(await s.evaluate(() => window.lastMousedown.defaultPrevented), false)
    await s.invoke('plugin:app|version')
    assert.deepEqual(commandsOf(s.exchanges.slice(before)), ['plugin:app|version'])
  })
})

describe('fallback to message posting', () => {
  let s
  before(async () => {
    s = await env.openSession({ os: 'windows' })
    await s.goto(APP)
  })
  after(() => s.close())

  test('one failed request moves the page to message posting until it reloads', async () => {
    s.interfere.push({ method: 'POST', fail: true })
    const first = await s.invoke('plugin:window|title')
    assert.deepEqual(first, { ok: false, error: refusal('plugin:window|title') })
    assert.equal(s.posts().length, 1)
    assert.ok(s.posts()[0].failed)
    assert.ok(s.console.some((m) => m.type === 'warning' && m.text.startsWith(FALLBACK_WARNING)))
    assert.equal(s.messages.length, 1)
    const posted = JSON.parse(s.messages[0].text)
    assert.equal(posted.cmd, 'plugin:window|title')
    assert.equal(posted.options.customProtocolIpcBlocked, true)
    assert.equal(posted.__ORVANE_INVOKE_KEY__, s.key)
    assert.match(s.messages[0].scripts[0], /^window\.__ORVANE_INTERNALS__\.runCallback\(\d+, /)

    // Later calls go straight to message posting.
    const second = await s.invoke('plugin:app|version', 'new Map([["a", 1]])')
    assert.deepEqual(second, { ok: false, error: refusal('plugin:app|version') })
    assert.equal(s.posts().length, 1)
    assert.equal(s.messages.length, 2)
    assert.deepEqual(JSON.parse(s.messages[1].text).payload, { a: 1 })

    // A reload starts over with the custom scheme.
    await s.goto(APP)
    const third = await s.invoke('plugin:app|version')
    assert.deepEqual(third, { ok: false, error: refusal('plugin:app|version') })
    assert.equal(s.posts().length, 2)
    assert.equal(s.messages.length, 2)
  })
})

describe('payload encodings, echoed by an application command under the local origin', () => {
  let s
  before(async () => {
    s = await env.openSession({ os: 'windows' })
    await s.goto(LOCAL)
  })
  after(() => s.close())

  // [name, payload built in the page, request content type, request body, echoed value]
  const table = [
    ['a plain array travels raw', '[1, 2, 3]', 'application/octet-stream', '1,2,3',
      { arrayBuffer: [...Buffer.from('1,2,3')] }],
    ['a Uint8Array travels raw', 'new Uint8Array([1, 2, 255])', 'application/octet-stream',
      Buffer.from([1, 2, 255]), { arrayBuffer: [1, 2, 255] }],
    ['an ArrayBuffer travels raw', 'new Uint8Array([7, 0]).buffer', 'application/octet-stream',
      Buffer.from([7, 0]), { arrayBuffer: [7, 0] }],
    ['a Uint8Array member becomes numbers', '({ data: new Uint8Array([1, 2, 255]) })',
      'application/json', '{"data":[1,2,255]}', { data: [1, 2, 255] }],
    ['a Map member becomes an object', '({ m: new Map([["a", 1], ["b", [2]]]) })',
      'application/json', '{"m":{"a":1,"b":[2]}}', { m: { a: 1, b: [2] } }],
    ['an ArrayBuffer member becomes numbers', '({ b: new Uint8Array([9]).buffer })',
      'application/json', '{"b":[9]}', { b: [9] }],
    ['a member with the IPC key is converted by it',
      '({ x: { __ORVANE_TO_IPC_KEY__: () => "converted" } })',
      'application/json', '{"x":"converted"}', { x: 'converted' }]
  ]
  for (const [name, payload, contentType, body, echoed] of table) {
    test(name, async () => {
      const result = await s.evaluate(async (payload) => {
        const value = await window.__ORVANE_INTERNALS__.invoke('echo', (0, eval)(`(${payload})`))
        return value instanceof ArrayBuffer ? { arrayBuffer: Array.from(new Uint8Array(value)) } : value
      }, payload)
      const post = s.posts().at(-1)
      assert.equal(post.headers['content-type'], contentType)
      assert.deepEqual(post.body, Buffer.from(body))
      assert.equal(post.response.headers['orvane-response'], 'ok')
      assert.deepEqual(result, echoed)
    })
  }

  test('a success over message posting reaches the success callback', async () => {
    s.interfere.push({ method: 'POST', fail: true })
    assert.deepEqual(await s.invoke('echo', '{ big: "x".repeat(20000) }'),
      { ok: true, value: { big: 'x'.repeat(20000) } })
    assert.deepEqual(await s.invoke('echo', '[1, 2]'), { ok: true, value: [1, 2] })
  })
})

// Replaces, after load, every built-in a transport could hand the key to, with versions that
// record whether any value they are given (or their receiver) holds the key.
function patchBuiltInsToWatchFor(key) {
  const apply = Reflect.apply
  const ownKeys = Reflect.ownKeys
  const describe = Reflect.getOwnPropertyDescriptor
  const OriginalHeaders = Headers
  const headerEntries = Headers.prototype.entries
  const hasInstance = Function.prototype[Symbol.hasInstance]
  const leaks = (window.keyLeaks = [])
  const holdsKey = (value, depth = 0) => {
    if (typeof value === 'string') return value.includes(key)
    if (value === null || (typeof value !== 'object' && typeof value !== 'function') ||
      depth > 3 || value === window || value === document || value instanceof Node) {
      return false
    }
    if (value instanceof OriginalHeaders) {
      for (const [, v] of apply(headerEntries, value, [])) if (v.includes(key)) return true
    }
    for (const name of ownKeys(value)) {
      const d = describe(value, name)
      if (d && 'value' in d && holdsKey(d.value, depth + 1)) return true
    }
    return false
  }
  const watch = (name, receiver, args) => {
    if (holdsKey(receiver) || holdsKey(args)) leaks.push(name)
  }
  const wrap = (owner, name) => {
    const original = owner[name]
    owner[name] = function (...args) {
      watch(name, this, args)
      return new.target ? Reflect.construct(original, args, new.target) : apply(original, this, args)
    }
  }
  wrap(Headers.prototype, 'set')
  wrap(Headers.prototype, 'append')
  wrap(Object, 'assign')
  wrap(JSON, 'stringify')
  wrap(String.prototype, 'slice')
  wrap(window, 'fetch')
  wrap(Function.prototype, 'call')
  wrap(Function.prototype, 'apply')
  window.Headers = class extends OriginalHeaders {
    constructor(init) {
      super(init)
      watch('Headers', this, [init])
    }
  }
  for (const type of [Map, Uint8Array, ArrayBuffer]) {
    Object.defineProperty(type, Symbol.hasInstance, {
      value(v) {
        watch('instanceof', v, [])
        return apply(hasInstance, this, [v])
      }
    })
  }
  Object.defineProperty(Object.prototype, '__ORVANE_INVOKE_KEY__', {
    set(v) { watch('setter', this, [v]) }, configurable: true
  })
  Object.defineProperty(Object.prototype, 'toJSON', {
    value(_key) { watch('toJSON', this, []); return this }, configurable: true, writable: true
  })
  for (const member of ['signal', 'credentials', 'mode', 'referrer', 'priority']) {
    Object.defineProperty(Object.prototype, member, {
      get() { watch('init ' + member, this, []); return undefined }, configurable: true
    })
  }
}

describe('built-ins replaced after load', () => {
  test('the key reaches no replaced built-in on either transport, and calls still work', async () => {
    const s = await env.openSession({ os: 'windows' })
    try {
      await s.goto(APP)
      await s.evaluate(patchBuiltInsToWatchFor, s.key)
      assert.deepEqual(await s.invoke('plugin:app|version', '{ m: new Map([["a", 1]]) }'),
        { ok: false, error: refusal('plugin:app|version') })
      assert.equal(s.posts().at(-1).headers['orvane-invoke-key'], s.key)

      s.interfere.push({ method: 'POST', fail: true })
      assert.deepEqual(await s.invoke('plugin:window|title', '{ b: new Uint8Array([1]) }'),
        { ok: false, error: refusal('plugin:window|title') })
      const posted = JSON.parse(s.messages.at(-1).text)
      assert.equal(posted.__ORVANE_INVOKE_KEY__, s.key)
      assert.deepEqual(posted.payload, { b: [1] })
      assert.equal(posted.options.customProtocolIpcBlocked, true)

      assert.deepEqual(await s.evaluate(() => window.keyLeaks), [])
    } finally {
      await s.close()
    }
  })
})

describe('address forms', () => {
  const cases = [
    ['windows', [], 'http://ipc.localhost/', 'http://asset.localhost/C%3A%5Cx%20y.png', '\\'],
    ['windows', ['--https'], 'https://ipc.localhost/', 'https://asset.localhost/C%3A%5Cx%20y.png', '\\'],
    ['linux', [], 'ipc://localhost/', 'asset://localhost/C%3A%5Cx%20y.png', '/']
  ]
  for (const [osName, hostArgs, address, fileSrc, sep] of cases) {
    test(`${osName} ${hostArgs.join(' ')}`.trim(), async () => {
      const s = await env.openSession({ os: osName, hostArgs })
      try {
        await s.goto(APP)
        const page = await s.evaluate(() => ({
          fileSrc: window.__ORVANE_INTERNALS__.convertFileSrc('C:\\x y.png'),
          custom: window.__ORVANE_INTERNALS__.convertFileSrc('C:\\x y.png', 'orvane'),
          sep: window.__ORVANE_INTERNALS__.plugins.path.sep
        }))
        assert.equal(page.fileSrc, fileSrc)
        assert.equal(page.custom, fileSrc.replace('asset', 'orvane'))
        assert.equal(page.sep, sep)
        const result = await s.invoke('plugin:app|version')
        assert.deepEqual(result, { ok: false, error: refusal('plugin:app|version') })
        const target = address + encodeURIComponent('plugin:app|version')
        if (osName === 'linux') {
          // Chromium has no handler for "ipc:": the request fails and the call falls back.
          assert.equal(s.posts().length, 0)
          assert.ok(s.console.some((m) => m.text.includes(target)), 'Chromium names the address')
          assert.equal(s.messages.length, 1)
        } else {
          assert.equal(s.posts()[0].url, target)
        }
      } finally {
        await s.close()
      }
    })
  }
})

describe('options', () => {
  test('freeze-prototype freezes Object.prototype and calls still work', async () => {
    const s = await env.openSession({ os: 'windows', hostArgs: ['--freeze-prototype'] })
    try {
      await s.goto(APP)
      assert.equal(await s.evaluate(() => Object.isFrozen(Object.prototype)), true)
      assert.deepEqual(await s.invoke('plugin:app|version'),
        { ok: false, error: refusal('plugin:app|version') })
    } finally {
      await s.close()
    }
  })

  test('an invoke key with a quote and a backslash still matches', async () => {
    const key = 'k\'e\\y"0123456789abc'
    const s = await env.openSession({ os: 'windows', hostArgs: ['--invoke-key', key] })
    try {
      await s.goto(APP)
      assert.deepEqual(await s.invoke('plugin:app|version'),
        { ok: false, error: refusal('plugin:app|version') })
      assert.equal(s.posts()[0].headers['orvane-invoke-key'], key)
    } finally {
      await s.close()
    }
  })
})
