// Start-up of the .COM programs, and the EXEC call, which needs more care
// with the registers than inline assembly can give it.
//
// DOS enters a .COM program at offset 100h with CS = DS = ES = SS = the PSP
// segment and the whole largest free block given to it.  The compiler's
// 16-bit code works through 32-bit registers, so the high word of ESP must
// be 0, and every call pushes a 32-bit return address.

        .code16
        .section .com_entry, "ax"
        .globl  _start
_start:
        cld
        // A block too small for the image, heap and stack: DOS sets SP to
        // its end.
        cmpw    $__stack_top, %sp
        jb      no_memory

        // DOS does not clear the .bss.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb

        movl    $__stack_top, %esp
        calll   dos_main                // does not return

        .globl  no_memory
no_memory:
        movw    $no_memory_text, %dx
        movb    $0x09, %ah    // INT 21h 09h: write a $-ended text
        int     $0x21
        movw    $0x4CFF, %ax    // INT 21h 4Ch: end, exit code 255
        int     $0x21

no_memory_text:
        .ascii  "Not enough memory\r\n$"

// uint32_t dos_exec_call(uint32_t path, uint32_t block), arguments in EAX
// and EDX as the compiler passes them with -mregparm=3.
//
// INT 21h 4Bh/00h.  DOS 2.x keeps no register across EXEC, the child may
// change the high words of the 32-bit ones, so SS:ESP are kept in storage
// addressed through CS and everything else on the stack.  Returns 0, or the
// error code with bit 16 set.
        .text
        .globl  dos_exec_call
dos_exec_call:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movl    %edx, %ebx              // ES:BX the parameter block
        movl    %eax, %edx              // DS:DX the program path
        pushw   %ds
        popw    %es
        movw    %ss, %cs:saved_ss
        movl    %esp, %cs:saved_esp
        movw    $0x4B00, %ax
        int     $0x21
        cli
        movw    %cs:saved_ss, %ss
        movl    %cs:saved_esp, %esp
        sti
        cld                             // the compiler's code counts on it
        popw    %es
        popw    %ds
        movzwl  %ax, %eax
        jnc     1f
        orl     $0x10000, %eax
        jmp     2f
1:      xorl    %eax, %eax
2:      popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

saved_esp:
        .long   0
saved_ss:
        .word   0
        .section .note.GNU-stack, "", @progbits
