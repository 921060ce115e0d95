/*
 * Fills the compiled-in AppDescriptor: names, version and identifier, one main window, the
 * frontend folder, packaging settings, the asset table, package record, access policy and window
 * icon. The window address and the version text are each parsed first, and if either parse fails
 * the program ends through fail_fast before the descriptor is returned.
 */
#include "app/app_descriptor.h"

#include "common/system/fail_fast.h"

// The build's one version setting, which the installers and packages follow too.
#ifndef ZORVIK_VERSION
#error "ZORVIK_VERSION must give the program's version"
#endif

namespace zorvik {
namespace {

constexpr std::string_view kPackageAuthors = "";
constexpr std::string_view kPackageDescription = "Zorvik桌面壳";
constexpr std::string_view kPackageName = "zorvik-desktop";

}  // namespace

AppDescriptor build_app_descriptor() {
  AppDescriptor d;
  d.product_name = "Zorvik";
  d.version = ZORVIK_VERSION;
  d.identifier = kAppIdentifier;

  // Built from the maker's host as an https address under /vantor/.
  auto address = Url::parse("https://" + std::string(maker_host()) + "/vantor/");
  if (!address)
    fail_fast("invalid window address: " + address.error().message);
  d.app.windows.push_back(main_window_spec(std::move(address).value()));

  d.build.frontend_dist = FrontendFolder{"../web"};
  d.packaging.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                       "icons/icon.ico"};
  d.packaging.webview_install_mode = {WebviewInstallMode::Kind::DownloadBootstrapper, true, {}};

  d.assets = &compiled_asset_table();

  // Parsed again from the same text that fills version, this time as the package record's semantic
  // version.
  auto version = SemanticVersion::parse(ZORVIK_VERSION);
  if (!version)
    fail_fast("invalid package version: " + version.error().message);
  d.package = {"Zorvik", std::move(version).value(), kPackageAuthors, kPackageDescription,
               kPackageName};

  d.access_policy = build_access_policy();
  d.default_window_icon = default_window_icon();
  return d;
}

}  // namespace zorvik
