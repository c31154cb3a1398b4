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

        mov     di, tail + 1            ; the rest, blanks included, is the tail
        xor     cx, cx
copy:   lodsb
        cmp     al, 0Dh
        je      copied
        stosb
        inc     cx
        jmp     copy
copied: mov     al, 0Dh
        stosb
        mov     [tail], cl

        mov     ah, 3Ch                 ; standard error to ERRFILE
        xor     cx, cx
        mov     dx, err_name
        int     21h
        jc      report
        mov     bx, ax
        mov     cx, 2
        mov     ah, 46h
        int     21h
        mov     ah, 3Eh
        int     21h

        mov     [block + 4], cs
        mov     [block + 8], cs
        mov     [block + 12], cs
        mov     dx, program
        mov     bx, block
        mov     [cs:saved_sp], sp
        mov     [cs:saved_ss], ss
        mov     ax, 4B00h
        int     21h
        cli
        mov     ss, [cs:saved_ss]
        mov     sp, [cs:saved_sp]
        sti
        push    cs
        pop     ds
        push    cs
        pop     es
        jc      report
        mov     ah, 4Dh                 ; the child's exit code
        int     21h
        xor     ah, ah
        jmp     write_code
report: add     ax, 1000

write_code:
        mov     di, number_end          ; decimal, from the last digit
        mov     bx, 10
digit:  xor     dx, dx
        div     bx
        add     dl, '0'
        dec     di
        mov     [di], dl
        or      ax, ax
        jnz     digit
        push    di
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, code_name
        int     21h
        pop     dx
        jc      finish
        mov     bx, ax
        mov     cx, number_end
        sub     cx, dx
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
finish: mov     ax, 4C00h
        int     21h

; Copies the next word at SI to DI with a NUL behind it.
take_word:
        lodsb
        cmp     al, ' '
        je      take_word
        cmp     al, 9
        je      take_word
word_byte:
        cmp     al, 0Dh
        je      word_end
        cmp     al, ' '
        je      word_end
        cmp     al, 9
        je      word_end
        stosb
        lodsb
        jmp     word_byte
word_end:
        dec     si
        mov     byte [di], 0
        ret

saved_sp        dw 0
saved_ss        dw 0
block           dw 0, tail, 0, 5Ch, 0, 6Ch, 0
number          times 6 db 0
number_end:
err_name        times 80 db 0
code_name       times 80 db 0
program         times 80 db 0
tail            times 130 db 0
                times 256 db 0
stack_top:
