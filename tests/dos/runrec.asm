; RUNREC.COM ERRFILE CODEFILE PROGRAM [ARGUMENTS]
;
; A test helper: runs PROGRAM (a full file name) with ARGUMENTS as its
; command tail and its standard error sent to ERRFILE, then writes its exit
; code in decimal to CODEFILE, or 1000 plus the DOS error code when it could
; not be started, followed by " Ctrl-C" when DOS reports that Ctrl-C or
; Ctrl-Break ended it (INT 21h 4Dh, AH = 1), and by " memory chain broken"
; when DOS's chain of memory blocks is no longer whole after it, or
; " memory lost" when DOS can give less memory than before it (a program
; that wrote past its block).  Standard input and output are passed on as they are.
        cpu     8086
        org     100h

        mov     sp, stack_top
        mov     bx, (stack_top - $$ + 100h + 15) / 16   ; keep just this program
        mov     ah, 4Ah
        int     21h

        mov     si, 81h
        mov     di, err_name
        call    take_word
        mov     di, code_name
        call    take_word
        mov     di, program
        call    take_word

        mov     di, tail                ; the rest, blanks included, is the tail
        call    copy_tail

        mov     dx, err_name            ; standard error to ERRFILE
        call    redirect_stderr
        jc      report

        call    largest_free
        mov     [free_before], bx
        mov     dx, program
        mov     si, tail
        call    exec_program
        jc      report
        mov     ah, 4Dh                 ; the child's exit code, and how
        int     21h                     ; it ended
        mov     [how_ended], ah
        xor     ah, ah
        jmp     write_code
report: add     ax, 1000

write_code:
        mov     di, line
        call    put_number
        dec     di                      ; the number alone, no blank
        cmp     byte [how_ended], 1
        jne     .chain
        mov     si, break_text
        mov     cx, break_length
        rep movsb
.chain: push    es
        call    check_chain
        pop     es
        mov     si, broken_text         ; and what memory looked like
        mov     cx, broken_length
        jc      .tell
        call    largest_free
        cmp     bx, [free_before]
        jae     .written
        mov     si, lost_text
        mov     cx, lost_length
.tell:  rep movsb
.written:
        mov     si, line
        mov     dx, code_name
        call    write_file
        mov     ax, 4C00h
        int     21h

; BX: the largest block of memory DOS can give (INT 21h 48h, asking for
; more than there can be); clobbers AX.
largest_free:
        mov     bx, 0FFFFh
        mov     ah, 48h
        int     21h
        ret

%include "common.inc"

broken_text     db " memory chain broken"
broken_length   equ $ - broken_text
lost_text       db " memory lost"
lost_length     equ $ - lost_text
break_text      db " Ctrl-C"
break_length    equ $ - break_text
how_ended       db 0
free_before     dw 0
line            times 8 + break_length + broken_length db 0
err_name        times 80 db 0
code_name       times 80 db 0
program         times 80 db 0
tail            times 130 db 0
                times 256 db 0
stack_top:
