#include "platform/dos/machine_state.h"

#include "base/fault.h"
#include "exit/exit_status.h"
#include "platform/console.h"
#include "platform/dos/bios.h"
#include "platform/dos/bios_keyboard.h"
#include "platform/os.h"
#include "platform/serial.h"
#include "platform/speaker.h"

extern "C" {
void ringsiftBreakHandler();
void ringsiftCriticalErrorHandler();
void ringsiftToneTick();
extern volatile std::uint8_t ringsiftBreakRequested;
extern volatile std::uint8_t ringsiftCriticalError;
extern volatile ringsift::platform::dos::FarPointer ringsiftPreviousTimerTick;
extern volatile std::uint16_t ringsiftToneTicksLeft;
}

namespace ringsift::platform::dos {

namespace {

constexpr std::uint8_t kCtrlBreakVector = 0x1B;
constexpr std::uint8_t kTimerTickVector = 0x1C;
constexpr std::uint8_t kCtrlCVector = 0x23;
constexpr std::uint8_t kCriticalErrorVector = 0x24;

struct Hook {
  std::uint8_t vector;
  FarPointer previous;
  bool installed;
};

Hook criticalErrorHook{kCriticalErrorVector, {0, 0}, false};
Hook ctrlCHook{kCtrlCVector, {0, 0}, false};
Hook ctrlBreakHook{kCtrlBreakVector, {0, 0}, false};
Hook timerTickHook{kTimerTickVector, {0, 0}, false};
// Set once the run has been ended (or is ending): a poll that comes while
// the report is written or the machine put back must not start another end.
bool runEnding = false;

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

void installHandlers() {
  install(criticalErrorHook, ringsiftCriticalErrorHandler);
  install(ctrlCHook, ringsiftBreakHandler);
  install(ctrlBreakHook, ringsiftBreakHandler);
}

void endRunIfAsked() {
  if (runEnding) return;
  if (ringsiftCriticalError != 0) {
    runEnding = true;
    raiseFault(Fault::DeviceIoError, FaultSite::CriticalError);
  }
  if (ringsiftBreakRequested != 0 || stopKeyTyped()) {
    runEnding = true;
    stopRun();
  }
}

void callDos(Registers& registers) {
  callInterrupt(0x21, registers);
  endRunIfAsked();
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
  runEnding = true;
  platform::os::closeProgramFile();
  platform::serial::close();
  platform::speaker::off();
  // Already done where the run ended through the fault report or the
  // closing clear of the screen; not where a fault came while ending.
  platform::console::giveScreenBack();
  remove(timerTickHook);
  remove(ctrlBreakHook);
  remove(ctrlCHook);
  remove(criticalErrorHook);
  flushTypeAhead();
}

}  // namespace ringsift::platform::dos
