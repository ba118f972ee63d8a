// Text-mode video memory and the CRT status port, written directly.
#pragma once

#include <cstdint>

namespace ringsift::platform::video {

inline constexpr std::uint16_t kMonochromeSegment = 0xB000;
inline constexpr std::uint16_t kColourSegment = 0xB800;
inline constexpr std::uint16_t kMonochromeStatusPort = 0x3BA;
inline constexpr std::uint16_t kColourStatusPort = 0x3DA;

struct Mode {
  std::uint8_t number;   // BIOS video mode; 7 is monochrome text
  std::uint8_t columns;  // character columns of the mode
};

// BIOS video service 0Fh.
Mode currentMode();

// Stores one byte of video memory at segment:offset, the offset counted
// from the start of the page shown.
void store(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);

// Reads an I/O port; used for the CRT status port only, whose bit 0 is set
// while a retrace is under way. The backend makes sure that bit keeps
// changing, so that a wait for it ends: where the adapter's own bit never
// changes (no retrace reported at all), it makes the bit change by itself.
std::uint8_t readStatusPort(std::uint16_t port);

void disableInterrupts();
void enableInterrupts();

}  // namespace ringsift::platform::video
