// Tells the page which window and web view host it; the labels arrive as JSON strings.
;(function () {
  Object.defineProperty(window.__ORVANE_INTERNALS__, 'metadata', {
    value: {
      currentWindow: { label: __RAW_window_label__ },
      currentWebview: { label: __RAW_webview_label__ }
    }
  })
})()
