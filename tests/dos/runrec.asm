; RUNREC.COM ERRFILE CODEFILE PROGRAM [ARGUMENTS]
;
; A test helper: runs PROGRAM (a full file name) with ARGUMENTS as its
; command tail and its standard error sent to ERRFILE, then writes its exit
; code in decimal to CODEFILE, or 1000 plus the DOS error code when it could
; not be started.  Standard input and output are passed on as they are.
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

        mov     dx, program
        mov     si, tail
        call    exec_program
        jc      report
        mov     ah, 4Dh                 ; the child's exit code
        int     21h
        xor     ah, ah
        jmp     write_code
report: add     ax, 1000

write_code:
        mov     di, line
        call    put_number
        dec     di                      ; the number alone, no blank
        mov     si, line
        mov     dx, code_name
        call    write_file
        mov     ax, 4C00h
        int     21h

%include "common.inc"

line            times 8 db 0
err_name        times 80 db 0
code_name       times 80 db 0
program         times 80 db 0
tail            times 130 db 0
                times 256 db 0
stack_top:
