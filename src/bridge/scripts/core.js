// The page's call interface: callbacks by random id, invoke with its promise, file addresses.
;(function () {
  const internals = window.__ORVANE_INTERNALS__
  const osName = __TEMPLATE_os_name__
  const protocolScheme = __TEMPLATE_protocol_scheme__
  const callbacks = new Map()
  const queue = []
  let queueTimer = null

  function randomId() {
    return window.crypto.getRandomValues(new Uint32Array(1))[0]
  }

  function unregisterCallback(id) {
    callbacks.delete(id)
  }

  // Ids are not checked for uniqueness: a collision replaces the earlier callback.
  function transformCallback(callback, once) {
    const id = randomId()
    callbacks.set(id, (data) => {
      if (once) {
        unregisterCallback(id)
      }
      return callback && callback(data)
    })
    return id
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id)
    if (callback) {
      callback(data)
    } else {
      console.warn(
        `[Orvane] callback id ${id} not found; the page may have been reloaded ` +
          'while a native operation was still running'
      )
    }
  }

  function sendQueued() {
    if (!internals.ipc) {
      return
    }
    clearInterval(queueTimer)
    queueTimer = null
    for (const message of queue.splice(0)) {
      internals.ipc(message)
    }
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((response) => {
        resolve(response)
        unregisterCallback(error)
      }, true)
      const error = transformCallback((e) => {
        reject(e)
        unregisterCallback(callback)
      }, true)
      const message = { cmd, callback, error, payload, options }
      if (internals.ipc) {
        internals.ipc(message)
        return
      }
      queue.push(message)
      if (queueTimer === null) {
        queueTimer = setInterval(sendQueued, 50)
      }
    })
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    const path = encodeURIComponent(filePath)
    return osName === 'windows'
      ? `${protocolScheme}://${protocol}.localhost/${path}`
      : `${protocol}://localhost/${path}`
  }

  const members = {
    convertFileSrc,
    transformCallback,
    unregisterCallback,
    runCallback,
    callbacks,
    invoke
  }
  for (const [name, value] of Object.entries(members)) {
    Object.defineProperty(internals, name, { value })
  }
})()
