// The backends' promises (conformance/promises.h) on the Linux program's
// backend, linked as ringsift links it but for its main(): the port is a
// pseudo-terminal whose master is the far end of the line, a stop is a
// SIGTERM to the process, and the lock directory is a scratch one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "conformance/promises.h"
#include "platform/clock.h"
#include "platform/posix/line/serial.h"
#include "platform/posix/system/signals.h"

namespace ringsift::platform::posix {
namespace {

using conformance::Verdict;

class PseudoTerminalPeer final : public conformance::Peer {
 public:
  PseudoTerminalPeer() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(::grantpt(master_), 0);
    EXPECT_EQ(::unlockpt(master_), 0);
    chooseDevice(::ptsname(master_));
    char scratch[] = "/tmp/ringsift-conformance-XXXXXX";
    lockDirectory_ = ::mkdtemp(scratch);
    ::setenv("RINGSIFT_LOCK_DIR", lockDirectory_.c_str(), 1);
    installSignalHandlers();
  }
  ~PseudoTerminalPeer() {
    if (later_.joinable()) later_.join();
    ::close(master_);
    ::rmdir(lockDirectory_.c_str());
  }
  PseudoTerminalPeer(const PseudoTerminalPeer&) = delete;
  PseudoTerminalPeer& operator=(const PseudoTerminalPeer&) = delete;

  // A blocking write to the master: once it returns, the bytes wait in the
  // line's input queue.
  void send(std::size_t from, std::size_t count) override {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += conformance::patternByte(from + i);
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(master_, text.data() + done, text.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<std::size_t>(n);
    }
  }
  void sendSoon() override {
    if (later_.joinable()) later_.join();
    later_ = std::thread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const char byte = conformance::patternByte(0);
      EXPECT_EQ(::write(master_, &byte, 1), 1);
    });
  }
  void requestStop() override { ::kill(::getpid(), SIGTERM); }

 private:
  int master_ = -1;
  std::string lockDirectory_;
  std::thread later_;
};

TEST(LinuxBackend, KeepsEveryPromise) {
  PseudoTerminalPeer peer;
  for (const conformance::Check& check : conformance::kChecks) {
    SCOPED_TRACE(check.promise);
    const Verdict verdict = check.run(peer);
    EXPECT_TRUE(verdict.kept) << verdict.broken;
  }
}

// Whether the process `pid` sleeps (in its pause's poll, here).
bool sleeping(pid_t pid) {
  char path[32];
  char stat[256] = {};
  ::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return false;
  const ssize_t n = ::read(fd, stat, sizeof stat - 1);
  ::close(fd);
  const char* end = n > 0 ? ::strrchr(stat, ')') : nullptr;
  return end != nullptr && end[1] == ' ' && end[2] == 'S';
}

// A pause the process spends stopped (SIGSTOP, Ctrl-Z) until after the
// tick it was due on comes back late, however little after: the watch then
// searches what came meanwhile before it judges a ring window over.
TEST(LinuxBackend, APauseStoppedPastItsTickComesBackLate) {
  PseudoTerminalPeer peer;
  namespace clock = platform::clock;
  const pid_t us = ::getpid();
  // Due twenty ticks on (1.1 s); stopped once it sleeps, continued 1.3 s later.
  const std::uint32_t due = (clock::ticksOfDay() + 20) % clock::kTicksPerDay;
  const pid_t stopper = ::fork();
  ASSERT_GE(stopper, 0);
  if (stopper == 0) {
    while (!sleeping(us)) {
    }
    ::kill(us, SIGSTOP);
    const timespec pastTheEnd{1, 300'000'000};
    ::nanosleep(&pastTheEnd, nullptr);
    ::kill(us, SIGCONT);
    ::_exit(0);
  }
  const clock::Return came = clock::idle(due, clock::Line::Read);
  int status = 0;
  ASSERT_EQ(::waitpid(stopper, &status, 0), stopper);
  EXPECT_EQ(came, clock::Return::Late);
}

// The run ends as a stopped ringsift does: the report line on standard
// error (no screen here), then by the signal itself.
TEST(LinuxBackend, AStopEndsTheRunThroughStopRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PseudoTerminalPeer peer;
        conformance::stopEndsTheRun(peer);
      },
      testing::KilledBySignal(SIGTERM), "Error 72  at pgm-ctr: 903 ");
}

}  // namespace
}  // namespace ringsift::platform::posix
