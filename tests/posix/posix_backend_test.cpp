// The backends' promises (conformance/promises.h) on the Linux program's
// backend, linked as ringsift links it but for its main(): the port is a
// pseudo-terminal whose master is the far end of the line, a stop is a
// SIGTERM to the process, and the lock directory is a scratch one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

#include "conformance/promises.h"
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
