; RAISE.COM MODE K ERRFILE RESULTFILE PROGRAM [ARGUMENTS]
;
; A test helper: runs PROGRAM (a full file name) with ARGUMENTS as its
; command tail and its standard error sent to ERRFILE, and raises one event
; inside it, at a DOS call, the way DOS itself would raise it on a real
; machine.  DOSBox never does: it delivers no Ctrl-Break to a run without a
; keyboard and its disks are always ready.
;
; MODE B raises a Ctrl-Break at the child's K-th INT 21h call (the calls
; that end a program are not counted): INT 23h with the child's registers,
; the carry flag clear; MODE C the same with the carry flag set, as DOS may
; leave it.  When the handler returns with IRET, or far with the carry flag
; clear, the call is carried out as asked; when it returns far with the
; carry flag set, the child is ended.
;
; The other modes raise a critical error, "drive not ready", at the child's
; K-th disk call (create, open, close, read, write, delete, rename, change
; directory; reads, writes and closes of the five standard handles do not
; count, as those are the console when a user runs the program).  The
; critical error handler is called as DOS calls it, and the user's handler
; that the program found at its start (this helper's) answers:
;   A  Abort
;   F  Fail
;   I  Ignore
;   R  Retry, and Fail when asked again: the drive stays not ready
;   T  Retry, and the drive is then ready
;   X  Abort, for an error that does not allow Fail (AH bit 3 clear)
;   Y  Ignore, for an error that does not allow Fail
; Every other error allows Fail, Retry and Ignore (AH bits 3, 4, 5).
; The final answer decides: Fail returns from the call with the carry flag
; set and AX = 53h, without carrying it out (where the error does not
; allow Fail, DOS takes it as Abort); Retry carries it out (or, while the
; drive is not ready, raises the error again); Ignore returns as if the
; call succeeded without carrying it out; Abort ends the child.
;
; RESULTFILE gets one line of seven decimal numbers:
;   exit raised calls touched function ended answer
; the child's exit code (1000 plus the DOS error code when it could not be
; started), how many times INT 23h or 24h was issued, how many calls were
; counted, how many disk calls came before the event, the function (AH) of
; the call the event was raised at, 1 when the event ended the child, and
; the answer that the child's critical-error handler last returned (9 when
; none was asked).
; The helper's own exit code is 0 when an event was raised, 1 when the
; child made fewer than K calls (a sweep over K ends there), 2 when the
; command line or the start of the child failed.
        cpu     8086
        org     100h
%include "registers.inc"
%define HOOKS_INT21

        mov     sp, stack_top
        mov     bx, (stack_top - $$ + 100h + 15) / 16   ; keep just this program
        mov     ah, 4Ah
        int     21h

        mov     si, 81h
        call    skip_blanks
        lodsb
        and     al, 0DFh                ; the mode, in upper case
        mov     [mode], al
        mov     di, answers
find_mode:
        cmp     byte [di], 0
        je      usage
        cmp     [di], al
        je      found_mode
        add     di, 4
        jmp     find_mode
found_mode:
        mov     ax, [di + 1]
        mov     [answer_first], ax      ; and answer_later
        mov     ah, [di + 3]
        mov     [allowed], ah
        cmp     al, 9                   ; the break modes have no answer
        jne     .error_mode
        mov     byte [break_mode], 1
.error_mode:

        call    skip_blanks             ; K in decimal
        xor     bx, bx
number: lodsb
        sub     al, '0'
        cmp     al, 9
        ja      number_end
        cbw
        xchg    ax, bx
        mov     cx, 10
        mul     cx
        add     bx, ax
        jmp     number
number_end:
        dec     si
        or      bx, bx
        jz      usage
        mov     [target], bx

        mov     di, err_name
        call    take_word
        mov     di, result_name
        call    take_word
        mov     di, program
        call    take_word
        cmp     byte [program], 0
        je      usage

        mov     di, tail                ; the rest, blanks included, is the tail
        call    copy_tail

        mov     dx, err_name            ; standard error to ERRFILE
        call    redirect_stderr
        jc      usage

        ; The handlers the child finds at its start are the user's: this
        ; helper's.  DOS copies them into the child's PSP and puts them back
        ; when the child ends.
        mov     ax, 2523h
        mov     dx, user_break
        int     21h
        mov     ax, 2524h
        mov     dx, user_error
        int     21h
        mov     dx, hook21
        call    hook_int21

        mov     byte [active], 1
        mov     dx, program
        mov     si, tail
        call    exec_program            ; straight to DOS: not counted
        mov     byte [active], 0
        call    unhook_int21
        mov     byte [status], 2
        jc      failed
        mov     ah, 4Dh                 ; the child's exit code
        int     21h
        xor     ah, ah
        mov     byte [status], 1
        cmp     word [raised], 0
        je      write_result
        mov     byte [status], 0
        jmp     write_result
failed: add     ax, 1000

write_result:
        mov     di, line
        call    put_number
        mov     ax, [raised]
        call    put_number
        mov     ax, [calls]
        call    put_number
        mov     ax, [touched]
        call    put_number
        mov     al, [event_function]
        xor     ah, ah
        call    put_number
        mov     al, [ended]
        xor     ah, ah
        call    put_number
        mov     al, [handler_answer]
        xor     ah, ah
        call    put_number
        mov     word [di - 1], 0A0Dh
        inc     di
        mov     si, line
        mov     dx, result_name
        call    write_file
finish: mov     al, [status]
        mov     ah, 4Ch
        int     21h

usage:  mov     ax, 4C02h
        int     21h

; ---------------------------------------------------------------------------
; The INT 21h hook.  It runs on the child's stack with the child's
; registers, and leaves every register as it found it unless it raises
; the event.

hook21:
        cmp     byte [cs:active], 1     ; not during the event itself
        jne     chain
        cmp     ah, 4Ch                 ; the calls that end a program
        je      chain
        cmp     ah, 31h
        je      chain
        or      ah, ah
        jz      chain
        call    is_disk_call
        mov     byte [cs:this_disk], 0
        jnc     .count
        mov     byte [cs:this_disk], 1
        cmp     byte [cs:break_mode], 1
        je      .count
        inc     word [cs:calls]         ; a critical error counts disk calls
        call    at_target
        je      critical_error
        inc     word [cs:disk_calls]
        jmp     chain
.count: cmp     byte [cs:break_mode], 1
        jne     chain
        inc     word [cs:calls]         ; a break counts every call
        call    at_target
        je      ctrl_break
        cmp     byte [cs:this_disk], 0
        je      chain
        inc     word [cs:disk_calls]
chain:  jmp     far [cs:old21]

; ZF set when the call just counted is the K-th.
at_target:
        push    ax
        mov     ax, [cs:calls]
        cmp     ax, [cs:target]
        pop     ax
        ret

; CF set when AH names a disk call.
is_disk_call:
        cmp     ah, 3Bh                 ; change directory
        je      .yes
        cmp     ah, 3Ch                 ; create
        je      .yes
        cmp     ah, 3Dh                 ; open
        je      .yes
        cmp     ah, 41h                 ; delete
        je      .yes
        cmp     ah, 56h                 ; rename
        je      .yes
        cmp     ah, 3Eh                 ; close, read, write: a file's handle
        jb      .no
        cmp     ah, 40h
        ja      .no
        cmp     bx, 5
        jb      .no
.yes:   stc
        ret
.no:    clc
        ret

; The event's record: how many, at which call, after how many disk calls.
note_event:
        mov     byte [cs:active], 2
        inc     word [cs:raised]
        mov     [cs:event_function], ah
        push    ax
        mov     ax, [cs:disk_calls]
        mov     [cs:touched], ax
        pop     ax
        ret

; Ctrl-Break: INT 23h with the child's registers and stack, as DOS issues
; it.  An IRET leaves SP as it was; a far return leaves the flags behind.
ctrl_break:
        call    note_event
        mov     [cs:event_sp], sp
        cmp     byte [cs:mode], 'C'
        clc
        jne     .raise
        stc                             ; mode C: entered with carry set
.raise: int     23h
        jc      .carry
        cmp     sp, [cs:event_sp]
        je      .go_on
        add     sp, 2                   ; a far return, carry clear: go on
        jmp     .go_on
.carry: cmp     sp, [cs:event_sp]
        jne     end_child               ; a far return, carry set
.go_on: mov     byte [cs:active], 1
        jmp     chain                   ; the call, with the registers as left

end_child:
        mov     byte [cs:ended], 1
        mov     ax, 4C00h
        jmp     far [cs:old21]

; Critical error: the child's registers go on the stack in the order DOS
; leaves them for the handler, which is entered with AH the kind of error,
; AL the drive, DI the error code and BP:SI the device's header.
critical_error:
        call    note_event
        dec     word [cs:raised]        ; counted at each INT 24h below
        mov     byte [cs:user_answers], 0
        PUSH_CHILD_REGISTERS
.raise: inc     word [cs:raised]
        call    error_kind
        mov     di, 2                   ; drive not ready
        mov     bp, cs
        mov     si, device_header
        mov     [cs:kind], ah
        int     24h
        mov     [cs:handler_answer], al
        cmp     al, 3                   ; Fail where it is not allowed
        jne     .answered
        test    byte [cs:kind], 8
        jnz     .answered
        mov     al, 2                   ; is Abort
.answered:
        cmp     al, 1
        je      .retry
        or      al, al
        jz      .ignore
        cmp     al, 2
        je      end_child
.fail:  POP_CHILD_REGISTERS
        mov     ax, 53h                 ; failed through the critical error
        call    set_carry
        mov     byte [cs:active], 1
        iret
.retry: cmp     byte [cs:mode], 'T'     ; the drive is ready now
        je      .again
        cmp     word [cs:raised], 8     ; still not ready
        jb      .raise
        jmp     .fail
.again: POP_CHILD_REGISTERS
        mov     byte [cs:active], 1
        jmp     chain
.ignore:
        POP_CHILD_REGISTERS
        cmp     ah, 3Fh                 ; a read or write "did" every byte
        je      .all
        cmp     ah, 40h
        jne     .done
.all:   mov     ax, cx
.done:  call    clear_carry
        mov     byte [cs:active], 1
        iret

; AH and AL for the handler, from the child's registers on the stack: the
; allowed answers (Fail, Retry, Ignore), the disk area and whether it was
; a write; the drive that the call's path names, or the current one.
error_kind:
        push    bp
        mov     bp, sp
        mov     ax, [bp + 4]            ; the child's AX
        mov     dx, [bp + 10]           ; and DX (DS is the child's still)
        pop     bp
        mov     bl, 6                   ; read, data area
        cmp     ah, 3Fh
        je      .drive
        mov     bl, 7                   ; write, data area
        cmp     ah, 40h
        je      .drive
        mov     bl, 4                   ; read, directory
        cmp     ah, 3Dh
        je      .path
        cmp     ah, 3Bh
        je      .path
        mov     bl, 5                   ; write, directory
        cmp     ah, 3Eh
        je      .drive
.path:  mov     si, dx
        cmp     byte [si + 1], ':'
        jne     .drive
        mov     al, [si]
        and     al, 0DFh
        sub     al, 'A'
        jmp     .kind
.drive: mov     ah, 19h
        pushf
        call    far [cs:old21]
.kind:  mov     ah, bl
        or      ah, [cs:allowed]        ; the answers allowed
        ret

; The flags that the IRET takes back to the child.
set_carry:
        push    bp
        mov     bp, sp
        or      word [bp + 8], 1
        pop     bp
        ret

clear_carry:
        push    bp
        mov     bp, sp
        and     word [bp + 8], 0FFFEh
        pop     bp
        ret

; The user's Ctrl-Break handler: end the program (far return, carry set).
user_break:
        stc
        retf

; The user's critical error handler: the first answer, then the later one.
user_error:
        mov     al, [cs:answer_first]
        cmp     byte [cs:user_answers], 0
        je      .answer
        mov     al, [cs:answer_later]
.answer:
        inc     byte [cs:user_answers]
        iret

%include "common.inc"

; A block device's header, as BP:SI points to it for the handler.
device_header:
        dd      -1
        dw      0
        dw      user_break, user_break
        db      1
        times 7 db 0

; Mode letters with the user's first and later answer (0 Ignore, 1 Retry,
; 2 Abort, 3 Fail; 9 for a break) and the answers the error allows.
answers db      'B', 9, 9, 0
        db      'C', 9, 9, 0
        db      'A', 2, 2, 38h
        db      'F', 3, 3, 38h
        db      'I', 0, 0, 38h
        db      'R', 1, 3, 38h
        db      'T', 1, 3, 38h
        db      'X', 2, 2, 30h
        db      'Y', 0, 0, 30h
        db      0

mode            db 0
answer_first    db 0
answer_later    db 0
allowed         db 0
break_mode      db 0
kind            db 0
handler_answer  db 9
active          db 0
this_disk       db 0
ended           db 0
status          db 2
user_answers    db 0
event_function  db 0
target          dw 0
calls           dw 0
disk_calls      dw 0
raised          dw 0
touched         dw 0
event_sp        dw 0
line            times 48 db 0
err_name        times 80 db 0
result_name     times 80 db 0
program         times 80 db 0
tail            times 130 db 0
                times 256 db 0
stack_top:
