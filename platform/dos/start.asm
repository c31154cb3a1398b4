; Start-up of the .COM programs, their Ctrl-Break and critical-error
; handlers, BATRUN's resident last act and the one INT 21h primitive that
; every DOS service is built on.  8086 code, written once for both builds:
;
;   nasm -f obj    OMF for Open Watcom's wlink (the 8086 build);
;   nasm -f elf32  ELF for GNU ld (the g++ -m16 build, for a 386).
;
; What differs between the two is kept to the few macros and the segment
; lists below: the g++ code calls with 32-bit return addresses and wants
; ESP's high word clear, and only its build checks for a 386 at the start.
;
; DOS enters a .COM program at offset 100h with CS = DS = ES = SS = the PSP
; segment and the whole largest free block given to it.  Assemble with
; -DPROGRAM=NAME and, for OMF, -DSTACK_SIZE=bytes.

        cpu     8086
        bits    16

%ifidn __OUTPUT_FORMAT__, obj
  %define OMF 1
%endif

%defstr PROGRAM_NAME PROGRAM

; Sections.  In OMF, DGROUP holds them all, so that every offset counts from
; the PSP; wlink lays segments out by class and then in the order first
; seen, and this object comes first.  In ELF, com.ld places them.
%ifdef OMF
        segment ENTRY_TEXT class=CODE public align=1 use16
        segment _TEXT class=CODE public align=1 use16
        segment CONST class=DATA public align=2 use16
        segment CONST2 class=DATA public align=2 use16
        segment _DATA class=DATA public align=2 use16
        segment _BSS class=BSS public align=2 use16
        segment STACK_END class=BSS public align=16 use16
        group   DGROUP ENTRY_TEXT _TEXT CONST CONST2 _DATA _BSS STACK_END
  %define SECTION_ENTRY  segment ENTRY_TEXT
  %define SECTION_TEXT   segment _TEXT
  %define SECTION_RODATA segment CONST
%else
  %define SECTION_ENTRY  section .com_entry progbits alloc exec nowrite align=1
  %define SECTION_TEXT   section .text.start progbits alloc exec nowrite align=1
  %define SECTION_RODATA section .rodata.start progbits alloc noexec nowrite align=1
%endif

; A routine that C++ calls returns as the compiler called it: g++ -m16 with
; a 32-bit return address, wpp with a 16-bit one.  Both pass the first
; arguments in (E)AX and (E)DX and take a result from (E)AX.
%macro RETURN 0
%ifdef OMF
        ret
%else
        cpu     386
        movzx   eax, ax
        o32 ret
        cpu     8086
%endif
%endmacro

; The registers a routine that C++ calls must keep, wpp's convention being
; the wider one: all but AX.
%macro SAVE_REGISTERS 0
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    bp
%endmacro
%macro RESTORE_REGISTERS 0
        pop     bp
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
%endmacro

        extern  dos_main
%ifndef OMF
        extern  __bss_start, __bss_end, __stack_top
%endif

        global  _start, precheck_end, no_memory
        global  dos_major, previous_critical_handler
        global  critical_error_code
        global  critical_error_handler, break_handler
        global  dos_int21, dos_far_byte, dos_data_segment
%ifidn PROGRAM, BATRUN
        global  resident_exec
%endif

; The stack that BATRUN's resident part runs on while its child runs.
RESIDENT_STACK_SIZE equ 160

; ---------------------------------------------------------------------------
; The entry, then what BATRUN keeps in memory while its child runs: these
; handlers, their data and the code that runs after the child.  Behind them,
; over the start-up code that is dead by then, lies the stack.
        SECTION_ENTRY
%ifdef OMF
psp:
        global  psp
        resb    100h
%endif
_start:
%ifdef OMF
..start:
%endif
        jmp     precheck

dos_major:
        db      0
previous_critical_handler:
        dw      0, 0
%ifidn PROGRAM, BATRUN
held_length:
        dw      0

; BATRUN's critical-error (INT 24h) handler while its child runs, which
; resident_exec puts in place on DOS 3.0 and later.  An error in a call of
; the child goes straight on to the handler there was before, so the child
; keeps the user's handling.  An error in the EXEC's own loading of the
; child is first put to that handler too, and an Abort or Ignore answer
; becomes Fail, so that the EXEC fails and the resident part says so (see
; critical_error_handler).  Whose call it was shows on the stack: DOS calls
; the handler with the registers of the INT 21h call that met the error
; above its own return address, and the return address of that call above
; them; its segment is ours only for the resident part's own EXEC.
exec_critical_error_handler:
        test    ah, 08h                 ; Fail is allowed for this error
        jz      .pass_on
        push    bp
        mov     bp, sp
        push    ax
        mov     ax, cs
        cmp     ax, [bp+28]             ; the INT 21h caller's CS
        pop     ax
        pop     bp
        jne     .pass_on
        pushf
        call    far [cs:previous_critical_handler]
        cmp     al, 1                   ; Retry stays
        je      .done
        mov     al, 3                   ; Ignore and Abort become Fail
.done:
        iret
.pass_on:
        jmp     far [cs:previous_critical_handler]

; The EXEC of BATRUN's last act (resident_exec below sets it up) and what
; follows it.  DOS returns here when the child has ended, or at once when
; the child could not be loaded.
;
; A failed EXEC returns as any failed call: the carry flag set, the stack
; as it was.  After a child, only CS and the carry flag, which is clear,
; can be relied on (MS-DOS 2.00 and 4.00 and FreeDOS clear it after a
; child that ended with it set).  On a failure the resident part writes
; its one message and ends with exit code 1.  The transient part has ruled out
; the usual reasons before and named them; what is left is a program too
; large for the memory, a bad .EXE, a disk that failed while DOS read it.
;
; Either way it then writes the bytes that standard output still holds
; (kept at the end of the PSP, behind the command tail) to handle 1, after
; the child's output.  After a child it ends with exit code 0, whatever
; the child did, unless DOS reports that the child was ended by Ctrl-C or
; Ctrl-Break (INT 21h 4Dh, AH = 1).  Then BATRUN ends the same way, so
; that the command processor of a batch file that ran it asks whether to
; end that batch file, as for any program ended so: it raises INT 1Bh, as
; the keyboard does for Ctrl-Break, and makes a call that looks for it
; (0Bh); DOS then calls the INT 23h handler in force and ends BATRUN by
; Ctrl-C as the handler asks.  Where the handler lets it go on, or the
; console takes no INT 1Bh, BATRUN ends as after any child.
exec_call:
        int     21h
        jc      .failed
        cli
        mov     ax, cs
        mov     ss, ax
        mov     sp, resident_stack_top
        sti
        mov     ds, ax
        mov     es, ax
        cld
        mov     bp, 4C00h               ; exit code 0
        mov     ah, 4Dh                 ; INT 21h 4Dh: how the child ended
        int     21h
        cmp     ah, 1
        jne     .held
        int     1Bh                     ; Ctrl-Break, as the keyboard raises it
        mov     ah, 0Bh                 ; INT 21h 0Bh: input status, which
        int     21h                     ; looks for Ctrl-C
.held:
        mov     cx, [held_length]
        jcxz    .end
        mov     dx, 100h
        sub     dx, cx
        mov     ah, 40h                 ; INT 21h 40h: write to a handle
        mov     bx, 1
        int     21h
.end:
        xchg    ax, bp                  ; INT 21h 4Ch: end with the exit code
        int     21h
.failed:
        push    cs
        pop     ds
        mov     ah, 40h                 ; INT 21h 40h: write to a handle
        mov     bx, 2
        mov     cx, not_loaded_end - not_loaded
        mov     dx, not_loaded
        int     21h
        mov     bp, 4C01h               ; exit code 1
        jmp     .held
; Text among the code, which the check for 8086 code passes over.
not_loaded:
        global  not_loaded, not_loaded_end
        db      "batrun: can't load COMSPEC"
not_loaded_end:

resident_end:
resident_stack_top  equ resident_end + RESIDENT_STACK_SIZE
RESIDENT_PARAGRAPHS equ (resident_stack_top - _start + 100h + 15) / 16
        global  resident_paragraphs, resident_stack_top
resident_paragraphs equ RESIDENT_PARAGRAPHS

; void resident_exec(uint16_t path, uint16_t held_length): BATRUN's last
; act, with AX the offset of the program path in the environment segment
; and DX the count of bytes that standard output still holds, already
; copied to the end of the PSP.  The caller has put the EXEC parameter
; block at PSP offset 5Ch, the first FCB at 6Ah and the command tail at
; 80h.
;
; It puts the critical-error handler for the EXEC and the child in place:
; on DOS 3.0 and later the resident one above; on DOS 2.x, which has no
; Fail, the one there was before, as an Ignore would run a program that
; was never read.  It then keeps only the PSP and the resident part above,
; gives the rest of memory back and runs the program there, from
; exec_call.  The path is read where it stands in the environment, which
; stays in memory anyway.  This code lies in the stack's far end, which it
; does not reach before the EXEC, and inside the block that is kept: the
; INT 21h 4Ah before it writes only the arena header behind that block,
; and nothing else in the memory given back changes before the EXEC, which
; reaches its own allocations only once it has been called from the
; resident part.
resident_exec:
        cli
        mov     sp, resident_stack_top
        sti
        push    cs
        pop     es
        mov     [held_length], dx
        push    ax                      ; the path
        mov     dx, exec_critical_error_handler
        cmp     byte [dos_major], 3
        jae     .handler
        lds     dx, [previous_critical_handler]
.handler:
        mov     ax, 2524h               ; INT 21h 25h/24h: set the
        int     21h                     ; critical-error vector (DS:DX)
        pop     dx                      ; DX the path
        push    cs
        pop     ds
        mov     ah, 4Ah                 ; INT 21h 4Ah: keep the resident
        mov     bx, RESIDENT_PARAGRAPHS ; part only (ES = PSP)
        int     21h
        mov     ds, [2Ch]               ; DS:DX the path in the environment
        mov     ax, 4B00h               ; INT 21h 4Bh/00h: load and run,
        mov     bx, 5Ch                 ; ES:BX the parameter block
        clc
        jmp     exec_call
resident_exec_end:

; The setup must lie in the kept block, below the part of the stack that
; the 4Ah call uses (a few dozen bytes at its top).
        times   -((resident_exec_end - resident_end) > RESIDENT_STACK_SIZE / 2) db 0
%endif

; What the programs' own critical-error handler keeps (see
; critical_error_handler).  Behind BATRUN's resident part, as they are not
; needed once its child runs.
;
; DI of the last critical error, for the messages that name DOS's reason
; (see failed in services.cpp), whose services set it before each call.
critical_error_code:
        dw      0
; Set by the handler when it answered a critical error with Ignore itself
; on DOS 2.x; dos_int21 then makes the call fail.
critical_ignored:
        db      0
; DOS 2.x: the drive of the error put to the user last, and the drive
; whose error the user answered Abort or Ignore, each plus one (0: none).
asked_drive:
        db      0
refused_drive:
        db      0

; The check at the start, up to precheck_end: DOS 1.x has no file handles,
; and the g++ build's code needs a 386 (an 8086 takes the 66h prefix for a
; jump, a 286 traps it).  The program refuses with one line and ends.
precheck:
        mov     ah, 30h                 ; INT 21h 30h: DOS version; AL is
        int     21h                     ; the major one, 0 on DOS 1.x
        mov     [dos_major], al
%ifndef OMF
        mov     dx, old_cpu_text

        ; FLAGS bits 12-15 always read as set on an 8086, 8088 or 80186,
        ; always as clear on an 80286 in real mode, and keep what is
        ; written to them on a 386 or later.
        pushf
        pop     bx
        mov     ax, bx
        and     ah, 0Fh
        push    ax
        popf
        pushf
        pop     ax
        and     ah, 0F0h
        cmp     ah, 0F0h
        je      .refuse
        mov     ax, bx
        or      ah, 0F0h
        push    ax
        popf
        pushf
        pop     ax
        push    bx                      ; the flags as they were
        popf
        test    ah, 0F0h
        jz      .refuse
%endif
        mov     dx, old_dos_text
        cmp     byte [dos_major], 2
        jae     start_program
.refuse:
        mov     ah, 09h                 ; INT 21h 09h: write a $-ended text
        int     21h
        cmp     byte [dos_major], 2
        jb      .dos1
        mov     ax, 4CFFh               ; INT 21h 4Ch: end, exit code 255
        int     21h
.dos1:
        mov     ah, 00h                 ; INT 21h 00h: end, on DOS 1.x (CS
        int     21h                     ; is the PSP)
precheck_end:

; The rest of the start-up.
start_program:
        cld
        ; A block too small for the image, the .bss and the stack.  The
        ; PSP's word at 02h is the segment past the block; SP is no measure
        ; of it, as DOSBox sets it to FFFEh whatever the block's size.
        mov     ax, [2]
        mov     bx, cs
        sub     ax, bx
        mov     bx, __stack_top + 15
        mov     cl, 4
        shr     bx, cl
        cmp     ax, bx
        jb      no_memory

        ; DOS does not clear the .bss.
        mov     di, __bss_start
        mov     cx, __bss_end
        sub     cx, di
        xor     al, al
        rep stosb

%ifdef OMF
        mov     sp, __stack_top
%else
        cpu     386
        mov     esp, __stack_top
        cpu     8086
%endif
        jmp     dos_main                ; does not return

no_memory:
        mov     dx, no_memory_text
        mov     ah, 09h                 ; INT 21h 09h: write a $-ended text
        int     21h
        mov     ax, 4CFFh               ; INT 21h 4Ch: end, exit code 255
        int     21h
start_code_end:


        SECTION_RODATA
old_cpu_text:
        db      PROGRAM_NAME, " needs an 80386 or later", 13, 10, "$"
old_dos_text:
        db      PROGRAM_NAME, " needs DOS 2.0 or later", 13, 10, "$"
no_memory_text:
        db      "Not enough memory", 13, 10, "$"

; ---------------------------------------------------------------------------
; The rest stays with the program's code.
        SECTION_TEXT

; The critical-error (INT 24h) handler of the programs' own calls.  It
; first asks the handler that was there before (on a real machine the
; command processor's "Abort, Retry, Fail?"), so that a user can still put
; the disk in and retry.  Whatever else the user answers, the call fails
; and the program takes its ordinary failure path: it names what it could
; not do, ends with exit code 1 and leaves the stack as it was.  An Abort
; would end the program wherever it stands, and after an Ignore DOS would
; report a failed write as done.
;
; Where DOS allows Fail (3.0 and later, and AH bit 3 set for this error),
; an Abort or Ignore answer becomes Fail.  DOS 2.x has no Fail: there the
; handler answers Ignore in the user's place, marks the error, and
; dos_int21 makes the call fail.  It then asks no more about that drive
; for as long as the program runs: a failing drive would otherwise be put
; to the user once for each call the program still makes on its way out,
; and again inside one call for each sector that DOS reads.  A bad FAT
; image (AH bit 7 set, from a block device) is not put to the user at all:
; MS-DOS 2.00 raises it when it finds no free cluster on a full floppy,
; and its command processor then says "File allocation table bad" and
; ends the program without asking, in the middle of a pop, with the
; directory changed and the stack not rewritten.
;
; The error's code, in the low byte of DI, is kept first: a call that
; fails by the Fail answer returns only error 83 (FreeDOS: path not
; found), and the messages give the reason from this code (see
; dos_last_error).  A Retry forgets it: the call goes on and ends as it
; will.
critical_error_handler:
        mov     [cs:critical_error_code], di
        cmp     byte [cs:dos_major], 3
        jae     .fail_allowed
        mov     byte [cs:asked_drive], 0
        test    ah, 80h                 ; a disk error: AL its drive
        jz      .disk
        push    ds
        mov     ds, bp                  ; BP:SI the device's header, whose
        test    byte [si+5], 80h        ; attribute bit 15 is set for a
        pop     ds                      ; character device
        jnz     .ask_dos2
        mov     word [cs:critical_error_code], 0Ch      ; general failure
        jmp     short .failed
.disk:
        inc     ax
        mov     [cs:asked_drive], al
        cmp     al, [cs:refused_drive]
        je      .failed
        dec     ax
.ask_dos2:
        pushf
        call    far [cs:previous_critical_handler]
        cmp     al, 1                   ; Retry stays
        je      .retried
        mov     al, [cs:asked_drive]
        mov     [cs:refused_drive], al
.failed:
        mov     byte [cs:critical_ignored], 1
        mov     al, 0                   ; Ignore
        iret
.fail_allowed:
        test    ah, 08h                 ; Fail is allowed for this error
        jz      .ask
        pushf
        call    far [cs:previous_critical_handler]
        cmp     al, 1                   ; Retry stays
        je      .retried
        mov     al, 3                   ; Ignore and Abort become Fail
        iret
.ask:
        pushf
        call    far [cs:previous_critical_handler]
        cmp     al, 1
        jne     .answered
.retried:
        ; The call goes on: how it ends is its own, not this error's.
        mov     word [cs:critical_error_code], 0FFFFh
.answered:
        iret

; The Ctrl-Break (INT 23h) handler of DIRBACK and DIRPUSH.  Returning with
; IRET makes DOS carry on with the call in which it noticed the key, so a
; pop or a push cannot be broken off half way.
break_handler:
        iret

; uint16_t dos_int21(dos_regs *r): INT 21h with AX, BX, CX, DX, SI, DI and
; ES from *r, where an ES of 0 stands for the program's own segment; every
; one of them is stored back, and the carry flag is the result.  Every
; other register is kept.
dos_int21:
        SAVE_REGISTERS
        push    es
        push    ax
        mov     bp, ax
        mov     bx, [bp+2]
        mov     cx, [bp+4]
        mov     dx, [bp+6]
        mov     si, [bp+8]
        mov     di, [bp+10]
        mov     ax, [bp+12]
        test    ax, ax
        jnz     .segment
        mov     ax, ds
.segment:
        mov     es, ax
        mov     ax, [bp+0]
        mov     byte [cs:critical_ignored], 0
        int     21h
        jc      .answered
        cmp     byte [cs:critical_ignored], 0   ; (clears the carry)
        je      .answered
        mov     ax, 31                  ; error 31: general failure
        stc
.answered:
        push    bp
        mov     bp, sp
        mov     bp, [bp+2]              ; r, as pushed above
        mov     [bp+0], ax
        mov     [bp+2], bx
        mov     [bp+4], cx
        mov     [bp+6], dx
        mov     [bp+8], si
        mov     [bp+10], di
        mov     [bp+12], es
        sbb     ax, ax                  ; the carry flag
        neg     ax
        pop     bp
        pop     bp
        pop     es
        RESTORE_REGISTERS
        RETURN

; uint8_t dos_far_byte(uint16_t segment, uint16_t offset): the byte at
; segment:offset, such as one of the environment's.
dos_far_byte:
        push    bx
        push    es
        mov     es, ax
        mov     bx, dx
        mov     al, [es:bx]
        mov     ah, 0
        pop     es
        pop     bx
        RETURN

; uint16_t dos_data_segment(void): the program's one segment.
dos_data_segment:
        mov     ax, ds
        RETURN

%ifndef OMF
        section .note.GNU-stack noalloc noexec nowrite progbits
%else
; What com.ld lays out for ld: the .bss, then the stack, then the heap.
        segment _BSS
__bss_start:
        segment STACK_END
__bss_end:
        resb    STACK_SIZE
__stack_top:
        global  __stack_top
__heap_start:
        global  __heap_start
%endif
