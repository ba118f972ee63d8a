/* A .COM: one flat image loaded at offset 100h of its segment. Linked as
   ELF (so that --gc-sections works) and turned into the flat image by
   objcopy -O binary. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

/* Stack room above .bss. */
STACK_NEEDED = 0x2000;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : {
    *(.rodata .rodata.*)
  }
  .init_array : {
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
  }
  .data : {
    *(.data .data.*)
    *(.checksum .checksum.*)
  }
  __image_end = .;
  .bss (NOLOAD) : {
    . = ALIGN(4);
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  /DISCARD/ : {
    *(.eh_frame .eh_frame_hdr .comment .note .note.* .fini_array .fini_array.* .dtors)
  }
}

/* Bytes of the segment the program needs, from the PSP at offset 0 to the
   top of its stack: the start code checks the memory DOS gave it against
   this, and the build against its budget. */
__memory_needed = __bss_end + STACK_NEEDED;

ASSERT(__memory_needed <= 0xFFF0, "the program and its stack do not fit in 64 KB")
