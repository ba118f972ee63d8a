# The launcher's interrupt hooks.
    .code16
#include "platform/dos/isr_stub.inc"

# The timer tick: runs the C++ routine, then the tick goes on to whoever
# had it before.
    INTERRUPT_STUB runnerTickStub, runnerTick, 512, runnerPreviousTick

# DOS: notes the code segment of whoever ends through function 4Ch (the
# child, a .COM, calls from its PSP's segment), then goes on to DOS.
    .section .text.runnerDosHook, "ax"
    .globl runnerDosHook
runnerDosHook:
    cmpb $0x4C, %ah
    jne 1f
    pushw %bp
    movw %sp, %bp
    pushw %ax
    movw 4(%bp), %ax
    movw %ax, %cs:runnerChildSegment
    popw %ax
    popw %bp
1:
    ljmpw *%cs:runnerPreviousDos
