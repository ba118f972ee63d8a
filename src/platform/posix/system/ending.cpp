#include "platform/posix/system/ending.h"

#include <string>
#include <utility>

namespace ringsift::platform::posix {

namespace {

std::string explanation;
bool ending = false;

}  // namespace

void explainAtEnd(std::string text) {
  explanation = std::move(text);
}

const std::string& explanationAtEnd() {
  return explanation;
}

void beginEnding() {
  ending = true;
}

bool processEnding() {
  return ending;
}

}  // namespace ringsift::platform::posix
