// Whether ringsift's words make a watch or a request (the help, the
// version, the examination), as ringsift's front end and its DOS rules
// read them: --help, -?, --version, -V anywhere; a first word H, HELP, E or
// EXAMINE, in any case and after any separators (-h, /H, "e"); a tail that
// starts with /?. A request ends with status 0 and watches nothing, so the
// loop refuses it before anything runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ringsift::loop {

struct RingsiftRequest {
  std::string word;  // the argument that makes it, as given
  std::string what;  // "its help", "its version", "the examination of its program file"
};

std::optional<RingsiftRequest> requestAmong(const std::vector<std::string>& words);

}  // namespace ringsift::loop
