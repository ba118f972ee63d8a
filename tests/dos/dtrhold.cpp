// DTRHOLD.COM: plays the host program a batch file starts after status 0.
// It raises DTR and RTS on COM1 and keeps them up, collects what the modem
// sends for at most the given number of ticks (ending early once "CONNECT"
// has come), and writes it to the file.
//
//   DTRHOLD MODEM.TXT 300
//   DTRHOLD MODEM.TXT 300 ATS0=1      (sends the command and CR first)

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "helper_runtime.h"
#include "platform/dos/bios.h"
#include "platform/dos/data_areas.h"
#include "platform/dos/uart.h"

using namespace ringsift::platform::dos;

namespace {

char received[2048];
std::size_t receivedCount = 0;
char outputName[80];

std::uint32_t ticksOfDay() {
  return peekLong(bda::kSegment, bda::kTickCount);
}

bool connected() {
  return std::string_view(received, receivedCount).find("CONNECT") != std::string_view::npos;
}

void send(std::uint16_t base, char c) {
  while ((inByte(base + uart::kLsr) & uart::lsr::kThre) == 0) {
  }
  outByte(base + uart::kTx, static_cast<std::uint8_t>(c));
}

}  // namespace

extern "C" int main() {
  std::string_view tail = helper::commandTail();
  const std::size_t blank = tail.find(' ');
  if (blank == std::string_view::npos || blank >= sizeof outputName) return 3;
  for (std::size_t i = 0; i < blank; ++i) outputName[i] = tail[i];
  outputName[blank] = '\0';
  std::uint32_t limit = 0;
  std::string_view rest = tail.substr(blank + 1);
  while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
    limit = limit * 10 + static_cast<std::uint32_t>(rest.front() - '0');
    rest.remove_prefix(1);
  }
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);

  const std::uint16_t base = peekWord(bda::kSegment, bda::kComPorts);  // COM1
  if (base == 0) return 4;
  outByte(base + uart::kIer, 0);  // no interrupts: this program polls
  outByte(base + uart::kMcr, uart::mcr::kDtr | uart::mcr::kRts);
  if (!rest.empty()) {
    for (char c : rest) send(base, c);
    send(base, '\r');
  }
  const std::uint32_t start = ticksOfDay();
  while (ticksOfDay() - start < limit && !connected()) {
    if ((inByte(base + uart::kLsr) & uart::lsr::kDataReady) && receivedCount < sizeof received) {
      received[receivedCount++] = static_cast<char>(inByte(base + uart::kRx));
    }
  }
  // Linger a little for the rest of the line after CONNECT.
  const std::uint32_t end = ticksOfDay();
  while (ticksOfDay() - end < 9) {
    if ((inByte(base + uart::kLsr) & uart::lsr::kDataReady) && receivedCount < sizeof received) {
      received[receivedCount++] = static_cast<char>(inByte(base + uart::kRx));
    }
  }

  if (!helper::writeNewFile(outputName, received, receivedCount)) return 5;
  // DTR stays up: the modem answers only while a program holds the line.
  return connected() ? 0 : 1;
}
