/*
 * Checks the permission catalogue from build_access_policy, then the decisions the policy drives.
 * Catalogue tests count modules, permissions and commands, check the allow/deny naming rule and
 * the default bundles, and compare a rendering of every entry with a golden file. Decision tests
 * send messages through BridgeFixture to see the shipped policy's refusals and how caller origins
 * are classified. They call classify_origin for a local origin that is only a scheme. A hand-built
 * policy_with_rules covers what the shipped, empty grant tables never exercise: denials before
 * grants, local against remote contexts, and window and webview label globs, through find_grant
 * and through dispatch.
 */
#include "bridge/access_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bridge_fixture.h"

namespace zorvik {
namespace {

using testing::BridgeFixture;

TEST(PermissionCatalogue, HoldsTenModulesWith326PermissionsOver163Commands) {
  const AccessPolicy policy = build_access_policy();
  struct Row {
    const char* key;
    std::size_t commands, defaults;
  };
  // Each row gives a module key, its command count and its default-bundle size; the command counts
  // add up to 163.
  const Row rows[] = {{"core", 0, 9},           {"core:app", 15, 8},   {"core:event", 4, 4},
                      {"core:image", 5, 5},     {"core:menu", 22, 22}, {"core:path", 8, 8},
                      {"core:resources", 1, 1}, {"core:tray", 12, 12}, {"core:webview", 18, 4},
                      {"core:window", 78, 28}};
  const auto modules = policy.modules();
  ASSERT_EQ(modules.size(), 10u);
  std::size_t permissions = 0;
  std::set<std::string> commands;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    const ModulePermissions& m = modules.at(row.key);
    // Every command has one allow- and one deny- entry, so a module holds twice as many
    // permissions as commands.
    EXPECT_EQ(m.permissions.size(), 2 * row.commands);
    ASSERT_TRUE(m.default_bundle);
    EXPECT_EQ(m.default_bundle->identifier, "default");
    EXPECT_EQ(m.default_bundle->description, "");
    EXPECT_EQ(m.default_bundle->members.size(), row.defaults);
    EXPECT_TRUE(m.bundles.empty());
    EXPECT_FALSE(m.global_scope_schema);
    permissions += m.permissions.size();
    // The map key must equal the entry's own identifier.
    for (const auto& [id, entry] : m.permissions) {
      EXPECT_EQ(id, entry.identifier);
      EXPECT_FALSE(entry.version || entry.description || entry.scope_allow || entry.scope_deny ||
                   entry.platforms);
      // Exactly one command per entry, named by the one rule.
      const bool allow = id.starts_with("allow-");
      // An allow- entry carries its single command in allow, any other entry in deny, and the
      // other list stays empty.
      const auto& list = allow ? entry.allow : entry.deny;
      EXPECT_TRUE((allow ? entry.deny : entry.allow).empty()) << id;
      ASSERT_EQ(list.size(), 1u) << id;
      // permission_identifier rebuilds the identifier from prefix and command: "allow-" and
      // "set_as_windows_menu_for_nsapp" give "allow-set-as-windows-menu-for-nsapp".
      EXPECT_EQ(permission_identifier(allow ? "allow-" : "deny-", list[0]), id);
      // The opposite entry for the same command must also exist, which is what makes the count
      // exactly double.
      EXPECT_TRUE(
          m.permissions.contains(permission_identifier(allow ? "deny-" : "allow-", list[0])));
      // Commands are keyed by module and name, so the same command name in two modules counts
      // twice toward 163.
      commands.insert(row.key + std::string("|") + list[0]);
    }
    // Every default member of a module names one of its own allow entries.
    if (std::string(row.key) != "core") {
      for (const auto& member : m.default_bundle->members) {
        EXPECT_TRUE(m.permissions.contains(member)) << member;
      }
    }
  }
  EXPECT_EQ(permissions, 326u);
  EXPECT_EQ(commands.size(), 163u);
  // The shipped policy has no app manifest and empty rule and scope tables, which is why the
  // decision tests below refuse module commands.
  EXPECT_FALSE(policy.has_app_manifest());
  EXPECT_TRUE(policy.allowed_rules().empty());
  EXPECT_TRUE(policy.denied_rules().empty());
  EXPECT_TRUE(policy.command_scopes().empty());
  EXPECT_TRUE(policy.global_scopes().empty());
}

// The separator goes only between items, so an empty list gives an empty string and one item gives
// that item alone.
std::string join(const std::vector<std::string>& list, std::string_view separator) {
  std::string out;
  for (const auto& item : list)
    out += (out.empty() ? "" : std::string(separator)) + item;
  return out;
}

TEST(PermissionCatalogue, MatchesTheGoldenTableEntryForEntry) {
  // The directory macro is a string literal, joined at compile time with the file name.
  std::ifstream file(ZORVIK_BRIDGE_TEST_DIR "/permission_catalogue.golden");
  ASSERT_TRUE(file) << "the golden table is missing";
  std::vector<std::string> golden;
  // Lines starting with "#" are comments in the golden file and are not compared.
  for (std::string line; std::getline(file, line);)
    if (!line.starts_with("#"))
      golden.push_back(line);

  const AccessPolicy policy = build_access_policy();
  std::vector<std::string> rendered;
  // The rendering is one line per module key, one indented line per permission with its allow and
  // deny lists joined by commas, and a default line with the members joined by spaces, in the
  // order the maps iterate.
  for (const auto& [key, module] : policy.modules()) {
    rendered.push_back(key);
    for (const auto& [id, entry] : module.permissions)
      rendered.push_back("  " + id + " allow=" + join(entry.allow, ",") +
                         " deny=" + join(entry.deny, ","));
    rendered.push_back("  default: " +
                       (module.default_bundle ? join(module.default_bundle->members, " ") : ""));
  }
  // Line by line, so a failure names the entry.
  for (std::size_t i = 0; i < std::max(golden.size(), rendered.size()); ++i) {
    const std::string want = i < golden.size() ? golden[i] : "<none>";
    const std::string got = i < rendered.size() ? rendered[i] : "<none>";
    ASSERT_EQ(got, want) << "line " << i + 1 << " of the table (comments left out)";
  }
}

TEST(PermissionCatalogue, SampleIdentifiersAndBundleMembersInStoredOrder) {
  const auto modules = build_access_policy().modules();
  const auto& menu = modules.at("core:menu").permissions;
  EXPECT_EQ(menu.at("allow-set-as-windows-menu-for-nsapp").allow,
            std::vector<std::string>{"set_as_windows_menu_for_nsapp"});
  EXPECT_EQ(menu.at("deny-set-as-windows-menu-for-nsapp").deny,
            std::vector<std::string>{"set_as_windows_menu_for_nsapp"});
  EXPECT_TRUE(modules.at("core:window").permissions.contains("allow-start-dragging"));
  EXPECT_TRUE(modules.at("core:app").permissions.contains("deny-orvane-version"));

  using Members = std::vector<std::string>;
  // The core bundle lists the other nine modules' defaults in stored order, matching its default
  // count of 9.
  EXPECT_EQ(modules.at("core").default_bundle->members,
            (Members{"core:path:default", "core:event:default", "core:window:default",
                     "core:webview:default", "core:app:default", "core:image:default",
                     "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(modules.at("core:event").default_bundle->members,
            (Members{"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}));
  EXPECT_EQ(modules.at("core:webview").default_bundle->members,
            (Members{"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                     "allow-internal-toggle-devtools"}));
  const auto& window = modules.at("core:window").default_bundle->members;
  EXPECT_EQ(window.front(), "allow-get-all-windows");
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
  const auto& app = modules.at("core:app").default_bundle->members;
  EXPECT_EQ(app[2], "allow-orvane-version");
}

// What a page sees for a command from a caller, with the shipped (empty) grant tables.
TEST(PolicyDecision, ShippedPolicyRefusesModuleCommandsAndRemoteCallers) {
  struct Row {
    std::string command, caller_url, expected_error;
  };
  // hosted is a remote origin and local is the local origin; with no grants, only the local origin
  // gets past the ACL.
  const std::string hosted = "https://quorin.site/vantor/";
  const std::string local = "http://orvane.localhost/";
  // Refusals use this one text, naming the full command as sent.
  auto acl = [](std::string c) { return "Command " + c + " not allowed by ACL"; };
  // Channel fetch passes the ACL from either origin and fails later for lack of a header; an
  // unknown or wrongly-cased command is "not found" from the local origin but refused by the ACL
  // from a remote one.
  const Row rows[] = {
      {"plugin:window|start_dragging", hosted, acl("plugin:window|start_dragging")},
      {"plugin:window|start_dragging", local, acl("plugin:window|start_dragging")},
      {"plugin:tray|new", hosted, acl("plugin:tray|new")},
      {"plugin:tray|new", local, acl("plugin:tray|new")},
      {"plugin:window", local, acl("plugin:window")},
      {"plugin:__ORVANE_CHANNEL__|fetch", hosted, "missing channel id header"},
      {"plugin:__ORVANE_CHANNEL__|fetch", local, "missing channel id header"},
      {"plugin:__ORVANE_CHANNEL__|fetchx", local, acl("plugin:__ORVANE_CHANNEL__|fetchx")},
      {"foo", local, "Command foo not found"},
      {"foo", hosted, acl("foo")},
      {"Plugin:window|title", local, "Command Plugin:window|title not found"},
      {"Plugin:window|title", hosted, acl("Plugin:window|title")},
      // Origin classification: the local origin in both schemes, custom-scheme hosts.
      {"foo", "https://orvane.localhost/", "Command foo not found"},
      {"foo", "http://orvane.localhost:8080/page", "Command foo not found"},
      {"foo", "http://ipc.localhost/", "Command foo not found"},
      {"foo", "https://ipc.localhost/", "Command foo not found"},
      {"foo", "http://orvane.localhost.example.com/", acl("foo")},
      {"foo", "https://orvane.localhost.example.com/", acl("foo")},
      {"foo", "http://other.localhost/", acl("foo")},
      {"foo", "http://localhost/", acl("foo")},
      {"foo", "ws://orvane.localhost/", acl("foo")},
      {"foo", "not a url", acl("foo")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command + " from " + row.caller_url);
    BridgeFixture f;
    // The message carries callback id 1 and error id 2, so every expected script runs callback 2
    // with the error text.
    const std::string message = nlohmann::json{
        {"cmd", row.command},
        {"callback", 1},
        {"error", 2},
        {"payload", nlohmann::json::object()},
        {"options", {{"customProtocolIpcBlocked", true}}},
        {"__ORVANE_INVOKE_KEY__",
         testing::kTestKey}}.dump();
    const auto scripts = f.post(message, row.caller_url);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0], "window.__ORVANE_INTERNALS__.runCallback(2, " +
                              nlohmann::json(row.expected_error).dump() + ")");
    // The fixture's test handler records each command it sees, so an empty list shows the refusal
    // happened before any module ran.
    EXPECT_TRUE(f.handled.empty()) << "a refused or unknown command reached a module";
  }
}

// Where the local origin is a scheme of its own (WebKitGTK), only that scheme is local.
TEST(PolicyDecision, OwnSchemeLocalOriginHasNoHttpsForm) {
  const LocalOrigins own_scheme{"orvane", "localhost", {}, false};
  EXPECT_TRUE(classify_origin("orvane://localhost/index.html", own_scheme).is_local());
  for (const char* remote : {"https://localhost:47443/vantor/", "http://localhost/",
                             "https://quorin.site/vantor/", "ipc://localhost/x"})
    EXPECT_FALSE(classify_origin(remote, own_scheme).is_local()) << remote;
}

// A policy with rules, to show the decision order the shipped policy never exercises.
AccessPolicy policy_with_rules() {
  // The patterns are fixed and known to compile, so the results are dereferenced without checks.
  auto glob = [](const char* p) { return *GlobPattern::compile(p); };
  // A local rule matches any local caller and names window and webview label globs, but no URL.
  auto local = [&](std::vector<GlobPattern> windows, std::vector<GlobPattern> webviews) {
    return CommandRule{{RuleContext::Kind::Local, std::nullopt},
                       std::move(windows),
                       std::move(webviews),
                       std::nullopt};
  };
  // A remote rule matches callers whose URL fits the pattern and names window globs only.
  auto remote = [&](const char* pattern, std::vector<GlobPattern> windows) {
    return CommandRule{{RuleContext::Kind::Remote, *UrlPattern::parse(pattern)},
                       std::move(windows),
                       {},
                       std::nullopt};
  };
  RuleTable allowed;
  allowed["plugin:test|reply"] = {local({glob("main")}, {}),
                                  remote("https://*.example.com/*", {glob("*")})};
  allowed["plugin:test|by_webview"] = {local({glob("other")}, {glob("ma?n")})};
  allowed["plugin:test|denied"] = {local({glob("*")}, {}), remote("https://*", {glob("*")})};
  allowed["plugin:nomodule|x"] = {local({glob("*")}, {})};
  // A command with a second "|" segment, granted so dispatch can show what it then looks up.
  allowed["plugin:test|unknown|extra"] = {local({glob("*")}, {})};
  RuleTable denied;
  denied["plugin:test|denied"] = {
      CommandRule{{RuleContext::Kind::Remote, *UrlPattern::parse("https://evil.example.com/*")},
                  {},
                  {},
                  std::nullopt}};
  // Only the allowed and denied tables are filled; every other argument is empty or false.
  return AccessPolicy({}, false, std::move(allowed), std::move(denied), {}, {});
}

TEST(PolicyDecision, FindGrantAppliesDenialsFirstThenContextsAndLabelPatterns) {
  const AccessPolicy policy = policy_with_rules();
  LocalOrigins origins;
  auto from = [&](const char* url) { return classify_origin(url, origins); };
  struct Row {
    const char* command;
    const char* window;
    const char* webview;
    const char* url;
    int grants;  // 0: no grant
  };
  // grants is the number of rules returned; each granted row matches one rule.
  const Row rows[] = {
      {"plugin:test|reply", "main", "main", "http://orvane.localhost/", 1},
      {"plugin:test|reply", "second", "second", "http://orvane.localhost/", 0},
      {"plugin:test|reply", "second", "second", "https://app.example.com/x", 1},
      {"plugin:test|reply", "main", "main", "https://example.org/", 0},
      {"plugin:test|by_webview", "x", "main", "http://orvane.localhost/", 1},
      {"plugin:test|by_webview", "other", "x", "http://orvane.localhost/", 1},
      {"plugin:test|by_webview", "x", "x", "http://orvane.localhost/", 0},
      {"plugin:test|denied", "main", "main", "http://orvane.localhost/", 1},
      {"plugin:test|denied", "main", "main", "https://good.example.com/", 1},
      {"plugin:test|denied", "main", "main", "https://evil.example.com/a", 0},
      {"plugin:test|absent", "main", "main", "http://orvane.localhost/", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.command) + " " + row.url + " " + row.window + "/" + row.webview);
    const auto grant = policy.find_grant(row.command, row.window, row.webview, from(row.url));
    if (row.grants == 0) {
      EXPECT_FALSE(grant);
    } else {
      ASSERT_TRUE(grant);
      EXPECT_EQ(grant->size(), static_cast<std::size_t>(row.grants));
    }
  }
}

TEST(PolicyDecision, DispatchAfterAGrantNamesWhatWasNotFound) {
  const AccessPolicy policy = policy_with_rules();
  BridgeFixture f(policy);
  // next_reply is set once and returned for every "reply" call in the rows below.
  f.next_reply = CallReply::success_json("\"done\"");
  struct Row {
    std::string command, expected_script;
  };
  // After a grant, an unknown module is reported by module name; in "plugin:test|unknown|extra"
  // the message names only "unknown" as the command; a handled command answers on callback 1.
  const Row rows[] = {
      {"plugin:nomodule|x", "runCallback(2, \"plugin nomodule not found\")"},
      {"plugin:test|unknown|extra", "runCallback(2, \"Command unknown not found\")"},
      {"plugin:test|reply", "runCallback(1, \"done\")"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    const auto scripts = f.post(nlohmann::json{{"cmd", row.command},
                                               {"callback", 1},
                                               {"error", 2},
                                               {"payload", nullptr},
                                               {"options", {{"customProtocolIpcBlocked", true}}},
                                               {"__ORVANE_INVOKE_KEY__", testing::kTestKey}}
                                    .dump(),
                                "http://orvane.localhost/");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0], "window.__ORVANE_INTERNALS__." + row.expected_script);
  }
}

}  // namespace
}  // namespace zorvik
