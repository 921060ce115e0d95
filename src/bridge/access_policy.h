#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/request_origin.h"
#include "common/text/glob.h"
#include "common/url/url_pattern.h"

namespace zorvik {

// One named permission of a module: allows or denies the listed commands.
struct PermissionEntry {
  std::string identifier;
  std::optional<std::uint64_t> version;
  std::optional<std::string> description;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  std::optional<std::vector<nlohmann::json>> scope_allow;
  std::optional<std::vector<nlohmann::json>> scope_deny;
  std::optional<std::vector<std::string>> platforms;
};

// A named set of permissions. A member is an identifier of the same module or a qualified
// reference "<module key>:<identifier>".
struct PermissionBundle {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;  // in stored order
};

// The catalogue entry of one module key.
struct ModulePermissions {
  std::optional<PermissionBundle> default_bundle;
  std::map<std::string, PermissionEntry> permissions;
  std::map<std::string, PermissionBundle> bundles;
  std::optional<nlohmann::json> global_scope_schema;
};

// The catalogue as constant tables, so that nothing is built for it at start-up. Every name is a
// slice of one string pool. Only commands are stored: each yields its "allow-" entry (allowing
// it) and its "deny-" entry (denying it), and a module's "default" bundle is a list of indices.
struct PermissionCatalogue {
  struct Name {
    std::uint16_t offset = 0;  // into `pool`
    std::uint8_t length = 0;
  };
  struct Module {
    Name key;                         // "core:window"
    std::uint16_t first_command = 0;  // into `commands`
    std::uint8_t command_count = 0;
    std::uint16_t first_member = 0;  // into `default_members`
    std::uint8_t member_count = 0;
  };

  std::string_view pool;
  std::span<const Module> modules;  // ordered by key
  std::span<const Name> commands;
  // A member of a module's "default" bundle: the index, among the module's commands, of the one
  // whose "allow-" entry it names; in a module without commands ("core"), the index of the
  // module whose "default" bundle it names ("core:path:default").
  std::span<const std::uint8_t> default_members;

  // The catalogue in the form of the data model, built on each call.
  std::map<std::string, ModulePermissions> expand() const;
};

// The origin a rule applies to.
struct RuleContext {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Local;
  std::optional<UrlPattern> url_pattern;  // Remote: what the calling page's URL must match

  bool matches(const RequestOrigin& origin) const;
};

// One grant or denial of a command.
struct CommandRule {
  RuleContext context;
  std::vector<GlobPattern> windows;   // over window labels
  std::vector<GlobPattern> webviews;  // over web-view labels
  std::optional<std::string> scope_id;
};

using RuleTable = std::map<std::string, std::vector<CommandRule>, std::less<>>;

// The compiled-in permission set: a catalogue of what could be granted and the rule tables of
// what is. Immutable once built.
class AccessPolicy {
 public:
  AccessPolicy() = default;
  AccessPolicy(PermissionCatalogue catalogue, bool has_app_manifest, RuleTable allowed_rules,
               RuleTable denied_rules, std::map<std::string, nlohmann::json> command_scopes,
               std::map<std::string, nlohmann::json> global_scopes);

  // The rules admitting the call (never an empty list), or nothing. Denials win first and
  // depend on the origin only.
  std::optional<std::vector<const CommandRule*>> find_grant(std::string_view command,
                                                            std::string_view window_label,
                                                            std::string_view webview_label,
                                                            const RequestOrigin& origin) const;
  bool has_app_manifest() const { return has_app_manifest_; }

  // The catalogue by module key, built on each call: the shell itself never reads it.
  std::map<std::string, ModulePermissions> modules() const { return catalogue_.expand(); }
  const RuleTable& allowed_rules() const { return allowed_rules_; }
  const RuleTable& denied_rules() const { return denied_rules_; }
  const std::map<std::string, nlohmann::json>& command_scopes() const { return command_scopes_; }
  const std::map<std::string, nlohmann::json>& global_scopes() const { return global_scopes_; }

 private:
  PermissionCatalogue catalogue_;
  bool has_app_manifest_ = false;
  RuleTable allowed_rules_;
  RuleTable denied_rules_;
  std::map<std::string, nlohmann::json> command_scopes_;
  std::map<std::string, nlohmann::json> global_scopes_;
};

// The command the enforcement rule never refuses.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__ORVANE_CHANNEL__|fetch";

// Whether a call is refused: the enforcement rule over the outcome of find_grant.
bool is_call_refused(std::string_view command, const RequestOrigin& origin, bool has_grant,
                     bool has_app_manifest);

// The permission "allow-"/"deny-" identifier of a command: "_" becomes "-".
std::string permission_identifier(std::string_view prefix, std::string_view command);

// The shipped permission set: the full catalogue, no grants.
AccessPolicy build_access_policy();

}  // namespace zorvik
