; HOG.COM PROGRAM [ARGUMENTS]: a test helper that runs PROGRAM (a full
; file name) with ARGUMENTS as its command tail in little memory: it takes
; every free paragraph but 512 (8 KB) before it starts the program, and
; ends with the program's exit code.
        cpu     8086
        org     100h

        mov     sp, stack_top
        mov     bx, (stack_top - $$ + 100h + 15) / 16   ; keep just this program
        mov     ah, 4Ah
        int     21h
        mov     bx, 0FFFFh              ; ask too much: BX is the most there is
        mov     ah, 48h
        int     21h
        sub     bx, 512
        jbe     run
        mov     ah, 48h
        int     21h

run:    mov     si, 81h
skip:   lodsb                           ; the program's name
        cmp     al, ' '
        je      skip
        mov     di, program
name:   cmp     al, 0Dh
        je      named
        cmp     al, ' '
        je      named
        stosb
        lodsb
        jmp     name
named:  dec     si
        mov     di, tail + 1            ; the rest, blanks included, is the tail
        xor     cx, cx
copy:   lodsb
        cmp     al, 0Dh
        je      copied
        stosb
        inc     cx
        jmp     copy
copied: stosb
        mov     [tail], cl

        mov     [block + 4], cs
        mov     [block + 8], cs
        mov     [block + 12], cs
        mov     dx, program
        mov     bx, block
        mov     [cs:saved_sp], sp
        mov     ax, 4B00h
        int     21h
        cli
        mov     ax, cs
        mov     ss, ax
        mov     sp, [cs:saved_sp]
        sti
        mov     ds, ax
        mov     es, ax
        mov     al, 255
        jc      finish
        mov     ah, 4Dh                 ; the program's exit code
        int     21h
finish: mov     ah, 4Ch
        int     21h

saved_sp        dw 0
block           dw 0, tail, 0, 5Ch, 0, 6Ch, 0
program         times 80 db 0
tail            times 130 db 0
                times 256 db 0
stack_top:
