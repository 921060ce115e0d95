/*
 * Parses the JSON form of a window's settings into a WindowSpec. A table of FieldRule entries maps
 * each key, and its alternative spellings, to a reader that checks one value and writes it into
 * the record. Each reader returns an empty string on success, or otherwise a message. from_json
 * first parses with a callback that catches repeated keys at any depth, then walks the top-level
 * object and refuses unknown keys and keys given twice under different spellings. main_window_spec
 * builds the main window's record directly, without any JSON.
 */
#include "window/window_spec.h"

#include "common/text/ascii.h"
#include "common/url/percent_encoding.h"

#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zorvik {
namespace {

using Json = nlohmann::json;
// An empty text means the value was read; otherwise what is wrong with it.
using FieldReader = std::function<std::string(const Json&, WindowSpec&)>;

// key is the canonical spelling used in duplicate messages, and aliases are further spellings
// accepted for the same field.
struct FieldRule {
  std::string_view key;
  std::vector<std::string_view> aliases;
  FieldReader read;
};

std::string expected(std::string_view what) {
  return "expected " + std::string(what);
}

// Integers and floating-point values are both accepted, and either is converted to double.
std::optional<double> number(const Json& v) {
  if (!v.is_number())
    return std::nullopt;
  return v.get<double>();
}

template <class T>
std::optional<T> unsigned_integer(const Json& v) {
  // Negative numbers and JSON floats such as 2.0 fail this check; a value such as 300 for uint8_t
  // passes it but fails the range test below.
  if (!v.is_number_unsigned())
    return std::nullopt;
  auto n = v.get<std::uint64_t>();
  if (n > std::numeric_limits<T>::max())
    return std::nullopt;
  return static_cast<T>(n);
}

// Each builder captures a pointer to a member, so one lambda shape serves every field of that
// type.
FieldReader boolean(bool WindowSpec::*field) {
  return [field](const Json& v, WindowSpec& s) -> std::string {
    if (!v.is_boolean())
      return expected("a boolean");
    s.*field = v.get<bool>();
    return {};
  };
}

FieldReader optional_boolean(std::optional<bool> WindowSpec::*field) {
  return [field](const Json& v, WindowSpec& s) -> std::string {
    // null resets the optional to "not given"; the comma expression resets it and returns an empty
    // text, meaning success.
    if (v.is_null())
      return (s.*field).reset(), std::string();
    if (!v.is_boolean())
      return expected("a boolean");
    s.*field = v.get<bool>();
    return {};
  };
}

FieldReader text(std::string WindowSpec::*field) {
  return [field](const Json& v, WindowSpec& s) -> std::string {
    if (!v.is_string())
      return expected("a string");
    s.*field = v.get<std::string>();
    return {};
  };
}

FieldReader optional_text(std::optional<std::string> WindowSpec::*field) {
  return [field](const Json& v, WindowSpec& s) -> std::string {
    if (v.is_null())
      return (s.*field).reset(), std::string();
    if (!v.is_string())
      return expected("a string");
    s.*field = v.get<std::string>();
    return {};
  };
}

FieldReader real(double WindowSpec::*field) {
  return [field](const Json& v, WindowSpec& s) -> std::string {
    auto n = number(v);
    if (!n)
      return expected("a number");
    s.*field = *n;
    return {};
  };
}

FieldReader optional_real(std::optional<double> WindowSpec::*field) {
  return [field](const Json& v, WindowSpec& s) -> std::string {
    if (v.is_null())
      return (s.*field).reset(), std::string();
    auto n = number(v);
    if (!n)
      return expected("a number");
    s.*field = *n;
    return {};
  };
}

// Never fails on a string: http and https URLs become external, URLs of any other scheme become
// custom-protocol addresses, and text that does not parse as a URL becomes a local page path.
std::string read_url(const Json& v, WindowSpec& s) {
  if (!v.is_string())
    return expected("a string");
  auto text = v.get<std::string>();
  if (auto parsed = Url::parse(text)) {
    if (parsed->scheme() == "http" || parsed->scheme() == "https")
      s.url = WebAddress::external(std::move(parsed).value());
    else
      s.url = WebAddress::custom_protocol(std::move(parsed).value());
  } else {
    s.url = WebAddress::local_page(std::move(text));
  }
  return {};
}

std::string read_prevent_overflow(const Json& v, WindowSpec& s) {
  if (v.is_null())
    return s.prevent_overflow.reset(), std::string();
  if (v.is_boolean()) {
    s.prevent_overflow = PreventOverflow(v.get<bool>());
    return {};
  }
  // Exactly the two keys are required, so an object with an extra key is refused, and each side
  // must fit in 32 unsigned bits.
  if (v.is_object() && v.size() == 2 && v.contains("width") && v.contains("height")) {
    auto w = unsigned_integer<std::uint32_t>(v["width"]);
    auto h = unsigned_integer<std::uint32_t>(v["height"]);
    if (w && h) {
      s.prevent_overflow = PreventOverflow(OverflowMargin{*w, *h});
      return {};
    }
  }
  return expected("a boolean or an object with unsigned 32-bit \"width\" and \"height\"");
}

std::string read_theme(const Json& v, WindowSpec& s) {
  if (v.is_null())
    return s.theme.reset(), std::string();
  if (!v.is_string())
    return expected("a string or null");
  // Any string other than "dark", compared in any letter case, selects Light, so an unknown name
  // is not an error.
  s.theme = ascii_iequals(v.get<std::string>(), "dark") ? Theme::Dark : Theme::Light;
  return {};
}

std::string read_title_bar_style(const Json& v, WindowSpec& s) {
  if (!v.is_string())
    return expected("a string");
  auto style = v.get<std::string>();
  // As with the theme, an unrecognised style falls back to Visible instead of failing.
  if (ascii_iequals(style, "overlay"))
    s.title_bar_style = TitleBarStyle::Overlay;
  else if (ascii_iequals(style, "transparent"))
    s.title_bar_style = TitleBarStyle::Transparent;
  else
    s.title_bar_style = TitleBarStyle::Visible;
  return {};
}

std::string read_traffic_light_position(const Json& v, WindowSpec& s) {
  if (v.is_null())
    return s.traffic_light_position.reset(), std::string();
  if (v.is_object() && v.size() == 2 && v.contains("x") && v.contains("y")) {
    auto x = number(v["x"]);
    auto y = number(v["y"]);
    if (x && y) {
      s.traffic_light_position = LogicalPosition{*x, *y};
      return {};
    }
  }
  return expected("an object with numbers \"x\" and \"y\"");
}

std::string read_window_effects(const Json& v, WindowSpec& s) {
  if (v.is_null())
    return s.window_effects.reset(), std::string();
  if (!v.is_object())
    return expected("an object");
  // Only the object shape is checked, and the settings are kept as their re-serialised JSON text.
  s.window_effects = WindowEffects{v.dump()};
  return {};
}

std::string read_proxy_url(const Json& v, WindowSpec& s) {
  if (v.is_null())
    return s.proxy_url.reset(), std::string();
  if (!v.is_string())
    return expected("a string");
  auto parsed = Url::parse(v.get<std::string>());
  if (!parsed)
    return "not a URL: " + parsed.error().message;
  s.proxy_url = std::move(parsed).value();
  return {};
}

std::optional<std::uint8_t> hex_byte(std::string_view two) {
  // The caller must pass at least two characters, and hex_digit_value is taken to be negative for
  // a non-hex digit; for example, "7f" gives 7 * 16 + 15 = 127.
  int hi = hex_digit_value(two[0]), lo = hex_digit_value(two[1]);
  if (hi < 0 || lo < 0)
    return std::nullopt;
  return static_cast<std::uint8_t>(hi * 16 + lo);
}

// A colour as "#rrggbb" or "#rrggbbaa", an array of three or four bytes, or an object of them.
std::string read_background_color(const Json& v, WindowSpec& s) {
  if (v.is_null())
    return s.background_color.reset(), std::string();
  const std::string what =
      expected("a colour (\"#rrggbb[aa]\", [r, g, b, a] or {red, green, blue, alpha})");
  // Alpha starts at 255, so every three-channel form yields an opaque colour.
  std::uint8_t channel[4] = {0, 0, 0, 255};
  if (v.is_string()) {
    auto t = v.get<std::string>();
    if ((t.size() != 7 && t.size() != 9) || t[0] != '#')
      return what;
    // The loop reads one byte per character pair after the '#': for size 7, i runs 0 to 2 because
    // 3 * 2 + 1 = 7 ends it, and for size 9 it runs 0 to 3.
    for (std::size_t i = 0; i * 2 + 1 < t.size(); ++i) {
      auto b = hex_byte(std::string_view(t).substr(1 + i * 2, 2));
      if (!b)
        return what;
      channel[i] = *b;
    }
  } else if (v.is_array()) {
    if (v.size() != 3 && v.size() != 4)
      return what;
    for (std::size_t i = 0; i < v.size(); ++i) {
      auto b = unsigned_integer<std::uint8_t>(v[i]);
      if (!b)
        return what;
      channel[i] = *b;
    }
  } else if (v.is_object()) {
    static constexpr const char* names[] = {"red", "green", "blue", "alpha"};
    // A name outside the four leaves i at 4 and fails; a missing alpha keeps 255.
    for (const auto& [name, value] : v.items()) {
      std::size_t i = 0;
      while (i < 4 && name != names[i])
        ++i;
      auto b = i < 4 ? unsigned_integer<std::uint8_t>(value) : std::nullopt;
      if (!b)
        return what;
      channel[i] = *b;
    }
    // This is checked after the loop, so an object lacking red, green or blue fails even when
    // every key it does have is valid.
    if (!v.contains("red") || !v.contains("green") || !v.contains("blue"))
      return what;
  } else {
    return what;
  }
  s.background_color = Color{channel[0], channel[1], channel[2], channel[3]};
  return {};
}

std::string read_background_throttling(const Json& v, WindowSpec& s) {
  if (v.is_null())
    return s.background_throttling.reset(), std::string();
  // Comparing a JSON value with a string literal is false for non-strings, so numbers and booleans
  // fall through to the error.
  if (v == "disabled")
    s.background_throttling = BackgroundThrottling::Disabled;
  else if (v == "suspend")
    s.background_throttling = BackgroundThrottling::Suspend;
  else if (v == "throttle")
    s.background_throttling = BackgroundThrottling::Throttle;
  else
    return expected("one of \"disabled\", \"suspend\", \"throttle\"");
  return {};
}

std::string read_data_store_identifier(const Json& v, WindowSpec& s) {
  if (v.is_null())
    return s.data_store_identifier.reset(), std::string();
  // The size check comes first, so the loop below can index 0 to 15 without bounds checks.
  if (!v.is_array() || v.size() != 16)
    return expected("an array of 16 bytes");
  std::array<std::uint8_t, 16> id{};
  for (std::size_t i = 0; i < 16; ++i) {
    auto b = unsigned_integer<std::uint8_t>(v[i]);
    if (!b)
      return expected("an array of 16 bytes");
    id[i] = *b;
  }
  s.data_store_identifier = id;
  return {};
}

std::string read_scroll_bar_style(const Json& v, WindowSpec& s) {
  // Unlike most readers this one has no null case, so null is refused.
  if (v == "default")
    s.scroll_bar_style = ScrollBarStyle::Default;
  else if (v == "fluentOverlay")
    s.scroll_bar_style = ScrollBarStyle::FluentOverlay;
  else
    return expected("\"default\" or \"fluentOverlay\"");
  return {};
}

// The JSON form's keys, in the record's field order.
const std::vector<FieldRule>& field_rules() {
  using S = WindowSpec;
  // Built once, on first use, as a function-local static, and reused for every key lookup.
  static const std::vector<FieldRule> rules = {
      {"label", {}, text(&S::label)},
      {"create", {}, boolean(&S::create)},
      {"url", {}, read_url},
      {"userAgent", {"user-agent"}, optional_text(&S::user_agent)},
      {"dragDropEnabled", {"drag-drop-enabled"}, boolean(&S::drag_drop_enabled)},
      {"center", {}, boolean(&S::center)},
      {"x", {}, optional_real(&S::x)},
      {"y", {}, optional_real(&S::y)},
      {"width", {}, real(&S::width)},
      {"height", {}, real(&S::height)},
      {"minWidth", {"min-width"}, optional_real(&S::min_width)},
      {"minHeight", {"min-height"}, optional_real(&S::min_height)},
      {"maxWidth", {"max-width"}, optional_real(&S::max_width)},
      {"maxHeight", {"max-height"}, optional_real(&S::max_height)},
      {"preventOverflow", {"prevent-overflow"}, read_prevent_overflow},
      {"resizable", {}, boolean(&S::resizable)},
      {"maximizable", {}, boolean(&S::maximizable)},
      {"minimizable", {}, boolean(&S::minimizable)},
      {"closable", {}, boolean(&S::closable)},
      {"title", {}, text(&S::title)},
      {"fullscreen", {}, boolean(&S::fullscreen)},
      {"focus", {}, boolean(&S::focus)},
      {"focusable", {}, boolean(&S::focusable)},
      {"transparent", {}, boolean(&S::transparent)},
      {"maximized", {}, boolean(&S::maximized)},
      {"visible", {}, boolean(&S::visible)},
      {"decorations", {}, boolean(&S::decorations)},
      {"alwaysOnBottom", {"always-on-bottom"}, boolean(&S::always_on_bottom)},
      {"alwaysOnTop", {"always-on-top"}, boolean(&S::always_on_top)},
      {"visibleOnAllWorkspaces",
       {"visible-on-all-workspaces"},
       boolean(&S::visible_on_all_workspaces)},
      {"contentProtected", {"content-protected"}, boolean(&S::content_protected)},
      {"skipTaskbar", {"skip-taskbar"}, boolean(&S::skip_taskbar)},
      {"windowClassname", {}, optional_text(&S::window_classname)},
      {"theme", {}, read_theme},
      {"titleBarStyle", {"title-bar-style"}, read_title_bar_style},
      {"trafficLightPosition", {"traffic-light-position"}, read_traffic_light_position},
      {"hiddenTitle", {"hidden-title"}, boolean(&S::hidden_title)},
      {"acceptFirstMouse", {"accept-first-mouse"}, boolean(&S::accept_first_mouse)},
      {"tabbingIdentifier", {"tabbing-identifier"}, optional_text(&S::tabbing_identifier)},
      {"additionalBrowserArgs",
       {"additional-browser-args"},
       optional_text(&S::additional_browser_args)},
      {"shadow", {}, boolean(&S::shadow)},
      {"windowEffects", {"window-effects"}, read_window_effects},
      {"incognito", {}, boolean(&S::incognito)},
      {"parent", {}, optional_text(&S::parent)},
      {"proxyUrl", {"proxy-url"}, read_proxy_url},
      {"zoomHotkeysEnabled", {"zoom-hotkeys-enabled"}, boolean(&S::zoom_hotkeys_enabled)},
      {"browserExtensionsEnabled",
       {"browser-extensions-enabled"},
       boolean(&S::browser_extensions_enabled)},
      {"useHttpsScheme", {"use-https-scheme"}, boolean(&S::use_https_scheme)},
      {"devtools", {}, optional_boolean(&S::devtools)},
      {"backgroundColor", {"background-color"}, read_background_color},
      {"backgroundThrottling", {"background-throttling"}, read_background_throttling},
      {"javascriptDisabled", {"javascript-disabled"}, boolean(&S::javascript_disabled)},
      {"allowLinkPreview", {"allow-link-preview"}, boolean(&S::allow_link_preview)},
      {"disableInputAccessoryView",
       {"disable-input-accessory-view", "disable_input_accessory_view"},
       boolean(&S::disable_input_accessory_view)},
      {"dataDirectory", {"data-directory"}, optional_text(&S::data_directory)},
      {"dataStoreIdentifier", {"data-store-identifier"}, read_data_store_identifier},
      {"scrollBarStyle", {"scroll-bar-style"}, read_scroll_bar_style},
      {"activityName", {"activity-name"}, optional_text(&S::activity_name)},
      {"createdByActivityName",
       {"created-by-activity-name"},
       optional_text(&S::created_by_activity_name)},
      {"requestedBySceneIdentifier",
       {"requested-by-scene-identifier"},
       optional_text(&S::requested_by_scene_identifier)},
      {"generalAutofillEnabled",
       {"general-autofill-enabled"},
       boolean(&S::general_autofill_enabled)},
  };
  return rules;
}

// Linear scan in table order that returns the first rule whose key or any alias equals the given
// key exactly.
const FieldRule* find_rule(std::string_view key) {
  for (const auto& rule : field_rules()) {
    if (rule.key == key)
      return &rule;
    for (auto alias : rule.aliases)
      if (alias == key)
        return &rule;
  }
  return nullptr;
}

std::string key_text(std::string_view key) {
  // Serialising the key as a JSON string quotes and escapes it for the error message.
  return Json(std::string(key)).dump();
}

}  // namespace

Expected<WindowSpec> WindowSpec::from_json(std::string_view json_text) {
  // The parser keeps only the last of repeated keys, so repeats are caught while it reads, at
  // every depth: a nested object (a colour, a margin) with a repeated key is refused too.
  std::string duplicate, duplicate_in;
  // Holds the most recent key of the root object, so a nested duplicate can be reported under the
  // field it belongs to.
  std::string top_level_key;
  // One key set per object still open, pushed on object_start and popped on object_end, so the
  // same key in sibling objects is not a repeat.
  std::vector<std::set<std::string>> open_objects;
  auto watch_keys = [&](int depth, Json::parse_event_t event, Json& parsed) {
    using Event = Json::parse_event_t;
    if (event == Event::object_start) {
      open_objects.emplace_back();
    } else if (event == Event::object_end) {
      if (!open_objects.empty())
        open_objects.pop_back();
    } else if (event == Event::key && !open_objects.empty()) {
      auto key = parsed.get<std::string>();
      // Keys of the root object arrive at depth 1.
      if (depth == 1)
        top_level_key = key;
      // Only the first repeat is kept; for example, {"backgroundColor": {"red": 1, "red": 2}}
      // reports field backgroundColor with duplicate key red.
      if (!open_objects.back().insert(key).second && duplicate.empty()) {
        duplicate = key;
        if (depth > 1)
          duplicate_in = top_level_key;
      }
    }
    // Returning true keeps every value, so the callback only observes and never filters.
    return true;
  };
  Json root =
      Json::parse(json_text.begin(), json_text.end(), watch_keys, /*allow_exceptions=*/false);
  // With exceptions disabled, malformed input yields a discarded value instead of throwing.
  if (root.is_discarded())
    return make_error("window options are not valid JSON");
  if (!root.is_object())
    return make_error("window options must be a JSON object");
  // A repeat in the root object is reported as a duplicate field; a repeat found deeper is
  // reported as an invalid value of its top-level field.
  if (!duplicate.empty() && duplicate_in.empty())
    return make_error("duplicate field " + key_text(duplicate));
  if (!duplicate.empty())
    return make_error("invalid value for field " + key_text(duplicate_in) + ": duplicate key " +
                      key_text(duplicate));

  WindowSpec spec;
  std::set<const FieldRule*> given;
  for (const auto& [key, value] : root.items()) {
    const FieldRule* rule = find_rule(key);
    if (!rule)
      return make_error("unknown field " + key_text(key));
    // given holds rule pointers, so "alwaysOnTop" and "always-on-top" together count as one field
    // repeated, and the message names the canonical key.
    if (!given.insert(rule).second)
      return make_error("duplicate field " + key_text(rule->key));
    // spec is returned only after every key has been read, so any failure discards the whole
    // record and the caller never sees a partial one.
    if (auto problem = rule->read(value, spec); !problem.empty())
      return make_error("invalid value for field " + key_text(key) + ": " + problem);
  }
  return spec;
}

WindowSpec main_window_spec(Url address) {
  // Starts from the record's defaults and overrides only the fields below.
  WindowSpec spec;
  spec.label = "main";
  spec.create = true;
  spec.url = WebAddress::external(std::move(address));
  spec.center = true;
  spec.width = 1280;
  spec.height = 860;
  spec.min_width = 900;
  spec.min_height = 600;
  spec.title = "Zorvik";
  return spec;
}

}  // namespace zorvik
