#pragma once

#include <string_view>

// The page-script templates of src/bridge/scripts/, one per file, embedded at build time.
namespace zorvik::script_sources {

extern const std::string_view internals;
extern const std::string_view ipc_protocol;
extern const std::string_view process_ipc_message_fn;
extern const std::string_view metadata;
extern const std::string_view init;
extern const std::string_view freeze_prototype;
extern const std::string_view pattern;
extern const std::string_view ipc;
extern const std::string_view core;
extern const std::string_view event_dispatcher;
extern const std::string_view path_module;
extern const std::string_view event_module;
extern const std::string_view drag_region;

}  // namespace zorvik::script_sources
