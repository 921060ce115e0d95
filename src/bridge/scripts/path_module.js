// The platform's path separator and list delimiter, for the path module.
;(function () {
  Object.defineProperty(window.__ORVANE_INTERNALS__.plugins, 'path', {
    value: { sep: __TEMPLATE_sep__, delimiter: __TEMPLATE_delimiter__ }
  })
})()
