#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/system/expected.h"
#include "common/url/url.h"

namespace zorvik {

// What a web view opens: an external address, a page of the local origin, or an address of a
// scheme the program serves itself.
struct WebAddress {
  enum class Kind { External, LocalPage, CustomProtocol };
  Kind kind = Kind::LocalPage;
  std::optional<Url> url;  // External and CustomProtocol
  std::string path;        // LocalPage

  static WebAddress external(Url u) { return {Kind::External, std::move(u), {}}; }
  static WebAddress local_page(std::string p) {
    return {Kind::LocalPage, std::nullopt, std::move(p)};
  }
  static WebAddress custom_protocol(Url u) { return {Kind::CustomProtocol, std::move(u), {}}; }
};

struct OverflowMargin {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
// A flag, or a margin.
using PreventOverflow = std::variant<bool, OverflowMargin>;

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class ScrollBarStyle { Default, FluentOverlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };

struct LogicalPosition {
  double x = 0;
  double y = 0;
};

struct Color {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};

// System backdrop effects, carried as given; this program never sets them.
struct WindowEffects {
  std::string json;  // the settings as their JSON text
};

// One window's settings, fields in their declared order.
struct WindowSpec {
  std::string label = "main";
  bool create = true;
  WebAddress url = WebAddress::local_page("index.html");
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<PreventOverflow> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = "Orvane App";
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<Theme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  std::optional<LogicalPosition> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<WindowEffects> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<Url> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<Color> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;
  bool general_autofill_enabled = true;

  // Reads the JSON form (an object). Errors name the offending key; no partial record results.
  static Expected<WindowSpec> from_json(std::string_view json_text);
};

// The class name a window gets when the record names none.
inline constexpr std::string_view kDefaultWindowClass = "Orvane Window";

// The main window's record for the hosted application at `address`.
WindowSpec main_window_spec(Url address);

}  // namespace zorvik
