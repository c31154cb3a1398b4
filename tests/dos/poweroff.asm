; POWEROFF.COM: ends a test session under QEMU.  DOS first writes out the
; buffers it still holds (INT 21h 0Dh), so that the disk images hold every
; file when they are read back; then a byte to QEMU's isa-debug-exit port
; (F4h) stops the machine, and QEMU exits with status 2 * 2Ah + 1 = 85,
; which tells that the session came this far.
        cpu     8086
        org     100h

        mov     ah, 0Dh
        int     21h
        mov     al, 2Ah
        out     0F4h, al
        cli
stop:   hlt                             ; not reached under QEMU
        jmp     stop
