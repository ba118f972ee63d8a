/*
 * Answers terminal questions and hands out channels for the standard descriptors, each from its
 * own lazily filled slot in one static record.
 */
#include "platform/posix/system/standard_streams.h"

#include <unistd.h>

#include <optional>

#include "platform/posix/system/channel.h"

namespace ringsift::platform::posix {

namespace {

// An empty slot means not looked at yet, which a plain bool could not tell from false.
struct StandardStreams {
  std::optional<bool> shown;  // standard output is a terminal
  std::optional<bool> keys;   // standard input is a terminal
  std::optional<Channel> input;
  std::optional<Channel> output;
  std::optional<Channel> errors;
};

StandardStreams streams;

bool isTerminal(int fd) {
  return ::isatty(fd) != 0;
}

}  // namespace

bool screenShown() {
  // Tests for an empty slot, not for false: with output piped, the stored false is returned
  // without a second isatty().
  if (!streams.shown) streams.shown = isTerminal(STDOUT_FILENO);
  return *streams.shown;
}

bool keysFromTerminal() {
  if (!streams.keys) streams.keys = isTerminal(STDIN_FILENO);
  return *streams.keys;
}

const Channel& inputChannel() {
  // Callers get a reference into the static slot, which nothing here refills or resets.
  if (!streams.input) streams.input = Channel::open(STDIN_FILENO, true);
  return *streams.input;
}

const Channel& outputChannel() {
  if (!streams.output) streams.output = Channel::open(STDOUT_FILENO, false);
  return *streams.output;
}

const Channel& errorChannel() {
  if (!streams.errors) streams.errors = Channel::open(STDERR_FILENO, false);
  return *streams.errors;
}

}  // namespace ringsift::platform::posix
