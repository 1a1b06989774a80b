/* The stub of a packed DOS program (add_dos_program PACKED): DOS loads it
   at PSP:0110h, behind the last 16 bytes of the MZ header, in front of the
   packed image; it checks what DOS loaded, puts the program back as
   cmake/dos.ld linked it before anything of the program runs, then starts
   the program with the stack it was linked for.

   8086 instructions only: the program's own entry refuses older processors
   with a message, and this runs before it.

   The check first, where DOS loaded it: two 16-bit sums over every word
   of the load module (the header's last 16 bytes, the stub, its message,
   the stream), the words and the running sum of them, which imagepack
   --seal makes 0 and 0 with the header's last two words. A byte changed
   anywhere or a load module cut short (memory past the cut holds other
   bytes) makes them something else: the stub then writes its message
   ("NAME.EXE is damaged") and ends with DAMAGED_STATUS, before it has
   written a byte of memory or run a byte of what it checked. Only the
   check, the exit and the message guard nothing, being run or written
   before the sums can speak.

   The stub and the stream are then copied to __pack_high, above both the
   load module and the image they expand to, so that neither the copy nor
   the expansion ever writes over a byte it has still to read;
   cmake/dos_packed.ld puts that place and the stack inside the memory the
   header's minimum allocation asks DOS for. The form of the stream:
   tools/imagepack/image_lz.h. */
        .code16
        .section .stub,"ax",@progbits
        .globl _stub_entry, _stub_checked, _stub_end, __stub_size, __check_fixed

/* EXPLODE's status for "EXPLODE.EXE is damaged" (explode/expand.h,
   EXPLODE_PROGRAM_DAMAGED). */
        .set    DAMAGED_STATUS, 15
        .set    LOAD_BASE, 0x100        /* where DOS puts the load module */
        .set    STUB_LOAD, 0x110        /* the stub in it, behind 16 header bytes */

/* The next bit of the stream into CF; an empty DX takes the next word
   (lodsw: AX is lost), the 1 shifted out putting the end mark back. */
        .macro GETBIT
        add     %dx, %dx
        jnz     9f
        lodsw
        xchg    %ax, %dx
        adc     %dx, %dx
9:
        .endm

/* Runs where DOS loaded it (CS = DS = ES = SS = the PSP): every address
   here is an immediate or a register, so the code runs anywhere. BX the
   sum of the words, DX the sum of those sums. */
_stub_entry:
        cld
        mov     $LOAD_BASE, %si
        mov     $__check_words, %cx
        xor     %bx, %bx
        xor     %dx, %dx
1:      lodsw
        add     %ax, %bx
        add     %bx, %dx
        loop    1b
        or      %bx, %dx
        jz      sound
        mov     $0x4000, %ax            /* INT 21h AH=40h: the message to standard output */
        mov     $1, %bx
        mov     $__message_size, %cx
        mov     $__message_load, %dx
        int     $0x21
        mov     $0x4C00 + DAMAGED_STATUS, %ax   /* AH=4Ch: end */
        int     $0x21
_stub_checked:
/* cld .. jz: the instructions of the check, but for the four of each word. */
        .set    __check_fixed, 7

sound:
        mov     $STUB_LOAD, %si
        mov     $__pack_high, %di
        mov     $__pack_words, %cx
        rep movsw
        mov     $expand, %ax
        jmp     *%ax

/* From here on at the copy. SI walks the stream, DI the image, DX holds
   the flag and count bits not yet taken above a 1 that marks their end
   (8000h: none), BX is 65536 - the distance of the last match. */
expand:
        mov     $__packed_start, %si
        mov     $0x100, %di
        mov     $0x8000, %dx
literals:
        call    gamma
        rep movsb
        GETBIT
        jc      distance
        call    gamma           /* a match at the distance before */
copy:
        mov     %si, %ax
        lea     (%bx,%di), %si
        rep movsb               /* byte by byte: a copy may overlap its own output */
        xchg    %ax, %si
        GETBIT
        jnc     literals
distance:
        call    gamma           /* 256 - the high byte of 65536 - distance */
        neg     %cl
        jz      done            /* 256: the end of the stream */
        mov     %cl, %ah
        lodsb
        xchg    %ax, %bx
        call    gamma
        inc     %cx
        jmp     copy

/* CX = the next Elias gamma code: 0 and a bit for each bit of the value
   below its top one, then 1. Takes AX for a refill. */
gamma:
        mov     $1, %cx
        GETBIT
        jc      2f
1:      GETBIT
        adc     %cx, %cx
        GETBIT
        jnc     1b
2:      ret

/* The calls back from their targets to rel32 (image_lz.h): DI after the
   E8h found, CX the places left up to the last call's E8h (imagepack's
   __calls_scan: none in an image without a call, so the flags below are
   never those of the expansion). */
done:
        mov     $0x101, %di
        mov     $__calls_scan, %cx
        jcxz    started
        mov     $0xE8, %al
scan:
        repne scasb
        jne     started
        cmpb    $0x66, -2(%di)
        jne     scan
        lea     4(%di), %dx
        sub     %dx, (%di)
        sbbw    $0, 2(%di)
        add     $5, %di
        sub     $5, %cx
        ja      scan
started:
        mov     $__unpacked_stack, %sp
        mov     $__unpacked_start, %ax
        jmp     *%ax
_stub_end:
        .set    __stub_size, _stub_end - _stub_entry
