// What is said to the modem and what is looked for in its text.
#pragma once

#include <string_view>

namespace ringsift {

// The text, then the terminator (the L setting); nothing else.
void sendModemText(std::string_view text, char terminator);

// Whether the keyword (the K setting) occurs in the chunk, with case.
//   keyword "RING": "\r\nRING\r\n" yes, "ring" no, "" no
bool containsKeyword(std::string_view chunk, std::string_view keyword);

}  // namespace ringsift
