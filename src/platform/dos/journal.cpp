// RINGSIFT.COM keeps no record of its calls: the status screen is all there is.
#include "platform/journal.h"

namespace ringsift::platform::journal {

void optionRefused(const RefusedWord& /*refused*/) {}
void commandTailTooLong(std::size_t /*bytes*/) {}
void optionWordTooLong(std::string_view /*word*/) {}
void watchStarted(const WatchSetup& /*setup*/) {}
void textRead(std::string_view /*text*/, TextUse /*use*/, bool /*holdsKeyword*/) {}
void phaseEntered(Phase /*phase*/) {}
void phaseLeft(Phase /*phase*/) {}
void watchEnded(Ending /*ending*/) {}
void faultReported(std::uint8_t /*number*/, std::uint32_t /*location*/) {}

}  // namespace ringsift::platform::journal
