; SWITCH.COM C: makes C the switch character, the one that DOS and the
; programs put before an option (INT 21h 3701h), for the programs that run
; after it.  The first character of the command tail after blanks is taken.
        cpu     8086
        org     100h

        mov     si, 81h
        call    skip_blanks
        mov     dl, [si]
        mov     ax, 3701h
        int     21h
        mov     ax, 4C00h
        int     21h

%include "common.inc"
