; LAUNCH.COM MODE RESULTFILE PROGRAM TAILFILE
;
; A test helper: runs PROGRAM (a full file name) with the command tail read
; from TAILFILE, the count byte and the bytes that go to PSP offset 80h
; (up to 128 of them, so that a tail of 127 bytes, which leaves no room
; for a closing carriage return, can be given).  MODE is one letter:
;   T  nothing more;
;   S  a DOS without function 37h: it answers AL = FFh, DL as it was;
;   E  a critical error ("drive not ready", drive C:) at the first EXEC
;      that PROGRAM makes;
;   C  a critical error at the first create (3Ch) that PROGRAM, or a
;      program it runs, makes;
;   D  every EXEC that PROGRAM makes returns to it as DOS 2.x may: with
;      DS, ES, SS:SP, BX, CX, DX, SI, DI and BP changed and the direction
;      flag set, only CS:IP, AX and the carry flag as they should be;
;      SS:SP point to the top of a guard block (interrupts off until the
;      program turns them on), which the program must not write to: it
;      must load a stack of its own first.  When the guard block has been
;      written, the result's second word is W instead of X;
;   P  a DOS that does not fold a doubled backslash: a path (DS:DX) of
;      39h-3Dh, 41h, 43h or 56h with "\\" in it fails with error 3 (path
;      not found), and the result's second word is P;
;   G  a DOS that answers 47h (current directory) with 256 bytes and no
;      NUL, all of the room the program may give it;
;   B  a Ctrl-Break at that create: INT 23h with the caller's registers.
;      When the handler returns with IRET the create is carried out; when
;      it returns far with the carry flag set, the program that made the
;      call is ended with exit code 98.  The INT 23h handler that PROGRAM
;      finds at its start is this helper's: it asks for the end.
; The critical error is raised as DOS raises it: INT 24h with the
; registers of the INT 21h call that met it on the stack, above them the
; return address of that call, AH the answers allowed (Fail, Retry,
; Ignore), AL the drive, DI the error code, BP:SI a device header.  The
; INT 24h handler that PROGRAM finds at its start is this helper's: it
; answers Abort, as a user would.  On the final answer, Fail returns from
; the call with the carry flag set and AX = 53h; Retry carries the call
; out; Ignore returns as if it succeeded; Abort ends the program that
; made the call with exit code 99.
; RESULTFILE gets PROGRAM's exit code in decimal, a blank and the final
; answer (0 Ignore, 1 Retry, 2 Abort, 3 Fail), for a Ctrl-Break G (the call
; went on) or E (ended), X when an EXEC returned with its registers changed,
; or "-" when nothing was raised; V when the program's critical-error
; handler did not keep the handler before it (this helper's, found
; nowhere in its segment: the error is then failed without asking it), S
; when it called that one without pushing the flags first.
        cpu     8086
        org     100h
%include "registers.inc"
%define HOOKS_INT21

        mov     sp, stack_top
        mov     bx, (stack_top - $$ + 100h + 15) / 16   ; keep just this program
        mov     ah, 4Ah
        int     21h

        mov     si, 81h
        mov     di, mode_word
        call    take_word
        mov     di, result_name
        call    take_word
        mov     di, program
        call    take_word
        mov     di, tail_name
        call    take_word
        mov     al, [mode_word]
        mov     [mode], al
        mov     byte [trigger], 4Bh
        cmp     al, 'E'
        je      read_tail
        mov     byte [trigger], 3Ch
        cmp     al, 'C'
        je      read_tail
        cmp     al, 'B'
        je      read_tail
        mov     byte [trigger], 0       ; no critical error

read_tail:
        mov     ax, 3D00h
        mov     dx, tail_name
        int     21h
        jc      finish
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, 128
        mov     dx, tail
        int     21h
        mov     ah, 3Eh
        int     21h

        mov     ax, 2524h               ; DOS puts ours back at our end
        mov     dx, user24
        int     21h
        mov     ax, 2523h
        mov     dx, user23
        int     21h
        mov     dx, hook21
        call    hook_int21

        mov     dx, program
        mov     si, tail
        call    exec_program
        call    unhook_int21
        jc      finish
        cmp     byte [mode], 'D'
        jne     .code
        mov     si, guard
        mov     di, guard_copy
        mov     cx, exec_stack_top - guard
        repe cmpsb
        je      .code
        mov     byte [answer], 'W'      ; written to
.code:
        mov     ah, 4Dh                 ; the program's exit code
        int     21h
        xor     ah, ah

        mov     di, line
        call    put_number
        mov     al, [fault]             ; a fault of the handler, if any
        test    al, al
        jnz     .put
        mov     al, [answer]
.put:   stosb
        mov     si, line
        mov     dx, result_name
        call    write_file
finish: mov     ax, 4C00h
        int     21h

; The INT 24h handler the program under test finds: a user answering Abort.
; A handler that calls it as the previous one must push the flags first:
; when what lies where the flags belong is the return address of this
; helper's INT 24h, it did not, and the extra word is left where it is
; (a far return instead of IRET), with S noted as the final answer.
user24: push    bp
        mov     bp, sp                  ; BP+2: the caller's return address
        cmp     word [bp + 6], ..@after_int24
        jne     .iret
        push    ax
        mov     ax, cs
        cmp     [bp + 8], ax
        pop     ax
        jne     .iret
        mov     byte [cs:fault], 'S'
        pop     bp
        mov     al, 2
        retf
.iret:  pop     bp
        mov     al, 2
        iret

; Whether the program whose handler INT 24h points to keeps user24 as the
; handler before it: the far pointer must stand somewhere in the
; handler's segment past its PSP, or the program would call into nowhere.  Where it
; does not, notes V as the final answer and returns CF set.
vector_kept:
        push    ds
        push    es
        push    di
        push    cx
        push    ax
        xor     ax, ax
        mov     ds, ax
        mov     es, [24h * 4 + 2]       ; the handler's segment
        mov     ax, cs
        mov     cx, es
        cmp     cx, ax
        je      .kept                   ; this helper's own
        mov     di, 100h                ; past the PSP, where DOS keeps
        mov     cx, 0FFFCh - 100h       ; the vector to put back at the end
.scan:  cmp     word [es:di], user24
        jne     .next
        cmp     [es:di + 2], ax
        je      .kept
.next:  inc     di
        loop    .scan
        mov     byte [cs:fault], 'V'
        stc
        jmp     .done
.kept:  clc
.done:  pop     ax
        pop     cx
        pop     di
        pop     es
        pop     ds
        ret

; Its INT 23h handler: a user who wants the program ended.
user23: stc
        retf

hook21: cmp     byte [cs:mode], 'D'
        je      exec_changes
        cmp     byte [cs:mode], 'P'
        je      doubled
        cmp     byte [cs:mode], 'G'
        je      directory
        cmp     byte [cs:mode], 'S'
        jne     .critical
        cmp     ah, 37h
        jne     chain
        mov     al, 0FFh
        iret
.critical:
        cmp     ah, [cs:trigger]
        jne     chain
        mov     byte [cs:trigger], 0    ; once
        cmp     byte [cs:mode], 'B'
        je      break
        PUSH_CHILD_REGISTERS
        call    vector_kept
        mov     al, 3                   ; as Fail, where it is not
        jc      .answered
        mov     ax, 3802h
        mov     di, 2
        mov     bp, cs
        mov     si, device_header
        int     24h
..@after_int24:
.answered:
        add     al, '0'
        mov     [cs:answer], al
        POP_CHILD_REGISTERS
        cmp     byte [cs:answer], '1'
        je      chain                   ; Retry
        push    bp
        mov     bp, sp
        and     word [bp + 6], 0FFFEh   ; the caller's carry flag
        cmp     byte [cs:answer], '0'
        je      .ignore
        cmp     byte [cs:answer], '3'
        je      .fail
        pop     bp                      ; Abort
        mov     ax, 4C63h
        jmp     chain
.fail:  or      word [bp + 6], 1
        mov     ax, 53h
.ignore:
        pop     bp
        iret
chain:  jmp     far [cs:old21]

; A path with a doubled backslash names no directory.
doubled:
        cmp     ah, 39h
        jb      chain
        cmp     ah, 3Dh
        jbe     .path
        cmp     ah, 41h
        je      .path
        cmp     ah, 43h
        je      .path
        cmp     ah, 56h
        jne     chain
.path:  push    si
        push    ax
        mov     si, dx
        cld
.next:  lodsb
        test    al, al
        jz      .fine
        cmp     al, '\'
        jne     .next
        cmp     byte [si], '\'
        jne     .next
        pop     ax
        pop     si
        mov     byte [cs:answer], 'P'
        mov     ax, 3
        jmp     fail_call
.fine:  pop     ax
        pop     si
        jmp     chain

; 47h: 256 bytes at DS:SI, none of them NUL.
directory:
        cmp     ah, 47h
        jne     chain
        push    es
        push    di
        push    cx
        push    ds
        pop     es
        mov     di, si
        mov     cx, 256
        mov     al, 'A'
        cld
        rep stosb
        pop     cx
        pop     di
        pop     es
        xor     ax, ax
; Returns from the INT 21h call with the carry flag as AX says: clear for
; 0, set for an error code.
fail_call:
        push    bp
        mov     bp, sp
        and     word [bp + 6], 0FFFEh
        test    ax, ax
        jz      .done
        or      word [bp + 6], 1
.done:  pop     bp
        iret

; Ctrl-Break: IRET leaves SP as it was, a far return one word lower.
break:  mov     [cs:sp_before], sp
        mov     [cs:function], ah
        int     23h
        lahf                            ; the carry flag it returned
        mov     [cs:flags_after], ah
        mov     ah, [cs:function]
        mov     byte [cs:answer], 'G'
        cmp     sp, [cs:sp_before]
        je      chain
        add     sp, 2                   ; the flags the far return left
        test    byte [cs:flags_after], 1
        jz      chain
        mov     byte [cs:answer], 'E'
        mov     ax, 4C62h
        jmp     chain

; The EXEC, carried out by DOS; then back to the caller on another stack,
; this helper's, with the other registers changed too.
exec_changes:
        cmp     ah, 4Bh
        jne     chain
        pushf
        call    far [cs:old21]
        pushf
        pop     bx                      ; the flags as DOS left them,
        or      bx, 0400h               ; with the direction flag set and
        and     bx, 0FDFFh              ; interrupts off, so that only the
        cli                             ; program can write to the guard
        pop     word [cs:caller_ip]     ; the caller's return address;
        pop     word [cs:caller_cs]
        pop     cx                      ; its flags before the call go
        mov     cx, cs
        mov     ss, cx
        mov     sp, exec_stack_top
        push    bx
        push    word [cs:caller_cs]
        push    word [cs:caller_ip]
        mov     ds, cx
        mov     es, cx
        mov     byte [answer], 'X'
        ; The guard below the stack top, as the IRET leaves it: the pattern,
        ; then the return address and flags popped off its top.
        cld
        mov     di, guard
        mov     cx, exec_stack_top - guard - 6
        mov     al, 0A5h
        rep stosb
        mov     si, guard
        mov     di, guard_copy
        mov     cx, exec_stack_top - guard
        rep movsb
        mov     bx, 0DEADh
        mov     cx, bx
        mov     dx, bx
        mov     si, bx
        mov     di, bx
        mov     bp, bx
        iret

%include "common.inc"

sp_before       dw 0
caller_ip       dw 0
caller_cs       dw 0
function        db 0
flags_after     db 0
mode            db 0
trigger         db 0
device_header   dw 0FFFFh, 0FFFFh, 0, 0, 0
                db 1, 0, 0, 0, 0, 0, 0, 0
answer          db "-"
fault           db 0
line            times 8 db 0
mode_word       times 80 db 0
result_name     times 80 db 0
program         times 80 db 0
tail_name       times 80 db 0
tail            times 130 db 0
guard_copy      times 64 db 0
guard           times 64 db 0
exec_stack_top:
                times 256 db 0
stack_top:
