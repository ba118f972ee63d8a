/* A .COM: one flat image loaded at offset 100h of its segment. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

/* Stack room above .bss; the start code checks it again at run time. */
STACK_NEEDED = 0x4000;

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

ASSERT(__bss_end + STACK_NEEDED <= 0xFFF0, "the program and its stack do not fit in 64 KB")
