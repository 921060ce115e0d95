/*
 * Builds the page's side of the host channel, and converts between UTF-8 JSON strings and UTF-16
 * text so that unpaired surrogates survive both ways. page_channel_script splices the two names
 * into a script template. json_string_value walks one JSON string, decoding raw UTF-8 with
 * read_utf8 and writing UTF-16 with append_utf16. json_string goes the other way, joining valid
 * surrogate pairs into UTF-8 with append_utf8 and escaping lone surrogates.
 */
#include "page_channel.h"

#include <cstdint>
#include <cstdio>

namespace standin {
namespace {

// Encodes one code point in one to four bytes. For example, U+00E9 gives 0xC0|3 = 0xC3 and then
// 0x80|0x29 = 0xA9.
void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Code points above 0xFFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose top ten
// bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00.
void append_utf16(std::wstring& out, std::uint32_t code) {
  if (code < 0x10000) {
    out += static_cast<wchar_t>(code);
  } else {
    code -= 0x10000;
    out += static_cast<wchar_t>(0xD800 | (code >> 10));
    out += static_cast<wchar_t>(0xDC00 | (code & 0x3FF));
  }
}

// One UTF-8 sequence at `at`; false for a malformed one.
bool read_utf8(const std::string& text, std::size_t& at, std::uint32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  // The lead byte's high bits give the continuation count: 0xC3 >> 5 is 6, so one extra byte
  // follows. A stray continuation byte, or 0xF8 and above, gives -1.
  int extra = lead < 0x80         ? 0
              : (lead >> 5) == 6  ? 1
              : (lead >> 4) == 14 ? 2
              : (lead >> 3) == 30 ? 3
                                  : -1;
  // Rejects a sequence whose continuation bytes would run past the end of the text.
  if (extra < 0 || at + static_cast<std::size_t>(extra) >= text.size())
    return false;
  // Keeps the lead's payload bits: 0x3F >> 1 masks five bits for two-byte leads, four for
  // three-byte leads and three for four-byte leads. 0xC3 keeps 3, and with 0xA9 the loop makes (3
  // << 6) | 0x29 = 0xE9.
  code = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    if ((byte(at + static_cast<std::size_t>(i)) & 0xC0) != 0x80)
      return false;
    code = (code << 6) | (byte(at + static_cast<std::size_t>(i)) & 0x3F);
  }
  at += static_cast<std::size_t>(extra) + 1;
  return true;
}

}  // namespace

std::string page_channel_script(const std::string& binding, const std::string& dispatch) {
  // The names are spliced in as given between single quotes. The script takes the binding, deletes
  // it from window, and keeps JSON.stringify, Reflect.apply and EventTarget's methods in locals.
  // Page scripts that run later and replace those globals, or look up the binding by name,
  // therefore do not reach the channel's path. Frames other than the top one return right after
  // the deletion.
  return R"(;(() => {
  const send = window[')" +
         binding + R"(']
  delete window[')" +
         binding + R"(']
  if (window.top !== window || typeof send !== 'function') return
  const stringify = JSON.stringify
  const apply = Reflect.apply
  const events = new EventTarget()
  const listen = EventTarget.prototype.addEventListener
  const unlisten = EventTarget.prototype.removeEventListener
  const deliver = EventTarget.prototype.dispatchEvent
  const channel = {
    postMessage(message) {
      const json = stringify(message)
      if (json === undefined) throw new TypeError('the message cannot be serialised as JSON')
      send('m' + location.href + '\n' + json)
    },
    addEventListener(type, listener, options) { apply(listen, events, [type, listener, options]) },
    removeEventListener(type, listener, options) { apply(unlisten, events, [type, listener, options]) },
  }
  Object.defineProperty(channel, ')" +
         dispatch + R"(', {
    value: (data) => { apply(deliver, events, [new MessageEvent('message', { data, source: channel })]) },
  })
  if (typeof window.chrome !== 'object' || window.chrome === null) window.chrome = {}
  Object.defineProperty(window.chrome, 'webview', { value: channel, enumerable: true })
  window.close = function close() { send('c') }
  // The runtime hears of an element shown full screen from the browser; the stand-in, from here.
  const fullScreenElement =
    Object.getOwnPropertyDescriptor(Document.prototype, 'fullscreenElement').get
  apply(listen, document, ['fullscreenchange', () => {
    send('f' + (apply(fullScreenElement, document, []) ? '1' : '0'))
  }])
  // Likewise of the page's notifications, which the browser then handles as its own.
  if (typeof window.Notification === 'function') {
    window.Notification = new Proxy(window.Notification, {
      construct(target, args, newTarget) {
        send('n' + String(args[0]))
        return Reflect.construct(target, args, newTarget)
      },
    })
  }
})();
)";
}

bool json_string_value(const std::string& json, std::wstring& value) {
  value.clear();
  // Whitespace may surround the string, but its first other character must be the opening quote.
  std::size_t at = json.find_first_not_of(" \t\r\n");
  if (at == std::string::npos || json[at] != '"')
    return false;
  ++at;
  for (;;) {
    if (at >= json.size())
      return false;
    const char c = json[at];
    if (c == '"')
      break;
    // Raw control characters are not allowed inside a JSON string, so they fail the parse.
    if (static_cast<unsigned char>(c) < 0x20)
      return false;
    if (c != '\\') {
      std::uint32_t code = 0;
      // Any byte other than a backslash starts a UTF-8 sequence, and read_utf8 moves at past all
      // of it.
      if (!read_utf8(json, at, code))
        return false;
      append_utf16(value, code);
      continue;
    }
    if (at + 1 >= json.size())
      return false;
    const char e = json[at + 1];
    at += 2;
    switch (e) {
      case '"':
      case '\\':
      case '/':
        value += static_cast<wchar_t>(e);
        break;
      case 'b':
        value += L'\b';
        break;
      case 'f':
        value += L'\f';
        break;
      case 'n':
        value += L'\n';
        break;
      case 'r':
        value += L'\r';
        break;
      case 't':
        value += L'\t';
        break;
      case 'u': {
        if (at + 4 > json.size())
          return false;
        unsigned unit = 0;
        for (int i = 0; i < 4; ++i) {
          const char h = json[at + static_cast<std::size_t>(i)];
          const int digit = h >= '0' && h <= '9'   ? h - '0'
                            : h >= 'a' && h <= 'f' ? h - 'a' + 10
                            : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                   : -1;
          if (digit < 0)
            return false;
          unit = unit * 16 + static_cast<unsigned>(digit);
        }
        at += 4;
        value += static_cast<wchar_t>(unit);  // a surrogate, paired or not, stays as it came
        break;
      }
      default:
        return false;
    }
  }
  // at is on the closing quote here, and only whitespace may follow it.
  return json.find_first_not_of(" \t\r\n", at + 1) == std::string::npos;
}

std::string json_string(const std::wstring& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint32_t unit = static_cast<std::uint16_t>(text[i]);
    // A high surrogate followed by a low one is one code point, written as UTF-8: 0xD83D then
    // 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is four bytes.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
        static_cast<std::uint16_t>(text[i + 1]) >= 0xDC00 &&
        static_cast<std::uint16_t>(text[i + 1]) <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) +
                           (static_cast<std::uint16_t>(text[++i]) - 0xDC00));
    } else if ((unit >= 0xD800 && unit <= 0xDFFF) || unit < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", unit);
      out += escaped;
    } else if (unit == '"' || unit == '\\') {
      out += '\\';
      out += static_cast<char>(unit);
    } else {
      append_utf8(out, unit);
    }
  }
  return out + "\"";
}

}  // namespace standin
