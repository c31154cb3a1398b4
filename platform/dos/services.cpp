// The DOS services over INT 21h, for the real-mode .COM programs of both
// builds.  Each service sets the registers DOS wants and makes the one call
// that start.asm provides; a set carry flag turns AX into the error code.
//
// The program is one segment: CS = DS = ES = SS, and a pointer's low 16
// bits are its offset there.
#include "start.h"
#include "../dos_services.h"
#include "../../runtime/internal.h"
#include "../../runtime/rt.h"

int program_main(int argc, char **argv);

namespace {

uint16_t offset_in_segment(const void *p)
{
    return (uint16_t)(uintptr_t)p;
}

#if defined(DOS_KEEPS_LAST_ERROR)
// The error code of the last call that failed, for dos_last_error.
uint16_t last_error;

// What critical_error_code holds while no critical error has been met:
// DOS gives the handler a code of 0 to 0Ch in DI's low byte.
const uint16_t NO_CRITICAL_ERROR = 0xFFFF;

// INT 21h with *r: whether it failed, the error code then kept in
// last_error as well as in r->ax.  Where a critical error met the call,
// its code tells more than the call's error (83 for a Fail answer on
// MS-DOS, path not found on FreeDOS): that is kept, in DOS's numbers.
bool failed(dos_regs *r)
{
    critical_error_code = NO_CRITICAL_ERROR;
    if (!dos_int21(r))
        return false;
    last_error = critical_error_code != NO_CRITICAL_ERROR
                     ? (uint16_t)(DOS_ERR_WRITE_PROTECT + (critical_error_code & 0xFF))
                     : r->ax;
    return true;
}
#else
bool failed(dos_regs *r)
{
    return dos_int21(r) != 0;
}
#endif

// A call with AX, BX, CX and DX whose only result is the carry flag and
// the error code in AX.
int status(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    dos_regs r = {ax, bx, cx, dx, 0, 0, 0};
    return failed(&r) ? r.ax : 0;
}

// A call that returns a value in AX: the value goes to *out.
int value(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t *out)
{
    dos_regs r = {ax, bx, cx, dx, 0, 0, 0};
    if (failed(&r))
        return r.ax;
    *out = r.ax;
    return 0;
}

}  // namespace

static uint8_t *heap_end;
static char *command_line;
static size_t command_length;

// What the start-up adds to the program's own share of the heap
// (DOS_HEAP_SIZE) for a command line of length bytes: the list of its
// words, the output buffer when standard output is not a device (each with
// the 16 bytes the allocator adds) and a copy of the line with a NUL
// behind it.
static uint16_t startup_heap(size_t length, bool buffered)
{
    return (uint16_t)(RT_MAX_WORDS(length) * sizeof(char *) + 16 + (buffered ? RT_STDOUT_BUFFER + 16 : 0) + length + 1);
}

// Called by the start-up on the program's own stack.  Keeps the memory up
// to the end of the heap and hands every other paragraph back to DOS, for
// the programs that this one starts.
extern "C" void dos_main(void)
{
    size_t length = psp[0x80] <= 127 ? psp[0x80] : 127;
    uint16_t info = 0;
    bool buffered = dos_device_info(1, &info) == 0 && !(info & DOS_DEVICE_CHAR);
    // The heap must end inside the segment, below the last paragraph.
    uint32_t top = (uint32_t)offset_in_segment(__heap_start) + DOS_HEAP_SIZE + startup_heap(length, buffered);
    if (top > 0xFFF0u)
        no_memory();
    uint8_t *end = __heap_start + (size_t)(top - offset_in_segment(__heap_start));

    // INT 21h 4Ah: resize the program's block (ES = the PSP).
    if (status(0x4A00, (uint16_t)(offset_in_segment(end) / 16u + 1u), 0, 0) != 0)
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
    f.offset = offset_in_segment(p);
    f.segment = dos_data_segment();
    return f;
}

// The tail of up to 127 bytes, without the carriage return that may
// close it, as dos_main copied it.
char *dos_command_line(size_t *length)
{
    *length = command_length;
    return command_line;
}

// The environment's segment is at PSP offset 2Ch.
char dos_environment_byte(size_t offset)
{
    uint16_t segment = *(const uint16_t *)&psp[0x2C];
    if (segment == 0 || offset > 0x7FFF)
        return '\0';
    return (char)dos_far_byte(segment, (uint16_t)offset);
}

void dos_heap_area(void **base, size_t *size)
{
    *base = __heap_start;
    *size = (size_t)(heap_end - __heap_start);
}

// INT 21h 37h/00h: get the switch character.
int dos_get_switch_char(uint8_t *ch)
{
    dos_regs r = {0x3700, 0, 0, 0, 0, 0, 0};
    dos_int21(&r);
    if ((r.ax & 0xFF) == 0xFF)      // a DOS without the function
        return DOS_ERR_INVALID_FUNCTION;
    *ch = (uint8_t)r.dx;
    return 0;
}

// INT 21h 25h/23h: set the Ctrl-Break vector (DS:DX).
void dos_ignore_break(void)
{
    status(0x2523, 0, 0, offset_in_segment((const void *)break_handler));
}

// INT 21h 35h/24h: get the critical-error vector (ES:BX); INT 21h 25h/24h:
// set it (DS:DX).  Every call the program makes before its EXEC is its
// own: BATRUN's resident part puts the handler that tells the child's
// calls from its own in place when it runs the child (see resident_exec).
void dos_fail_critical_errors(bool own_calls_only)
{
    (void)own_calls_only;
    dos_regs r = {0x3524, 0, 0, 0, 0, 0, 0};
    dos_int21(&r);
    previous_critical_handler[0] = r.bx;
    previous_critical_handler[1] = r.es;
    status(0x2524, 0, 0, offset_in_segment((const void *)critical_error_handler));
}

// INT 21h 48h: allocate memory, asking for more than there can be.
int dos_largest_free_block(uint16_t *paragraphs)
{
    dos_regs r = {0x4800, 0xFFF0, 0, 0, 0, 0, 0};
    if (!dos_int21(&r)) {
        // Granted after all: give it back (INT 21h 49h: free the block at
        // ES) and report it.
        dos_regs f = {0x4900, 0, 0, 0, 0, 0, r.ax};
        dos_int21(&f);
        *paragraphs = 0xFFF0;
        return 0;
    }
    *paragraphs = r.bx;
    return DOS_ERR_NO_MEMORY;
}

#if defined(DOS_RUNS_CHILD)
namespace {

// The offset in the environment segment of a value equal to text, or 0
// when no variable has that value.
uint16_t environment_value(const char *text)
{
    size_t at = 0;
    while (dos_environment_byte(at) != '\0') {
        size_t end = at;
        while (dos_environment_byte(end) != '\0')
            end++;
        // "NAME=value": the value starts behind the first "=", and an
        // entry without one has none.
        size_t value = at;
        while (value < end && dos_environment_byte(value) != '=')
            value++;
        if (value < end) {
            value++;
            size_t i = 0;
            while (value + i < end && dos_environment_byte(value + i) == text[i])
                i++;
            if (value + i == end && text[i] == '\0')
                return (uint16_t)value;
        }
        at = end + 1;
    }
    return 0;
}

}  // namespace

// INT 21h 4Bh/00h, handed to BATRUN's resident part (start.asm), which
// only BATRUN carries.  Once it has handed over, the reason why DOS could
// not load the program can no longer be named: the usual ones, a file
// that is not there or a drive that is not ready, have been found by then
// (see platform_check_program).
// Everything it needs goes where the child cannot overwrite it: the
// parameter block, the first FCB and the command tail into the PSP, the
// held output into the PSP's last bytes, behind the tail, and the path is
// read in the environment, where COMSPEC's value stands.  Neither of the
// refusals can happen: the path is COMSPEC's value, and BATRUN's prompt,
// all that it writes to standard output, fits beside the longest tail the
// prompt can give (a check when it is compiled); they keep a change
// elsewhere from overrunning the PSP.
int dos_exec_last(const char *path, const dos_exec_block *block)
{
    const uint8_t *held;
    size_t held_length = rt_stdout_held(&held);
    uint16_t path_at = environment_value(path);
    if (path_at == 0)
        return DOS_ERR_FILE_NOT_FOUND;
    const uint8_t *tail = (const uint8_t *)(uintptr_t)block->command_tail.offset;
    size_t tail_size = (size_t)tail[0] + 2;
    if (tail_size + held_length > EXEC_LAST_ROOM)
        return DOS_ERR_NO_MEMORY;

    mem_copy(&psp[0x80], tail, tail_size);
    mem_copy(&psp[0x6A], (const void *)(uintptr_t)block->fcb1.offset, 16);
    dos_exec_block *copy = (dos_exec_block *)&psp[0x5C];
    copy->environment_segment = block->environment_segment;
    copy->command_tail = dos_far_pointer(&psp[0x80]);
    copy->fcb1 = dos_far_pointer(&psp[0x6A]);
    copy->fcb2 = copy->fcb1;
    mem_copy(&psp[0x100 - held_length], held, held_length);
    resident_exec(path_at, (uint16_t)held_length);
}
#endif

// INT 21h 3Dh: open a file.
int dos_open(const char *path, uint8_t access, int *handle)
{
    uint16_t h = 0;
    int err = value((uint16_t)(0x3D00 | access), 0, 0, offset_in_segment(path), &h);
    if (err == 0)
        *handle = h;
    return err;
}

// INT 21h 3Ch: create a file.
int dos_create(const char *path, uint16_t attributes, int *handle)
{
    uint16_t h = 0;
    int err = value(0x3C00, 0, attributes, offset_in_segment(path), &h);
    if (err == 0)
        *handle = h;
    return err;
}

// INT 21h 3Fh: read from a handle.
int dos_read(int handle, void *buf, uint16_t size, uint16_t *done)
{
    return value(0x3F00, (uint16_t)handle, size, offset_in_segment(buf), done);
}

// INT 21h 40h: write to a handle.  DOS reports a full disk only by writing
// fewer bytes than asked.
int dos_write(int handle, const void *buf, uint16_t size, uint16_t *done)
{
    int err = value(0x4000, (uint16_t)handle, size, offset_in_segment(buf), done);
#if defined(DOS_KEEPS_LAST_ERROR)
    if (err == 0 && *done < size)
        last_error = DOS_ERR_DISK_FULL;
#endif
    return err;
}

// INT 21h 3Eh: close a handle.
int dos_close(int handle)
{
    return status(0x3E00, (uint16_t)handle, 0, 0);
}

// INT 21h 44h/00h: get device information.
int dos_device_info(int handle, uint16_t *info)
{
    dos_regs r = {0x4400, (uint16_t)handle, 0, 0, 0, 0, 0};
    if (dos_int21(&r))
        return r.ax;
    *info = r.dx;
    return 0;
}

namespace {

// INT 21h 19h: the current drive, 0 for A:.
uint8_t current_drive(void)
{
    dos_regs r = {0x1900, 0, 0, 0, 0, 0, 0};
    dos_int21(&r);
    return (uint8_t)r.ax;
}

// INT 21h 29h: parse a file name into an FCB (DS:SI the name, ES:DI the
// FCB); AL = FFh when the name's drive letter names no drive.  It asks
// nothing of the drive itself, so an empty floppy drive raises no
// critical error here.
bool drive_exists(const char *path)
{
    uint8_t fcb[37];
    dos_regs r = {0x2900, 0, 0, 0, offset_in_segment(path), offset_in_segment(fcb), 0};
    dos_int21(&r);
    return (r.ax & 0xFF) != 0xFF;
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
    dos_regs r = {0x4700, 0, 0, (uint16_t)(drive + 1), offset_in_segment(out + 3), 0, 0};
    if (failed(&r))
        return r.ax;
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
    // MS-DOS 2.00 answers 47h for a drive that is not there without an
    // error, leaving the buffer's old bytes in place of the directory: the
    // drive is looked at first, and a path on it is no path at all.
    if (has_drive && !drive_exists(path)) {
#if defined(DOS_KEEPS_LAST_ERROR)
        last_error = DOS_ERR_INVALID_DRIVE;
#endif
        return DOS_ERR_INVALID_DRIVE;
    }
    if (rest[0] == '\\' || rest[0] == '/') {
        if (str_len(path) + 1 > size)
            return DOS_ERR_NO_MEMORY;
        str_copy(out, path);
        return 0;
    }
    uint8_t drive = has_drive ? (uint8_t)((path[0] | 0x20) - 'a') : current_drive();
    int err = drive_directory(drive, out, size);
    if (err != 0)
        return err;
    size_t at = str_len(out);
    if (at + 1 + str_len(rest) + 1 > size)
        return DOS_ERR_NO_MEMORY;
    if (at > 3)
        out[at++] = '\\';
    str_copy(out + at, rest);
    return 0;
}

// INT 21h 1Ah: set the disk transfer address; 4Eh: find the first
// matching entry, which DOS puts there (its attributes at offset 21): on
// the stack, as DOS writes it only during the call.
int dos_find_first(const char *path, uint8_t *attributes)
{
    uint8_t found[43];
    status(0x1A00, 0, 0, offset_in_segment(found));
    uint16_t ax = 0;
    int err = value(0x4E00, 0, DOS_ATTR_DIRECTORY, offset_in_segment(path), &ax);
    if (err == 0)
        *attributes = found[21];
    return err;
}

// INT 21h 3Bh: change the current directory.
int dos_chdir(const char *path)
{
    return status(0x3B00, 0, 0, offset_in_segment(path));
}

// INT 21h 41h: delete a file.
int dos_delete(const char *path)
{
    return status(0x4100, 0, 0, offset_in_segment(path));
}

// INT 21h 56h: rename a file; DS:DX the old name, ES:DI the new one.
int dos_rename(const char *old_path, const char *new_path)
{
    dos_regs r = {0x5600, 0, 0, offset_in_segment(old_path), 0, offset_in_segment(new_path), 0};
    return failed(&r) ? r.ax : 0;
}

#if defined(DOS_KEEPS_LAST_ERROR)
int dos_last_error(void)
{
    return last_error;
}
#endif

// INT 21h 4Ch: terminate with a return code.
void dos_terminate(uint8_t code)
{
    status((uint16_t)(0x4C00 | code), 0, 0, 0);
    for (;;)
        ;
}
