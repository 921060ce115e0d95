// Which page-to-shell pattern is in force, frozen all the way down so no page can alter it.
;(function () {
  function deepFreeze(value) {
    if (value !== null && typeof value === 'object' && !Object.isFrozen(value)) {
      for (const key of Object.getOwnPropertyNames(value)) {
        deepFreeze(value[key])
      }
      Object.freeze(value)
    }
    return value
  }
  Object.defineProperty(window.__ORVANE_INTERNALS__, '__ORVANE_PATTERN__', {
    value: deepFreeze(__TEMPLATE_pattern__)
  })
})()
