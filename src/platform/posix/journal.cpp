// The event log of the Linux program. Not written yet: nothing is recorded.
#include "platform/journal.h"

namespace ringsift::platform::journal {

void optionIgnored(std::string_view /*word*/) {}
void watchStarted(const WatchSetup& /*setup*/) {}
void textRead(std::string_view /*text*/, TextUse /*use*/, bool /*holdsKeyword*/) {}
void phaseEntered(Phase /*phase*/) {}
void phaseLeft(Phase /*phase*/) {}
void watchEnded(Ending /*ending*/) {}

}  // namespace ringsift::platform::journal
