/*
 * Draws the advice as one SVG page, built by appending markup to a single string. adviceSvg()
 * first picks the calls to draw, because their number sets how tall the timeline is, and from that
 * where the heat map starts and how high the page is. The same list then goes to timeline(), which
 * draws a row per call from its trace, while heatMap() draws a cell per setting from the counts in
 * the advice. SVG paints later elements over earlier ones, so the order of the appends decides
 * what stays visible.
 */
#include "svg.h"

#include <algorithm>
#include <cmath>

#include "text.h"

namespace ringsift::calls {

namespace {

constexpr double kWidth = 1000;
constexpr double kTop = 56;  // below the title
constexpr double kRowHeight = 18;
constexpr double kPlotLeft = 320;  // the labels stand left of it
constexpr double kPlotRight = 980;
// Keep this a multiple of ten: timeline() caps its rounded axis here, and the last grid line meets
// the right edge only if the axis ends on a full ten seconds.
constexpr double kLongestShown = 150;  // seconds after the first ring
// The 111 hold-offs span 666 units, from 90 to 756, and the key starts at 790 on a page 1000 wide.
// At a cell width of 8 the key would start at 1010, off the page.
constexpr double kCellWidth = 6;
constexpr double kCellHeight = 12;
constexpr double kMapLeft = 90;

// The legend text in adviceSvg() names the bar, dot and row colours in words, so a new hue here
// needs new words there.
constexpr std::string_view kWindowColour = "#9ecae1";
constexpr std::string_view kHoldOffColour = "#fdd0a2";
constexpr std::string_view kMachineColour = "#1f5fb4";
constexpr std::string_view kPeopleColour = "#2ca02c";
constexpr std::string_view kWrongBackground = "#fbd5d5";
constexpr std::string_view kAllRightColour = "#e5f5e0";
constexpr std::string_view kCurrentColour = "#000000";
constexpr std::string_view kRecommendedColour = "#7b2fbf";

std::string n(double v) {
  return decimal(v, 1);
}

// From pale to dark red as the share of the calls decided otherwise grows.
std::string wrongColour(std::size_t wrong, std::size_t most) {
  // Zero has a colour of its own, off the red scale, so that even one wrong call stands out from
  // none.
  if (wrong == 0) return std::string(kAllRightColour);
  // Callers keep `wrong` no greater than `most`, so the share stays within 0 to 1 and each channel
  // within two hex digits. For 2 of 4 the share is 0.5 and the colour #d27874.
  const double share = most == 0 ? 1.0 : static_cast<double>(wrong) / static_cast<double>(most);
  const auto mix = [&](int pale, int dark) {
    return static_cast<int>(std::lround(pale + (dark - pale) * share));
  };
  // Room for the hash sign, six hex digits and the closing null.
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", mix(0xfe, 0xa5), mix(0xe0, 0x0f),
                mix(0xd2, 0x15));
  return colour;
}

std::string label(const AdviceCall& c) {
  return c.label;
}

// Which calls the timeline shows: every one when they fit, else those
// decided otherwise first, then the rest, each group in order.
std::vector<std::size_t> callsShown(const Advice& a) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < a.calls.size(); ++i) {
    if (a.why(i, a.current) != Why::Right) order.push_back(i);
  }
  for (std::size_t i = 0; i < a.calls.size(); ++i) {
    if (a.why(i, a.current) == Why::Right) order.push_back(i);
  }
  // The cut drops calls from the end, where the rightly decided ones stand. Of 250 calls with 30
  // wrong, all 30 stay and the first 170 right ones join them.
  if (order.size() > kCallsDrawn) order.resize(kCallsDrawn);
  // Back to the order of the advice, so the rows don't show the two groups apart.
  std::sort(order.begin(), order.end());
  return order;
}

void timeline(std::string& out, const Advice& a, const std::vector<std::size_t>& shown,
              double top) {
  // Starting at 10 keeps the axis from having no length, which `scale` divides by, even when no
  // call is shown.
  double longest = 10;
  for (const std::size_t i : shown) {
    const Trace& t = a.currentTraces[i];
    for (const Span& s : t.windows) longest = std::max(longest, s.to);
    for (const Span& s : t.holdOffs) longest = std::max(longest, s.to);
    // Takes the last report as the latest, so each call needs at least one report, in ascending
    // order.
    longest = std::max(longest, static_cast<double>(a.calls[i].reports.back()) / 1000.0);
  }
  // Rounds up to full tens, then caps. A longest time of 43.2 s gives an axis of 50 s and 13.2
  // units per second, which puts a ring at 12 s at x 478.4.
  longest = std::min(kLongestShown, std::ceil(longest / 10) * 10);
  const double scale = (kPlotRight - kPlotLeft) / longest;
  // Times beyond the axis are pinned to its edge rather than drawn outside the plot, so a decision
  // at 200 s shows at the right edge.
  const auto x = [&](double seconds) {
    return kPlotLeft + std::clamp(seconds, 0.0, longest) * scale;
  };
  // The data attributes let a reader of the picture turn an x back into seconds: (x - left) /
  // (right - left) * seconds.
  out += "<g class=\"timeline\" data-seconds=\"" + n(longest) + "\" data-left=\"" + n(kPlotLeft) +
         "\" data-right=\"" + n(kPlotRight) + "\">\n";
  for (int step = 0; step * 10 <= static_cast<int>(longest); ++step) {
    const double s = step * 10.0;
    out += "<line x1=\"" + n(x(s)) + "\" y1=\"" + n(top - 4) + "\" x2=\"" + n(x(s)) + "\" y2=\"" +
           n(top + kRowHeight * static_cast<double>(shown.size())) +
           "\" stroke=\"#dddddd\" stroke-width=\"1\"/>\n";
    out += "<text x=\"" + n(x(s)) + "\" y=\"" + n(top - 8) +
           "\" font-size=\"10\" text-anchor=\"middle\">" + decimal(s, 0) + " s</text>\n";
  }
  double y = top;
  for (const std::size_t i : shown) {
    const AdviceCall& c = a.calls[i];
    const Trace& t = a.currentTraces[i];
    const bool right = a.why(i, a.current) == Why::Right;
    out += "<g class=\"call\" data-call=\"" + std::to_string(c.number) + "\" data-right=\"" +
           (right ? "true" : "false") + "\" data-y=\"" + n(y) + "\">\n";
    // The background must come first in the row, or it would cover the label, bars, ticks and dot.
    if (!right) {
      out += "<rect class=\"wrong\" x=\"0\" y=\"" + n(y) + "\" width=\"" + n(kWidth) +
             "\" height=\"" + n(kRowHeight) + "\" fill=\"" + std::string(kWrongBackground) +
             "\"/>\n";
    }
    out +=
        "<text x=\"8\" y=\"" + n(y + 13) + "\" font-size=\"11\">" + xmlText(label(c)) + "</text>\n";
    for (const Span& s : t.windows) {
      // At least 1 unit wide, so that a very short span, or one pinned whole to the right edge,
      // still shows.
      out += "<rect class=\"window\" x=\"" + n(x(s.from)) + "\" y=\"" + n(y + 4) + "\" width=\"" +
             n(std::max(1.0, x(s.to) - x(s.from))) + "\" height=\"10\" fill=\"" +
             std::string(kWindowColour) + "\"/>\n";
    }
    for (const Span& s : t.holdOffs) {
      out += "<rect class=\"hold-off\" x=\"" + n(x(s.from)) + "\" y=\"" + n(y + 4) + "\" width=\"" +
             n(std::max(1.0, x(s.to) - x(s.from))) + "\" height=\"10\" fill=\"" +
             std::string(kHoldOffColour) + "\"/>\n";
    }
    for (const std::int64_t ms : c.reports) {
      const double at = x(static_cast<double>(ms) / 1000.0);
      out += "<line class=\"ring\" x1=\"" + n(at) + "\" y1=\"" + n(y + 2) + "\" x2=\"" + n(at) +
             "\" y2=\"" + n(y + 16) + "\" stroke=\"#000000\" stroke-width=\"1.5\"/>\n";
    }
    // The dot tells what was decided and the row's background whether that was right, so either
    // colour of dot can stand on red.
    const bool machine = isMachine(t.verdict);
    out += std::string("<circle class=\"decision ") + (machine ? "machine" : "people") +
           "\" cx=\"" + n(x(t.decidedAt)) + "\" cy=\"" + n(y + 9) + "\" r=\"5\" fill=\"" +
           std::string(machine ? kMachineColour : kPeopleColour) + "\"/>\n";
    out += "</g>\n";
    y += kRowHeight;
  }
  out += "</g>\n";
}

void heatMap(std::string& out, const Advice& a, double top) {
  std::size_t most = 0;
  for (const std::size_t w : a.wrongCount) most = std::max(most, w);
  const auto cellX = [](int w) { return kMapLeft + (w - kLeastHoldOff) * kCellWidth; };
  const auto cellY = [&](int r) { return top + (r - kLeastRingWindow) * kCellHeight; };
  out += "<g class=\"heat-map\">\n";
  out += "<text x=\"" + n(kMapLeft) + "\" y=\"" + n(top - 10) +
         "\" font-size=\"12\">Calls decided otherwise than meant, for each ring window R and "
         "hold-off W</text>\n";
  for (int r = kLeastRingWindow; r <= kMostRingWindow; ++r) {
    for (int w = kLeastHoldOff; w <= kMostHoldOff; ++w) {
      // Relies on `wrongCount` being laid out in settingIndex() order, with an entry for each of
      // the 2775 settings.
      const std::size_t wrong = a.wrongCount[settingIndex({r, w})];
      out += "<rect class=\"cell\" data-r=\"" + std::to_string(r) + "\" data-w=\"" +
             std::to_string(w) + "\" data-wrong=\"" + std::to_string(wrong) + "\" x=\"" +
             n(cellX(w)) + "\" y=\"" + n(cellY(r)) + "\" width=\"" + n(kCellWidth) +
             "\" height=\"" + n(kCellHeight) + "\" fill=\"" + wrongColour(wrong, most) + "\"/>\n";
    }
  }
  for (int w = kLeastHoldOff; w <= kMostHoldOff; w += 10) {
    out += "<text x=\"" + n(cellX(w) + kCellWidth / 2) + "\" y=\"" +
           n(cellY(kMostRingWindow) + kCellHeight + 14) +
           "\" font-size=\"10\" text-anchor=\"middle\">" + std::to_string(w) + "</text>\n";
  }
  for (const int r : {6, 10, 15, 20, 25, 30}) {
    out += "<text x=\"" + n(kMapLeft - 6) + "\" y=\"" + n(cellY(r) + 10) +
           "\" font-size=\"10\" text-anchor=\"end\">" + std::to_string(r) + "</text>\n";
  }
  // 65 is the middle of the hold-offs 10 to 120, as 18 below is of the ring windows 6 to 30; both
  // centre an axis title and don't follow the constants.
  out += "<text x=\"" + n(cellX(65)) + "\" y=\"" + n(cellY(kMostRingWindow) + kCellHeight + 30) +
         "\" font-size=\"11\" text-anchor=\"middle\">hold-off W (s)</text>\n";
  out += "<text x=\"" + n(kMapLeft - 40) + "\" y=\"" + n(cellY(18)) +
         "\" font-size=\"11\" text-anchor=\"middle\" transform=\"rotate(-90 " + n(kMapLeft - 40) +
         " " + n(cellY(18)) + ")\">ring window R (s)</text>\n";
  // Outlines a cell, `grow` units outside it on each side. It has to run after the cells are
  // drawn, or their fills would hide the lines. With 1 and 3 units and a stroke of 2, both frames
  // remain visible, one around the other, when the current setting is also the recommended one.
  const auto mark = [&](std::string_view cls, Setting s, std::string_view colour, double grow) {
    out += "<rect class=\"" + std::string(cls) + "\" data-r=\"" + std::to_string(s.ringWindow) +
           "\" data-w=\"" + std::to_string(s.holdOff) + "\" x=\"" + n(cellX(s.holdOff) - grow) +
           "\" y=\"" + n(cellY(s.ringWindow) - grow) + "\" width=\"" + n(kCellWidth + 2 * grow) +
           "\" height=\"" + n(kCellHeight + 2 * grow) + "\" fill=\"none\" stroke=\"" +
           std::string(colour) + "\" stroke-width=\"2\"/>\n";
  };
  mark("current", a.current, kCurrentColour, 1);
  if (a.recommended) mark("recommended", *a.recommended, kRecommendedColour, 3);
  // The key: the colours, the two marks.
  const double keyX = cellX(kMostHoldOff) + 40;
  double keyY = top + 4;
  // Each call moves `keyY` down by 16, so the order of the calls is the order of the key.
  const auto keyLine = [&](std::string_view swatch, std::string_view words, bool outline) {
    out += "<rect x=\"" + n(keyX) + "\" y=\"" + n(keyY) + "\" width=\"12\" height=\"10\" " +
           (outline ? "fill=\"none\" stroke=\"" + std::string(swatch) + "\" stroke-width=\"2\""
                    : "fill=\"" + std::string(swatch) + "\"") +
           "/>\n<text x=\"" + n(keyX + 18) + "\" y=\"" + n(keyY + 9) + "\" font-size=\"10\">" +
           xmlText(words) + "</text>\n";
    keyY += 16;
  };
  keyLine(kAllRightColour, "every call right", false);
  // The floor of 1 matters when no setting has a wrong call: a `most` of 0 would make
  // wrongColour() return its darkest red for "a few wrong".
  keyLine(wrongColour(1, std::max<std::size_t>(most, 1) * 4), "a few wrong", false);
  // With no wrong calls at all this swatch is the same green as the first, and reads "0 wrong".
  keyLine(wrongColour(most, most), std::to_string(most) + " wrong", false);
  keyLine(kCurrentColour,
          "R:" + std::to_string(a.current.ringWindow) + " W:" + std::to_string(a.current.holdOff) +
              " (current)",
          true);
  if (a.recommended) {
    keyLine(kRecommendedColour,
            "R:" + std::to_string(a.recommended->ringWindow) +
                " W:" + std::to_string(a.recommended->holdOff) + " (recommended)",
            true);
  }
  out += "</g>\n";
}

}  // namespace

std::string adviceSvg(const Advice& a) {
  const std::vector<std::size_t> shown = callsShown(a);
  // The added 24, 60 and 50 hold the second labels, the map's caption and the axis texts below the
  // map, which reach 42 units under the cells. With 20 calls the timeline starts at 80, the map at
  // 500, and the page is 850 high.
  const double timelineTop = kTop + 24;
  const double mapTop = timelineTop + kRowHeight * static_cast<double>(shown.size()) + 60;
  const double height = mapTop + kCellHeight * static_cast<double>(kRingWindows) + 50;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + n(kWidth) + "\" height=\"" +
         n(height) + "\" viewBox=\"0 0 " + n(kWidth) + " " + n(height) +
         "\" font-family=\"sans-serif\">\n";
  out += "<rect x=\"0\" y=\"0\" width=\"" + n(kWidth) + "\" height=\"" + n(height) +
         "\" fill=\"#ffffff\"/>\n";
  std::string title = std::to_string(a.calls.size()) +
                      " calls at R:" + std::to_string(a.current.ringWindow) +
                      " W:" + std::to_string(a.current.holdOff);
  // Counted over the whole advice, so the title's figures can exceed the rows drawn when the
  // timeline is cut.
  const std::size_t wrong = a.wrongAt(a.current).size();
  title += ": " + std::to_string(wrong) + " decided otherwise than meant";
  if (a.recommended) {
    title += "; recommended R:" + std::to_string(a.recommended->ringWindow) +
             " W:" + std::to_string(a.recommended->holdOff);
  }
  out += "<text x=\"8\" y=\"24\" font-size=\"15\">" + xmlText(title) + "</text>\n";
  std::string key = "rings: ticks; ring window: blue bar; hold-off: orange bar; decision: ";
  key += "blue dot for the machine, green for people; red: decided otherwise than meant";
  if (shown.size() < a.calls.size()) {
    key += " (" + std::to_string(shown.size()) + " of " + std::to_string(a.calls.size()) +
           " calls shown, those decided otherwise first)";
  }
  out += "<text x=\"8\" y=\"44\" font-size=\"11\">" + xmlText(key) + "</text>\n";
  timeline(out, a, shown, timelineTop);
  heatMap(out, a, mapTop);
  out += "</svg>\n";
  return out;
}

}  // namespace ringsift::calls
