// Independent references for the fuzz targets, written from the rules with
// plain std::string arithmetic and no code of the program:
//   - splitting a tail into words and separator runs;
//   - reading an option value as a number, exactly, halves to even;
//   - applying option words to the settings.
//
//   referenceNumber("1199.6") -> 1200      referenceNumber("1E5") -> overflow
//   referenceWords("/C:2/B:1200") -> {"C:2", "B:1200"}
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ringsift::fuzz {

bool isWordCharacter(unsigned char c);
bool isWordEnd(unsigned char c);
std::vector<std::string> referenceWords(std::string_view tail);

// Empty when the rounded value does not fit -32768..32767.
std::optional<std::int16_t> referenceNumber(std::string_view value);

unsigned char referenceUpper(unsigned char c);

struct ReferenceSettings {
  int port = 1, speed = 2400, dataBits = 8, parityIndex = 0, ringWindow = 10, holdOff = 48;
  std::string ringKeyword = "RING", initString = "ATS0=0 X3 V1", answerString = "ATS0=1";
  unsigned char terminator = 13;
};

// Applies the words in order; stops at the first word whose number does not
// fit and says so (the program ends there with fault 6).
struct ReferenceApplied {
  ReferenceSettings settings;
  bool overflow = false;
};
ReferenceApplied referenceApply(const std::vector<std::string>& words);

}  // namespace ringsift::fuzz
