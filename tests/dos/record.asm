; RECORD.COM: a stand-in command processor for the tests.  It writes to
; C:\RECORD.BIN its PSP segment (a little-endian word), its command tail
; (count byte, the bytes, the closing carriage return) and its environment
; block up to and including the empty string that ends it.
        cpu     8086
        org     100h

        mov     ah, 3Ch                 ; create the record file
        xor     cx, cx
        mov     dx, record_name
        int     21h
        jc      finish
        mov     bx, ax

        mov     [psp_segment], cs
        mov     ah, 40h
        mov     cx, 2
        mov     dx, psp_segment
        int     21h

        mov     cl, [80h]               ; count, the bytes and the CR
        xor     ch, ch
        add     cx, 2
        mov     dx, 80h
        mov     ah, 40h
        int     21h

        mov     ax, [2Ch]
        or      ax, ax
        jz      close
        push    ds
        mov     ds, ax
        xor     si, si
next:   cmp     byte [si], 0            ; the empty string ends the block
        je      found
skip:   inc     si
        cmp     byte [si], 0
        jne     skip
        inc     si
        jmp     next
found:  mov     cx, si
        inc     cx
        xor     dx, dx
        mov     ah, 40h
        int     21h
        pop     ds

close:  mov     ah, 3Eh
        int     21h
finish: mov     ax, 4C00h
        int     21h

psp_segment     dw 0
record_name     db "C:\RECORD.BIN", 0
