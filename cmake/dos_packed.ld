/* A packed DOS program: the stub of dos/packed_stub.S and the packed image
   that tools/imagepack made from the program cmake/dos.ld linked, behind the
   same 32-byte MZ header (CS = SS = the PSP, no relocations). DOS loads stub
   and stream at PSP:0100h; the stub copies both to __pack_high and expands
   the image from there to PSP:0100h, where dos.ld linked it.

   The symbols __unpacked_start (the program's entry), __unpacked_stack (its
   start-up stack top, which covers its .bss) and __unpacked_end (the end of
   its image) come from imagepack's output; __stub_size from the stub. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_stub_entry)

IMAGE_BASE = 0x100;
STUB_STACK = 512;   /* for the interrupts that come while the stub runs */

__load_size = __stub_size + __packed_size;
/* Above the load module (so the copy overwrites nothing it still reads) and
   above the image's end (so the expansion never reaches the stream). */
__pack_high = ALIGN(MAX(__unpacked_end, IMAGE_BASE + __load_size), 16);
__pack_words = (__load_size + 1) / 2;
__stub_stack_top = MAX(__unpacked_stack, ALIGN(__pack_high + __load_size + STUB_STACK, 16));

SECTIONS
{
  .mzheader 0 : AT(0)
  {
    SHORT(0x5A4D)                               /* "MZ" */
    SHORT(__file_size % 512)                    /* bytes in the last page */
    SHORT((__file_size + 511) / 512)            /* pages of 512 bytes */
    SHORT(0)                                    /* relocations */
    SHORT(2)                                    /* header paragraphs */
    SHORT(__min_paragraphs)                     /* the expanded program and the stub's room, so */
    SHORT(0xFFFF)                               /* DOS loads us into less and we can say so */
    SHORT(0xFFF0)                               /* SS: the PSP */
    SHORT(__stub_stack_top)                     /* SP */
    SHORT(0)                                    /* checksum */
    SHORT(IMAGE_BASE)                           /* IP: the stub, first in the load module */
    SHORT(0xFFF0)                               /* CS: the PSP */
    SHORT(0x1C)                                 /* relocation table */
    SHORT(0)                                    /* overlay */
    LONG(0)
  }

  /* Linked where it runs after the copy; its first instructions run where
     DOS loaded them too. */
  .stub __pack_high : AT(32) { KEEP(*(.stub)) }
  .packed : AT(32 + SIZEOF(.stub))
  {
    __packed_start = .;
    KEEP(*(.packed))
  }

  /DISCARD/ : { *(.text .data .bss .comment .note*) }
}

__file_size = 32 + __load_size;
/* Counted from the load module's end: DOS gives that much more or does not
   load the program. */
__min_paragraphs = (__stub_stack_top - (IMAGE_BASE + __load_size) + 15) / 16;

ASSERT(SIZEOF(.stub) == __stub_size, "the stub is not one piece")
ASSERT(SIZEOF(.packed) == __packed_size, "the packed stream is not the size imagepack gave")
ASSERT(__stub_stack_top <= 0xFFFE, "the expansion does not fit one 64 KB segment")
