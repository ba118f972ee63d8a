/*
 * Turns the user's date or time into a moment in UTC milliseconds, and picks calls by that, by
 * caller number and by device. readWhen fills a short form up to the second, has readInstant check
 * it, and for End steps past the last unit the text names. Filters::matches then compares such
 * moments with a call's first ring. A Start and an End together make a range whose end is left
 * out.
 */
#include "filters.h"

#include <cstdio>
#include <ctime>

namespace ringsift::calls {

namespace {

std::optional<int> twoDigits(std::string_view text, std::size_t at) {
  if (at + 2 > text.size()) return std::nullopt;
  const char a = text[at];
  const char b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
  return (a - '0') * 10 + (b - '0');
}

}  // namespace

std::optional<std::int64_t> readWhen(std::string_view text, WhenEnd end) {
  // The log's own reader takes the full form; shorter ones are filled in.
  if (text.size() < 10) return std::nullopt;
  std::string full(text.substr(0, 10));
  std::size_t i = 10;
  std::int64_t unit = 24LL * 3600 * 1000;  // what the last part given names
  int hour = 0;
  int minute = 0;
  int second = 0;
  if (i < text.size() && (text[i] == 'T' || text[i] == ' ')) {
    const auto h = twoDigits(text, i + 1);
    const auto m =
        i + 3 < text.size() && text[i + 3] == ':' ? twoDigits(text, i + 4) : std::nullopt;
    if (!h || !m) return std::nullopt;
    hour = *h;
    minute = *m;
    unit = 60'000;
    i += 6;
    if (i < text.size() && text[i] == ':') {
      const auto s = twoDigits(text, i + 1);
      if (!s) return std::nullopt;
      second = *s;
      unit = 1000;
      i += 3;
    }
  }
  const std::string_view zone = text.substr(i);
  char clock[16];
  std::snprintf(clock, sizeof clock, "T%02d:%02d:%02d", hour, minute, second);
  full += clock;
  if (!zone.empty()) {
    const std::optional<Instant> instant = readInstant(full + std::string(zone));
    if (!instant) return std::nullopt;
    return instant->utcMillis + (end == WhenEnd::End ? unit : 0);
  }
  // Local time, as the user's clock reads it; a day may be 23 or 25 hours.
  const std::optional<Instant> asIfUtc = readInstant(full + "Z");
  if (!asIfUtc) return std::nullopt;
  const auto seconds = static_cast<std::time_t>(asIfUtc->utcMillis / 1000);
  std::tm fields{};
  ::gmtime_r(&seconds, &fields);
  // Stepping the calendar field instead of adding 24 hours keeps days of 23 or 25 hours right.
  // mktime carries over: for 31 December the day becomes 32, which it reads as 1 January.
  if (end == WhenEnd::End) {
    if (unit == 1000) {
      ++fields.tm_sec;
    } else if (unit == 60'000) {
      ++fields.tm_min;
    } else {
      ++fields.tm_mday;
    }
  }
  // -1 makes mktime work out for itself whether summer time holds then.
  fields.tm_isdst = -1;
  const std::time_t local = std::mktime(&fields);
  if (local == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(local) * 1000;
}

bool Filters::matches(const Call& call) const {
  if (since && call.start.utcMillis < *since) return false;
  // A first ring exactly at `until` is out, since End is already the moment after the last one
  // wanted.
  if (until && call.start.utcMillis >= *until) return false;
  if (number) {
    const bool has = call.callerId && call.callerId->number &&
                     call.callerId->number->find(*number) != std::string::npos;
    if (!has) return false;
  }
  // "ttyACM0" also finds a call logged on "/dev/ttyACM0".
  if (device && call.device != *device && call.device != "/dev/" + *device) return false;
  return true;
}

}  // namespace ringsift::calls
