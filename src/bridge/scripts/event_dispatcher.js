// Delivers an event the shell emits to the listeners the page registered for it.
;(function () {
  function dispatch(eventData, ids) {
    const all = window.__internal_unstable_listeners_object_id__
    const listeners = all && Object.prototype.hasOwnProperty.call(all, eventData.event)
      ? all[eventData.event]
      : undefined
    if (!listeners) {
      return
    }
    for (const id of ids) {
      const listener = listeners[id]
      if (listener) {
        eventData.id = id
        window.__ORVANE_INTERNALS__.runCallback(listener.handlerId, eventData)
      }
    }
  }

  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', { value: dispatch })
})()
