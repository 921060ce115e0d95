/*
 * Holds the shipped permission catalogue as compact tables computed at compile time, and the
 * policy that decides whether a command call has a grant. build_tables stores module keys and
 * command names once each in a shared character pool, records each module's command range, and
 * stores its default-bundle members as indices; require checks the catalogue's shape, and a failed
 * check stops compilation. PermissionCatalogue::expand turns the tables back into allow- and deny-
 * entries and a default bundle per module. AccessPolicy::find_grant checks denied rules before
 * allowed ones, is_call_refused decides when a missing grant refuses a call, and
 * build_access_policy pairs the shipped catalogue with empty rule tables.
 */
#include "bridge/access_policy.h"

#include <array>
#include <cstdint>
#include <span>

namespace zorvik {

namespace {

// The catalogue as written: per module its commands and the members of its "default" bundle, in
// stored order. The program carries only the tables computed from it at compile time.
struct CatalogueRow {
  // Keys must be strictly ascending down kCatalogue; build_tables checks it, so duplicates are
  // rejected too.
  std::string_view module_key;
  // Empty only for the "core" row, whose default members name other rows' bundles instead of
  // commands.
  std::span<const std::string_view> commands;
  // Each member must resolve: "allow-" plus one of the row's commands with underscores as hyphens,
  // or, in a row without commands, a row key plus ":default".
  std::span<const std::string_view> default_members;
};

// Each resolves to a kCatalogue row index, e.g. "core:path:default" to row 5; the stored list is
// 5, 2, 9, 8, 1, 3, 6, 4, 7.
constexpr std::string_view kCoreDefaults[] = {
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default"};

// A command's position here is what a default member is stored as, so reordering changes the
// stored indices but not what expand produces.
constexpr std::string_view kAppCommands[] = {"app_hide",
                                             "app_show",
                                             "bundle_type",
                                             "default_window_icon",
                                             "fetch_data_store_identifiers",
                                             "identifier",
                                             "name",
                                             "register_listener",
                                             "remove_data_store",
                                             "remove_listener",
                                             "set_app_theme",
                                             "set_dock_visibility",
                                             "supports_multiple_windows",
                                             "orvane_version",
                                             "version"};
// "allow-orvane-version" resolves to "orvane_version" because names_allow_entry reads each '_' in
// the command as '-'.
constexpr std::string_view kAppDefaults[] = {
    "allow-version",         "allow-name",
    "allow-orvane-version",  "allow-identifier",
    "allow-bundle-type",     "allow-register-listener",
    "allow-remove-listener", "allow-supports-multiple-windows"};

// "emit" and "emit_to" both start the same; only the length check keeps "allow-emit-to" off
// "emit".
constexpr std::string_view kEventCommands[] = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::string_view kEventDefaults[] = {"allow-listen", "allow-unlisten", "allow-emit",
                                               "allow-emit-to"};

// "new" recurs in the menu and tray rows; intern finds it already in the pool and reuses that
// offset instead of growing the pool.
constexpr std::string_view kImageCommands[] = {"from_bytes", "from_path", "new", "rgba", "size"};
// Stored as indices into kImageCommands in this order: 2, 0, 1, 3, 4.
constexpr std::string_view kImageDefaults[] = {"allow-new", "allow-from-bytes", "allow-from-path",
                                               "allow-rgba", "allow-size"};

constexpr std::string_view kMenuCommands[] = {"append",
                                              "create_default",
                                              "get",
                                              "insert",
                                              "is_checked",
                                              "is_enabled",
                                              "items",
                                              "new",
                                              "popup",
                                              "prepend",
                                              "remove",
                                              "remove_at",
                                              "set_accelerator",
                                              "set_as_app_menu",
                                              "set_as_help_menu_for_nsapp",
                                              "set_as_window_menu",
                                              "set_as_windows_menu_for_nsapp",
                                              "set_checked",
                                              "set_enabled",
                                              "set_icon",
                                              "set_text",
                                              "text"};
// Names each of the 22 menu commands once, so the menu default bundle allows every menu command;
// "allow-remove" matches "remove", never "remove_at", by length.
constexpr std::string_view kMenuDefaults[] = {"allow-new",
                                              "allow-append",
                                              "allow-prepend",
                                              "allow-insert",
                                              "allow-remove",
                                              "allow-remove-at",
                                              "allow-items",
                                              "allow-get",
                                              "allow-popup",
                                              "allow-create-default",
                                              "allow-set-as-app-menu",
                                              "allow-set-as-window-menu",
                                              "allow-text",
                                              "allow-set-text",
                                              "allow-is-enabled",
                                              "allow-set-enabled",
                                              "allow-set-accelerator",
                                              "allow-set-as-windows-menu-for-nsapp",
                                              "allow-set-as-help-menu-for-nsapp",
                                              "allow-is-checked",
                                              "allow-set-checked",
                                              "allow-set-icon"};

constexpr std::string_view kPathCommands[] = {
    "basename", "dirname",   "extname", "is_absolute",
    "join",     "normalize", "resolve", "resolve_directory"};
// Covers all eight path commands; "allow-resolve" is kept off "resolve_directory" by the length
// check alone.
constexpr std::string_view kPathDefaults[] = {
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
    "allow-dirname",           "allow-extname", "allow-basename",  "allow-is-absolute"};

constexpr std::string_view kResourcesCommands[] = {"close"};
// The single member resolves to index 0.
constexpr std::string_view kResourcesDefaults[] = {"allow-close"};

constexpr std::string_view kTrayCommands[] = {"get_by_id",
                                              "new",
                                              "remove_by_id",
                                              "set_icon",
                                              "set_icon_as_template",
                                              "set_icon_with_as_template",
                                              "set_menu",
                                              "set_show_menu_on_left_click",
                                              "set_temp_dir_path",
                                              "set_title",
                                              "set_tooltip",
                                              "set_visible"};
// Covers all twelve tray commands, in an order different from kTrayCommands.
constexpr std::string_view kTrayDefaults[] = {"allow-new",
                                              "allow-get-by-id",
                                              "allow-remove-by-id",
                                              "allow-set-icon",
                                              "allow-set-menu",
                                              "allow-set-tooltip",
                                              "allow-set-title",
                                              "allow-set-visible",
                                              "allow-set-temp-dir-path",
                                              "allow-set-icon-as-template",
                                              "allow-set-icon-with-as-template",
                                              "allow-set-show-menu-on-left-click"};

constexpr std::string_view kWebviewCommands[] = {"clear_all_browsing_data",
                                                 "create_webview",
                                                 "create_webview_window",
                                                 "get_all_webviews",
                                                 "internal_toggle_devtools",
                                                 "print",
                                                 "reparent",
                                                 "set_webview_auto_resize",
                                                 "set_webview_background_color",
                                                 "set_webview_focus",
                                                 "set_webview_position",
                                                 "set_webview_size",
                                                 "set_webview_zoom",
                                                 "webview_close",
                                                 "webview_hide",
                                                 "webview_position",
                                                 "webview_show",
                                                 "webview_size"};
// Only four of the eighteen webview commands are members; they are stored as 3, 15, 17, 4.
constexpr std::string_view kWebviewDefaults[] = {"allow-get-all-webviews", "allow-webview-position",
                                                 "allow-webview-size",
                                                 "allow-internal-toggle-devtools"};

constexpr std::string_view kWindowCommands[] = {"activity_name",
                                                "available_monitors",
                                                "center",
                                                "close",
                                                "create",
                                                "current_monitor",
                                                "cursor_position",
                                                "destroy",
                                                "get_all_windows",
                                                "hide",
                                                "inner_position",
                                                "inner_size",
                                                "internal_toggle_maximize",
                                                "is_always_on_top",
                                                "is_closable",
                                                "is_decorated",
                                                "is_enabled",
                                                "is_focused",
                                                "is_fullscreen",
                                                "is_maximizable",
                                                "is_maximized",
                                                "is_minimizable",
                                                "is_minimized",
                                                "is_resizable",
                                                "is_visible",
                                                "maximize",
                                                "minimize",
                                                "monitor_from_point",
                                                "outer_position",
                                                "outer_size",
                                                "primary_monitor",
                                                "request_user_attention",
                                                "scale_factor",
                                                "scene_identifier",
                                                "set_always_on_bottom",
                                                "set_always_on_top",
                                                "set_background_color",
                                                "set_badge_count",
                                                "set_badge_label",
                                                "set_closable",
                                                "set_content_protected",
                                                "set_cursor_grab",
                                                "set_cursor_icon",
                                                "set_cursor_position",
                                                "set_cursor_visible",
                                                "set_decorations",
                                                "set_effects",
                                                "set_enabled",
                                                "set_focus",
                                                "set_focusable",
                                                "set_fullscreen",
                                                "set_icon",
                                                "set_ignore_cursor_events",
                                                "set_max_size",
                                                "set_maximizable",
                                                "set_min_size",
                                                "set_minimizable",
                                                "set_overlay_icon",
                                                "set_position",
                                                "set_progress_bar",
                                                "set_resizable",
                                                "set_shadow",
                                                "set_simple_fullscreen",
                                                "set_size",
                                                "set_size_constraints",
                                                "set_skip_taskbar",
                                                "set_theme",
                                                "set_title",
                                                "set_title_bar_style",
                                                "set_visible_on_all_workspaces",
                                                "show",
                                                "start_dragging",
                                                "start_resize_dragging",
                                                "theme",
                                                "title",
                                                "toggle_maximize",
                                                "unmaximize",
                                                "unminimize"};
// No set_ command is a member: the bundle holds queries plus the internal maximize toggle.
constexpr std::string_view kWindowDefaults[] = {
    "allow-get-all-windows",    "allow-scale-factor",
    "allow-inner-position",     "allow-outer-position",
    "allow-inner-size",         "allow-outer-size",
    "allow-is-fullscreen",      "allow-is-minimized",
    "allow-is-maximized",       "allow-is-focused",
    "allow-is-decorated",       "allow-is-resizable",
    "allow-is-maximizable",     "allow-is-minimizable",
    "allow-is-closable",        "allow-is-visible",
    "allow-is-enabled",         "allow-title",
    "allow-current-monitor",    "allow-primary-monitor",
    "allow-monitor-from-point", "allow-available-monitors",
    "allow-cursor-position",    "allow-theme",
    "allow-is-always-on-top",   "allow-activity-name",
    "allow-scene-identifier",   "allow-internal-toggle-maximize"};

// A row's position is its module index: the "core" row's members store these positions, and "core"
// sorts first because a key is less than any longer key it prefixes.
constexpr CatalogueRow kCatalogue[] = {
    {"core", {}, kCoreDefaults},
    {"core:app", kAppCommands, kAppDefaults},
    {"core:event", kEventCommands, kEventDefaults},
    {"core:image", kImageCommands, kImageDefaults},
    {"core:menu", kMenuCommands, kMenuDefaults},
    {"core:path", kPathCommands, kPathDefaults},
    {"core:resources", kResourcesCommands, kResourcesDefaults},
    {"core:tray", kTrayCommands, kTrayDefaults},
    {"core:webview", kWebviewCommands, kWebviewDefaults},
    {"core:window", kWindowCommands, kWindowDefaults},
};

// Exact match only: the size check rules out prefixes before the loop compares characters.
// Example: "allow-emit-to" against "emit_to" gives 13 = 6 + 7, then "emit-to" matches with '_'
// read as '-'.
constexpr bool names_allow_entry(std::string_view member, std::string_view command) {
  constexpr std::string_view prefix = "allow-";
  if (!member.starts_with(prefix) || member.size() != prefix.size() + command.size())
    return false;
  for (std::size_t i = 0; i < command.size(); ++i)
    if (member[prefix.size() + i] != (command[i] == '_' ? '-' : command[i]))
      return false;
  return true;
}

// With the length fixed at key plus suffix, starting with the key and ending in ":default" means
// the member is exactly that concatenation; "core:path:default" against "core" fails on size, 17
// against 12.
constexpr bool names_default_bundle(std::string_view member, std::string_view module_key) {
  constexpr std::string_view suffix = ":default";
  return member.size() == module_key.size() + suffix.size() && member.starts_with(module_key) &&
         member.ends_with(suffix);
}

// A catalogue that the tables cannot hold, or a bundle member that names no entry, stops the
// build here.
constexpr void require(bool holds) {
  // Throwing is not allowed in constant evaluation, so reaching this throw while building kTables
  // makes the initialiser ill-formed and the build fails.
  if (!holds)
    throw "the permission catalogue does not fit its tables";
}

// Sums a per-row count over kCatalogue at compile time; the captureless lambdas below convert to
// the function pointer it takes.
consteval std::size_t total(std::size_t (*count)(const CatalogueRow&)) {
  std::size_t n = 0;
  for (const auto& row : kCatalogue)
    n += count(row);
  return n;
}
// Sizes the flat commands array, which holds every row's commands back to back.
constexpr std::size_t kCommandCount =
    total([](const CatalogueRow& r) { return r.commands.size(); });
constexpr std::size_t kMemberCount =
    total([](const CatalogueRow& r) { return r.default_members.size(); });
// The pool size with no sharing at all: every key and command written out in full. Default members
// are not counted because they are stored as indices, not text.
constexpr std::size_t kTextSize = total([](const CatalogueRow& r) {
  std::size_t n = r.module_key.size();
  for (std::string_view command : r.commands)
    n += command.size();
  return n;
});

// PoolCapacity only bounds the pool; the other arrays are sized by the catalogue itself.
template <std::size_t PoolCapacity>
struct CatalogueTables {
  // Zero-filled; only the first pool_size characters are written.
  std::array<char, PoolCapacity> pool{};
  std::size_t pool_size = 0;
  // One per kCatalogue row, in the same order, so a row index is also a module index.
  std::array<PermissionCatalogue::Module, std::size(kCatalogue)> modules{};
  std::array<PermissionCatalogue::Name, kCommandCount> commands{};
  // Each entry indexes the owning row's commands, or, for a row without commands, kCatalogue rows.
  std::array<std::uint8_t, kMemberCount> default_members{};
};

template <std::size_t PoolCapacity>
consteval CatalogueTables<PoolCapacity> build_tables() {
  CatalogueTables<PoolCapacity> t;
  // A name already in the pool, whole or as part of a longer one, is stored once.
  auto intern = [&t](std::string_view text) {
    // Searches only the written part of the pool; a match may straddle two earlier names, which is
    // harmless because a Name is just an offset and a length.
    std::size_t at = std::string_view(t.pool.data(), t.pool_size).find(text);
    if (at == std::string_view::npos) {
      // Appends at the end. With capacity kTextSize the unshared total always fits, and the second
      // pass with kPoolSize repeats exactly the same appends.
      at = t.pool_size;
      for (char c : text)
        t.pool[t.pool_size++] = c;
    }
    // The casts below keep offsets in 16 bits and lengths in 8, so anything larger must stop the
    // build rather than wrap.
    require(at <= UINT16_MAX && text.size() <= UINT8_MAX);
    return PermissionCatalogue::Name{static_cast<std::uint16_t>(at),
                                     static_cast<std::uint8_t>(text.size())};
  };
  // Running write positions in the flat commands and default_members arrays; a module records
  // where its run starts.
  std::size_t command = 0, member = 0;
  for (std::size_t m = 0; m < std::size(kCatalogue); ++m) {
    const CatalogueRow& row = kCatalogue[m];
    // Strictly ascending, so an equal key fails as well as one out of order.
    require(m == 0 || kCatalogue[m - 1].module_key < row.module_key);
    // Counts are stored in 8 bits.
    require(row.commands.size() <= UINT8_MAX && row.default_members.size() <= UINT8_MAX);
    // Fields in order: interned key, first command position, command count, first member position,
    // member count.
    t.modules[m] = {intern(row.module_key), static_cast<std::uint16_t>(command),
                    static_cast<std::uint8_t>(row.commands.size()),
                    static_cast<std::uint16_t>(member),
                    static_cast<std::uint8_t>(row.default_members.size())};
    for (std::string_view name : row.commands)
      t.commands[command++] = intern(name);
    for (std::string_view name : row.default_members) {
      std::size_t index = 0;
      // A row without commands holds bundles of other modules, so its members are searched against
      // every row key, its own included.
      if (row.commands.empty()) {
        while (index < std::size(kCatalogue) &&
               !names_default_bundle(name, kCatalogue[index].module_key))
          ++index;
        require(index < std::size(kCatalogue));
      } else {
        // Linear search of the row's own commands; the first exact match wins, and no match stops
        // the build.
        while (index < row.commands.size() && !names_allow_entry(name, row.commands[index]))
          ++index;
        require(index < row.commands.size());
      }
      // Fits 8 bits, since it is below either the row's command count, checked above, or the
      // catalogue's ten rows.
      t.default_members[member++] = static_cast<std::uint8_t>(index);
    }
  }
  return t;
}

// Built twice: once to learn the pool's size, once to fill a pool of exactly that size.
constexpr std::size_t kPoolSize = build_tables<kTextSize>().pool_size;
// The same interning run in the same order reproduces the first pass exactly, so the pool is
// filled to its last character.
constexpr CatalogueTables<kPoolSize> kTables = build_tables<kPoolSize>();
// The catalogue's views point into kTables, a constexpr object with static storage, so they stay
// valid for the whole run; the pool view covers the whole array, which equals its filled part.
constexpr PermissionCatalogue kShippedCatalogue{
    std::string_view(kTables.pool.data(), kTables.pool.size()), kTables.modules, kTables.commands,
    kTables.default_members};

// True when any webview pattern matches the webview label or any window pattern matches the window
// label; a rule with both lists empty matches no caller.
bool rule_matches_caller(const CommandRule& rule, std::string_view window,
                         std::string_view webview) {
  for (const auto& pattern : rule.webviews)
    if (pattern.matches(webview))
      return true;
  for (const auto& pattern : rule.windows)
    if (pattern.matches(window))
      return true;
  return false;
}

}  // namespace

// A Local context matches only local origins; any other kind needs a non-local origin that has a
// URL, and a pattern to test it with.
bool RuleContext::matches(const RequestOrigin& origin) const {
  if (kind == Kind::Local)
    return origin.is_local();
  if (origin.is_local() || !origin.url || !url_pattern)
    return false;
  return url_pattern->matches(*origin.url);
}

// The catalogue is taken by value as a set of views; the rule tables and scope maps are moved in.
AccessPolicy::AccessPolicy(PermissionCatalogue catalogue, bool has_app_manifest,
                           RuleTable allowed_rules, RuleTable denied_rules,
                           std::map<std::string, nlohmann::json> command_scopes,
                           std::map<std::string, nlohmann::json> global_scopes)
    : catalogue_(catalogue),
      has_app_manifest_(has_app_manifest),
      allowed_rules_(std::move(allowed_rules)),
      denied_rules_(std::move(denied_rules)),
      command_scopes_(std::move(command_scopes)),
      global_scopes_(std::move(global_scopes)) {}

// Denial wins: any denied rule whose context matches the origin refuses the command, whatever the
// window or webview labels. Otherwise it collects every allowed rule matching both origin and
// caller, and returns pointers into allowed_rules_, valid while this policy lives.
std::optional<std::vector<const CommandRule*>> AccessPolicy::find_grant(
    std::string_view command, std::string_view window_label, std::string_view webview_label,
    const RequestOrigin& origin) const {
  // Denied rules are checked against the origin only, not the caller labels.
  if (auto denied = denied_rules_.find(command); denied != denied_rules_.end()) {
    for (const auto& rule : denied->second)
      if (rule.context.matches(origin))
        return std::nullopt;
  }
  auto allowed = allowed_rules_.find(command);
  // A command with no allowed entry has no grant at all.
  if (allowed == allowed_rules_.end())
    return std::nullopt;
  std::vector<const CommandRule*> selected;
  for (const auto& rule : allowed->second)
    if (rule.context.matches(origin) && rule_matches_caller(rule, window_label, webview_label))
      selected.push_back(&rule);
  // A present result is never empty: no matching rule yields nullopt.
  if (selected.empty())
    return std::nullopt;
  return selected;
}

// A grant is needed for a non-local origin, for any "plugin:" command, or whenever the app has a
// manifest; the channel fetch command is never refused. So a local origin calling a non-plugin
// command with no manifest passes without a grant, while a remote origin with no grant is refused.
bool is_call_refused(std::string_view command, const RequestOrigin& origin, bool has_grant,
                     bool has_app_manifest) {
  const bool needs_grant = !origin.is_local() || command.starts_with("plugin:") || has_app_manifest;
  return needs_grant && !has_grant && command != kChannelFetchCommand;
}

// Example: ("allow-", "set_title") gives "allow-set-title", the reverse of the mapping
// names_allow_entry checks.
std::string permission_identifier(std::string_view prefix, std::string_view command) {
  std::string id(prefix);
  for (char c : command)
    id += c == '_' ? '-' : c;
  return id;
}

// Rebuilds the catalogue as text, keyed by module key: per command an allow- and a deny- entry,
// plus a bundle named "default" listing the module's members.
std::map<std::string, ModulePermissions> PermissionCatalogue::expand() const {
  // Cuts a name back out of the shared pool by its offset and length.
  auto text = [this](Name name) { return pool.substr(name.offset, name.length); };
  std::map<std::string, ModulePermissions> expanded;
  for (const Module& module : modules) {
    // This module's run of the flat commands array; its member indices are relative to it.
    const auto own = commands.subspan(module.first_command, module.command_count);
    ModulePermissions entry;
    for (Name name : own) {
      PermissionEntry allow;
      allow.identifier = permission_identifier("allow-", text(name));
      allow.allow.emplace_back(text(name));
      PermissionEntry deny;
      deny.identifier = permission_identifier("deny-", text(name));
      deny.deny.emplace_back(text(name));
      entry.permissions.emplace(allow.identifier, std::move(allow));
      // emplace keeps the first entry if a command appears twice in a module.
      entry.permissions.emplace(deny.identifier, std::move(deny));
    }
    entry.default_bundle = PermissionBundle{"default", "", {}};
    // In a row without commands, a member indexes modules, so it becomes that module's key plus
    // ":default"; otherwise it becomes the allow- identifier of the indexed own command.
    for (std::uint8_t member : default_members.subspan(module.first_member, module.member_count))
      entry.default_bundle->members.push_back(
          own.empty() ? std::string(text(modules[member].key)) + ":default"
                      : permission_identifier("allow-", text(own[member])));
    expanded.emplace(text(module.key), std::move(entry));
  }
  return expanded;
}

// No app manifest, no allowed or denied rules and no scopes, so find_grant on this policy finds no
// rule and returns nullopt for every command.
AccessPolicy build_access_policy() {
  return AccessPolicy(kShippedCatalogue, false, {}, {}, {}, {});
}

}  // namespace zorvik
