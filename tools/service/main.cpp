// ringsift-loop: one telephone line for people and a host program. Watches
// a device with ringsift, without a screen, over and over; each call that
// ringsift recognises for the machine runs the host program with the device
// path as its last argument. Its options, decisions and statuses are in
// arguments.cpp, verdict.cpp and ringsift-loop(1).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "arguments.h"
#include "error_output.h"
#include "platform/posix/system/standard_descriptors.h"
#include "supervisor.h"
#include "verdict.h"

#ifndef RINGSIFT_VERSION
#error "the build defines RINGSIFT_VERSION"
#endif

namespace {

namespace loop = ringsift::loop;

void print(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool isProgramFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// As posix_spawnp will find it: a path as it is, a name on PATH.
bool canBeRun(const std::string& program) {
  if (program.find('/') != std::string::npos) return isProgramFile(program);
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr && *path != '\0' ? path : "/bin:/usr/bin";
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (isProgramFile((dir.empty() ? std::string(".") : std::string(dir)) + "/" + program)) {
      return true;
    }
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// $RINGSIFT; else the ringsift beside this program; else the one on PATH.
std::string ringsiftToRun(const char* argv0) {
  const char* chosen = std::getenv("RINGSIFT");
  if (chosen != nullptr && *chosen != '\0') return chosen;
  for (std::string self : {std::string("/proc/self/exe"), std::string(argv0)}) {
    std::string resolved(4096, '\0');
    const ssize_t n = ::readlink(self.c_str(), resolved.data(), resolved.size() - 1);
    if (n > 0) self = resolved.substr(0, static_cast<std::size_t>(n));
    const std::size_t slash = self.rfind('/');
    if (slash == std::string::npos) continue;
    std::string beside = self.substr(0, slash + 1) + "ringsift";
    if (isProgramFile(beside)) return beside;
  }
  return "ringsift";
}

}  // namespace

int main(int argc, char** argv) {
  ringsift::platform::posix::makeStandardDescriptorsValid();
  ::signal(SIGPIPE, SIG_IGN);  // a reader gone is an error to see; children get the default
  const loop::ArgumentsRead read = loop::readLoopArguments(
      std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
  switch (read.action) {
    case loop::ArgumentsRead::Action::ShowHelp:
      print(STDOUT_FILENO, loop::loopUsage());
      return loop::kLoopSuccess;
    case loop::ArgumentsRead::Action::ShowVersion:
      print(STDOUT_FILENO, std::string("ringsift-loop ") + RINGSIFT_VERSION + "\n");
      return loop::kLoopSuccess;
    case loop::ArgumentsRead::Action::Refuse:
      print(STDERR_FILENO, "ringsift-loop: " + read.refusal + "\n");
      return loop::kLoopRefused;
    case loop::ArgumentsRead::Action::Run:
      break;
  }
  const std::string& host = read.settings.command.front();
  if (!canBeRun(host)) {
    print(STDERR_FILENO, "ringsift-loop: cannot find the host program " + loop::shown(host) +
                             (host.find('/') == std::string::npos ? " on PATH" : "") + "\n");
    return loop::kLoopRefused;
  }
  const std::string ringsift = ringsiftToRun(argc > 0 ? argv[0] : "");
  if (!canBeRun(ringsift)) {
    print(STDERR_FILENO, "ringsift-loop: cannot find " + loop::shown(ringsift) +
                             " (RINGSIFT names another); ending with status " +
                             std::to_string(loop::kLoopCannotWork) + "\n");
    return loop::kLoopCannotWork;
  }
  loop::ErrorOutput out(STDERR_FILENO);
  loop::superviseLoop(read.settings, ringsift, out);
}
