/*
 * Tests the functions that turn a WindowSpec into a web view's setup. browser_arguments builds the
 * browser command line from fixed switches, a replacement string or a proxy URL.
 * resolve_data_folder picks the profile folder under the local data folder, and create_data_folder
 * makes it on disk. webview_settings lists the settings to apply in a fixed order. The
 * DataFolderCreation fixture gives each of its tests its own temporary root, and the table tests
 * use SCOPED_TRACE so a failing row names its input.
 */
#include "window/webview_environment.h"

// GCC 12 reports the disengaged std::optional<std::string> members of a copied WindowSpec as
// maybe uninitialized (a known false positive at -O2).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "window/data_folder.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

// The whole command line for a spec with neither additional arguments nor a proxy; each accepted
// proxy row appends its switch to this string after one space.
constexpr const char* kDefaultArguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--autoplay-policy=no-user-gesture-required";

TEST(BrowserArguments, MainWindowGetsTheFixedSwitches) {
  auto arguments = browser_arguments(WindowSpec{});
  ASSERT_TRUE(arguments) << arguments.error().message;
  EXPECT_EQ(*arguments, kDefaultArguments);
}

// A set additional_browser_args is the entire command line, and the fixed switches are dropped; an
// empty string counts as set, so it yields "" rather than the defaults.
TEST(BrowserArguments, AdditionalArgumentsReplaceEverything) {
  WindowSpec spec;
  spec.additional_browser_args = "--lang=fr";
  EXPECT_EQ(*browser_arguments(spec), "--lang=fr");
  spec.additional_browser_args = "";
  EXPECT_EQ(*browser_arguments(spec), "");
}

TEST(BrowserArguments, ProxySwitchFollowsTheProxyKind) {
  struct Case {
    const char* proxy;
    // A null suffix marks a row that browser_arguments must refuse with exactly this message.
    const char* expected_suffix;  // null: "Invalid proxy url"
  };
  const Case cases[] = {
      {"http://proxy.example:3128/", " --proxy-server=http://proxy.example:3128"},
      {"http://proxy.example/", " --proxy-server=http://proxy.example:80"},
      {"socks5://10.0.0.1:1080", " --proxy-server=socks5://10.0.0.1:1080"},
      {"https://proxy.example:443/", nullptr},
      {"ftp://proxy.example:21/", nullptr},
      {"socks5://proxy.example", nullptr},  // no port to name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy);
    WindowSpec spec;
    // Every row must parse as a Url, so any refusal the test sees comes from browser_arguments
    // rather than from Url::parse.
    auto url = Url::parse(c.proxy);
    ASSERT_TRUE(url) << url.error().message;
    spec.proxy_url = *url;
    auto arguments = browser_arguments(spec);
    if (c.expected_suffix) {
      ASSERT_TRUE(arguments) << arguments.error().message;
      EXPECT_EQ(*arguments, std::string(kDefaultArguments) + c.expected_suffix);
    } else {
      ASSERT_FALSE(arguments);
      EXPECT_EQ(arguments.error().message, "Invalid proxy url");
    }
  }
}

// A relative data_directory is joined under the local folder; an absolute one is kept only if it
// lies inside it. An absent one, or one that ends up outside, falls back to the local folder plus
// the identifier.
TEST(DataFolder, FollowsTheDataDirectoryRules) {
  const std::string local = "/home/user/AppData/Local";
  struct Case {
    std::optional<std::string> data_directory;
    std::string expected;
  };
  // "a/../../escape" normalises to "../escape", one level above the local folder, so it is dropped
  // just like the plain "../escape" row.
  const Case cases[] = {
      {std::nullopt, local + "/site.quorin.desktop"},
      {"cache", local + "/cache"},
      {"deep/er", local + "/deep/er"},
      {"/elsewhere/data", local + "/site.quorin.desktop"},  // absolute outside: dropped
      {"/home/user/AppData/Local/inside", "/home/user/AppData/Local/inside"},
      {"../escape", local + "/site.quorin.desktop"},  // ".." leaves the folder: dropped
      {"a/../../escape", local + "/site.quorin.desktop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data_directory.value_or("<absent>"));
    auto folder = resolve_data_folder(local, c.data_directory, "site.quorin.desktop");
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, c.expected);
  }
}

// Without a local data folder there is nothing to resolve against, so the result is empty even
// when a relative data_directory is given.
TEST(DataFolder, NoneWithoutTheLocalDataFolder) {
  EXPECT_FALSE(resolve_data_folder(std::nullopt, std::nullopt, "site.quorin.desktop"));
  EXPECT_FALSE(resolve_data_folder(std::nullopt, "cache", "site.quorin.desktop"));
}

class DataFolderCreation : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random seed and the test name keep each run's and each test's root apart; removing it
    // before creating it clears leftovers from an aborted earlier run.
    root_ =
        fs::temp_directory_path() /
        ("zorvik-data-folder-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  // Removes the root and everything the test wrote under it, so no test sees another's files.
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

// create_data_folder makes the missing parent "Local" as well, and a second call on an existing
// folder succeeds without emptying it, which the surviving Cookies file shows.
TEST_F(DataFolderCreation, CreatesParentsAndReusesAnExistingFolder) {
  const fs::path folder = root_ / "Local" / "site.quorin.desktop";
  ASSERT_TRUE(create_data_folder(folder.string()));
  EXPECT_TRUE(fs::is_directory(folder));
  std::ofstream(folder / "Cookies") << "kept";
  ASSERT_TRUE(create_data_folder(folder.string()));
  EXPECT_TRUE(fs::exists(folder / "Cookies"));
}

// A regular file standing where a parent folder must go makes creation fail, and the error carries
// the file system's non-empty message.
TEST_F(DataFolderCreation, AFileInTheWayIsTheFileSystemsError) {
  std::ofstream(root_ / "Local") << "not a folder";
  auto made = create_data_folder((root_ / "Local" / "site.quorin.desktop").string());
  ASSERT_FALSE(made);
  EXPECT_FALSE(made.error().message.empty());
}

// A default spec names no background colour or user agent, so exactly these nine settings come
// back, in this order.
TEST(WebViewSettings, MainWindowListInOrder) {
  using S = WebViewSetting;
  const std::pair<S, bool> expected[] = {
      {S::IsStatusBarEnabled, false},
      {S::AreDefaultContextMenusEnabled, true},
      {S::IsZoomControlEnabled, false},
      {S::AreDevToolsEnabled, false},
      {S::IsScriptEnabled, true},
      {S::IsGeneralAutofillEnabled, true},
      {S::IsPinchZoomEnabled, false},
      {S::IsSwipeNavigationEnabled, false},
      {S::IsNonClientRegionSupportEnabled, true},
  };
  auto settings = webview_settings(WindowSpec{});
  ASSERT_EQ(settings.size(), std::size(expected));
  for (std::size_t i = 0; i < settings.size(); ++i) {
    EXPECT_EQ(settings[i].setting, expected[i].first) << i;
    EXPECT_EQ(settings[i].flag, expected[i].second) << i;
  }
}

// A background colour and a user agent each add an entry, the colour at the front and the user
// agent at index 6, giving 11 and shifting the flags: zoom control moves to 3, developer tools to
// 4, scripts to 5, autofill to 7 and pinch zoom to 8.
TEST(WebViewSettings, RecordValuesTakeTheirPlaces) {
  using S = WebViewSetting;
  WindowSpec spec;
  spec.background_color = Color{1, 2, 3, 4};
  spec.user_agent = "Agent/1";
  spec.zoom_hotkeys_enabled = true;
  spec.javascript_disabled = true;
  spec.general_autofill_enabled = false;
  // Developer tools stay off at index 4 even though the spec asks for them.
  spec.devtools = true;  // not consulted
  auto settings = webview_settings(spec);
  ASSERT_EQ(settings.size(), 11u);
  EXPECT_EQ(settings[0].setting, S::DefaultBackgroundColor);
  EXPECT_EQ(settings[0].colour.blue, 3);
  EXPECT_EQ(settings[0].colour.alpha, 4);
  EXPECT_TRUE(settings[3].flag);   // zoom control
  EXPECT_FALSE(settings[4].flag);  // developer tools
  EXPECT_FALSE(settings[5].flag);  // scripts
  EXPECT_EQ(settings[6].setting, S::UserAgent);
  EXPECT_EQ(settings[6].text, "Agent/1");
  EXPECT_FALSE(settings[7].flag);  // autofill
  EXPECT_TRUE(settings[8].flag);   // pinch zoom

  // A transparent record's web view is see-through whatever colour it names.
  struct Case {
    std::optional<Color> colour;
    Color expected;
  };
  // With transparent set, alpha is forced to 0 and red, green and blue are kept; with no colour at
  // all every channel is 0.
  const Case cases[] = {{std::nullopt, {0, 0, 0, 0}}, {Color{9, 8, 7, 255}, {9, 8, 7, 0}}};
  for (const Case& c : cases) {
    WindowSpec transparent;
    transparent.transparent = true;
    transparent.background_color = c.colour;
    auto first = webview_settings(transparent).front();
    EXPECT_EQ(first.setting, S::DefaultBackgroundColor);
    // The channels are compared as vectors so a mismatch prints all four values at once.
    EXPECT_EQ(
        std::vector<int>(
            {first.colour.red, first.colour.green, first.colour.blue, first.colour.alpha}),
        std::vector<int>({c.expected.red, c.expected.green, c.expected.blue, c.expected.alpha}));
  }
}

}  // namespace
}  // namespace zorvik
