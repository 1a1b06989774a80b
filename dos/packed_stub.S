/* The stub of a packed DOS program (add_dos_program PACKED): DOS loads it
   at PSP:0100h in front of the packed image, and it puts the program back
   as cmake/dos.ld linked it before anything of the program runs, then
   starts the program with the stack it was linked for.

   8086 instructions only: the program's own entry refuses older processors
   with a message, and this runs before it.

   The stub and the stream are first copied to __pack_high, above both the
   load module and the image they expand to, so that neither the copy nor
   the expansion ever writes over a byte it has still to read;
   cmake/dos_packed.ld puts that place and the stack inside the memory the
   header's minimum allocation asks DOS for. The form of the stream:
   tools/imagepack/image_lz.h. */
        .code16
        .section .stub,"ax",@progbits
        .globl _stub_entry, _stub_end, __stub_size

/* Runs where DOS loaded it (CS = DS = ES = SS = the PSP): every address
   here is an immediate or a register, so the code runs anywhere. */
_stub_entry:
        cld
        mov     $0x100, %si
        mov     $__pack_high, %di
        mov     $__pack_words, %cx
        rep movsw
        mov     $expand, %ax
        jmp     *%ax

/* From here on at the copy. SI walks the stream, DI the image; CX is 0
   between tokens, so CH is 0 when a count byte is read. */
expand:
        mov     $__packed_start, %si
        mov     $0x100, %di
token:
        lodsb
        mov     %al, %dl
        and     $7, %al
        jz      match
        cbw
        cmp     $7, %al
        jne     1f
        call    extend
1:      xchg    %ax, %cx
        rep movsb
        cmp     $__unpacked_end, %di
        jae     done
match:
        mov     $0xFF, %ah
        test    $0x10, %dl
        jnz     2f
        test    $0x08, %dl
        jz      1f
        dec     %ah             /* distance 257..512 */
1:      lodsb
        xchg    %ax, %bx        /* BX: 65536 - distance, kept for a repeat */
length:
        mov     %dl, %al
        mov     $5, %cl
        shr     %cl, %al
        cbw
        cmp     $7, %al
        jne     3f
        call    extend
3:      add     $3, %ax
        xchg    %ax, %cx
        mov     %si, %ax
        lea     (%bx,%di), %si
        rep movsb               /* byte by byte: a copy may overlap its own output */
        xchg    %ax, %si
        jmp     token
2:      test    $0x08, %dl
        jnz     length          /* the distance of the match before */
        lodsw
        xchg    %ax, %bx
        jmp     length

/* AX (AH = 0) holds a count field at its top value: gives the field plus
   the next byte, or the word after an FFh. */
extend:
        xchg    %ax, %cx
        lodsb
        cmp     $0xFF, %al
        je      4f
        add     %cx, %ax
        ret
4:      lodsw
        ret

/* The calls back from their targets to rel32 (image_lz.h): DI after the
   E8h found, CX the bytes after it. */
done:
        mov     $0x101, %di
        mov     $__unpacked_end - 0x101, %cx
        jcxz    started         /* a one-byte image: no flags to trust below */
        mov     $0xE8, %al
scan:
        repne scasb
        jne     started
        cmpb    $0x66, -2(%di)
        jne     scan
        cmp     $4, %cx
        jb      started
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
