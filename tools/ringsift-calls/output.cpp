/*
 * Renders calls and the advice worked out from them as strings, which the caller gets back to
 * print; no state is kept between calls. The call list comes out as an aligned table, CSV or one
 * JSON object a line, and the advice as prose or a single JSON object. The advice functions index
 * a.calls by position but print the number stored in each call, so the two must not be mixed. The
 * text form shortens long lists and merges neighbouring settings that behave alike, while the JSON
 * form writes out each setting in turn.
 */
#include "output.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "text.h"

namespace ringsift::calls {

namespace {

constexpr std::size_t kCallsNamed = 12;        // in one line of the text advice
constexpr std::size_t kWrongCallsListed = 20;  // one a line; --json has them all

// Takes milliseconds and gives seconds to one decimal, so 2500 becomes 2.5. The table and the CSV
// use this; the JSON lines divide by 1000 themselves and keep three decimals.
std::string secondsOf(std::int64_t millis) {
  return decimal(static_cast<double>(millis) / 1000.0, 1);
}

std::string ringTimes(const Call& c, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < c.rings.size(); ++i) {
    if (i != 0) out += separator;
    out += secondsOf(c.rings[i]);
  }
  return out;
}

// An absent value becomes nothing at all, which leaves an empty CSV field. JSON needs the word
// null instead, hence the separate jsonOptionalInt.
std::string optionalInt(const std::optional<int>& n) {
  return n ? std::to_string(*n) : "";
}

// The null goes out without quotes, so a missing value stays distinct from a string that is empty
// or spells "null".
std::string jsonOptional(const std::optional<std::string>& s) {
  return s ? jsonString(*s) : "null";
}

std::string jsonOptionalInt(const std::optional<int>& n) {
  return n ? std::to_string(*n) : "null";
}

std::string settingName(Setting s) {
  return "R:" + std::to_string(s.ringWindow) + " W:" + std::to_string(s.holdOff);
}

// Both ends are inclusive, and a range of one value collapses: 6 to 9 under R gives "R:6-9", 8 to
// 8 under W gives "W:8".
std::string range(std::string_view letter, int from, int to) {
  std::string out = std::string(letter) + ":" + std::to_string(from);
  if (to != from) out += "-" + std::to_string(to);
  return out;
}

// "2, 5, 9" or "2, 5, ... and 30 more".
std::string callNumbers(const Advice& a, const std::vector<std::size_t>& positions) {
  // The positions index a.calls and must be in range. The cap applies to each list: 14 positions
  // print 12 numbers and then " and 2 more".
  std::string out;
  for (std::size_t i = 0; i < positions.size() && i < kCallsNamed; ++i) {
    if (i != 0) out += ", ";
    out += std::to_string(a.calls[positions[i]].number);
  }
  if (positions.size() > kCallsNamed) {
    out += " and " + std::to_string(positions.size() - kCallsNamed) + " more";
  }
  return out;
}

// The setting passed in has to be the one the margins were measured at, because its hold-off is
// printed beside them. A missing window margin gets a line saying so; the other two are simply
// left out when absent.
std::string marginLines(const Margins& m, Setting s) {
  std::string out;
  // This one test also covers windowWithoutSettle, which is dereferenced below, so the two must be
  // set together.
  if (m.window) {
    out += "  ring window: the nearest people's call rang again " + decimal(*m.window, 2) +
           " s before its window ran out (call " + std::to_string(m.windowCall) + "; " +
           decimal(*m.windowWithoutSettle, 2) +
           " s without the half second the watch waits before it reads a ring)\n";
  } else {
    out += "  ring window: no people's call rang again inside a window\n";
  }
  if (m.holdOff) {
    out += "  hold-off: the latest last ring came " + decimal(*m.holdOff, 2) + " s before its " +
           std::to_string(s.holdOff) + " s hold-off ended (call " + std::to_string(m.holdOffCall) +
           ")\n";
  }
  if (m.pastHoldOff) {
    out += "  past the hold-off: call " + std::to_string(m.pastHoldOffCall) + " rang on " +
           decimal(*m.pastHoldOff, 2) + " s after its first hold-off ended\n";
  }
  return out;
}

// Settings side by side that decide the same calls otherwise than the
// current setting: a ring window and a run of hold-offs each.
struct Region {
  // All four bounds are inclusive. The list in changed holds positions in a.calls, not call
  // numbers.
  int ringWindowFrom;
  int ringWindowTo;
  int holdOffFrom;
  int holdOffTo;
  std::vector<std::size_t> changed;
};

// Works in two passes of merging. Within one ring window, hold-offs next to each other with equal
// changed lists become one run; then a ring window whose runs all match those of the one before
// joins its group. The result is ordered by ring window, then by hold-off, and includes regions
// where nothing changes.
std::vector<Region> regionsOfChange(const Advice& a) {
  std::vector<std::vector<Region>> groups;  // ring windows whose rows read the same
  for (int r = kLeastRingWindow; r <= kMostRingWindow; ++r) {
    std::vector<Region> row;
    for (int w = kLeastHoldOff; w <= kMostHoldOff; ++w) {
      std::vector<std::size_t> changed = a.changedAt({r, w});
      // The lists are compared element by element, so merging relies on changedAt giving the same
      // calls in the same order.
      if (!row.empty() && row.back().changed == changed) {
        row.back().holdOffTo = w;
      } else {
        row.push_back({r, r, w, w, std::move(changed)});
      }
    }
    // Ring windows are left out of the comparison, since they always differ between two rows. Both
    // the run bounds and the changed calls have to agree, or a group would no longer be a set of
    // rectangles.
    const auto sameRow = [&](const std::vector<Region>& before) {
      if (before.size() != row.size()) return false;
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (before[i].holdOffFrom != row[i].holdOffFrom ||
            before[i].holdOffTo != row[i].holdOffTo || before[i].changed != row[i].changed) {
          return false;
        }
      }
      return true;
    };
    // Only the latest group is tried. Equal rows with a different one between them stay apart,
    // because a region can express only one unbroken span of ring windows.
    if (!groups.empty() && sameRow(groups.back())) {
      for (Region& region : groups.back()) region.ringWindowTo = r;
    } else {
      groups.push_back(std::move(row));
    }
  }
  std::vector<Region> regions;
  for (std::vector<Region>& group : groups) {
    for (Region& region : group) regions.push_back(std::move(region));
  }
  return regions;
}

std::string regionLine(const Advice& a, const Region& region) {
  // Reasons are looked up at the region's lowest ring window and hold-off. Regions are merged by
  // which calls change, not by why, so the reasons printed are those of this corner.
  const Setting probe{region.ringWindowFrom, region.holdOffFrom};
  std::string line = "  " + range("R", region.ringWindowFrom, region.ringWindowTo) + " " +
                     range("W", region.holdOffFrom, region.holdOffTo) + ": ";
  if (region.changed.empty()) {
    line += "decides every call as " + settingName(a.current) + " does";
  } else {
    // Each changed call is either right at the probe, and so wrong at the current setting, or
    // wrong there for a reason. The map gathers the wrong ones into one list per reason, in the
    // order of the Why values.
    std::map<Why, std::vector<std::size_t>> worse;
    std::vector<std::size_t> better;
    for (const std::size_t i : region.changed) {
      const Why why = a.why(i, probe);
      if (why == Why::Right) {
        better.push_back(i);
      } else {
        worse[why].push_back(i);
      }
    }
    std::vector<std::string> parts;
    if (!better.empty()) {
      parts.push_back("right where " + settingName(a.current) +
                      " is wrong: " + callNumbers(a, better));
    }
    for (const auto& [why, positions] : worse) {
      parts.push_back("wrong (" + describeWhy(why) + "): " + callNumbers(a, positions));
    }
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i == 0 ? "" : "; ") + parts[i];
  }
  // Both ends are measured from the current ring window. With R:10 current, R:12-15 gives 2 and 5
  // and reads "2-5 s later"; R:6-8 gives -4 and -2, and the ends swap to read "2-4 s sooner". A
  // region that spans or touches the current ring window gets neither phrase.
  const int later = region.ringWindowFrom - a.current.ringWindow;
  const int laterTo = region.ringWindowTo - a.current.ringWindow;
  if (later > 0) {
    line += "; calls for the machine decided " + std::to_string(later) +
            (laterTo != later ? "-" + std::to_string(laterTo) : "") + " s later";
  } else if (laterTo < 0) {
    line += "; calls for the machine decided " + std::to_string(-laterTo) +
            (later != laterTo ? "-" + std::to_string(-later) : "") + " s sooner";
  }
  return line + "\n";
}

// Wrong calls by ring window, each a run of hold-offs with the same count;
// ring windows side by side whose rows read the same share one line.
std::string wrongCountTable(const Advice& a) {
  std::vector<std::pair<int, std::string>> rows;  // first ring window, its runs
  for (int r = kLeastRingWindow; r <= kMostRingWindow; ++r) {
    std::string runs;
    int from = kLeastHoldOff;
    for (int w = kLeastHoldOff; w <= kMostHoldOff; ++w) {
      const std::size_t here = a.wrongCount[settingIndex({r, w})];
      // A run goes on while the next hold-off has the same count. The bound is tested first so
      // that settingIndex is never asked for a hold-off past the last. Counts of 3, 3 and 1 at
      // W:8, W:9 and W:10, with another count after them, give "W:8-9: 3, W:10: 1".
      if (w < kMostHoldOff && a.wrongCount[settingIndex({r, w + 1})] == here) continue;
      runs += (runs.empty() ? "" : ", ") + range("W", from, w) + ": " + std::to_string(here);
      from = w + 1;
    }
    // Rows are compared by their finished text, which holds counts only. Two ring windows can
    // therefore share a line while getting different calls wrong.
    if (!rows.empty() && rows.back().second == runs) continue;
    rows.emplace_back(r, runs);
  }
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A row stores just its first ring window, so its end is one less than where the next row
    // starts. Rows starting at 6 and 9 make the first one R:6-8; the last row runs to the greatest
    // ring window.
    const int last = i + 1 < rows.size() ? rows[i + 1].first - 1 : kMostRingWindow;
    std::string head = range("R", rows[i].first, last);
    // Pads the head to eight characters so the runs line up. The max matters because resize would
    // otherwise cut a longer head short.
    head.resize(std::max<std::size_t>(head.size(), 8), ' ');
    out += "  " + head + rows[i].second + "\n";
  }
  return out;
}

// Writes call numbers like callNumbers does, but with no cap; no positions gives an empty array.
std::string jsonPositions(const Advice& a, const std::vector<std::size_t>& positions) {
  std::string out = "[";
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (i != 0) out += ",";
    out += std::to_string(a.calls[positions[i]].number);
  }
  return out + "]";
}

// The call numbers are plain values with no unset state of their own, so each is written as null
// unless its margin is present.
std::string jsonMargins(const Margins& m) {
  const auto number = [](const std::optional<double>& v) { return v ? decimal(*v, 3) : "null"; };
  return "{\"window\":" + number(m.window) +
         ",\"window_without_settle\":" + number(m.windowWithoutSettle) +
         ",\"window_call\":" + (m.window ? std::to_string(m.windowCall) : "null") +
         ",\"hold_off\":" + number(m.holdOff) +
         ",\"hold_off_call\":" + (m.holdOff ? std::to_string(m.holdOffCall) : "null") +
         ",\"past_hold_off\":" + number(m.pastHoldOff) +
         ",\"past_hold_off_call\":" + (m.pastHoldOff ? std::to_string(m.pastHoldOffCall) : "null") +
         "}";
}

// These words go into the JSON output, so changing one changes what its readers have to match. The
// switch has no default, which lets a compiler warn about an enumerator not handled here; the last
// return covers values outside the enum.
std::string_view whyWord(Why why) {
  switch (why) {
    case Why::Right:
      return "right";
    case Why::OutsideWindow:
      return "outside-window";
    case Why::PastHoldOff:
      return "past-hold-off";
    case Why::SecondReport:
      return "second-ring";
  }
  return "right";
}

}  // namespace

// Keeps the date, the separator and the time to the second, dropping whatever follows, such as a
// fraction or an offset. Shorter text passes through, and the size test guards the index.
std::string localTime(const Instant& at) {
  std::string text = at.text.substr(0, 19);
  if (text.size() > 10 && text[10] == 'T') text[10] = ' ';
  return text;
}

// Cells are built first, then measured, then printed, since a column's width depends on its
// longest cell. The headings, the cells of a row and kRight must keep the same column order.
std::string callTable(std::span<const Call> calls) {
  static constexpr std::array<std::string_view, 11> kHeads{
      "CALL",   "START",   "DEVICE", "NUMBER",  "NAME",      "RINGS",
      "THROWN", "OUTCOME", "TOOK",   "SETTING", "RING TIMES"};
  std::vector<std::array<std::string, kHeads.size()>> rows;
  for (const Call& c : calls) {
    // Used when a call has no caller ID. It is a named object because id is a reference and must
    // refer to something that lives to the end of the loop body.
    const CallerId none;
    const CallerId& id = c.callerId ? *c.callerId : none;
    rows.push_back(
        {std::to_string(c.number), localTime(c.start), shown(c.device),
         id.number ? shown(*id.number) : "-", id.name ? shown(*id.name) : "-",
         std::to_string(c.rings.size()), std::to_string(c.discardedRings()),
         std::string(outcomeName(c.outcome)), secondsOf(c.decidedAfter),
         c.ringWindow ? "R:" + optionalInt(c.ringWindow) + " W:" + optionalInt(c.holdOff) : "-",
         ringTimes(c, " ")});
  }
  // Widths start from the headings, so an empty list of calls still prints a proper heading line.
  std::array<std::size_t, kHeads.size()> width{};
  for (std::size_t i = 0; i < kHeads.size(); ++i) width[i] = kHeads[i].size();
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], columns(row[i]));
  }
  // Numbers to the right, words to the left.
  static constexpr std::array<bool, kHeads.size()> kRight{true, false, false, false, false, true,
                                                          true, false, true,  false, false};
  // Generic because the headings are string views and the rows are strings. The padding is an
  // unsigned subtraction, so width has to be at least as wide as each cell; the pass above sees to
  // that, measuring with columns just as this does.
  const auto line = [&](const auto& cells) {
    std::string out;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const std::string_view cell = cells[i];
      const std::string pad(width[i] - columns(cell), ' ');
      const bool last = i + 1 == cells.size();
      if (kRight[i]) out += pad;
      out += cell;
      // A left-aligned last column gets no padding, which keeps trailing blanks off the line.
      if (!kRight[i] && !last) out += pad;
      if (!last) out += "  ";
    }
    return out + "\n";
  };
  std::string out = line(kHeads);
  for (const auto& row : rows) out += line(row);
  return out;
}

// The order of the values must follow the header. Ring times are joined with spaces, not commas,
// so they stay in one field without quoting. The start time keeps its full text here, unlike in
// the table.
std::string callCsv(std::span<const Call> calls) {
  std::string out =
      "call,start,device,number,name,rings,ring_times,discarded_rings,outcome,decided_after,"
      "ring_window,hold_off\n";
  for (const Call& c : calls) {
    const CallerId none;
    const CallerId& id = c.callerId ? *c.callerId : none;
    out += std::to_string(c.number) + "," + csvField(c.start.text) + "," + csvField(c.device) +
           "," + (id.number ? csvField(*id.number) : "") + "," +
           (id.name ? csvField(*id.name) : "") + "," + std::to_string(c.rings.size()) + "," +
           ringTimes(c, " ") + "," + std::to_string(c.discardedRings()) + "," +
           std::string(outcomeName(c.outcome)) + "," + secondsOf(c.decidedAfter) + "," +
           optionalInt(c.ringWindow) + "," + optionalInt(c.holdOff) + "\n";
  }
  return out;
}

std::string callJsonLines(std::span<const Call> calls) {
  std::string out;
  for (const Call& c : calls) {
    const CallerId none;
    const CallerId& id = c.callerId ? *c.callerId : none;
    // The caller ID object and the ring times are finished before the outer object is opened,
    // because field looks at the last character of out.
    std::string fields = "{";
    for (std::size_t i = 0; i < id.fields.size(); ++i) {
      if (i != 0) fields += ",";
      fields += jsonString(id.fields[i].first) + ":" + jsonString(id.fields[i].second);
    }
    fields += "}";
    std::string times = "[";
    for (std::size_t i = 0; i < c.rings.size(); ++i) {
      if (i != 0) times += ",";
      times += decimal(static_cast<double>(c.rings[i]) / 1000.0, 3);
    }
    times += "]";
    // One field after another, in the order the man page lists them.
    const auto field = [&out](std::string_view key, const std::string& value) {
      // An opening brace at the end of out means no field has been written yet, so no comma is
      // due. Values must arrive as finished JSON: strings already quoted, numbers and null bare.
      out += out.back() == '{' ? "\"" : ",\"";
      out += key;
      out += "\":";
      out += value;
    };
    out += '{';
    field("call", std::to_string(c.number));
    field("start", jsonString(c.start.text));
    field("device", jsonString(c.device));
    field("number", jsonOptional(id.number));
    field("name", jsonOptional(id.name));
    field("caller_id", fields);
    field("rings", std::to_string(c.rings.size()));
    field("ring_times", times);
    field("discarded_rings", std::to_string(c.discardedRings()));
    field("outcome", jsonString(outcomeName(c.outcome)));
    field("decided_after", decimal(static_cast<double>(c.decidedAfter) / 1000.0, 3));
    field("ring_window", jsonOptionalInt(c.ringWindow));
    field("hold_off", jsonOptionalInt(c.holdOff));
    field("fault", c.fault.empty() ? "null" : jsonString(c.fault));
    field("signal", c.signal.empty() ? "null" : jsonString(c.signal));
    field("lines_lost", c.linesLost ? "true" : "false");
    field("clock_went_back", c.clockWentBack ? "true" : "false");
    field("log_version", std::to_string(c.logVersion));
    out += "}\n";
  }
  return out;
}

// Goes from the summary of the calls to the current setting, the other settings and the
// recommendation. The leftOut count is only reported; those calls are not part of the totals taken
// from a.calls.
std::string adviceText(const Advice& a, std::size_t leftOut) {
  std::string out;
  const std::size_t machine = static_cast<std::size_t>(std::count_if(
      a.calls.begin(), a.calls.end(), [](const AdviceCall& c) { return c.forMachine; }));
  out += "Calls: " + std::to_string(a.calls.size()) + " (" + std::to_string(machine) +
         " rang once, for the machine; " + std::to_string(a.calls.size() - machine) +
         " rang on, for people)";
  if (leftOut != 0) {
    out += "; " + std::to_string(leftOut) +
           " left out (a key, a fault or a stop ended them, log lines were lost, or the clock went "
           "back)";
  }
  out += "\n";
  out += "Cadence: a ring report every " + decimal(a.cadence.period, 2) + " s, spread " +
         decimal(a.cadence.spread, 2) + " s";
  out += a.cadenceMeasured ? " (from " + std::to_string(a.cadence.samples) + " pairs of rings)\n"
                           : " (as given)\n";
  // These are positions of the calls decided wrongly now; the number decided right is the total
  // less this list's size.
  const std::vector<std::size_t> wrongNow = a.wrongAt(a.current);
  out += "\nCurrent setting " + settingName(a.current) + ": " +
         std::to_string(a.calls.size() - wrongNow.size()) + " of " +
         std::to_string(a.calls.size()) + " calls decided as their callers meant\n";
  for (std::size_t n = 0; n < wrongNow.size() && n < kWrongCallsListed; ++n) {
    const std::size_t i = wrongNow[n];
    out += "  call " + a.calls[i].label + ": " + describeWhy(a.why(i, a.current)) + "\n";
  }
  if (wrongNow.size() > kWrongCallsListed) {
    out += "  and " + std::to_string(wrongNow.size() - kWrongCallsListed) +
           " more (--json lists them all)\n";
  }
  out += "Margins at " + settingName(a.current) + ":\n" + marginLines(a.currentMargins, a.current);

  out +=
      "\nCalls decided otherwise than meant, by ring window and hold-off:\n" + wrongCountTable(a);
  out += "\nSettings that decide calls otherwise than " + settingName(a.current) + ":\n";
  bool anySame = false;
  // Regions that change no call are skipped here and covered by a single sentence after the loop,
  // however many there are.
  for (const Region& region : regionsOfChange(a)) {
    if (region.changed.empty()) {
      anySame = true;
      continue;
    }
    out += regionLine(a, region);
  }
  if (anySame) {
    out += "  every other setting decides every call as " + settingName(a.current) + " does\n";
  }
  if (machine != 0) {
    // The differences come from the constants, but R:6 and R:30 are written into the text, so they
    // must be edited together. At R:10, with those bounds, it reads 4 s sooner and 20 s later.
    out += "  a call for the machine is decided R + 0.5 s after its ring: " +
           std::to_string(a.current.ringWindow - kLeastRingWindow) + " s sooner at R:6, " +
           std::to_string(kMostRingWindow - a.current.ringWindow) +
           " s later at R:30 than at R:" + std::to_string(a.current.ringWindow) +
           "; a caller who calls back within that time rings into the window and is held off\n";
  }

  out += "\n";
  // The reasons and the recommended margins are used only when there is a recommendation. Warnings
  // are printed either way.
  if (a.recommended) {
    out += "Recommended: " + settingName(*a.recommended) + "\n";
    for (const std::string& reason : a.reasons) out += "  " + reason + "\n";
    out += "Margins at " + settingName(*a.recommended) + ":\n" +
           marginLines(a.recommendedMargins, *a.recommended);
  } else {
    out += "Recommended: none (see the warnings)\n";
  }
  if (!a.warnings.empty()) {
    out += "\nWarnings:\n";
    for (const std::string& w : a.warnings) out += "  " + w + "\n";
  }
  return out;
}

std::string adviceJson(const Advice& a, std::size_t leftOut) {
  std::string out = "{";
  out += "\"calls\":" + std::to_string(a.calls.size()) + ",\"left_out\":" + std::to_string(leftOut);
  out += ",\"period\":{\"seconds\":" + decimal(a.cadence.period, 3) +
         ",\"spread\":" + decimal(a.cadence.spread, 3) +
         ",\"samples\":" + std::to_string(a.cadence.samples) +
         ",\"outliers\":" + std::to_string(a.cadence.outliers) +
         ",\"measured\":" + (a.cadenceMeasured ? "true" : "false") + "}";
  const std::vector<std::size_t> wrongNow = a.wrongAt(a.current);
  out += ",\"current\":{\"ring_window\":" + std::to_string(a.current.ringWindow) +
         ",\"hold_off\":" + std::to_string(a.current.holdOff) +
         ",\"right\":" + std::to_string(a.calls.size() - wrongNow.size()) +
         ",\"wrong\":" + jsonPositions(a, wrongNow) +
         ",\"margins\":" + jsonMargins(a.currentMargins) + "}";
  out += ",\"settings\":[";
  // Writes one entry per setting, in the order settingAt gives them, with nothing merged or
  // capped. The changed list is relative to the current setting, while wrong and right stand on
  // their own.
  for (std::size_t s = 0; s < kSettings; ++s) {
    const Setting setting = settingAt(s);
    const std::vector<std::size_t> wrong = a.wrongAt(setting);
    std::string why = "[";
    // The why array runs parallel to wrong: its second word explains the second call number, so
    // both must be built from the same list in the same order. The words are fixed and need no
    // escaping, so they are quoted directly.
    for (std::size_t i = 0; i < wrong.size(); ++i) {
      if (i != 0) why += ",";
      why += '"';
      why += whyWord(a.why(wrong[i], setting));
      why += '"';
    }
    why += "]";
    if (s != 0) out += ",";
    out += "{\"ring_window\":" + std::to_string(setting.ringWindow) +
           ",\"hold_off\":" + std::to_string(setting.holdOff) +
           ",\"right\":" + std::to_string(a.calls.size() - wrong.size()) +
           ",\"wrong\":" + jsonPositions(a, wrong) + ",\"why\":" + why +
           ",\"changed\":" + jsonPositions(a, a.changedAt(setting)) + "}";
  }
  out += "]";
  if (a.recommended) {
    std::string reasons = "[";
    for (std::size_t i = 0; i < a.reasons.size(); ++i) {
      if (i != 0) reasons += ",";
      reasons += jsonString(a.reasons[i]);
    }
    reasons += "]";
    out += ",\"recommended\":{\"ring_window\":" + std::to_string(a.recommended->ringWindow) +
           ",\"hold_off\":" + std::to_string(a.recommended->holdOff) + ",\"reasons\":" + reasons +
           ",\"margins\":" + jsonMargins(a.recommendedMargins) + "}";
  } else {
    // The key is written even without a recommendation, so a reader can test for null and need not
    // check whether it exists.
    out += ",\"recommended\":null";
  }
  out += ",\"warnings\":[";
  for (std::size_t i = 0; i < a.warnings.size(); ++i) {
    if (i != 0) out += ",";
    out += jsonString(a.warnings[i]);
  }
  out += "],\"replays\":" + std::to_string(a.replays) + "}\n";
  return out;
}

}  // namespace ringsift::calls
