; WAITKEY.COM: a stand-in for a command processor that Ctrl-C ends.  It
; writes "WAITING" and a line end, then asks DOS for the input status
; (INT 21h 0Bh) until a key comes, which makes DOS look for Ctrl-C.  Its
; own Ctrl-C handler asks nothing and has DOS end it, as a command
; processor's does, so that DOS reports it as ended by Ctrl-C (INT 21h
; 4Dh, AH = 1) to the program that ran it.  READKEY.COM is the same
; without the handler.
        cpu     8086
        org     100h

%ifndef NO_OWN_HANDLER
        mov     ax, 2523h               ; INT 21h 25h/23h: the Ctrl-C handler
        mov     dx, end_by_break
        int     21h
%endif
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

; Returning far with the carry flag set has DOS end the program.
end_by_break:
        stc
        retf

text    db      "WAITING", 13, 10
text_end:
