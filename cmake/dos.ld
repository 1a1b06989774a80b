/* One 64 KB segment laid out like a .COM file behind a 32-byte MZ header:
   CS = SS = the PSP segment (header value FFF0h: the load segment minus
   10h), code from offset 100h, then data, .bss and a start-up stack. No
   relocations: the program never names a segment of its own. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

STARTUP_STACK = 1024;   /* used until the program owns its whole segment */
TOP_STACK = 0x1000;     /* kept free below FFFCh for the stack after that */
/* A program linked with __compact defined (add_dos_program COMPACT) keeps
   only its image, .bss and that stack, not the whole 64 KB: one that stays
   in memory while the programs it starts run leaves them the rest. */

SECTIONS
{
  .mzheader 0 : AT(0)
  {
    SHORT(0x5A4D)                               /* "MZ" */
    SHORT(__file_size % 512)                    /* bytes in the last page */
    SHORT((__file_size + 511) / 512)            /* pages of 512 bytes */
    SHORT(0)                                    /* relocations */
    SHORT(2)                                    /* header paragraphs */
    SHORT(__min_paragraphs)                     /* .bss and start-up stack only, so */
    SHORT(0xFFFF)                               /* DOS loads us into less and we can say so */
    SHORT(0xFFF0)                               /* SS: the PSP */
    SHORT(__startup_stack_top)                  /* SP */
    SHORT(0)                                    /* checksum */
    SHORT(_start)                               /* IP */
    SHORT(0xFFF0)                               /* CS: the PSP */
    SHORT(0x1C)                                 /* relocation table */
    SHORT(0)                                    /* overlay */
    LONG(0)
  }

  .text 0x100 : AT(32)
  {
    KEEP(*(.startup))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  __image_end = .;

  .bss (NOLOAD) : ALIGN(4)
  {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(2);
    __bss_end = .;
  }
  __startup_stack_top = ALIGN(__bss_end + STARTUP_STACK, 16);

  __file_size = __image_end - 0x100 + 32;
  __min_paragraphs = (__startup_stack_top - __image_end + 15) / 16;

  /* Static constructors would need code nobody runs. */
  .init_array : { *(.init_array* .ctors*) }
  ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run by the DOS start-up code")

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gcc_except_table*) *(.fini_array*) *(.dtors*) }
}

ASSERT(__bss_end + TOP_STACK <= 0xFFFC, "code, data and stack do not fit one 64 KB segment")
/* What the start-up keeps of the segment (4Ah) and where it puts the stack. */
__keep_paragraphs = DEFINED(__compact) ? (__bss_end + TOP_STACK + 15) / 16 : 0x1000;
__run_stack_top = DEFINED(__compact) ? __keep_paragraphs * 16 - 4 : 0xFFFC;
/* What is left of the segment: the build prints it (cmake/ReportSize.cmake). */
__segment_headroom = 0xFFFC - (__bss_end + TOP_STACK);
