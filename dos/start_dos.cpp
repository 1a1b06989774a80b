// Entry code of every DOS program. The MZ header starts it at CS:0100h with
// CS = DS = ES = SS = the PSP segment, so the program is laid out like a
// .COM file: PSP, code, data, and the stack at the top of one 64 KB segment.
// Its first instructions are 8086 code: on an older processor it says so
// and ends with status 3 instead of running 386 instructions.

asm(".pushsection .startup,\"ax\",@progbits\n"
    ".code16\n"
    ".globl _start\n"
    "_start:\n"
    // FLAGS bits 12-15 stay set on an 8086/186 and stay clear on a 286 in
    // real mode; a 386 lets a program change them.
    "  pushf\n"
    "  pop %bx\n"
    "  mov %bx, %ax\n"
    "  and $0x0FFF, %ax\n"
    "  push %ax\n"
    "  popf\n"
    "  pushf\n"
    "  pop %ax\n"
    "  and $0xF000, %ax\n"
    "  cmp $0xF000, %ax\n"
    "  je old_cpu\n"
    "  mov %bx, %ax\n"
    "  or $0xF000, %ax\n"
    "  push %ax\n"
    "  popf\n"
    "  pushf\n"
    "  pop %ax\n"
    "  push %bx\n"
    "  popf\n"
    "  test $0xF000, %ax\n"
    "  jz old_cpu\n"
    "  cld\n"
    // .bss is not in the file: clear it, four bytes a move (a byte a move
    // took EXPLODE 18,000 of its start's instructions). The loader's minimum
    // allocation covers it and the start-up stack behind it, into which the
    // last move may reach by up to three bytes (.bss starts on four bytes).
    "  mov $__bss_start, %di\n"
    "  mov $__bss_end + 3, %cx\n"
    "  sub %di, %cx\n"
    "  shr $2, %cx\n"
    "  xor %eax, %eax\n"
    "  rep stosl\n"
    // 32-bit code addresses the stack through ESP: its upper half must be 0.
    "  movzwl %sp, %esp\n"
    "  calll dos_start\n"
    // dos_start has made the segment ours: the whole 64 KB, or what a
    // compact program keeps (cmake/dos.ld).
    "  movl $__run_stack_top, %esp\n"
    "  calll dos_run\n"
    "old_cpu:\n"
    "  mov $0x4000, %ax\n"
    "  mov $2, %bx\n"
    "  mov $old_cpu_message_end - old_cpu_message, %cx\n"
    "  mov $old_cpu_message, %dx\n"
    "  int $0x21\n"
    "  mov $0x4C03, %ax\n"
    "  int $0x21\n"
    "old_cpu_message:\n"
    "  .ascii \"This program needs a 386 or later processor.\\r\\n\"\n"
    "old_cpu_message_end:\n"
    ".code16gcc\n"
    ".popsection\n");
