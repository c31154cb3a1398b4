; INPLACE.COM RESULTFILE PROGRAM [ARGUMENTS]
;
; A test helper for emu2, whose EXEC starts every child in a host process
; of its own, so that a change of directory made by the child is gone when
; it returns.  This helper runs PROGRAM (a full file name of a .COM) in its
; own process instead: it loads it with INT 21h 4B03h into the largest free
; block, makes its PSP there with INT 21h 55h, gives it ARGUMENTS as its
; command tail and jumps to it.  The program's INT 21h 4Ch comes back here
; through the INT 22h address in its PSP, on the stack whose SS:SP this
; helper left at offsets 2Eh and 30h of its own PSP, where emu2 takes them.
; RESULTFILE then gets, separated by blanks: the exit code in decimal, the
; current drive ("C:"), and the current directories of drives C and D
; ("C:\SUB D:\"); or 1000 plus the DOS error code when PROGRAM could not
; be loaded.
        cpu     8086
        org     100h

        mov     sp, stack_top
        mov     bx, (stack_top - $$ + 100h + 15) / 16   ; keep just this program
        mov     ah, 4Ah
        int     21h

        mov     si, 81h
        mov     di, result_name
        call    take_word
        mov     di, program
        call    take_word
        mov     di, tail
        call    copy_tail

        mov     bx, 0FFFFh              ; the largest block there is
        mov     ah, 48h
        int     21h
        mov     ah, 48h
        int     21h
        jc      failed
        mov     [child], ax
        add     ax, 10h                 ; the image goes behind the PSP
        mov     [overlay], ax
        mov     [overlay + 2], ax
        mov     dx, program
        mov     bx, overlay
        mov     ax, 4B03h
        int     21h
        jc      failed

        mov     dx, [child]             ; the PSP, which becomes the current one
        mov     ah, 55h
        int     21h
        mov     es, [child]
        mov     di, 80h                 ; the count, the bytes, the CR
        mov     si, tail
        mov     cx, 128
        rep movsb
        mov     ax, es
        add     ax, 1000h
        mov     [es:2], ax              ; the end of its memory
        mov     word [es:0Ah], returned
        mov     [es:0Ch], cs

        sub     sp, 6                   ; room for the frame emu2 puts there
        mov     [2Eh], sp
        mov     [30h], ss
        mov     ax, es
        cli
        mov     ss, ax
        mov     sp, 0FFFEh
        sti
        mov     word [es:0FFFEh], 0     ; a near return ends at PSP:0
        push    ax
        mov     ax, 100h
        push    ax
        mov     ax, es
        mov     ds, ax
        xor     ax, ax
        retf

returned:
        cli
        mov     ax, cs
        mov     ss, ax
        mov     sp, stack_top
        sti
        cld
        mov     ds, ax
        mov     es, ax
        mov     ah, 4Dh                 ; the program's exit code
        int     21h
        xor     ah, ah
        mov     di, line
        call    put_number
        mov     ah, 19h                 ; the current drive
        int     21h
        add     al, 'A'
        stosb
        mov     ax, ' ' << 8 | ':'
        stosw
        mov     dl, 3                   ; then the directories of C and D
        call    put_directory
        mov     dl, 4
        call    put_directory
        dec     di                      ; no blank at the end
        jmp     report

failed: add     ax, 1000
        mov     di, line
        call    put_number
        dec     di
report: mov     si, line
        mov     dx, result_name
        call    write_file
        mov     ax, 4C00h
        int     21h

; Puts "X:\", the current directory of drive DL (1 = A) and a blank at DI.
; Takes DL and DI; DI ends past the blank; clobbers AX, SI.
put_directory:
        mov     al, dl
        add     al, 'A' - 1
        stosb
        mov     ax, '\' << 8 | ':'
        stosw
        mov     si, di
        mov     ah, 47h
        int     21h
.end:   cmp     byte [di], 0
        je      .found
        inc     di
        jmp     .end
.found: mov     byte [di], ' '
        inc     di
        ret

%include "common.inc"

child           dw 0
overlay         dw 0, 0
line            times 160 db 0
result_name     times 80 db 0
program         times 80 db 0
tail            times 130 db 0
                times 256 db 0
stack_top:
