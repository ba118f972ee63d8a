/*
 * Runs a target's code on one simulated PC kept for the whole process and turns the way it stopped
 * into an Ending. runOnMachine hands over the tail and the code; endingOf copies the result and,
 * if the code did not return, reads the fault report off the screen. A run that times out goes to
 * fail, which prints the escaped input and aborts.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/sim/machine.h"

namespace ringsift::fuzz {

namespace {

// "Error 5  at pgm-ctr: 402 " somewhere on the screen: its two numbers.
void readReportLine(const sim::Screen& screen, Ending& e) {
  // Goes from the bottom row up, so the lowest row with a number after "Error " wins; with none,
  // fault and location stay empty.
  for (int row = 25; row >= 1; --row) {
    const std::string text = screen.text(row);
    const std::size_t at = text.find("Error ");
    if (at == std::string::npos) continue;
    const char* p = text.c_str() + at + 6;
    char* end = nullptr;
    const unsigned long number = std::strtoul(p, &end, 10);
    if (end == p) continue;
    e.fault = static_cast<unsigned>(number);
    const std::size_t ctr = text.find(" at pgm-ctr: ", at);
    if (ctr != std::string::npos) {
      e.location = static_cast<unsigned>(std::strtoul(text.c_str() + ctr + 13, nullptr, 10));
    }
    return;
  }
}

}  // namespace

Ending endingOf(const sim::Machine& machine, const sim::RunResult& result) {
  Ending e;
  e.returned = result.returned;
  e.status = result.status;
  if (result.timedOut) fail("the code under test hung (the machine stopped it)", "");
  if (!result.returned) readReportLine(machine.screen(), e);
  return e;
}

Ending runOnMachine(const std::function<void()>& program, std::string_view commandTail) {
  // One machine for the whole fuzz process: each run resets it.
  static std::unique_ptr<sim::Machine> machine = std::make_unique<sim::Machine>();
  machine->commandTail = commandTail;
  return endingOf(*machine, machine->runFunction(program));
}

std::string escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    // The backslash is escaped too, as \x5C, so a literal "\x41" in the input cannot be mistaken
    // for an escaped byte.
    if (u >= 32 && u <= 126 && u != '\\') {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    }
  }
  return out;
}

void fail(const char* what, std::string_view input) {
  std::fprintf(stderr, "property broken: %s\n  input: \"%s\"\n", what, escaped(input).c_str());
  std::abort();
}

}  // namespace ringsift::fuzz
