// The DOS services over INT 21h, for the real-mode .COM programs.
//
// The program is one segment: CS = DS = ES = SS, and a pointer's low 16
// bits are its offset there.  Each service sets the registers DOS wants,
// and a set carry flag turns AX into the error code.
#include "../dos_services.h"
#include "../../runtime/internal.h"
#include "../../runtime/rt.h"

extern "C" {
extern uint8_t psp[256];                // the PSP, at offset 0
extern uint8_t __heap_start[];
extern uint8_t __heap_size[];           // its address is the size
uint32_t dos_exec_call(uint32_t path, uint32_t block);
DOS_NORETURN void resident_exec(uint32_t path, uint32_t block, uint32_t held);
extern uint8_t resident_path_size[];    // their addresses are the sizes
extern uint8_t resident_held_size[];
DOS_NORETURN void dos_main(void);
DOS_NORETURN void no_memory(void);
// In start.S: the handlers, and what the critical-error handler reads.
void break_handler(void);
void critical_error_handler(void);
extern uint8_t critical_own_calls_only;
extern uint16_t previous_critical_handler[2];     // offset, segment
}

int program_main(int argc, char **argv);

namespace {

struct regs {
    uint16_t ax, bx, cx, dx;
};

// INT 21h with AX, BX, CX and DX; returns the carry flag.
bool int21(regs &r)
{
    bool carry;
    asm volatile("int $0x21"
                 : "=@ccc"(carry), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
                 :
                 : "memory");
    return carry;
}

uint16_t near(const void *p)
{
    return (uint16_t)(uintptr_t)p;
}

// A service whose only result is the carry flag and the error code in AX.
int status(regs &r)
{
    return int21(r) ? r.ax : 0;
}

}  // namespace

static uint8_t *heap_end;
static char *command_line;
static size_t command_length;

// What the start-up adds to the program's own share of the heap
// (__heap_size) for a command line of length bytes: the list of its words,
// the output buffer when standard output is not a device (each with the
// 16 bytes the allocator adds) and a copy of the line with a NUL behind it.
static constexpr size_t startup_heap(size_t length, bool buffered)
{
    return RT_MAX_WORDS(length) * sizeof(char *) + 16 + (buffered ? RT_STDOUT_BUFFER + 16 : 0) + length + 1;
}

// Called by the start-up on the program's own stack.  Keeps the memory up
// to the end of the heap and hands every other paragraph back to DOS, for
// the programs that this one starts.
extern "C" void dos_main(void)
{
    // The linker script checks that the most the start-up can add still
    // fits the segment: a 127-byte line and a redirected output.
    asm(".globl startup_heap_max\n\t.set startup_heap_max, %c0" : : "i"(startup_heap(127, true)));

    size_t length = psp[0x80] <= 127 ? psp[0x80] : 127;
    uint16_t info = 0;
    bool buffered = dos_device_info(1, &info) == 0 && !(info & DOS_DEVICE_CHAR);
    uint8_t *end = __heap_start + (size_t)__heap_size + startup_heap(length, buffered);

    // INT 21h 4Ah: resize the program's block (ES = the PSP).
    regs r = {0x4A00, (uint16_t)((near(end) + 15u) / 16u), 0, 0};
    if (int21(r))
        no_memory();

    // The tail at 81h may fill the PSP to its last byte, leaving no room
    // for the NUL that ends it: it is split into words in a copy, behind
    // the heap.
    command_length = length;
    command_line = (char *)end - (length + 1);
    mem_copy(command_line, &psp[0x81], length);
    heap_end = (uint8_t *)command_line;
    dos_terminate((uint8_t)rt_run(program_main));
}

dos_far_ptr dos_far_pointer(const void *p)
{
    dos_far_ptr f;
    uint16_t ds;
    asm("movw %%ds, %0" : "=r"(ds));
    f.offset = near(p);
    f.segment = ds;
    return f;
}

// The tail of up to 127 bytes, without the carriage return that may
// close it, as dos_main copied it.
char *dos_command_line(size_t *length)
{
    *length = command_length;
    return command_line;
}

// The environment's segment is at PSP offset 2Ch; FS reaches it, as the
// compiler never uses that register.
char dos_environment_byte(size_t offset)
{
    uint16_t segment = *(const uint16_t *)&psp[0x2C];
    if (segment == 0 || offset > 0x7FFF)
        return '\0';
    char c;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(c)
                 : "r"(segment), "r"((uint32_t)offset)
                 : "memory");
    return c;
}

void dos_heap_area(void **base, size_t *size)
{
    *base = __heap_start;
    *size = (size_t)(heap_end - __heap_start);
}

// INT 21h 37h/00h: get the switch character.
int dos_get_switch_char(uint8_t *ch)
{
    regs r = {0x3700, 0, 0, 0};
    int21(r);
    if ((r.ax & 0xFF) == 0xFF)      // a DOS without the function
        return DOS_ERR_INVALID_FUNCTION;
    *ch = (uint8_t)r.dx;
    return 0;
}

// INT 21h 25h/23h: set the Ctrl-Break vector (DS:DX).
void dos_ignore_break(void)
{
    uint16_t ax = 0x2523;
    asm volatile("int $0x21" : "+a"(ax) : "d"(near((const void *)break_handler)) : "memory");
}

// INT 21h 35h/24h: get the critical-error vector (ES:BX); INT 21h 25h/24h:
// set it (DS:DX).
void dos_fail_critical_errors(bool own_calls_only)
{
    uint16_t ax = 0x3524, offset, segment;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %%dx\n\tpopw %%es"
                 : "+a"(ax), "=b"(offset), "=d"(segment)
                 :
                 : "memory");
    previous_critical_handler[0] = offset;
    previous_critical_handler[1] = segment;
    critical_own_calls_only = own_calls_only;
    ax = 0x2524;
    asm volatile("int $0x21" : "+a"(ax) : "d"(near((const void *)critical_error_handler)) : "memory");
}

// INT 21h 48h: allocate memory, asking for more than there can be.
int dos_largest_free_block(uint16_t *paragraphs)
{
    regs r = {0x4800, 0xFFF0, 0, 0};
    if (!int21(r)) {
        // Granted after all: give it back and report it.
        uint16_t segment = r.ax;
        uint16_t ax = 0x4900;   // INT 21h 49h: free the block at ES
        asm volatile("pushw %%es\n\tmovw %1, %%es\n\tint $0x21\n\tpopw %%es"
                     : "+a"(ax)
                     : "r"(segment)
                     : "cc", "memory");
        *paragraphs = 0xFFF0;
        return 0;
    }
    *paragraphs = r.bx;
    return DOS_ERR_NO_MEMORY;
}

// INT 21h 4Bh/00h: load and execute a program.
int dos_exec(const char *path, const dos_exec_block *block)
{
    uint32_t r = dos_exec_call(near(path), near(block));
    return (r & 0x10000) ? (int)(r & 0xFFFF) : 0;
}

// Hands the EXEC to BATRUN's resident part (start.S), which copies the
// path, the parameter block and the held output into its own storage.
int dos_exec_last(const char *path, const dos_exec_block *block)
{
    const uint8_t *held;
    size_t held_length = rt_stdout_held(&held);
    if (str_len(path) < (size_t)resident_path_size && held_length <= (size_t)resident_held_size)
        resident_exec(near(path), near(block), (uint32_t)held_length << 16 | near(held));
    return dos_exec(path, block);
}

// INT 21h 3Dh: open a file.
int dos_open(const char *path, uint8_t access, int *handle)
{
    regs r = {(uint16_t)(0x3D00 | access), 0, 0, near(path)};
    if (int21(r))
        return r.ax;
    *handle = r.ax;
    return 0;
}

// INT 21h 3Ch: create a file.
int dos_create(const char *path, uint16_t attributes, int *handle)
{
    regs r = {0x3C00, 0, attributes, near(path)};
    if (int21(r))
        return r.ax;
    *handle = r.ax;
    return 0;
}

// INT 21h 3Fh: read from a handle.
int dos_read(int handle, void *buf, uint16_t size, uint16_t *done)
{
    regs r = {0x3F00, (uint16_t)handle, size, near(buf)};
    if (int21(r))
        return r.ax;
    *done = r.ax;
    return 0;
}

// INT 21h 40h: write to a handle.
int dos_write(int handle, const void *buf, uint16_t size, uint16_t *done)
{
    regs r = {0x4000, (uint16_t)handle, size, near(buf)};
    if (int21(r))
        return r.ax;
    *done = r.ax;
    return 0;
}

// INT 21h 3Eh: close a handle.
int dos_close(int handle)
{
    regs r = {0x3E00, (uint16_t)handle, 0, 0};
    return status(r);
}

// INT 21h 44h/00h: get device information.
int dos_device_info(int handle, uint16_t *info)
{
    regs r = {0x4400, (uint16_t)handle, 0, 0};
    if (int21(r))
        return r.ax;
    *info = r.dx;
    return 0;
}

namespace {

// INT 21h 19h: the current drive, 0 for A:.
uint8_t current_drive(void)
{
    regs r = {0x1900, 0, 0, 0};
    int21(r);
    return (uint8_t)r.ax;
}

// INT 21h 47h takes no size for its buffer, and DOSes differ in what they
// write there: MS-DOS at most 64 bytes, DOSBox about 80, DOSBox-X up to
// 251.  It gets 256 bytes, and what comes back counts only when it ends
// within them.
const size_t DIRECTORY_ROOM = 256;

// INT 21h 47h: "D:\" and the drive's current directory into out, which has
// room for size bytes.
int drive_directory(uint8_t drive, char *out, size_t size)
{
    if (size < 3 + DIRECTORY_ROOM)
        return DOS_ERR_NO_MEMORY;
    out[0] = (char)('A' + drive);
    out[1] = ':';
    out[2] = '\\';
    uint16_t ax = 0x4700;
    bool carry;
    asm volatile("int $0x21"
                 : "=@ccc"(carry), "+a"(ax)
                 : "d"((uint16_t)(drive + 1)), "S"(near(out + 3))
                 : "memory");
    if (carry)
        return ax;
    for (size_t i = 3; i < 3 + DIRECTORY_ROOM; i++)
        if (out[i] == '\0')
            return 0;
    return DOS_ERR_NO_MEMORY;
}

}  // namespace

int dos_current_directory(char *out, size_t size)
{
    return drive_directory(current_drive(), out, size);
}

int dos_absolute_path(const char *path, char *out, size_t size)
{
    bool has_drive = ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':';
    const char *rest = has_drive ? path + 2 : path;
    if (rest[0] == '\\' || rest[0] == '/') {
        if (str_len(path) + 1 > size)
            return DOS_ERR_NO_MEMORY;
        str_copy(out, path);
        return 0;
    }
    uint8_t drive = has_drive ? (uint8_t)((path[0] | 0x20) - 'a') : current_drive();
    if (int err = drive_directory(drive, out, size))
        return err;
    size_t at = str_len(out);
    if (at + 1 + str_len(rest) + 1 > size)
        return DOS_ERR_NO_MEMORY;
    if (at > 3)
        out[at++] = '\\';
    str_copy(out + at, rest);
    return 0;
}

// INT 21h 3Bh: change the current directory.
int dos_chdir(const char *path)
{
    regs r = {0x3B00, 0, 0, near(path)};
    return status(r);
}

// INT 21h 41h: delete a file.
int dos_delete(const char *path)
{
    regs r = {0x4100, 0, 0, near(path)};
    return status(r);
}

// INT 21h 56h: rename a file; DS:DX the old name, ES:DI the new one.
int dos_rename(const char *old_path, const char *new_path)
{
    uint16_t ax = 0x5600;
    bool carry;
    asm volatile("int $0x21"
                 : "=@ccc"(carry), "+a"(ax)
                 : "d"(near(old_path)), "D"(near(new_path))
                 : "memory");
    return carry ? ax : 0;
}

// INT 21h 4Ch: terminate with a return code.
void dos_terminate(uint8_t code)
{
    asm volatile("int $0x21" : : "a"((uint16_t)(0x4C00 | code)));
    for (;;)
        ;
}
