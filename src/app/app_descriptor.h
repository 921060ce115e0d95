#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/access_policy.h"
#include "common/text/semver.h"
#include "common/url/url.h"
#include "content/asset_table.h"
#include "window/window_icon.h"
#include "window/window_spec.h"

namespace zorvik {

// A policy text, or directive name to sources.
using ContentSecurityPolicy =
    std::variant<std::string, std::map<std::string, std::vector<std::string>>>;

struct AssetProtocolSettings {
  bool enabled = false;
  std::vector<std::string> scope;
};

struct PlainPattern {};
struct IsolationPattern {
  std::string folder;
};
using PatternSetting = std::variant<PlainPattern, IsolationPattern>;

struct SecuritySettings {
  std::optional<ContentSecurityPolicy> content_security_policy;
  std::optional<ContentSecurityPolicy> dev_content_security_policy;
  bool freeze_prototype = false;
  // true keeps every directive of local pages' policies; a list keeps the named ones.
  std::variant<bool, std::vector<std::string>> asset_csp_modification = false;
  AssetProtocolSettings asset_protocol;
  PatternSetting pattern = PlainPattern{};
  std::vector<nlohmann::json> capabilities;
  std::optional<std::map<std::string, std::string>> headers;
};

struct TrayIconSettings {
  std::string icon_path;
};

struct AppSettings {
  std::vector<WindowSpec> windows;
  SecuritySettings security;
  std::optional<TrayIconSettings> tray_icon;
  bool macos_private_api = false;
  bool global_api_object = false;
  bool gtk_app_id = false;
};

struct FrontendFolder {
  std::string path;
};
struct FrontendFiles {
  std::vector<std::string> files;
};
using FrontendDist = std::variant<FrontendFolder, Url, FrontendFiles>;

struct BuildSettings {
  FrontendDist frontend_dist = FrontendFolder{};
  std::optional<Url> dev_url;
};

// How the Windows installer provides the web-view runtime. Only the fixed-runtime form, which
// names a folder beside the executable, changes what the program does.
struct WebviewInstallMode {
  enum class Kind { DownloadBootstrapper, EmbedBootstrapper, OfflineInstaller, FixedRuntime, Skip };
  Kind kind = Kind::DownloadBootstrapper;
  bool silent = true;
  std::string fixed_runtime_path;  // FixedRuntime
};

struct LinuxPackageSettings {
  std::string release = "1";
};
struct MacosPackageSettings {
  std::string minimum_system_version = "10.13";
  std::uint32_t dmg_window_width = 660, dmg_window_height = 400;
  std::uint32_t dmg_app_x = 180, dmg_app_y = 170;
  std::uint32_t dmg_applications_x = 480, dmg_applications_y = 170;
};
struct IosPackageSettings {
  std::string minimum_system_version = "14.0";
};
struct AndroidPackageSettings {
  std::uint32_t min_sdk_version = 24;
};

struct PackagingSettings {
  std::vector<std::string> icons;
  WebviewInstallMode webview_install_mode;
  LinuxPackageSettings linux_package;
  MacosPackageSettings macos_package;
  IosPackageSettings ios_package;
  AndroidPackageSettings android_package;
};

struct PackageRecord {
  std::string name;
  SemanticVersion version;
  std::string_view authors;  // constant data
  std::string_view description;
  std::string_view package_name;
};

enum class PagePattern { Plain };

// The program's whole configuration, compiled in. Built once, read-only afterwards.
struct AppDescriptor {
  std::string identifier;
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> schema_ref;
  AppSettings app;
  BuildSettings build;
  PackagingSettings packaging;
  std::map<std::string, nlohmann::json> plugin_settings;
  PackageRecord package;
  const AssetTable* assets = nullptr;
  WindowIcon default_window_icon;
  std::optional<std::vector<std::uint8_t>> app_icon;
  AccessPolicy access_policy;
  PagePattern page_pattern = PagePattern::Plain;
  std::optional<std::vector<std::string>> plugin_api_scripts;
};

// The application's identifier: the descriptor's, and the name of its folders for data and logs,
// which are needed before the descriptor exists.
inline constexpr std::string_view kAppIdentifier = "site.quorin.desktop";

// The maker's host, a build setting.
std::string_view maker_host();

// Builds the descriptor. Unparsable compiled-in values end the program (fail-fast).
AppDescriptor build_app_descriptor();

}  // namespace zorvik
