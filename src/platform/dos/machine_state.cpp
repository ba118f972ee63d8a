#include "platform/dos/machine_state.h"

#include "exit/exit_status.h"
#include "exit/fault.h"
#include "platform/dos/bios.h"
#include "platform/serial.h"
#include "platform/speaker.h"

extern "C" {
void ringsiftBreakHandler();
void ringsiftToneTick();
extern volatile std::uint8_t ringsiftBreakRequested;
extern volatile ringsift::platform::dos::FarPointer ringsiftPreviousTimerTick;
extern volatile std::uint16_t ringsiftToneTicksLeft;
}

namespace ringsift::platform::dos {

namespace {

constexpr std::uint8_t kCtrlBreakVector = 0x1B;
constexpr std::uint8_t kTimerTickVector = 0x1C;
constexpr std::uint8_t kCtrlCVector = 0x23;

struct Hook {
  std::uint8_t vector;
  FarPointer previous;
  bool installed;
};

Hook ctrlBreakHook{kCtrlBreakVector, {0, 0}, false};
Hook ctrlCHook{kCtrlCVector, {0, 0}, false};
Hook timerTickHook{kTimerTickVector, {0, 0}, false};
bool breakReported = false;

void install(Hook& hook, void (*routine)()) {
  if (hook.installed) return;
  hook.previous = getVector(hook.vector);
  setVector(hook.vector, ownRoutine(routine));
  hook.installed = true;
}

void remove(Hook& hook) {
  if (!hook.installed) return;
  setVector(hook.vector, hook.previous);
  hook.installed = false;
}

}  // namespace

void installBreakHandlers() {
  install(ctrlBreakHook, ringsiftBreakHandler);
  install(ctrlCHook, ringsiftBreakHandler);
}

bool breakRequested() {
  return ringsiftBreakRequested != 0;
}

void endRunIfBreakRequested() {
  // Once only: the fault report itself polls nothing, but the end of the
  // run waits for a tone, and that wait must not report again.
  if (!breakRequested() || breakReported) return;
  breakReported = true;
  stopRun();
}

void installToneTimer() {
  if (timerTickHook.installed) return;
  const FarPointer previous = getVector(kTimerTickVector);
  const std::uint16_t flags = disableInterruptsSaving();
  ringsiftPreviousTimerTick.offset = previous.offset;
  ringsiftPreviousTimerTick.segment = previous.segment;
  ringsiftToneTicksLeft = 0;
  restoreInterrupts(flags);
  timerTickHook.previous = previous;
  setVector(kTimerTickVector, ownRoutine(ringsiftToneTick));
  timerTickHook.installed = true;
}

void restoreMachine() {
  platform::serial::close();
  platform::speaker::off();
  remove(timerTickHook);
  remove(ctrlBreakHook);
  remove(ctrlCHook);
}

}  // namespace ringsift::platform::dos
