# Start code and the few routines that must be written in assembly: the
# entry of the .COM, the software-interrupt gate used by the C++ code, and
# the break, critical-error and timer-tick handlers.
    .code16
#include "platform/dos/data_areas.h"

    .section .text.start, "ax"
    .globl _start
_start:
    # Only 8086 instructions until the processor is known to be a 386.
    # DOS enters a .COM with CS = DS = ES = SS = the PSP's segment. First
    # the memory: some loaders (DOSBox always) set SP to FFFEh whatever
    # they gave, so the memory top in the PSP is the figure to trust, and
    # the stack is brought inside it before anything is pushed.
    movw %cs, %bx
    movw psp_kMemoryTop, %ax
    subw %bx, %ax
    jbe short_of_memory
    cmpw $0x1000, %ax
    jae 1f
    movb $4, %cl
    shlw %cl, %ax
    cmpw %sp, %ax
    jae 1f
    movw %ax, %sp
1:
    # __memory_needed (from the linker script) counts from offset 0 up to
    # the top of the stack the program needs.
    cmpw $__memory_needed, %sp
    jb short_of_memory

    # On an 8086 bits 12-15 of FLAGS stay set, on a 286 in real mode they
    # stay clear; a 386 lets a program set them.
    pushf
    popw %ax
    movw %ax, %cx
    andw $0x0FFF, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je not386
    movw %cx, %ax
    orw $0xF000, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    pushw %cx
    popf
    testw $0xF000, %ax
    jnz is386
not386:
    movw $no386, %dx
    jmp refuse
short_of_memory:
    movw $noMemory, %dx
refuse:
    movb $0x09, %ah
    int $0x21
    # Keys typed meanwhile were meant for this program, as at every other
    # end: none is left for the next one.
    movw $bda_kSegment, %ax
    movw %ax, %ds
    cli
    movw bda_kKeyboardTail, %ax
    movw %ax, bda_kKeyboardHead
    sti
    movw $0x4C02, %ax
    int $0x21
is386:
    # The C++ code addresses locals through all of ESP: its high word must
    # be 0.
    cli
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movzwl %sp, %esp
    andl $0xFFFC, %esp
    sti
    cld
    # .bss is not zero on entry: whatever ran before left its bytes there.
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movw $__init_array_start, %si
2:
    cmpw $__init_array_end, %si
    jae 3f
    calll *(%si)
    addw $4, %si
    jmp 2b
3:
    calll main
    movb $0x4C, %ah
    int $0x21

    .section .rodata.start, "a"
noMemory:
    .ascii "Not enough memory\r\n$"
no386:
    .ascii "RINGSIFT needs a 386 or later processor\r\n$"

# void ringsiftCallInterrupt(uint8_t number, Registers* registers), with
# the arguments in AL and EDX (the C++ code passes them in registers:
# -mregparm=3). Registers: eax 0, ebx 4, ecx 8, edx 12, esi 16, edi 20,
# ds 24, es 26, flags 28. A segment of 0 stands for the program's own.
    .section .text.ringsiftCallInterrupt, "ax"
    .globl ringsiftCallInterrupt
    .type ringsiftCallInterrupt, @function
ringsiftCallInterrupt:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es
    movb %al, callNumber
    movl %edx, %esi
    # The block, found again after the call.
    pushl %esi
    movw 24(%esi), %ax
    testw %ax, %ax
    jnz 1f
    movw %cs, %ax
1:
    movw %ax, callDs
    movw 26(%esi), %ax
    testw %ax, %ax
    jnz 2f
    movw %cs, %ax
2:
    movw %ax, %es
    movl 4(%esi), %ebx
    movl 8(%esi), %ecx
    movl 12(%esi), %edx
    movl 20(%esi), %edi
    movl (%esi), %eax
    movl 16(%esi), %esi
    # Some services (DOS 2 exec among them) lose SS:SP, and some BIOSes
    # lose BP; keep them where no service can reach.
    movw %ss, %cs:callSs
    movl %esp, %cs:callEsp
    movw %cs:callDs, %ds
    cmpb $0x21, %cs:callNumber
    je int21
    cmpb $0x10, %cs:callNumber
    je int10
    cmpb $0x16, %cs:callNumber
    je int16
    cmpb $0x14, %cs:callNumber
    je int14
    cmpb $0x15, %cs:callNumber
    je int15
    cmpb $0x2F, %cs:callNumber
    je int2f
    clc
    jmp called
int21:
    int $0x21
    jmp called
int10:
    int $0x10
    jmp called
int16:
    int $0x16
    jmp called
int14:
    int $0x14
    jmp called
int15:
    int $0x15
    jmp called
int2f:
    int $0x2F
called:
    # A load of SS holds interrupts off until after the next instruction,
    # so the stack is never half restored; the interrupt flag stays as the
    # service left it.
    movw %cs:callSs, %ss
    movl %cs:callEsp, %esp
    pushfw
    pushw %ds
    pushl %esi
    pushw %cs
    popw %ds
    movl 8(%esp), %esi
    movl %eax, (%esi)
    movl %ebx, 4(%esi)
    movl %ecx, 8(%esi)
    movl %edx, 12(%esi)
    movl %edi, 20(%esi)
    movw %es, 26(%esi)
    popl 16(%esi)
    popw 24(%esi)
    popw 28(%esi)
    popl %eax
    popw %es
    popw %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
    .size ringsiftCallInterrupt, . - ringsiftCallInterrupt

    .section .bss.ringsiftCallInterrupt, "aw", @nobits
callNumber:
    .skip 2
callDs:
    .skip 2
callSs:
    .skip 2
    .balign 4
callEsp:
    .skip 4

# Ctrl-C (INT 23h) and Ctrl-Break (INT 1Bh): note the request and carry on;
# the program's next poll ends the run the orderly way.
    .section .text.ringsiftBreakHandler, "ax"
    .globl ringsiftBreakHandler
ringsiftBreakHandler:
    movb $1, %cs:ringsiftBreakRequested
    iret

    .section .bss.ringsiftBreakRequested, "aw", @nobits
    .globl ringsiftBreakRequested
ringsiftBreakRequested:
    .skip 1

# A critical error (INT 24h, from inside a DOS call): note it and answer
# Fail where DOS allows it (AH bit 3), else Ignore, so that the call comes
# back to us; never Abort, which would end the program behind our back.
# The next poll, or the code right after the DOS call, ends the run.
    .section .text.ringsiftCriticalErrorHandler, "ax"
    .globl ringsiftCriticalErrorHandler
ringsiftCriticalErrorHandler:
    movb $1, %cs:ringsiftCriticalError
    testb $0x08, %ah
    movb $3, %al
    jnz 1f
    movb $0, %al
1:
    iret

    .section .bss.ringsiftCriticalError, "aw", @nobits
    .globl ringsiftCriticalError
ringsiftCriticalError:
    .skip 1

# bool ringsiftStopKeyTyped(): whether a Ctrl-C (character code 03h, any
# scan code) or the word 0000h that the BIOS stores for Ctrl-Break waits
# anywhere in the BIOS keyboard buffer (BIOSes older than its bounds at
# 40:80h and 40:82h have it at 1Eh-3Dh). Keys stay where they are. At most 128 words are looked at, so
# that a damaged head or tail cannot hold the program.
    .section .text.ringsiftStopKeyTyped, "ax"
    .globl ringsiftStopKeyTyped
    .type ringsiftStopKeyTyped, @function
ringsiftStopKeyTyped:
    pushw %ds
    pushw %si
    pushw %di
    pushw %bp
    pushw %bx
    movw $bda_kSegment, %ax
    movw %ax, %ds
    xorw %dx, %dx
    movw $128, %cx
    pushfw
    cli
    movw bda_kKeyboardStart, %di
    movw bda_kKeyboardEnd, %bp
    testw %di, %di
    jz 5f
    cmpw %di, %bp
    ja 6f
5:
    movw $bda_kClassicKeyboardStart, %di
    movw $bda_kClassicKeyboardEnd, %bp
6:
    movw bda_kKeyboardHead, %si
    movw bda_kKeyboardTail, %bx
1:
    cmpw %bx, %si
    je 3f
    lodsw
    cmpb $0x03, %al
    je 2f
    testw %ax, %ax
    jz 2f
    cmpw %bp, %si
    jb 4f
    movw %di, %si
4:
    loop 1b
    jmp 3f
2:
    incw %dx
3:
    popfw
    popw %bx
    popw %bp
    popw %di
    popw %si
    popw %ds
    movzwl %dx, %eax
    retl
    .size ringsiftStopKeyTyped, . - ringsiftStopKeyTyped

# The timer tick (INT 1Ch): counts a tone down and silences the speaker
# when it is over, then passes the tick on.
    .section .text.ringsiftToneTick, "ax"
    .globl ringsiftToneTick
ringsiftToneTick:
    cmpw $0, %cs:ringsiftToneTicksLeft
    je 1f
    decw %cs:ringsiftToneTicksLeft
    jnz 1f
    pushw %ax
    inb $0x61, %al
    andb $0xFC, %al
    outb %al, $0x61
    popw %ax
1:
    ljmpw *%cs:ringsiftPreviousTimerTick

    .section .bss.ringsiftToneTicksLeft, "aw", @nobits
    .globl ringsiftToneTicksLeft
    .globl ringsiftPreviousTimerTick
    .balign 4
ringsiftPreviousTimerTick:
    .skip 4
ringsiftToneTicksLeft:
    .skip 2
