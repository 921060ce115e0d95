/*
 * Checks the fixed application descriptor returned by build_app_descriptor: its identity strings,
 * the single main window on the hosted address, the app and security defaults, the packaging
 * values and package record, and the assembled tables. The descriptor is built once per suite in
 * SetUpTestSuite and deleted in TearDownTestSuite, and every test reads it through d().
 */
#include "app/app_descriptor.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

class AppDescriptorTest : public ::testing::Test {
 protected:
  // Built once and shared, so every test sees the same descriptor; calling d() before this runs
  // would dereference a null pointer.
  static void SetUpTestSuite() { descriptor_ = new AppDescriptor(build_app_descriptor()); }
  static void TearDownTestSuite() { delete descriptor_; }
  static const AppDescriptor& d() { return *descriptor_; }

 private:
  static inline AppDescriptor* descriptor_ = nullptr;
};

TEST_F(AppDescriptorTest, Identity) {
  EXPECT_EQ(d().identifier, "site.quorin.desktop");
  EXPECT_EQ(d().product_name, "Zorvik");
  EXPECT_EQ(d().version, "0.1.0");
  EXPECT_FALSE(d().main_binary_name);
  EXPECT_FALSE(d().schema_ref);
}

TEST_F(AppDescriptorTest, OneMainWindowOnTheHostedAddress) {
  ASSERT_EQ(d().app.windows.size(), 1u);
  const WindowSpec& main = d().app.windows[0];
  EXPECT_EQ(main.label, "main");
  ASSERT_EQ(main.url.kind, WebAddress::Kind::External);
  // The expected address is built from maker_host(), so the check follows whatever host that
  // function returns.
  EXPECT_EQ(main.url.url->href(), "https://" + std::string(maker_host()) + "/vantor/");
  EXPECT_FALSE(d().build.dev_url);
  // The base address is the local origin: the front-end is a folder, not a URL.
  ASSERT_TRUE(std::holds_alternative<FrontendFolder>(d().build.frontend_dist));
  EXPECT_EQ(std::get<FrontendFolder>(d().build.frontend_dist).path, "../web");
}

TEST_F(AppDescriptorTest, AppAndSecuritySettings) {
  const AppSettings& app = d().app;
  EXPECT_FALSE(app.tray_icon);
  EXPECT_FALSE(app.macos_private_api || app.global_api_object || app.gtk_app_id);
  const SecuritySettings& s = app.security;
  EXPECT_FALSE(s.content_security_policy);
  EXPECT_FALSE(s.dev_content_security_policy);
  EXPECT_FALSE(s.freeze_prototype);
  // std::get throws if the variant holds the other alternative, which fails the test instead of
  // passing silently.
  EXPECT_EQ(std::get<bool>(s.asset_csp_modification), false);
  EXPECT_FALSE(s.asset_protocol.enabled);
  EXPECT_TRUE(s.asset_protocol.scope.empty());
  EXPECT_TRUE(std::holds_alternative<PlainPattern>(s.pattern));
  EXPECT_TRUE(s.capabilities.empty());
  EXPECT_FALSE(s.headers);
}

TEST_F(AppDescriptorTest, PackagingAndPackageRecord) {
  const PackagingSettings& p = d().packaging;
  EXPECT_EQ(p.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                               "icons/128x128@2x.png", "icons/icon.ico"}));
  // The webview install mode is only required to differ from FixedRuntime, not to be any one
  // particular kind.
  EXPECT_NE(p.webview_install_mode.kind, WebviewInstallMode::Kind::FixedRuntime);
  EXPECT_TRUE(p.webview_install_mode.silent);
  EXPECT_EQ(p.linux_package.release, "1");
  EXPECT_EQ(p.macos_package.minimum_system_version, "10.13");
  EXPECT_EQ(p.macos_package.dmg_window_width, 660u);
  EXPECT_EQ(p.macos_package.dmg_applications_x, 480u);
  EXPECT_EQ(p.ios_package.minimum_system_version, "14.0");
  EXPECT_EQ(p.android_package.min_sdk_version, 24u);
  EXPECT_TRUE(d().plugin_settings.empty());

  const PackageRecord& r = d().package;
  EXPECT_EQ(r.name, "Zorvik");
  // Compares every member of the version, with both trailing members empty, then checks that it
  // prints as plain 0.1.0.
  EXPECT_EQ(r.version, (SemanticVersion{0, 1, 0, {}, {}}));
  EXPECT_EQ(r.version.to_string(), "0.1.0");
  EXPECT_TRUE(r.authors.empty());
  EXPECT_NE(r.authors.data(), nullptr);  // empty, not absent
  EXPECT_EQ(r.description, "Zorvik桌面壳");
  EXPECT_EQ(r.package_name, "zorvik-desktop");
}

TEST_F(AppDescriptorTest, AssembledPieces) {
  // Compares addresses, so the descriptor must refer to the very object that compiled_asset_table
  // returns and not to a copy.
  EXPECT_EQ(d().assets, &compiled_asset_table());
  EXPECT_FALSE(d().app_icon);
  EXPECT_EQ(d().page_pattern, PagePattern::Plain);
  EXPECT_FALSE(d().plugin_api_scripts);
  EXPECT_FALSE(d().access_policy.has_app_manifest());
}

}  // namespace
}  // namespace zorvik
