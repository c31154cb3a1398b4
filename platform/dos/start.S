// Start-up of the .COM programs, and the EXEC call, which needs more care
// with the registers than inline assembly can give it.
//
// DOS enters a .COM program at offset 100h with CS = DS = ES = SS = the PSP
// segment and the whole largest free block given to it.  The compiler's
// 16-bit code works through 32-bit registers, so the high word of ESP must
// be 0, and every call pushes a 32-bit return address.

#define TEXT(x) #x
#define NAME(x) TEXT(x)

        .code16
        .section .com_entry, "ax"
        .globl  _start

// The pre-check, from _start to precheck_end: 8086 code only, as it must
// run on any machine DOS runs on (the tests disassemble it and check every
// instruction).  On a CPU older than the 386 the compiler's code would run
// wild (an 8086 takes the 66h prefix for a jump, a 286 traps it), and DOS
// 1.x has no file handles: the program refuses with one line and ends.
_start:
        movb    $0x30, %ah              // INT 21h 30h: DOS version; AL is
        int     $0x21                   // the major one, 0 on DOS 1.x
        movb    %al, dos_major
        movw    $old_cpu_text, %dx

        // FLAGS bits 12-15 always read as set on an 8086, 8088 or 80186,
        // always as clear on an 80286 in real mode, and keep what is
        // written to them on a 386 or later.
        pushfw
        popw    %bx
        movw    %bx, %ax
        andb    $0x0F, %ah
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        andb    $0xF0, %ah
        cmpb    $0xF0, %ah
        je      refuse
        movw    %bx, %ax
        orb     $0xF0, %ah
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        pushw   %bx                     // the flags as they were
        popfw
        testb   $0xF0, %ah
        jz      refuse

        movw    $old_dos_text, %dx
        cmpb    $2, dos_major
        jae     precheck_end
refuse:
        movb    $0x09, %ah              // INT 21h 09h: write a $-ended text
        int     $0x21
        cmpb    $2, dos_major
        jb      1f
        movw    $0x4CFF, %ax            // INT 21h 4Ch: end, exit code 255
        int     $0x21
1:      movb    $0x00, %ah              // INT 21h 00h: end, on DOS 1.x (CS
        int     $0x21                   // is the PSP)
        .globl  precheck_end
precheck_end:
        jmp     start_program

// What must stay in memory behind the PSP while BATRUN's child runs comes
// next, in the .resident sections (see com.ld); the rest of the start-up
// is not needed after it has run.
        .section .text.start_program, "ax"
start_program:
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

        .section .rodata.precheck, "a"
old_cpu_text:
        .ascii  NAME(DOS_PROGRAM), " needs an 80386 or later\r\n$"
old_dos_text:
        .ascii  NAME(DOS_PROGRAM), " needs DOS 2.0 or later\r\n$"
no_memory_text:
        .ascii  "Not enough memory\r\n$"

        .section .resident.data, "aw"
        .globl  dos_major
dos_major:
        .byte   0
        .globl  critical_own_calls_only
critical_own_calls_only:
        .byte   0
        .balign 2
        .globl  previous_critical_handler
previous_critical_handler:
        .word   0, 0

// The Ctrl-Break (INT 23h) handler of DIRBACK and DIRPUSH.  Returning with
// IRET makes DOS carry on with the call in which it noticed the key, so a
// pop or a push cannot be broken off half way.
        .section .text.break_handler, "ax"
        .globl  break_handler
break_handler:
        iretw

// The critical-error (INT 24h) handler.  It first asks the handler that
// was there before (on a real machine the command processor's "Abort,
// Retry, Fail?"), so that a user can still put the disk in and retry.
// Where DOS allows Fail (3.0 and later, and AH bit 3 set for this error),
// an Abort or Ignore answer becomes Fail: Abort would end the program
// wherever it stands, and after Ignore DOS would report a failed write as
// done.  With Fail the call returns an error and the program takes its
// ordinary failure path.  On DOS 2.x, which has no Fail, the answer stays.
//
// With critical_own_calls_only set (BATRUN), an error in a call of the
// child it runs goes straight on to the previous handler, so the child
// keeps the user's handling.  Whose call it was shows on the stack: DOS
// calls the handler with the registers of the INT 21h call that met the
// error above its own return address, and the return address of that
// call above them; its segment is ours only for the program's own calls.
        .section .resident.critical_error_handler, "ax"
        .globl  critical_error_handler
critical_error_handler:
        cmpb    $3, %cs:dos_major
        jb      pass_on
        testb   $0x08, %ah              // Fail is allowed for this error
        jz      pass_on
        testb   $1, %cs:critical_own_calls_only
        jz      ask
        pushw   %bp
        movw    %sp, %bp
        pushw   %ax
        movw    %cs, %ax
        cmpw    %ax, 28(%bp)            // the INT 21h caller's CS
        popw    %ax
        popw    %bp
        jne     pass_on
ask:
        pushfw
        lcallw  *%cs:previous_critical_handler
        cmpb    $1, %al                 // Retry stays
        je      1f
        movb    $3, %al                 // Ignore and Abort become Fail
1:      iretw
pass_on:
        ljmpw   *%cs:previous_critical_handler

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
// void resident_exec(uint32_t path, uint32_t block, uint32_t held), with
// EAX the program path, EDX the EXEC parameter block and ECX the bytes
// that standard output still holds (length in the high word, offset in the
// low one), as the compiler passes them with -mregparm=3.
//
// BATRUN's last act.  It keeps only the resident part (PSP, start-up
// check, this code, the critical-error handler and the storage that com.ld
// lays out over the dead code behind them), runs the program there, writes
// the held bytes to handle 1 after the child's output and ends with exit
// code 0, whatever the child did or whether it could be loaded at all.
// The command tail goes to PSP offset 80h, whose own tail the start-up
// copied long ago, and the parameter block and the first FCB to the PSP's
// FCB area at 5Ch.  Every source lies behind the code that the storage
// covers, so no copy overwrites what it still has to read.
        .section .resident.exec, "ax"
        .globl  resident_exec
resident_exec:
        cli
        movw    $resident_stack_top, %sp
        sti
        cld
        movw    %dx, %bx                // the caller's parameter block
        movw    %ax, %si                // the path, with its NUL
        movw    $resident_path, %di
1:      lodsb
        stosb
        testb   %al, %al
        jnz     1b
        movw    %cx, %si                // the held bytes
        shrl    $16, %ecx
        movw    %cx, resident_held_length
        movw    $resident_held, %di
        rep movsb
        movw    2(%bx), %si             // the tail: count byte, bytes, CR
        movb    (%si), %cl
        addw    $2, %cx
        movw    $0x80, %di
        rep movsb
        movw    6(%bx), %si             // the first FCB
        movb    $16, %cl
        movw    $0x6A, %di
        rep movsb
        movw    (%bx), %ax              // the block: environment segment,
        movw    $0x5C, %di              // tail, and both FCBs naming the
        stosw                           // copy of the first
        movw    $0x80, %ax
        call    2f
        movw    $0x6A, %ax
        call    2f
        movw    $0x6A, %ax
        call    2f

        movb    $0x4A, %ah              // INT 21h 4Ah: keep the resident
        movw    $resident_paragraphs, %bx       // part only (ES = PSP)
        int     $0x21
        movw    $0x4B00, %ax            // INT 21h 4Bh/00h: load and run
        movw    $resident_path, %dx
        movw    $0x5C, %bx
        int     $0x21

        // The child may have changed every register and flag: only CS is
        // known to be ours.
        cli
        movw    %cs, %ax
        movw    %ax, %ss
        movw    $resident_stack_top, %sp
        sti
        movw    %ax, %ds
        movw    %ax, %es
        cld
        movw    resident_held_length, %cx
        jcxz    1f
        movb    $0x40, %ah              // INT 21h 40h: write to a handle
        movw    $1, %bx
        movw    $resident_held, %dx
        int     $0x21
1:      movw    $0x4C00, %ax            // INT 21h 4Ch: end, exit code 0
        int     $0x21

// Stores AX and CS at ES:DI as a far pointer.
2:      stosw
        movw    %cs, %ax
        stosw
        ret

        .section .note.GNU-stack, "", @progbits
