#include "watch_report.h"

#include <cstddef>

namespace ringsift::loop {

namespace {

// The next blank-separated field of `rest`, taken off it.
std::string_view takeField(std::string_view& rest) {
  const std::size_t end = rest.find(' ');
  const std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return field;
}

// "Error 68  at pgm-ctr: 302": the fault number; nothing for other text.
std::optional<int> faultOfReport(std::string_view report) {
  constexpr std::string_view kError = "Error ";
  if (!report.starts_with(kError)) return std::nullopt;
  report.remove_prefix(kError.size());
  int number = 0;
  std::size_t digits = 0;
  for (; digits < report.size() && digits < 3 && report[digits] >= '0' && report[digits] <= '9';
       ++digits) {
    number = number * 10 + (report[digits] - '0');
  }
  if (digits == 0 || (digits < report.size() && report[digits] != ' ')) return std::nullopt;
  return number;
}

// An event line starts with its time stamp: 2026-12-20T08:16:03.512+01:00.
bool isTimeStamp(std::string_view field) {
  return field.size() >= 19 && field[0] >= '0' && field[0] <= '9' && field[10] == 'T';
}

}  // namespace

void WatchReport::note(std::string_view line) {
  if (!fault) fault = faultOfReport(line);
  std::string_view rest = line;
  if (!isTimeStamp(takeField(rest))) return;
  const std::string_view event = takeField(rest);
  if (event == "start") {
    watchRan = true;
  } else if (event == "outcome") {
    if (takeField(rest) == "call-recognised") callRecognised = true;
  } else if (event == "fault") {
    constexpr std::string_view kReport = "report=\"";
    std::size_t at = rest.find(kReport);
    while (at != std::string_view::npos && at != 0 && rest[at - 1] != ' ') {
      at = rest.find(kReport, at + 1);  // the end of another field's name
    }
    if (at != std::string_view::npos) {
      if (const std::optional<int> number = faultOfReport(rest.substr(at + kReport.size()))) {
        fault = number;
      }
    }
  }
}

}  // namespace ringsift::loop
