; HOG.COM [:N] PROGRAM [ARGUMENTS]: a test helper that runs PROGRAM (a full
; file name) with ARGUMENTS as its command tail in little memory: it takes
; every free paragraph but 640 (10 KB) before it starts the program, and
; ends with the program's exit code (255 when DOS could not start it).
;
; With :N (decimal) it leaves a hole of N paragraphs for the program's own
; block, with room for the copy of the environment that DOS makes for it,
; and keeps the memory right behind the hole in a guard block of its own,
; filled with a pattern.  A program that writes past the end of its block
; (a stack or data laid out beyond what DOS gave it) writes there: after
; the run, a guard block whose header or pattern has changed is reported
; on standard output as "HOG: memory past the block written".
        cpu     8086
        org     100h

        mov     sp, stack_top
        mov     bx, (stack_top - $$ + 100h + 15) / 16   ; keep just this program
        mov     ah, 4Ah
        int     21h

        mov     si, 81h
        call    skip_blanks
        cmp     byte [si], ':'
        jne     .words
        inc     si
        xor     bx, bx
.digit: mov     al, [si]
        sub     al, '0'
        cmp     al, 9
        ja      .counted
        inc     si
        mov     ah, 0
        xchg    ax, bx                  ; BX = BX * 10 + AL
        mov     cx, 10
        mul     cx
        add     bx, ax
        jmp     .digit
.counted:
        ; The environment: its bytes up to the empty entry, the word and
        ; the program's path (80 bytes at most) that DOS puts behind them,
        ; and its block's header.
        push    ds
        mov     ds, [2Ch]
        xor     di, di
.entry: cmp     byte [di], 0
        je      .last
.skip:  inc     di
        cmp     byte [di], 0
        jne     .skip
        inc     di
        jmp     .entry
.last:  pop     ds
        add     di, 1 + 2 + 80 + 15
        mov     cl, 4
        shr     di, cl
        add     bx, di
        inc     bx                      ; the program block's header
        mov     [keep_free], bx
        ; The largest block, less the hole, the guard block and their two
        ; headers; then the hole, the guard block and the hole given back.
        mov     bx, 0FFFFh
        mov     ah, 48h
        int     21h
        sub     bx, [keep_free]
        sub     bx, GUARD_PARAGRAPHS + 2
        jbe     run
        mov     ah, 48h
        int     21h
        mov     bx, [keep_free]
        mov     ah, 48h
        int     21h
        jc      run
        push    ax                      ; the hole
        mov     bx, GUARD_PARAGRAPHS
        mov     ah, 48h
        int     21h
        pop     es
        jc      run
        mov     [guard], ax
        mov     ah, 49h                 ; the hole is free again
        int     21h
        call    guard_header
        mov     [guard_mcb], ax
        mov     es, [guard]
        xor     di, di
        mov     cx, GUARD_PARAGRAPHS * 16
        mov     al, 0A5h
        cld
        rep stosb
        push    cs
        pop     es
        jmp     run

.words: mov     bx, 0FFFFh              ; ask too much: BX is the most there is
        mov     ah, 48h
        int     21h
        sub     bx, [keep_free]
        jbe     run
        mov     ah, 48h
        int     21h

run:    mov     di, program             ; the program's name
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
        push    ax
        cmp     word [guard], 0
        je      .done
        call    guard_header
        cmp     ax, [guard_mcb]
        jne     .written
        mov     es, [guard]
        xor     di, di
        mov     cx, GUARD_PARAGRAPHS * 16
        mov     al, 0A5h
        repe scasb
        je      .done
.written:
        mov     ah, 09h
        mov     dx, written_text
        int     21h
.done:  pop     ax
finish: mov     ah, 4Ch
        int     21h

; The guard block's header: its type letter plus its owner, and its size,
; summed into AX; clobbers ES.
guard_header:
        mov     ax, [guard]
        dec     ax
        mov     es, ax
        mov     al, [es:0]
        mov     ah, 0
        add     ax, [es:1]
        add     ax, [es:3]
        ret

%include "common.inc"

GUARD_PARAGRAPHS equ 128
keep_free       dw 640
guard           dw 0
guard_mcb       dw 0
written_text    db "HOG: memory past the block written", 13, 10, "$"
program         times 80 db 0
tail            times 130 db 0
                times 256 db 0
stack_top:
