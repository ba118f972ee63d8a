# The launcher's timer-tick hook: runs the C++ routine, then the tick goes
# on to whoever had it before.
    .code16
#include "platform/dos/isr_stub.inc"
    INTERRUPT_STUB runnerTickStub, runnerTick, 512, runnerPreviousTick
