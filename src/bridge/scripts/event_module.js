// Lets the page drop one of its event listeners.
;(function () {
  function unregisterListener(event, eventId) {
    __RAW_unregister_listener_function__
  }

  Object.defineProperty(window, '__ORVANE_EVENT_PLUGIN_INTERNALS__', {
    value: { unregisterListener }
  })
})()
