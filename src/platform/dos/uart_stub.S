# The serial interrupt enters the C++ handler through this stub.
    .code16
#include "platform/dos/isr_stub.inc"
    INTERRUPT_STUB ringsiftUartStub, ringsiftUartInterrupt, 1024
