// Payload encoding shared by both transports. Binary data and arrays travel as they are;
// everything else as JSON, with the types JSON cannot express turned into plain values. The
// built-ins it calls are taken once, when the transport is injected.
(function () {
  const stringify = JSON.stringify
  const isArray = Array.isArray
  const isView = ArrayBuffer.isView
  const fromEntries = Object.fromEntries
  const arrayFrom = Array.from
  return function processIpcMessage(message) {
    if (message instanceof ArrayBuffer || isView(message) || isArray(message)) {
      return { contentType: 'application/octet-stream', data: message }
    }
    const data = stringify(message, (_key, value) => {
      if (value instanceof Map) {
        return fromEntries(value.entries())
      }
      if (value instanceof Uint8Array) {
        return arrayFrom(value)
      }
      if (value instanceof ArrayBuffer) {
        return arrayFrom(new Uint8Array(value))
      }
      if (value !== null && typeof value === 'object' && '__ORVANE_TO_IPC_KEY__' in value) {
        return value.__ORVANE_TO_IPC_KEY__()
      }
      return value
    })
    return { contentType: 'application/json', data }
  }
})()
