#include "common/log/internal/log_line.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace zorvik {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …
constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// What one byte of a text becomes on its line.
std::string_view escaped(const char& c) {
  switch (c) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return {&c, 1};
    default:
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
        return "?";
      return {&c, 1};
  }
}

class Writer {
 public:
  Writer(std::span<char> out, std::size_t limit) : out_(out), limit_(limit) {}
  bool fits(std::size_t n) const { return size_ + n <= limit_; }
  void put(std::string_view text) {
    // Bounded by the buffer as well as the limit: GCC 12's link-time optimiser cannot tell that
    // the limit never passes the buffer's end and takes a full line for an overflow.
    const std::size_t room = std::min(limit_, out_.size());
    if (size_ >= room)
      return;
    const std::size_t n = std::min(text.size(), room - size_);
    std::copy_n(text.data(), n, out_.data() + size_);
    size_ += n;
  }
  void put_digits(unsigned value, int width) {
    char digits[10];
    for (int i = width - 1; i >= 0; --i, value /= 10)
      digits[i] = static_cast<char>('0' + value % 10);
    put({digits, static_cast<std::size_t>(width)});
  }
  std::size_t size() const { return size_; }
  void rewind(std::size_t size) { size_ = size; }
  void widen_to(std::size_t limit) { limit_ = limit; }

 private:
  std::span<char> out_;
  std::size_t limit_;
  std::size_t size_ = 0;
};

}  // namespace

std::int64_t milliseconds_since_epoch() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::size_t format_utc_timestamp(std::int64_t milliseconds, std::span<char> out) {
  constexpr std::int64_t kLatest = 253'402'300'799'999;  // 9999-12-31T23:59:59.999Z
  milliseconds = std::clamp<std::int64_t>(milliseconds, 0, kLatest);
  const std::int64_t days = milliseconds / kMillisecondsPerDay;
  const std::int64_t of_day = milliseconds % kMillisecondsPerDay;
  // The civil date of a day number (days since 1970-01-01), in 400-year eras that start on
  // 1 March, so that the leap day comes last.
  const std::int64_t z = days + 719'468;
  const std::int64_t era = z / 146'097;
  const std::int64_t day_of_era = z - era * 146'097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;  // 0 is March
  const unsigned day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const unsigned month =
      static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  const unsigned year = static_cast<unsigned>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));

  Writer w(out, std::min(out.size(), kUtcTimestampLength));
  w.put_digits(year, 4);
  w.put("-");
  w.put_digits(month, 2);
  w.put("-");
  w.put_digits(day, 2);
  w.put("T");
  w.put_digits(static_cast<unsigned>(of_day / 3'600'000), 2);
  w.put(":");
  w.put_digits(static_cast<unsigned>(of_day / 60'000 % 60), 2);
  w.put(":");
  w.put_digits(static_cast<unsigned>(of_day / 1000 % 60), 2);
  w.put(".");
  w.put_digits(static_cast<unsigned>(of_day % 1000), 3);
  w.put("Z");
  return w.size();
}

std::size_t format_log_line(std::span<char> out, std::int64_t milliseconds, std::string_view thread,
                            std::string_view text) {
  if (out.empty())
    return 0;
  // The line break always has its place; "…" too once the text is cut.
  Writer w(out, out.size() - 1);
  char time[kUtcTimestampLength];
  w.put({time, format_utc_timestamp(milliseconds, time)});
  w.put(" [");
  w.put(thread);
  w.put("] ");
  const std::size_t full = out.size() - 1;
  w.widen_to(full >= kEllipsis.size() ? full - kEllipsis.size() : 0);
  std::size_t character_start = w.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view piece = escaped(text[i]);
    if (!is_continuation_byte(text[i]))
      character_start = w.size();
    if (!w.fits(piece.size())) {
      // Does the rest fit where the ellipsis would go? Then it is not cut at all.
      std::size_t rest = 0;
      for (std::size_t j = i; j < text.size(); ++j)
        rest += escaped(text[j]).size();
      w.widen_to(full);
      if (w.fits(rest)) {
        for (; i < text.size(); ++i)
          w.put(escaped(text[i]));
        break;
      }
      if (is_continuation_byte(text[i]))
        w.rewind(character_start);
      w.put(kEllipsis);
      break;
    }
    w.put(piece);
  }
  w.widen_to(out.size());
  w.put("\n");
  return w.size();
}

void append_one_line(std::string& out, std::string_view text) {
  for (const char& c : text)
    out += escaped(c);
}

}  // namespace zorvik
