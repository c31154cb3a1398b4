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
        mov     di, program             ; the program's name
        call    take_word
        mov     di, tail                ; the rest, blanks included, is the tail
        call    copy_tail

        mov     dx, program
        mov     si, tail
        call    exec_program
        mov     al, 255
        jc      finish
        mov     ah, 4Dh                 ; the program's exit code
        int     21h
finish: mov     ah, 4Ch
        int     21h

%include "common.inc"

program         times 80 db 0
tail            times 130 db 0
                times 256 db 0
stack_top:
