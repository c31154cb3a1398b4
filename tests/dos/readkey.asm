; READKEY.COM: a program of a batch file that waits for a key.  It writes
; "READING" and a line end, then asks DOS for the input status (INT 21h
; 0Bh) until a key comes, which makes DOS look for Ctrl-C.  It has no
; Ctrl-C handler of its own, so Ctrl-C goes to the command processor that
; runs the batch file.  It throws no key away, so a Ctrl-C that comes
; before it asks is not lost, as one was now and then at 2.00's PAUSE.
        cpu     8086
        org     100h

        mov     ah, 40h                 ; INT 21h 40h: write to a handle
        mov     bx, 1
        mov     cx, text_end - text
        mov     dx, text
        int     21h
.poll:  mov     ah, 0Bh                 ; INT 21h 0Bh: input status
        int     21h
        test    al, al
        jz      .poll
        mov     ax, 4C00h               ; a key: end, exit code 0
        int     21h

text    db      "READING", 13, 10
text_end:
