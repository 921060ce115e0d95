// The transport: sends a call to the custom scheme and, once that has failed, by message posting.
// The invoke key stays in this closure. Every built-in that handles the key is taken now, before
// any page script runs: a page that later replaces fetch, Headers, Object.assign, JSON.stringify,
// Function.prototype.call or the host channel's postMessage, or plants getters, setters or toJSON
// on Object.prototype, never sees the key. No object the page can reach ever holds it.
;(function () {
  const osName = __TEMPLATE_os_name__
  const protocolScheme = __TEMPLATE_protocol_scheme__
  const invokeKey = __TEMPLATE_invoke_key__
  const processIpcMessage = __RAW_process_ipc_message_fn__
  const apply = Reflect.apply
  const fetchFn = window.fetch
  const HeadersClass = Headers
  const setHeader = Headers.prototype.set
  const stringify = JSON.stringify
  const sliceText = String.prototype.slice
  const encodeSegment = encodeURIComponent
  const keyMember = stringify('__ORVANE_INVOKE_KEY__') + ':' + stringify(invokeKey)
  const hostChannel = osName === 'windows' ? windowsHostChannel() : webkitHostChannel()

  // Reset with every page load, since the scripts run afresh.
  let customProtocolIpcFailed = false

  // The channel's own postMessage, taken now.
  function boundPost(channel) {
    const post = channel.postMessage
    return (text) => apply(post, channel, [text])
  }

  function windowsHostChannel() {
    const webview = window.chrome && window.chrome.webview
    return webview ? boundPost(webview) : (text) => window.chrome.webview.postMessage(text)
  }

  function webkitHostChannel() {
    const handlers = window.webkit && window.webkit.messageHandlers
    const handler = handlers && handlers.ipc
    return handler
      ? boundPost(handler)
      : (text) => window.webkit.messageHandlers.ipc.postMessage(text)
  }

  if (!('ipc' in window)) {
    Object.defineProperty(window, 'ipc', {
      value: Object.freeze({ postMessage: (text) => hostChannel(text) })
    })
  }

  // WebKitGTK intercepts custom schemes only in their own form, "<scheme>://localhost/...".
  function customSchemeAddress(cmd) {
    const segment = encodeSegment(cmd)
    return osName === 'windows'
      ? `${protocolScheme}://ipc.localhost/${segment}`
      : `ipc://localhost/${segment}`
  }

  function readBody(response) {
    const contentType = (response.headers.get('Content-Type') || '').split(',')[0]
    if (contentType === 'application/json') {
      return response.json()
    }
    if (contentType === 'text/plain') {
      return response.text()
    }
    return response.arrayBuffer()
  }

  // The message is encoded without the key, which is then added to the text as its last member:
  // neither the encoding nor anything it calls is handed an object that holds the key.
  function sendByMessage(message) {
    const options = { ...message.options, customProtocolIpcBlocked: customProtocolIpcFailed }
    const { data } = processIpcMessage({ __proto__: null, ...message, options })
    const text =
      data === '{}'
        ? '{' + keyMember + '}'
        : apply(sliceText, data, [0, -1]) + ',' + keyMember + '}'
    window.ipc.postMessage(text)
  }

  function sendIpcMessage(message) {
    if (customProtocolIpcFailed) {
      sendByMessage(message)
      return
    }
    const { cmd, callback, error, payload, options } = message
    const { contentType, data } = processIpcMessage(payload)
    const headers = new HeadersClass((options && options.headers) || {})
    apply(setHeader, headers, ['Content-Type', contentType])
    apply(setHeader, headers, ['Orvane-Callback', callback])
    apply(setHeader, headers, ['Orvane-Error', error])
    apply(setHeader, headers, ['Orvane-Invoke-Key', invokeKey])
    // No prototype: fetch reads no member the page could have planted on Object.prototype.
    const init = { __proto__: null, method: 'POST', body: data, headers }
    apply(fetchFn, window, [customSchemeAddress(cmd), init])
      .then((response) => {
        const target = response.headers.get('Orvane-Response') === 'ok' ? callback : error
        return readBody(response).then((body) => ({ target, body }))
      })
      .then(
        // Outside the failure path: a callback that throws must not cause a second delivery.
        ({ target, body }) => window.__ORVANE_INTERNALS__.runCallback(target, body),
        (e) => {
          console.warn(
            'IPC custom protocol failed, Orvane will now use the postMessage interface instead',
            e
          )
          customProtocolIpcFailed = true
          sendByMessage(message)
        }
      )
  }

  Object.defineProperty(window.__ORVANE_INTERNALS__, 'postMessage', { value: sendIpcMessage })
})()
