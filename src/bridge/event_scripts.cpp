/*
 * Generates JavaScript snippets that keep the page's listener registry, a global object keyed by
 * event name whose entries map listener ids to a target and a handler callback id. The listen
 * script creates the registry and the event's entry when they are absent. The emit script passes
 * one event to the page's dispatcher global. The unlisten scripts delete an entry and unregister
 * its callback.
 */
#include "bridge/event_scripts.h"

#include "bridge/json_text.h"

namespace zorvik {
namespace {

using nlohmann::json;

// The event name inside a single-quoted script string: a name with a quote, a backslash or a
// line break cannot end the string early. Names of the usual alphabet come out unchanged.
std::string single_quoted_body(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\'':
        out += "\\'";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string listeners_object() {
  return "window['" + std::string(kEventListenersObjectName) + "']";
}

}  // namespace

std::string event_listen_script(std::string_view event, const json& target,
                                std::uint32_t listener_id, std::uint32_t handler_id) {
  const std::string event_key = quoted_text(event);
  std::string s = "(function () {\n";
  s += "  if (" + listeners_object() + " === undefined) {\n";
  // defineProperty with only a value leaves the global non-writable and non-configurable, so a
  // later assignment in the page cannot replace the registry.
  s += "    Object.defineProperty(window, '" + std::string(kEventListenersObjectName) +
       "', { value: Object.create(null) })\n";
  s += "  }\n";
  s += "  const listeners = " + listeners_object() + "\n";
  s += "  if (listeners[" + event_key + "] === undefined) {\n";
  s += "    listeners[" + event_key + "] = Object.create(null)\n";
  s += "  }\n";
  // configurable: true is what lets the unlisten script's delete remove this entry later.
  s += "  Object.defineProperty(listeners[" + event_key + "], '" + std::to_string(listener_id) +
       "', {\n";
  s += "    value: { target: " + json_text_replacing(target) +
       ", handlerId: " + std::to_string(handler_id) + " },\n";
  s += "    configurable: true, enumerable: true\n";
  s += "  })\n";
  s += "})()\n";
  return s;
}

std::string event_emit_script(std::string_view event, std::string_view payload_json,
                              std::span<const std::uint32_t> ids) {
  json id_list = json::array();
  for (auto id : ids)
    id_list.push_back(id);
  // The dispatcher is called only when it is defined, so emitting before the event script has run
  // does nothing. payload_json is pasted in unchanged.
  return "(function () { const fn = window['" + std::string(kEventDispatcherName) +
         "']; fn && fn({event: '" + single_quoted_body(event) +
         "', payload: " + std::string(payload_json) + "}, " + json_text_replacing(id_list) +
         ") })()";
}

std::string event_unlisten_script(std::string_view event, std::uint32_t listener_id) {
  return event_unlisten_script_for(quoted_text(event), std::to_string(listener_id));
}

std::string event_unlisten_script_for(std::string_view event_expression,
                                      std::string_view listener_id_expression) {
  const std::string event(event_expression);
  const std::string id(listener_id_expression);
  std::string s = "(function () {\n";
  s += "  const all = " + listeners_object() + "\n";
  // Tolerates a page where no listener was ever registered, and looks the event up only as an own
  // property.
  s += "  const listeners = all && Object.prototype.hasOwnProperty.call(all, " + event + ")\n";
  s += "    ? all[" + event + "] : undefined\n";
  s += "  const listener = listeners && listeners[" + id + "]\n";
  s += "  if (listener) {\n";
  s += "    delete listeners[" + id + "]\n";
  s += "    window.__ORVANE_INTERNALS__.unregisterCallback(listener.handlerId)\n";
  s += "  }\n";
  s += "})()\n";
  return s;
}

}  // namespace zorvik
