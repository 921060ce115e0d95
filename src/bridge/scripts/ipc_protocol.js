// The transport: sends a call to the custom scheme and, once that has failed, by message posting.
// The invoke key stays in this closure; fetch and the host channel are taken now, before any
// page script could replace them and read the key off a call.
;(function () {
  const osName = __TEMPLATE_os_name__
  const protocolScheme = __TEMPLATE_protocol_scheme__
  const invokeKey = __TEMPLATE_invoke_key__
  const processIpcMessage = __RAW_process_ipc_message_fn__
  const fetchFn = window.fetch.bind(window)
  const hostChannel = osName === 'windows' ? windowsHostChannel() : webkitHostChannel()

  // Reset with every page load, since the scripts run afresh.
  let customProtocolIpcFailed = false

  function windowsHostChannel() {
    const webview = window.chrome && window.chrome.webview
    return webview
      ? (text) => webview.postMessage(text)
      : (text) => window.chrome.webview.postMessage(text)
  }

  function webkitHostChannel() {
    const handlers = window.webkit && window.webkit.messageHandlers
    const handler = handlers && handlers.ipc
    return handler
      ? (text) => handler.postMessage(text)
      : (text) => window.webkit.messageHandlers.ipc.postMessage(text)
  }

  if (!('ipc' in window)) {
    Object.defineProperty(window, 'ipc', {
      value: Object.freeze({ postMessage: (text) => hostChannel(text) })
    })
  }

  // WebKitGTK intercepts custom schemes only in their own form, "<scheme>://localhost/...".
  function customSchemeAddress(cmd) {
    const segment = encodeURIComponent(cmd)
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

  function sendByMessage(message) {
    const options = Object.assign({}, message.options, {
      customProtocolIpcBlocked: customProtocolIpcFailed
    })
    const { data } = processIpcMessage(
      Object.assign({}, message, { options, __ORVANE_INVOKE_KEY__: invokeKey })
    )
    window.ipc.postMessage(data)
  }

  function sendIpcMessage(message) {
    if (customProtocolIpcFailed) {
      sendByMessage(message)
      return
    }
    const { cmd, callback, error, payload, options } = message
    const { contentType, data } = processIpcMessage(payload)
    const headers = new Headers((options && options.headers) || {})
    headers.set('Content-Type', contentType)
    headers.set('Orvane-Callback', callback)
    headers.set('Orvane-Error', error)
    headers.set('Orvane-Invoke-Key', invokeKey)
    fetchFn(customSchemeAddress(cmd), { method: 'POST', body: data, headers })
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
