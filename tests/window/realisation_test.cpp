#include "window/realisation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace zorvik {
namespace {

namespace fs = std::filesystem;

const std::uint8_t kPixel[4] = {1, 2, 3, 255};
const WindowIcon kIcon{kPixel, 1, 1};

// A backend that records the primitives asked of it and can fail at any of them.
class RecordingBackend final : public WindowBackend {
 public:
  std::vector<std::string> calls;
  std::string fail_at;  // "make_window", "apply_field <n>", "make_webview"
  bool runtime = true;
  WebEngineFacts facts{SchemeAddressing::HostUnderHttp,
                       ProxyForm::BrowserArgument,
                       {WebViewSetting::IsStatusBarEnabled},
                       false,
                       "test"};
  std::optional<std::string> data_base;
  std::optional<WindowIdentity> identity;
  std::optional<WebViewRequest> request;

  const WebEngineFacts& engine_facts() const override { return facts; }
  bool on_ui_thread() const override { return true; }
  bool runtime_available() const override { return runtime; }
  std::optional<std::string> application_data_folder() const override { return data_base; }
  std::string preferred_language() const override { return "zh-CN"; }
  void report_missing_runtime() override { calls.push_back("missing-runtime dialog"); }
  Expected<NativeWindow> make_window(const WindowIdentity& made) override {
    if (auto failed = record("make_window"); !failed)
      return failed.error();
    identity = made;
    return NativeWindow{reinterpret_cast<void*>(++windows_made)};
  }
  Expected<void> apply_field(NativeWindow, const WindowFieldValue& field) override {
    return record("apply_field " + std::to_string(static_cast<int>(field.field)));
  }
  Expected<WebViewMade> make_webview(NativeWindow, WebViewRequest made) override {
    if (auto failed = record("make_webview"); !failed)
      return failed.error();
    request = std::move(made);
    return WebViewMade::Made;
  }
  void tear_down(NativeWindow window) override {
    calls.push_back("tear_down " + std::to_string(reinterpret_cast<std::uintptr_t>(window.handle)));
  }

 private:
  Expected<void> record(std::string call) {
    bool failing = call == fail_at || (fail_at == "apply_field" && call.starts_with(fail_at));
    calls.push_back(std::move(call));
    if (failing)
      return make_error("refused by the system");
    return {};
  }
  std::uintptr_t windows_made = 0;
};

struct RealisationTest : ::testing::Test {
  RecordingBackend backend;
  WindowRegistry windows;

  static WebViewSetup setup() {
    WebViewSetup setup;
    setup.label = "main";
    setup.identifier = "site.quorin.desktop";
    setup.start_url = "https://quorin.site/vantor/";
    return setup;
  }
  Expected<void> realise(const WindowSpec& spec, const WindowIcon& icon = kIcon) {
    return realise_window(backend, windows, spec, setup(), icon);
  }
  // The calls by kind, repeats of one kind counted once.
  std::vector<std::string> primitives() const {
    std::vector<std::string> kinds;
    for (const std::string& call : backend.calls) {
      std::string kind = call.substr(0, call.find(' '));
      if (kinds.empty() || kinds.back() != kind)
        kinds.push_back(std::move(kind));
    }
    return kinds;
  }
};

TEST_F(RealisationTest, MakesTheWindowAppliesItsFieldsThenMakesTheWebView) {
  WindowSpec spec;
  spec.window_classname = "Own Class";
  ASSERT_TRUE(realise(spec));
  EXPECT_EQ(primitives(), (std::vector<std::string>{"make_window", "apply_field", "make_webview"}));
  EXPECT_EQ(backend.identity->class_name, "Own Class");
  EXPECT_EQ(backend.identity->application_id, "site.quorin.desktop");
  EXPECT_EQ(windows.size(), 1u);
  const WebViewRequest& request = *backend.request;
  EXPECT_EQ(request.setup.start_url, "https://quorin.site/vantor/");
  EXPECT_EQ(request.environment.browser_arguments.substr(0, 18), "--disable-features");
  EXPECT_EQ(request.hosted.language, OfflinePageLanguage::SimplifiedChinese);
  EXPECT_FALSE(request.environment.user_data_folder);  // the system names no base folder
  for (const auto& setting : request.settings)  // what the engine has no form for is left out
    EXPECT_NE(setting.setting, WebViewSetting::IsStatusBarEnabled);
}

TEST_F(RealisationTest, ADuplicateLabelIsRefusedAndTheFirstWindowLivesOn) {
  ASSERT_TRUE(realise(WindowSpec{}));
  backend.calls.clear();
  auto second = realise(WindowSpec{});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "a window labelled main exists");
  EXPECT_TRUE(backend.calls.empty());
  EXPECT_EQ(windows.size(), 1u);
}

TEST_F(RealisationTest, AnyFailureAfterTheWindowLeavesNoWindowBehind) {
  struct Case {
    const char* fail_at;
    const char* error;
  };
  const Case cases[] = {
      {"make_window", "refused by the system"},
      {"apply_field", "refused by the system"},
      {"make_webview", "failed to create webview: refused by the system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail_at);
    RecordingBackend failing;
    failing.fail_at = c.fail_at;
    WindowRegistry registry;
    auto made = realise_window(failing, registry, WindowSpec{}, setup(), kIcon);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message, c.error);
    EXPECT_EQ(registry.size(), 0u);
    const bool window_made = std::string(c.fail_at) != "make_window";
    EXPECT_EQ(failing.calls.back() == "tear_down 1", window_made);
  }
}

TEST_F(RealisationTest, ChecksThatNeedNoWindowComeBeforeIt) {
  struct Case {
    const char* what;
    std::function<void(WindowSpec&, RecordingBackend&)> arrange;
    WindowIcon icon;
    const char* error;
  };
  static const std::uint8_t short_pixels[3] = {1, 2, 3};
  const Case cases[] = {
      {"a bad icon", [](WindowSpec&, RecordingBackend&) {}, WindowIcon{short_pixels, 1, 1},
       "invalid window icon: the icon's byte count 3 is not a multiple of 4"},
      {"an owner that does not exist",
       [](WindowSpec& s, RecordingBackend&) { s.parent = "nobody"; }, kIcon,
       "the parent window nobody does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingBackend checked;
    WindowSpec spec;
    c.arrange(spec, checked);
    WindowRegistry registry;
    auto made = realise_window(checked, registry, spec, setup(), c.icon);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message, c.error);
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_TRUE(checked.calls.empty());
  }
}

// The web view's checks belong to its creation: they come once the window is up (the
// missing-runtime dialog in front of it), and a failure takes the window down.
TEST_F(RealisationTest, TheWebViewsChecksComeAfterTheWindowAndTakeItDown) {
  struct Case {
    const char* what;
    std::function<void(WindowSpec&, RecordingBackend&)> arrange;
    const char* error;
    std::vector<std::string> primitives;
  };
  const Case cases[] = {
      {"no runtime",
       [](WindowSpec&, RecordingBackend& b) { b.runtime = false; },
       "runtime error: Could not find the webview runtime, make sure it is installed",
       {"make_window", "apply_field", "missing-runtime", "tear_down"}},
      {"a proxy of neither kind",
       [](WindowSpec& s, RecordingBackend&) { s.proxy_url = *Url::parse("ftp://proxy:21"); },
       "failed to create webview: Invalid proxy url",
       {"make_window", "apply_field", "tear_down"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend = RecordingBackend{};
    WindowSpec spec;
    c.arrange(spec, backend);
    WindowRegistry registry;
    auto made = realise_window(backend, registry, spec, setup(), kIcon);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message, c.error);
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_EQ(primitives(), c.primitives);
    EXPECT_EQ(backend.calls.back(), "tear_down 1");
  }
}

TEST_F(RealisationTest, TheParentIsTheOwnerOfTheNewWindow) {
  ASSERT_TRUE(realise(WindowSpec{}));
  WindowSpec child;
  child.label = "child";
  child.parent = "main";
  ASSERT_TRUE(realise(child));
  ASSERT_TRUE(backend.identity->owner);
  EXPECT_EQ(*backend.identity->owner, *windows.find("main"));
}

TEST_F(RealisationTest, TheProxyGoesWhereTheEngineTakesIt) {
  WindowSpec spec;
  spec.proxy_url = *Url::parse("socks5://10.0.0.1:1080");
  ASSERT_TRUE(realise(spec));
  EXPECT_NE(
      backend.request->environment.browser_arguments.find(" --proxy-server=socks5://10.0.0.1:1080"),
      std::string::npos);
  EXPECT_FALSE(backend.request->proxy);

  RecordingBackend profile_engine;
  profile_engine.facts.proxy_form = ProxyForm::ProfileSetting;
  WindowRegistry registry;
  ASSERT_TRUE(realise_window(profile_engine, registry, spec, setup(), kIcon));
  EXPECT_EQ(profile_engine.request->proxy->address(), "socks5://10.0.0.1:1080");
  EXPECT_EQ(profile_engine.request->environment.browser_arguments, "");
}

TEST_F(RealisationTest, TheDataFolderIsMadeWithTheWebViewAndAFailureTakesTheWindowDown) {
  const fs::path base =
      fs::temp_directory_path() / ("zorvik-realisation-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base);
  backend.data_base = base.string();
  ASSERT_TRUE(realise(WindowSpec{}));
  EXPECT_TRUE(fs::is_directory(base / "site.quorin.desktop"));
  EXPECT_EQ(*backend.request->environment.user_data_folder,
            (base / "site.quorin.desktop").string());

  std::ofstream(base / "blocked") << "a file where the folder would go";
  WindowSpec blocked;
  blocked.label = "blocked";
  blocked.data_directory = "blocked/inner";
  backend.calls.clear();
  auto made = realise(blocked);
  ASSERT_FALSE(made);
  EXPECT_TRUE(made.error().message.starts_with("failed to create webview: "));
  EXPECT_EQ(primitives(), (std::vector<std::string>{"make_window", "apply_field", "tear_down"}));
  EXPECT_FALSE(windows.contains("blocked"));
  fs::remove_all(base);
}

}  // namespace
}  // namespace zorvik
