// What start.asm and the link give the DOS services, and what they take
// from them.  For wpp the names are given as they stand (it would add an
// underscore) and the routines keep every register but AX, as start.asm
// does; g++ -m16 passes the same arguments in EAX and EDX (-mregparm=3).
#ifndef PLATFORM_DOS_START_H
#define PLATFORM_DOS_START_H

#include "../compiler.h"

// The registers of one INT 21h call, in the order dos_int21 reads them.
// An es of 0 stands for the program's one segment.
struct dos_regs {
    uint16_t ax, bx, cx, dx, si, di, es;
};

extern "C" {
extern uint8_t psp[256];                // the PSP, at offset 0
extern uint8_t __heap_start[];          // behind the stack
extern uint16_t previous_critical_handler[2];     // offset, segment
extern uint16_t critical_error_code;    // DI of the last critical error

// INT 21h with the registers in *r, which get what DOS left in them.
// Returns the carry flag: 1 when DOS reports an error in AX.
uint16_t dos_int21(dos_regs *r);
// The byte at segment:offset.
uint8_t dos_far_byte(uint16_t segment, uint16_t offset);
// The segment that CS, DS, ES and SS all hold.
uint16_t dos_data_segment(void);
// BATRUN's last act; see start.asm.
DOS_NORETURN void resident_exec(uint16_t path, uint16_t held_length);
DOS_NORETURN void no_memory(void);
// Interrupt handlers: only their addresses are used.
void break_handler(void);
void critical_error_handler(void);
// Entered from start.asm on the program's own stack.
DOS_NORETURN void dos_main(void);
}

#if defined(__WATCOMC__)
#pragma aux psp "*"
#pragma aux __heap_start "*"
#pragma aux previous_critical_handler "*"
#pragma aux critical_error_code "*"
#pragma aux dos_int21 "*" parm [ax] value [ax] modify exact [ax]
#pragma aux dos_far_byte "*" parm [ax] [dx] value [al] modify exact [ax]
#pragma aux dos_data_segment "*" value [ax] modify exact [ax]
#pragma aux resident_exec "*" parm [ax] [dx] aborts
#pragma aux no_memory "*" aborts
#pragma aux break_handler "*"
#pragma aux critical_error_handler "*"
#pragma aux dos_main "*" aborts
#endif

#endif
