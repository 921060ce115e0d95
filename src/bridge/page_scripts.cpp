/*
 * Builds the scripts injected into every page from template sources. prepare fills the transport
 * script with the invoke key and the run's fixed values. It fills the combined script from parts
 * that get the same values without the key. for_webview then adds a metadata script with the
 * labels and appends each non-empty module script. Any template failure ends the process.
 */
#include "bridge/page_scripts.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "bridge/event_scripts.h"
#include "bridge/json_text.h"
#include "bridge/script_sources.h"
#include "bridge/script_template.h"
#include "common/system/fail_fast.h"

namespace zorvik {
namespace {

constexpr std::string_view kFetchChannelDataCommand = "plugin:__ORVANE_CHANNEL__|fetch";

std::string fill_or_die(std::string_view text, const TemplateValues& values) {
  auto filled = fill_template(text, values);
  if (!filled)
    fail_fast("page script template: " + filled.error().message);
  return std::move(filled).value();
}

TemplateValues common_values(const PageScriptOptions& options) {
  TemplateValues values;
  values.json["os_name"] = options.os_name;
  values.json["protocol_scheme"] = options.use_https_scheme ? "https" : "http";
  values.json["fetch_channel_data_command"] = std::string(kFetchChannelDataCommand);
  // These go in as JSON, so the pattern appears in the page as the object {"pattern":"brownfield"}
  // and the isolation origin as an empty string.
  values.json["pattern"] = {{"pattern", "brownfield"}};
  values.json["isolation_origin"] = "";
  return values;
}

}  // namespace

PageScripts PageScripts::prepare(std::string_view invoke_key, const PageScriptOptions& options) {
  TemplateValues values = common_values(options);
  values.json["invoke_key"] = std::string(invoke_key);
  // A raw value is pasted as script text rather than as JSON, so the function source goes in
  // unquoted.
  values.raw["process_ipc_message_fn"] = std::string(script_sources::process_ipc_message_fn);

  PageScripts scripts;
  scripts.internals_ = std::string(script_sources::internals);
  scripts.transport_ = fill_or_die(script_sources::ipc_protocol, values);

  // The parts of the combined script must not see the key.
  TemplateValues part_values = common_values(options);
  // The filled parts are inserted raw into the init template. The freeze_prototype slot gets the
  // freezing source, or nothing when the option is off.
  TemplateValues combined_values;
  combined_values.raw["freeze_prototype"] =
      options.freeze_prototype ? std::string(script_sources::freeze_prototype) : std::string();
  combined_values.raw["pattern_script"] = fill_or_die(script_sources::pattern, part_values);
  combined_values.raw["ipc_script"] = fill_or_die(script_sources::ipc, part_values);
  combined_values.raw["core_script"] = fill_or_die(script_sources::core, part_values);
  combined_values.raw["event_initialization_script"] =
      fill_or_die(script_sources::event_dispatcher, part_values);
  scripts.combined_ = fill_or_die(script_sources::init, combined_values);
  return scripts;
}

std::string PageScripts::metadata_script(std::string_view window_label,
                                         std::string_view webview_label) const {
  TemplateValues values;
  // The labels are raw values, so quoted_text makes them string literals; a label containing a
  // quote cannot end the string.
  values.raw["window_label"] = quoted_text(window_label);
  values.raw["webview_label"] = quoted_text(webview_label);
  return fill_or_die(script_sources::metadata, values);
}

std::vector<std::string> PageScripts::for_webview(
    std::string_view window_label, std::string_view webview_label,
    const std::vector<std::string>& module_scripts) const {
  std::vector<std::string> out{internals_, transport_, metadata_script(window_label, webview_label),
                               combined_};
  for (const auto& script : module_scripts)
    if (!script.empty())
      out.push_back(script);
  return out;
}

std::string path_module_script(std::string_view os_name) {
  const bool windows = os_name == "windows";
  TemplateValues values;
  // "windows" gets "\\" and ";"; any other OS name gets "/" and ":".
  values.json["sep"] = windows ? "\\" : "/";
  values.json["delimiter"] = windows ? ";" : ":";
  return fill_or_die(script_sources::path_module, values);
}

std::string event_module_script() {
  TemplateValues values;
  // The removal script is built on the page-side names event and eventId, so it acts on the
  // arguments of the module's function.
  values.raw["unregister_listener_function"] = event_unlisten_script_for("event", "eventId");
  return fill_or_die(script_sources::event_module, values);
}

std::string window_module_script(std::string_view os_name) {
  TemplateValues values;
  values.json["os_name"] = std::string(os_name);
  return fill_or_die(script_sources::drag_region, values);
}

}  // namespace zorvik
