; CLOBBER.COM: a test child that leaves its parent as little as it can
; rely on.  It writes "CLOBBER" and a line end to standard output, takes a
; block of memory that it never gives back, and ends with every register
; it can reach changed: the high words of the 32-bit ones, all segment
; registers but CS, the stack, and the direction and interrupt flags.
        cpu     386
        org     100h

        mov     ah, 40h
        mov     bx, 1
        mov     cx, text_end - text
        mov     dx, text
        int     21h

        mov     bx, (stack_top - $$ + 100h + 15) / 16   ; keep just this program
        mov     ah, 4Ah
        int     21h
        mov     bx, 16                  ; a block that stays allocated
        mov     ah, 48h
        int     21h

        mov     ax, cs
        add     ax, 10h
        cli
        mov     ss, ax                  ; another stack, at another offset
        mov     sp, 140h                ; inside the zeros below
        mov     ds, ax
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        mov     ebx, 0DEADBEEFh
        mov     ecx, ebx
        mov     edx, ebx
        mov     esi, ebx
        mov     edi, ebx
        mov     ebp, ebx
        mov     eax, 0BEEF4C00h         ; INT 21h 4Ch: end, exit code 0
        std
        int     21h

text    db      "CLOBBER", 13, 10
text_end:
        times 256 db 0
stack_top:
