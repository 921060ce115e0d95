#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zorvik {

// The page globals that hold event listeners and deliver events to them.
inline constexpr std::string_view kEventListenersObjectName =
    "__internal_unstable_listeners_object_id__";
inline constexpr std::string_view kEventDispatcherName =
    "__internal_unstable_listeners_function_id__";

// Registers a listener in the page: under `listener_id` of the event's entry, an object with
// `target` and the `handlerId` of the page callback that receives the event.
std::string event_listen_script(std::string_view event, const nlohmann::json& target,
                                std::uint32_t listener_id, std::uint32_t handler_id);

// Hands one event to the page's dispatcher for the listeners `ids`. `payload_json` is JSON text.
std::string event_emit_script(std::string_view event, std::string_view payload_json,
                              std::span<const std::uint32_t> ids);

// Removes a listener and unregisters its handler callback.
std::string event_unlisten_script(std::string_view event, std::uint32_t listener_id);

// The same removal with the event and the listener id given as script expressions, for a
// function in the page that takes them as arguments.
std::string event_unlisten_script_for(std::string_view event_expression,
                                      std::string_view listener_id_expression);

}  // namespace zorvik
