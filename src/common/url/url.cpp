/*
 * Parses URL text with the WHATWG basic URL parser and keeps the result as a serialised href plus
 * component offsets. Url::parse strips the input, makes it valid UTF-8 and runs Parser, a state
 * machine that fills a UrlRecord. UrlBuilder::build then writes that record into href_ and notes
 * where each component starts and ends, so the accessors only slice href_. A base URL first
 * travels the other way: UrlBuilder::record splits its href back into a record for the parser to
 * copy from.
 */
#include "common/url/url.h"

#include <vector>

#include "common/text/ascii.h"
#include "common/text/utf8.h"
#include "common/url/internal/host.h"
#include "common/url/internal/path_segment.h"
#include "common/url/percent_encoding.h"

namespace zorvik {
namespace {

// The parser's working form of a URL. A host that is present, even if empty, makes the URL
// serialise with "//". path holds segments without slashes, except when opaque_path is set; then
// opaque_path_text holds the whole path.
struct UrlRecord {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  std::vector<std::string> path;
  bool opaque_path = false;
  std::string opaque_path_text;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

// Only these schemes read a backslash as a slash, refuse an empty host and encode the query with
// kSpecialQuery.
bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

// The parser's code points, -1 past the end.
bool is_alpha_point(int c) {
  // c is a byte value 0..255 or kEof. Only ASCII values are tested, so a UTF-8 lead byte never
  // counts as a letter or digit.
  return c >= 0 && c < 0x80 && is_ascii_alpha(static_cast<char>(c));
}
bool is_digit_point(int c) {
  return c >= 0 && c < 0x80 && is_ascii_digit(static_cast<char>(c));
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}
// True when s starts with a drive letter followed by nothing or by a path, query or fragment
// delimiter: "C:/x" and "C|" qualify, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2)))
    return false;
  if (s.size() == 2)
    return true;
  char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// The basic URL parser's states, each with its anchor in https://url.spec.whatwg.org/.
enum class State {
  kSchemeStart,                    // #scheme-start-state
  kScheme,                         // #scheme-state
  kNoScheme,                       // #no-scheme-state
  kSpecialRelativeOrAuthority,     // #special-relative-or-authority-state
  kPathOrAuthority,                // #path-or-authority-state
  kRelative,                       // #relative-state
  kRelativeSlash,                  // #relative-slash-state
  kSpecialAuthoritySlashes,        // #special-authority-slashes-state
  kSpecialAuthorityIgnoreSlashes,  // #special-authority-ignore-slashes-state
  kAuthority,                      // #authority-state
  kHost,                           // #host-state (also the hostname state)
  kPort,                           // #port-state
  kFile,                           // #file-state
  kFileSlash,                      // #file-slash-state
  kFileHost,                       // #file-host-state
  kPathStart,                      // #path-start-state
  kPath,                           // #path-state
  kOpaquePath,                     // #cannot-be-a-base-url-path-state (the opaque path state)
  kQuery,                          // #query-state
  kFragment,                       // #fragment-state
};

constexpr int kEof = -1;

class Parser {
 public:
  // base may be null. run reads it throughout, so it must outlive the Parser.
  Parser(std::string input, const UrlRecord* base) : input_(std::move(input)), base_(base) {}

  Expected<UrlRecord> run();

 private:
  // Returns the byte at i as 0..255, or kEof for any index outside the input, including -1 and
  // lookahead past the end.
  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < input_.size()
               ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)])
               : kEof;
  }
  std::string_view remaining_from(std::ptrdiff_t i) const {
    return i < 0 || static_cast<std::size_t>(i) >= input_.size()
               ? std::string_view()
               : std::string_view(input_).substr(static_cast<std::size_t>(i));
  }
  bool special() const { return is_special_scheme(url_.scheme); }
  void shorten_path() {
    auto& path = url_.path;
    if (url_.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
      return;
    }
    if (!path.empty())
      path.pop_back();
  }
  // Copies only credentials, host and port; the caller decides what happens to the path and query.
  void copy_base_authority() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  std::string input_;
  const UrlRecord* base_;
  UrlRecord url_;
};

// Each iteration reads the byte at p, and the loop then advances p. A state that sets --p hands
// the same byte to the next state, and p = -1 restarts from the first byte. The loop ends only
// once a state has taken kEof without rewinding, so a state that rewinds at the end passes kEof on
// to the next state.
Expected<UrlRecord> Parser::run() {
  State state = State::kSchemeStart;
  std::string buffer;
  // These flags persist across the authority and host states' iterations; inside_brackets keeps an
  // IPv6 literal's colons from starting the port.
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    switch (state) {
      case State::kSchemeStart:
        if (is_alpha_point(c)) {
          buffer += ascii_to_lower(static_cast<char>(c));
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          // Input that does not start with a letter has no scheme; the same byte is read again in
          // kNoScheme.
          --p;
        }
        break;

      case State::kScheme:
        if (is_alpha_point(c) || is_digit_point(c) || c == '+' || c == '-' || c == '.') {
          buffer += ascii_to_lower(static_cast<char>(c));
        } else if (c == ':') {
          url_.scheme = std::move(buffer);
          buffer.clear();
          if (url_.scheme == "file") {
            state = State::kFile;
          } else if (special() && base_ && base_->scheme == url_.scheme) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (special()) {
            state = State::kSpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            state = State::kPathOrAuthority;
            // This consumes the first slash; kPathOrAuthority then checks for the second.
            ++p;
          } else {
            url_.opaque_path = true;
            state = State::kOpaquePath;
          }
        } else {
          buffer.clear();
          state = State::kNoScheme;
          // Not a scheme after all, for example on a space or on reaching the end without ":". The
          // buffer is dropped and parsing starts again at the first byte with no scheme.
          p = -1;
        }
        break;

      case State::kNoScheme:
        // Without a scheme a base is required, and a base with an opaque path accepts only a
        // fragment such as "#x".
        if (!base_ || (base_->opaque_path && c != '#')) {
          return make_error("not an absolute URL and no usable base URL");
        }
        if (base_->opaque_path && c == '#') {
          url_.scheme = base_->scheme;
          url_.opaque_path = true;
          url_.opaque_path_text = base_->opaque_path_text;
          url_.query = base_->query;
          url_.fragment = "";
          state = State::kFragment;
        } else if (base_->scheme != "file") {
          state = State::kRelative;
          --p;
        } else {
          state = State::kFile;
          --p;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kRelative;
          --p;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kRelative:
        url_.scheme = base_->scheme;
        // A leading slash means the input brings its own authority or path; anything else keeps
        // the base's authority and path.
        if (c == '/' || (special() && c == '\\')) {
          state = State::kRelativeSlash;
        } else {
          copy_base_authority();
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            url_.query = "";
            state = State::kQuery;
          } else if (c == '#') {
            url_.fragment = "";
            state = State::kFragment;
          } else if (c != kEof) {
            url_.query.reset();
            // A relative path replaces the base's last segment: "c" against "/a/b" starts from [a]
            // and yields "/a/c".
            shorten_path();
            state = State::kPath;
            --p;
          }
        }
        break;

      case State::kRelativeSlash:
        if (special() && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
        } else {
          copy_base_authority();
          state = State::kPath;
          --p;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        // A special scheme moves on whether or not two slashes follow, so "http:example.com" still
        // reaches the authority. Only a "//" pair is consumed here.
        state = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --p;
        }
        break;

      case State::kAuthority:
        // Everything before the last "@" is userinfo. Each earlier "@" goes back in as "%40", and
        // the buffer is encoded byte by byte: the first ":" switches from username to password,
        // and any later ":" is encoded.
        if (c == '@') {
          if (at_sign_seen)
            buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode_append(std::string_view(&b, 1), PercentEncodeSet::kUserinfo,
                                  password_token_seen ? url_.password : url_.username);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (at_sign_seen && buffer.empty())
            return make_error("credentials without a host");
          // Rewinds so kHost reads the host text again from its first byte. For "u:p@h/x", p is on
          // the "/" and the buffer is "h", so p drops by 2 and the next iteration reads "h".
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::kHost:
        // A colon outside brackets ends the host and starts the port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty())
            return make_error("missing host");
          auto host = parse_url_host(buffer, !special());
          if (!host)
            return std::move(host).error();
          url_.host = std::move(*host);
          buffer.clear();
          state = State::kPort;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          --p;
          // An empty host is refused here only for special schemes; other schemes pass it on to
          // parse_url_host.
          if (special() && buffer.empty())
            return make_error("missing host");
          auto host = parse_url_host(buffer, !special());
          if (!host)
            return std::move(host).error();
          url_.host = std::move(*host);
          buffer.clear();
          state = State::kPathStart;
        } else {
          if (c == '[')
            inside_brackets = true;
          if (c == ']')
            inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case State::kPort:
        if (is_digit_point(c)) {
          buffer += static_cast<char>(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          // "h:" with no digits leaves the port absent.
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              // The limit is checked after each digit, so the uint32 never overflows. "65536" is
              // refused, while leading zeros as in "0080" are accepted.
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              if (port > 65535)
                return make_error("port out of range");
            }
            if (default_port(url_.scheme) == port) {
              url_.port.reset();
            } else {
              url_.port = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::kPathStart;
          --p;
        } else {
          // Any other byte, such as the "x" in "80x", makes the URL invalid.
          return make_error("invalid port");
        }
        break;

      case State::kFile:
        url_.scheme = "file";
        // A file URL always has a host, which stays empty unless a branch below replaces it.
        url_.host = "";
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base_ && base_->scheme == "file") {
          url_.host = base_->host;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            url_.query = "";
            state = State::kQuery;
          } else if (c == '#') {
            url_.fragment = "";
            state = State::kFragment;
          } else if (c != kEof) {
            url_.query.reset();
            // Input that starts with a drive letter replaces the base path; anything else is
            // resolved against the base's directory.
            if (!starts_with_windows_drive_letter(remaining_from(p))) {
              shorten_path();
            } else {
              url_.path.clear();
            }
            state = State::kPath;
            --p;
          }
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          if (base_ && base_->scheme == "file") {
            url_.host = base_->host;
            if (!starts_with_windows_drive_letter(remaining_from(p)) && !base_->path.empty() &&
                is_normalized_windows_drive_letter(base_->path[0])) {
              url_.path.push_back(base_->path[0]);
            }
          }
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          // After two slashes, a drive letter such as "C|" is not a host. The buffer stays, and
          // the path state takes it as the first segment and turns "|" into ":".
          if (is_windows_drive_letter(buffer)) {
            // The buffer is kept: it becomes the path's first segment.
            state = State::kPath;
          } else if (buffer.empty()) {
            url_.host = "";
            state = State::kPathStart;
          } else {
            auto host = parse_url_host(buffer, false);
            if (!host)
              return std::move(host).error();
            url_.host = *host == "localhost" ? std::string() : std::move(*host);
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::kPathStart:
        // A special path always begins with a slash, so one slash or backslash is consumed and any
        // other byte is read again as path.
        if (special()) {
          state = State::kPath;
          if (c != '/' && c != '\\')
            --p;
        } else if (c == '?') {
          url_.query = "";
          state = State::kQuery;
        } else if (c == '#') {
          url_.fragment = "";
          state = State::kFragment;
        } else if (c != kEof) {
          state = State::kPath;
          if (c != '/')
            --p;
        }
        break;

      case State::kPath: {
        const bool slash = c == '/' || (special() && c == '\\');
        if (c == kEof || slash || c == '?' || c == '#') {
          // A ".." removes the previous segment. At a "?", "#" or the end it also leaves an empty
          // final segment, so "/a/b/.." serialises as "/a/" and not "/a". A "." is dropped in the
          // same way.
          if (is_double_dot_segment(buffer)) {
            shorten_path();
            if (!slash)
              url_.path.emplace_back();
          } else if (is_single_dot_segment(buffer) && !slash) {
            url_.path.emplace_back();
          } else if (!is_single_dot_segment(buffer)) {
            // Only the first segment of a file path is normalised, from "C|" to "C:".
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer)) {
              buffer[1] = ':';
            }
            url_.path.push_back(std::move(buffer));
          }
          buffer.clear();
          if (c == '?') {
            url_.query = "";
            state = State::kQuery;
          } else if (c == '#') {
            url_.fragment = "";
            state = State::kFragment;
          }
        } else {
          char b = static_cast<char>(c);
          percent_encode_append(std::string_view(&b, 1), PercentEncodeSet::kPath, buffer);
        }
        break;
      }

      case State::kOpaquePath:
        if (c == '?') {
          url_.query = "";
          state = State::kQuery;
        } else if (c == '#') {
          url_.fragment = "";
          state = State::kFragment;
        } else if (c == ' ' && (at(p + 1) == '?' || at(p + 1) == '#')) {
          // Encoded so that a path ending in a space survives removing the query or fragment.
          url_.opaque_path_text += "%20";
        } else if (c != kEof) {
          char b = static_cast<char>(c);
          percent_encode_append(std::string_view(&b, 1), PercentEncodeSet::kC0Control,
                                url_.opaque_path_text);
        }
        break;

      case State::kQuery:
        if (c == '#' || c == kEof) {
          // The query is buffered and encoded as a whole when it ends; special schemes also encode
          // the apostrophe.
          percent_encode_append(
              buffer, special() ? PercentEncodeSet::kSpecialQuery : PercentEncodeSet::kQuery,
              *url_.query);
          buffer.clear();
          if (c == '#') {
            url_.fragment = "";
            state = State::kFragment;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::kFragment:
        if (c != kEof) {
          char b = static_cast<char>(c);
          percent_encode_append(std::string_view(&b, 1), PercentEncodeSet::kFragment,
                                *url_.fragment);
        }
        break;
    }
    if (p >= static_cast<std::ptrdiff_t>(input_.size()))
      break;
  }
  return std::move(url_);
}

// Removes leading and trailing bytes up to 0x20 (C0 controls and space), then every tab, LF and CR
// anywhere: " a\tb " becomes "ab".
std::string strip_and_remove_tabs(std::string_view input) {
  std::size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20)
    ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20)
    --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    char c = input[i];
    if (c != '\t' && c != '\n' && c != '\r')
      out += c;
  }
  return out;
}

// Reverses build's serialisation of a segmented path: "/a/b" gives [a, b], "/" gives one empty
// segment, and "" gives none. The first byte is taken to be "/" and dropped.
std::vector<std::string> split_path(std::string_view pathname) {
  std::vector<std::string> segments;
  if (pathname.empty())
    return segments;
  pathname.remove_prefix(1);
  while (true) {
    std::size_t slash = pathname.find('/');
    segments.emplace_back(pathname.substr(0, slash));
    if (slash == std::string_view::npos)
      return segments;
    pathname.remove_prefix(slash + 1);
  }
}

}  // namespace

// Turns records into Url values and back; the only code that touches Url's offsets.
class UrlBuilder {
 public:
  // Writes scheme, ":", authority, path, query and fragment in that order, recording offsets along
  // the way; offsets of absent parts stay npos. With a host, username_start_ is set even for an
  // empty username, while ":" and the password appear only when the password is non-empty.
  static Url build(const UrlRecord& r) {
    Url url;
    std::string& h = url.href_;
    h = r.scheme;
    url.scheme_end_ = h.size();
    h += ':';
    if (r.host) {
      h += "//";
      url.username_start_ = h.size();
      h += r.username;
      url.username_end_ = h.size();
      if (!r.password.empty()) {
        h += ':';
        url.password_start_ = h.size();
        h += r.password;
        url.password_end_ = h.size();
      }
      // The "@" is written only when there are credentials.
      if (!r.username.empty() || !r.password.empty())
        h += '@';
      url.host_start_ = h.size();
      h += *r.host;
      url.host_end_ = h.size();
      if (r.port) {
        h += ':';
        h += std::to_string(*r.port);
      }
    }
    url.port_ = r.port;
    url.opaque_path_ = r.opaque_path;
    if (r.opaque_path) {
      url.path_start_ = h.size();
      h += r.opaque_path_text;
    } else {
      // A path with no host whose first segment is empty would serialise as "//..." and read back
      // as an authority. So "/." is written before path_start_: path ["", "x"] gives "s:/.//x",
      // with pathname "//x".
      if (!r.host && r.path.size() > 1 && r.path[0].empty())
        h += "/.";
      url.path_start_ = h.size();
      for (const auto& segment : r.path) {
        h += '/';
        h += segment;
      }
    }
    url.path_end_ = h.size();
    if (r.query) {
      h += '?';
      url.query_start_ = h.size();
      h += *r.query;
    }
    if (r.fragment) {
      h += '#';
      url.fragment_start_ = h.size();
      h += *r.fragment;
    }
    return url;
  }

  // Rebuilds the record a URL was built from, so the parser can copy a base's fields in the form
  // it produces them.
  static UrlRecord record(const Url& url) {
    UrlRecord r;
    r.scheme = url.scheme();
    r.username = url.username();
    r.password = url.password();
    if (url.has_host())
      r.host = std::string(url.host());
    r.port = url.port_;
    r.opaque_path = url.opaque_path_;
    if (url.opaque_path_) {
      r.opaque_path_text = url.pathname();
    } else {
      r.path = split_path(url.pathname());
    }
    if (auto q = url.query())
      r.query = std::string(*q);
    if (auto f = url.fragment())
      r.fragment = std::string(*f);
    return r;
  }
};

// The base is converted back into a record on every call.
Expected<Url> Url::parse(std::string_view input, const Url* base) {
  std::optional<UrlRecord> base_record;
  if (base)
    base_record = UrlBuilder::record(*base);
  Parser parser(utf8_lossy(strip_and_remove_tabs(input)), base_record ? &*base_record : nullptr);
  auto record = parser.run();
  if (!record)
    return std::move(record).error();
  return UrlBuilder::build(*record);
}

std::string_view Url::scheme() const {
  return std::string_view(href_).substr(0, scheme_end_);
}

std::string_view Url::username() const {
  if (username_start_ == npos)
    return {};
  return std::string_view(href_).substr(username_start_, username_end_ - username_start_);
}

std::string_view Url::password() const {
  if (password_start_ == npos)
    return {};
  return std::string_view(href_).substr(password_start_, password_end_ - password_start_);
}

std::string_view Url::host() const {
  if (host_start_ == npos)
    return {};
  return std::string_view(href_).substr(host_start_, host_end_ - host_start_);
}

std::string_view Url::pathname() const {
  return std::string_view(href_).substr(path_start_, path_end_ - path_start_);
}

std::optional<std::string_view> Url::query() const {
  if (query_start_ == npos)
    return std::nullopt;
  // The end stops before the "#" that sits just ahead of fragment_start_.
  std::size_t end = fragment_start_ == npos ? href_.size() : fragment_start_ - 1;
  return std::string_view(href_).substr(query_start_, end - query_start_);
}

std::optional<std::string_view> Url::fragment() const {
  if (fragment_start_ == npos)
    return std::nullopt;
  return std::string_view(href_).substr(fragment_start_);
}

bool Url::is_special() const {
  return is_special_scheme(scheme());
}

std::string Url::origin() const {
  std::string_view s = scheme();
  if (s == "blob") {
    auto inner = Url::parse(pathname());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) {
      return inner->origin();
    }
    return "null";
  }
  if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
    std::string out(s);
    out += "://";
    out += host();
    if (port_) {
      out += ':';
      out += std::to_string(*port_);
    }
    return out;
  }
  return "null";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws")
    return 80;
  if (scheme == "https" || scheme == "wss")
    return 443;
  if (scheme == "ftp")
    return 21;
  return std::nullopt;
}

}  // namespace zorvik
