// What a run of ringsift said about itself on standard error, where its
// event log goes without a screen: whether the watch ran (its `start`
// event: the port open, the modem initialised), whether a call for the
// machine was recognised (`outcome call-recognised`, the one sign of a
// call), and the number of the fault that ended it (`fault
// report="Error 68 ..."`, or the bare report line). Lines are read
// tolerantly: fields and events this version does not know are passed over.
#pragma once

#include <optional>
#include <string_view>

namespace ringsift::loop {

struct WatchReport {
  bool watchRan = false;
  bool callRecognised = false;
  std::optional<int> fault;

  // One line of ringsift's standard error, without its line end.
  void note(std::string_view line);
};

}  // namespace ringsift::loop
