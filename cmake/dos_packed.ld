/* A packed DOS program: the stub of dos/packed_stub.S, its message and the
   packed image that tools/imagepack made from the program cmake/dos.ld
   linked, behind the same 32-byte MZ header (CS = SS = the PSP, no
   relocations) but for its size of one paragraph: DOS then loads the
   header's last 16 bytes at PSP:0100h, so that the stub's check covers
   them, and the stub and the rest behind them at PSP:0110h. The stub
   checks the load module, copies itself and the stream to __pack_high and
   expands the image from there to PSP:0100h, where dos.ld linked it.
   imagepack --seal then sets the header's last two words, which make the
   check's sums 0.

   The symbols __unpacked_start (the program's entry), __unpacked_stack (its
   start-up stack top, which covers its .bss), __unpacked_end (the end of
   its image), __packed_size and __message_size come from imagepack's
   output; __stub_size and __check_fixed from the stub. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_stub_entry)

IMAGE_BASE = 0x100;
HEADER_LOADED = 16;  /* the header's bytes DOS loads: its size is one paragraph */
STUB_LOAD = IMAGE_BASE + HEADER_LOADED;
STUB_STACK = 512;    /* for the interrupts that come while the stub runs */

/* What is copied: the stub, its message and the stream, to whole words
   (the check takes words). */
__load_size = (__stub_size + __message_size + __packed_size + 1) / 2 * 2;
__pack_words = __load_size / 2;
__check_words = (HEADER_LOADED + __load_size) / 2;
__message_load = STUB_LOAD + __stub_size;
/* Above the load module (so the copy overwrites nothing it still reads) and
   above the image's end (so the expansion never reaches the stream). */
__pack_high = ALIGN(MAX(__unpacked_end, STUB_LOAD + __load_size), 16);
__stub_stack_top = MAX(__unpacked_stack, ALIGN(__pack_high + __load_size + STUB_STACK, 16));
/* What the check costs a start, and its bytes (the build prints both). */
__check_instructions = __check_fixed + 4 * __check_words;
__check_bytes = _stub_checked - _stub_entry + __message_size;

SECTIONS
{
  .mzheader 0 : AT(0)
  {
    SHORT(0x5A4D)                               /* "MZ" */
    SHORT(__file_size % 512)                    /* bytes in the last page */
    SHORT((__file_size + 511) / 512)            /* pages of 512 bytes */
    SHORT(0)                                    /* relocations */
    SHORT(1)                                    /* header paragraphs: the rest is loaded */
    SHORT(__min_paragraphs)                     /* the expanded program and the stub's room, so */
    SHORT(0xFFFF)                               /* DOS loads us into less and we can say so */
    SHORT(0xFFF0)                               /* SS: the PSP */
    SHORT(__stub_stack_top)                     /* SP; loaded at PSP:0100h from here on */
    SHORT(0)                                    /* checksum: DOS reads none */
    SHORT(STUB_LOAD)                            /* IP: the stub */
    SHORT(0xFFF0)                               /* CS: the PSP */
    SHORT(0x1C)                                 /* relocation table */
    SHORT(0)                                    /* overlay */
    LONG(0)                                     /* the check's two words (imagepack --seal) */
  }

  /* Linked where it runs after the copy; its first instructions run where
     DOS loaded them too. */
  .stub __pack_high : AT(32) { KEEP(*(.stub)) }
  .message : AT(32 + SIZEOF(.stub)) { KEEP(*(.stub_message)) }
  .packed : AT(32 + SIZEOF(.stub) + SIZEOF(.message))
  {
    __packed_start = .;
    KEEP(*(.packed))
    . = ALIGN(2);
  }

  /DISCARD/ : { *(.text .data .bss .comment .note*) }
}

__file_size = 32 + __load_size;
/* Counted from the load module's end: DOS gives that much more or does not
   load the program. */
__min_paragraphs = (__stub_stack_top - (STUB_LOAD + __load_size) + 15) / 16;

ASSERT(SIZEOF(.stub) == __stub_size, "the stub is not one piece")
ASSERT(SIZEOF(.message) == __message_size, "the message is not the size imagepack gave")
ASSERT(SIZEOF(.stub) + SIZEOF(.message) + SIZEOF(.packed) == __load_size,
       "the packed stream is not the size imagepack gave")
ASSERT(__stub_stack_top <= 0xFFFE, "the expansion does not fit one 64 KB segment")
