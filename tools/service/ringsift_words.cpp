#include "ringsift_words.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/posix/process/front_end.h"

namespace ringsift::loop {

namespace {

constexpr std::string_view kHelp = "its help";
constexpr std::string_view kVersion = "its version";
constexpr std::string_view kExamination = "the examination of its program file";
constexpr std::string_view kCheck = "a check of the modem";

}  // namespace

// ringsift's own front end reads the words, as ringsift will: its rules
// are not said again here.
std::optional<RingsiftRequest> requestAmong(const std::vector<std::string>& words) {
  std::vector<const char*> arguments;
  arguments.reserve(words.size());
  for (const std::string& word : words) arguments.push_back(word.c_str());
  // Large (the words in place): on the heap, not the stack.
  const auto kept = std::make_unique<platform::posix::FrontEndChoice>();
  platform::posix::readArguments(arguments, *kept);
  const platform::posix::FrontEndChoice& choice = *kept;
  using Action = platform::posix::FrontEndChoice::Action;
  switch (choice.action) {
    case Action::ShowHelp:
      return RingsiftRequest{std::string(choice.requestArgument.view()), std::string(kHelp)};
    case Action::ShowVersion:
      return RingsiftRequest{std::string(choice.requestArgument.view()), std::string(kVersion)};
    case Action::CheckModem:
      return RingsiftRequest{std::string(choice.requestArgument.view()), std::string(kCheck)};
    case Action::Run:
      if (choice.watches) return std::nullopt;
      return RingsiftRequest{std::string(choice.requestArgument.view()), std::string(kExamination)};
    case Action::Refuse:
      break;  // ringsift refuses the words itself (status 64)
  }
  return std::nullopt;
}

}  // namespace ringsift::loop
