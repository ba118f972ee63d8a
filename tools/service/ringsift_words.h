// Whether ringsift's words make a watch or a request (the help, the
// version, the examination, --check): ringsift's own front end
// (platform/posix/process/front_end.h) and DOS word rules
// (control/word_rules.h) read them, linked into the loop: --help, -?,
// --version, -V; a first word H, HELP, E or EXAMINE, in any case and after
// any separators (-h, /H, "e"); a tail that starts with /?. A request ends
// with status 0 and watches nothing, so the loop refuses it before anything
// runs. Words ringsift itself refuses (status 64) are no request: the loop
// leaves them to ringsift, and stops on its 64.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ringsift::loop {

struct RingsiftRequest {
  std::string word;  // the argument that makes it, as given
  std::string what;  // "its help", "its version", "the examination of its program file",
                     // "a check of the modem"
};

std::optional<RingsiftRequest> requestAmong(const std::vector<std::string>& words);

}  // namespace ringsift::loop
