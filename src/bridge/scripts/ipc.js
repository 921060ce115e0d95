// The pattern switch: the single entry through which every call leaves the page.
;(function () {
  const pattern = window.__ORVANE_INTERNALS__.__ORVANE_PATTERN__.pattern
  const isolationOrigin = __TEMPLATE_isolation_origin__

  function ipc(message) {
    if (pattern === 'brownfield') {
      window.__ORVANE_INTERNALS__.postMessage(message)
      return
    }
    console.error(`pattern "${pattern}" (isolation origin "${isolationOrigin}") cannot send calls`)
  }

  Object.defineProperty(window.__ORVANE_INTERNALS__, 'ipc', { value: Object.freeze(ipc) })
})()
