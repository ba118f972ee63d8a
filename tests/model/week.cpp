#include "model/week.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace ringsift::model {

std::uint64_t Random::next() {
  state_ += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t Random::between(std::uint64_t lo, std::uint64_t hi) {
  return lo + next() % (hi - lo + 1);
}

namespace {

constexpr Periods ms(std::uint64_t n) {
  return n * kPerSecond / 1000;
}
constexpr Periods secondsOf(std::uint64_t n) {
  return n * kPerSecond;
}

constexpr std::string_view kRingReport = "\r\nRING\r\n";
constexpr Periods kReadLength = kPerSecond / 2;  // a read takes what arrives this long
// Caller names; one holds the keyword, which in a caller-ID field is no ring.
constexpr std::array<std::string_view, 6> kNames = {"SMITH J", "O'NEILL",  "SPRINGER A",
                                                    "WONG",    "PAYPHONE", "MUELLER-L"};
// Noise: bytes a line and a modem produce besides rings.
constexpr std::array<std::string_view, 5> kModemChatter = {"\r\nNO CARRIER\r\n", "\r\nOK\r\n",
                                                           "ring", "\r\nBUSY\r\n", "RIN"};

class Builder {
 public:
  Builder(Week& week, Random& random) : week_(week), random_(random) {}

  // Text at line speed from `at`; returns when its last byte has arrived.
  Periods say(Periods at, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      week_.bytes.push_back({at + i * week_.byteSpacing, text[i]});
    }
    return at + text.size() * week_.byteSpacing;
  }

  std::string callerId(Periods at) {
    const std::uint64_t minuteOfDay = (at / secondsOf(60)) % (24 * 60);
    std::string text = "\r\nDATE = 1220\r\nTIME = ";
    text += static_cast<char>('0' + minuteOfDay / 600);
    text += static_cast<char>('0' + minuteOfDay / 60 % 10);
    text += static_cast<char>('0' + minuteOfDay % 60 / 10);
    text += static_cast<char>('0' + minuteOfDay % 10);
    text += "\r\nNMBR = 555";
    for (int i = 0; i < 4; ++i) text += static_cast<char>('0' + random_.between(0, 9));
    text += "\r\nNAME = ";
    text += kNames[random_.between(0, kNames.size() - 1)];
    text += "\r\n";
    return text;
  }

  // One call from `at`; returns when the line is quiet again.
  Periods call(Periods at) {
    WeekCall c{};
    c.at = at;
    const std::uint64_t kind = random_.between(1, 100);
    static constexpr std::array<Periods, 4> kCadences = {ms(3000), ms(4500), ms(5000), ms(6000)};
    c.cadence = kCadences[random_.between(0, kCadences.size() - 1)];
    c.doubled = random_.chance(15);
    if (kind <= 35) {
      c.kind = CallKind::Single;
      c.rings = 1;
    } else if (kind <= 42) {
      c.kind = CallKind::SingleWithCallerId;
      c.rings = 1;
    } else if (kind <= 88) {
      c.kind = CallKind::Ringing;
      c.rings = static_cast<int>(random_.between(2, 12));
    } else {
      c.kind = CallKind::RingingWithCallerId;
      c.rings = static_cast<int>(random_.between(2, 12));
    }
    const bool withId =
        c.kind == CallKind::SingleWithCallerId || c.kind == CallKind::RingingWithCallerId;
    // Now and then modem text comes just before the first ring, so that its
    // read ends inside the ring's keyword.
    if (random_.chance(12)) say(cutInsideTheKeyword(at), "\r\nOK\r\n");
    Periods t = at;
    Periods quiet = at;
    for (int ring = 0; ring < c.rings; ++ring) {
      quiet = say(t, kRingReport);
      if (c.doubled) quiet = say(t + random_.between(ms(200), ms(1000)), kRingReport);
      const Periods next = t + c.cadence + random_.between(0, ms(80)) - ms(40);
      // Caller ID comes after the first ring, before the second: well after
      // the first ring's read, inside it (so that a read ends inside the
      // block), or just before the second ring, so that the read the block
      // starts ends inside that ring's keyword.
      if (ring == 0 && withId) {
        const std::uint64_t place = random_.between(1, 10);
        const Periods from = place <= 4                   ? t + ms(1100)
                             : place <= 7 || c.rings == 1 ? t + random_.between(ms(150), ms(450))
                                                          : cutInsideTheKeyword(next);
        quiet = std::max(quiet, say(from, callerId(t)));
      }
      t = next;
    }
    week_.calls.push_back(c);
    return quiet;
  }

  // When text must begin so that the read it starts ends inside the keyword
  // of a ring report that begins at `report`: after its "R", "RI" or "RIN".
  Periods cutInsideTheKeyword(Periods report) {
    const Periods lastInRead = report + random_.between(2, 4) * week_.byteSpacing;
    return lastInRead + random_.between(0, week_.byteSpacing - 1) - kReadLength;
  }

  Periods noise(Periods at) {
    ++week_.noiseBursts;
    if (random_.chance(50)) {
      return say(at, kModemChatter[random_.between(0, kModemChatter.size() - 1)]);
    }
    std::string bytes;
    const std::uint64_t n = random_.between(1, 24);
    for (std::uint64_t i = 0; i < n; ++i) bytes += static_cast<char>(random_.between(0, 255));
    return say(at, bytes);
  }

 private:
  Week& week_;
  Random& random_;
};

}  // namespace

Week generateWeek(std::uint64_t seed, Periods length) {
  Week week;
  Random random(seed);
  week.length = length;
  week.startTickOfDay = static_cast<std::uint32_t>(6ULL * 3600 * kPerSecond / kPerTick);
  week.byteSpacing = kPerSecond / 240;  // 2400 bit/s, ten bits a character
  Builder builder(week, random);

  // Calls come every few minutes by day and rarely at night; noise and keys
  // fall anywhere, also in the middle of a call.
  const Periods dayStart = static_cast<Periods>(week.startTickOfDay) * kPerTick;
  Periods t = secondsOf(30);
  while (t < length) {
    const std::uint64_t hour = (dayStart + t) / secondsOf(3600) % 24;
    const bool day = hour >= 7 && hour < 22;
    const Periods gap = day ? random.between(secondsOf(20), secondsOf(900))
                            : random.between(secondsOf(60), secondsOf(5400));
    const Periods quiet = builder.call(t);
    t = std::max(quiet + secondsOf(8), t + gap);
  }
  for (Periods n = random.between(0, secondsOf(1200)); n < length;
       n += random.between(secondsOf(60), secondsOf(2400))) {
    builder.noise(n);
  }
  for (Periods k = random.between(0, secondsOf(7200)); k < length;
       k += random.between(secondsOf(3600), secondsOf(9 * 3600))) {
    week.keys.push_back(k);
  }
  std::stable_sort(week.bytes.begin(), week.bytes.end(),
                   [](const Arrival& a, const Arrival& b) { return a.at < b.at; });
  // Bytes from different sources may not share a moment on one line: the
  // later one waits for the line, as a real UART would deliver them.
  for (std::size_t i = 1; i < week.bytes.size(); ++i) {
    week.bytes[i].at = std::max(week.bytes[i].at, week.bytes[i - 1].at + week.byteSpacing);
  }
  return week;
}

}  // namespace ringsift::model
