// First script of every page: marks the page as shown by the shell and provides the internals
// object the other scripts fill in. A page that already has one keeps it.
;(function () {
  Object.defineProperty(window, 'isOrvane', { value: true })
  if (!('__ORVANE_INTERNALS__' in window)) {
    Object.defineProperty(window, '__ORVANE_INTERNALS__', { value: { plugins: {} } })
  }
})()
