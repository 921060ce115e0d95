// Elements marked with "data-orvane-drag-region" move the window when pressed, unless the press
// lands on something the user means to click.
;(function () {
  const osName = __TEMPLATE_os_name__
  const attribute = 'data-orvane-drag-region'
  const clickableTags = new Set([
    'A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'
  ])
  const clickableRoles = new Set([
    'button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'
  ])

  function isClickable(element) {
    if (clickableTags.has(element.tagName)) {
      return true
    }
    const editable = element.getAttribute('contenteditable')
    if (editable !== null && editable !== 'false') {
      return true
    }
    const tabindex = element.getAttribute('tabindex')
    if (tabindex !== null && tabindex !== '-1') {
      return true
    }
    const role = element.getAttribute('role')
    return role !== null && clickableRoles.has(role)
  }

  // The path starts inside any open shadow root, but the event's target, as the document sees
  // it, is the shadow host: an attribute without "deep" counts on the target alone.
  function isDragPress(event) {
    const path = event.composedPath()
    for (const node of path) {
      if (!(node instanceof HTMLElement)) {
        continue
      }
      const value = node.getAttribute(attribute)
      if (value === null) {
        if (isClickable(node)) {
          return false
        }
        continue
      }
      if (value === 'deep') {
        return true
      }
      if (value === '' || value === 'true') {
        return node === event.target
      }
      return false
    }
    return false
  }

  function invokeWindow(command) {
    window.__ORVANE_INTERNALS__.invoke('plugin:window|' + command)
  }

  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) {
      return
    }
    if (!isDragPress(event)) {
      return
    }
    event.preventDefault()
    event.stopImmediatePropagation()
    if (event.detail === 1) {
      invokeWindow('start_dragging')
    } else if (osName !== 'macos') {
      invokeWindow('internal_toggle_maximize')
    } else {
      // macOS maximises on the release of a double click that did not move.
      const x = event.clientX
      const y = event.clientY
      document.addEventListener('mouseup', (up) => {
        if (up.clientX === x && up.clientY === y) {
          invokeWindow('internal_toggle_maximize')
        }
      }, { once: true })
    }
  })
})()
