// The simulated DOS behind platform/dos_services.h for the unit tests.
#include "sim_dos.h"
#include "../../runtime/internal.h"

#include <cctype>
#include <cstring>
#include <map>
#include <set>

namespace {

// One slot of the handle table, indexed by handle number; pos matters only for handles on files,
// since handle 0 reads through the machine's own stdin_pos and handles 1 and 2 append to out and
// err.
struct handle {
    // Closed slots are reused by new_handle; dos_close only clears this flag.
    bool open = false;
    bool device = false;
    bool readable = false;
    bool writable = false;
    // The canonical "D:\A\B" key into machine::files; dos_rename moves it along with the file.
    std::string path;       // the file, for handles on files
    // Offset of the next read or write; new_handle resets it to 0.
    size_t pos = 0;
};

// The whole simulated machine; sim_reset replaces it at once, so the drives, files, injected
// failures and hooks all go back to their defaults together.
struct machine {
    std::set<char> drives;
    char current_drive = 'C';
    // The path below the root without drive or leading backslash: "WORK\SUB" stands for
    // C:\WORK\SUB.
    std::map<char, std::string> cwd;        // "" is the root
    // Roots are stored as "C:" by sim_add_drive, which is what parent_of yields for a file in a
    // root, so resolve_file finds them.
    std::set<std::string> dirs;             // "C:\WORK", roots as "C:"
    // Canonical upper-case path to contents; directories never appear here.
    std::map<std::string, std::string> files;
    // sim_reset makes 20 slots; handles 0 to 2 are the standard ones and new_handle starts at 5.
    std::vector<handle> handles;
    std::string command_line;
    // Each entry followed by its NUL; reading past the end yields NUL, which closes the block.
    std::string environment;                // the DOS block
    std::string stdin_bytes;
    // Read offset for handle 0, kept apart from that handle's pos so sim_set_stdin can rewind it.
    size_t stdin_pos = 0;
    bool stdin_device = false;
    bool stdout_device = true;
    std::string out, err;
    uint8_t switch_char = '/';
    uint16_t free_block = 0xA000;
    int exec_result = 0;
    bool child_ended_by_break = false;
    bool ended_by_break = false;
    // The total bytes all files may hold; the default is in effect no limit.
    size_t capacity = (size_t)-1;
    // The area dos_heap_area hands to the run time; mem_in_use walks the same bytes.
    std::vector<unsigned char> heap = std::vector<unsigned char>(60000);
    // Counted by injected before any check, so calls that fail count too.
    int calls[SIM_SERVICE_COUNT] = {};
    int total_calls = 0;
    // 0 means the service never fails.
    int fail_nth[SIM_SERVICE_COUNT] = {};
    bool fail_on[SIM_SERVICE_COUNT] = {};
    int fail_error[SIM_SERVICE_COUNT] = {};
    std::function<void(int)> after_call;
    std::function<void(const sim_exec_record &)> on_exec;
    std::vector<sim_exec_record> execs;
    // -1 until the program installs the handler; then the total call count at its first install.
    int break_handler_after = -1;
    int critical_handler_after = -1;
    bool critical_own_calls_only = false;
    // Kept by done from any failing service and left in place by later successes, as
    // DOS_ERR_DISK_FULL from a short write also is.
    int last_error = 0;
    uint8_t critical_error = 0;
    bool partial_chdir = false;
};

// The one machine that every service and every sim_ function works on.
machine m;

// A drive byte of 0 followed by eleven blanks for name and extension; dos_exec compares both FCBs
// against these 12 bytes.
const uint8_t blank_fcb_bytes[12] = {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// Counts the call and tells whether it is one that is set to fail.
int injected(sim_service s)
{
    // The count rises before the test, so with fail_nth 2 the second call fails; with fail_on set
    // the second and every later call fail, and the first never does.
    m.calls[s]++;
    m.total_calls++;
    int n = m.fail_nth[s];
    if (n > 0 && (m.calls[s] == n || (m.fail_on[s] && m.calls[s] > n)))
        return m.fail_error[s];
    return 0;
}

// Every service ends through here so that the crash-point hook sees the
// state that the call left behind.
int done(int result)
{
    // Only failures are kept, so a success does not wipe the code a program asks for afterwards.
    if (result != 0)
        m.last_error = result;
    if (m.after_call)
        m.after_call(m.total_calls);
    return result;
}

// Names are compared in upper case, which makes the simulated file system case-blind.
std::string upper(std::string s)
{
    for (char &c : s)
        c = (char)toupper((unsigned char)c);
    return s;
}

bool is_sep(char c)
{
    return c == '/' || c == '\\';
}

// Resolves a path into "D:\A\B" (or "D:" for a root).  Returns 0 or the
// DOS error code.
int resolve(const std::string &path_in, std::string *out)
{
    // "c:work\..\tmp" with an empty cwd on C becomes parts WORK, then none, then TMP, giving
    // "C:\TMP".
    std::string path = upper(path_in);
    char drive = m.current_drive;
    size_t i = 0;
    // A drive prefix is checked against the known drives before anything else, so "Q:\X" fails as
    // an invalid drive even if the rest is fine.
    if (path.size() >= 2 && path[1] == ':' && isalpha((unsigned char)path[0])) {
        drive = path[0];
        i = 2;
        if (!m.drives.count(drive))
            return DOS_ERR_INVALID_DRIVE;
    }
    // Only an entirely empty path fails here; "C:" alone goes on and resolves to C's current
    // directory.
    if (path.empty())
        return DOS_ERR_PATH_NOT_FOUND;
    std::vector<std::string> parts;
    // A separator right after the optional drive starts at the root; otherwise the parts start
    // from that drive's current directory, split on backslashes.
    if (i < path.size() && is_sep(path[i])) {
        i++;
    } else {
        std::string c = m.cwd[drive];
        size_t j = 0;
        while (j < c.size()) {
            size_t k = c.find('\\', j);
            if (k == std::string::npos)
                k = c.size();
            parts.push_back(c.substr(j, k - j));
            j = k + 1;
        }
    }
    // The loop runs up to size inclusive so the last part, after the final separator, is handled;
    // empty parts from doubled or trailing separators are skipped.
    while (i <= path.size()) {
        size_t k = i;
        while (k < path.size() && !is_sep(path[k]))
            k++;
        std::string part = path.substr(i, k - i);
        // ".." above the root fails instead of staying at the root.
        if (part == "..") {
            if (parts.empty())
                return DOS_ERR_PATH_NOT_FOUND;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            // Wildcards, the other listed characters and embedded NULs in any part fail as a
            // missing path.
            if (part.find_first_of("*?<>|\"") != std::string::npos || part.find('\0') != std::string::npos)
                return DOS_ERR_PATH_NOT_FOUND;
            parts.push_back(part);
        }
        i = k + 1;
    }
    // A root comes out as the two bytes "D:", which callers tell apart by size 2.
    std::string r(1, drive);
    r += ':';
    for (const std::string &p : parts)
        r += "\\" + p;
    *out = r;
    return 0;
}

// "C:\A\B" gives "C:\A" and "C:\A" gives "C:"; "C:" has no backslash and comes back unchanged.
std::string parent_of(const std::string &canon)
{
    size_t k = canon.rfind('\\');
    return k == std::string::npos ? canon : canon.substr(0, k);
}

// Resolves a path that names a file: its directory must exist.
int resolve_file(const char *path, std::string *canon)
{
    // Beyond resolve, a root or an existing directory is access denied, and a file whose directory
    // is not in dirs is path not found.
    int e = resolve(path, canon);
    if (e != 0)
        return e;
    if (canon->size() == 2 || m.dirs.count(*canon))
        return DOS_ERR_ACCESS_DENIED;
    if (!m.dirs.count(parent_of(*canon)))
        return DOS_ERR_PATH_NOT_FOUND;
    return 0;
}

// Returns the lowest closed slot from 5 up, so handles 0 to 4 are never handed out, or -1 when all
// slots are open.
int new_handle(const std::string &canon, bool readable, bool writable)
{
    for (size_t h = 5; h < m.handles.size(); h++) {
        if (!m.handles[h].open) {
            handle &x = m.handles[h];
            // The whole slot is reset so a reused slot starts at position 0 and is no device.
            x = handle();
            x.open = true;
            x.readable = readable;
            x.writable = writable;
            x.path = canon;
            return (int)h;
        }
    }
    return -1;
}

// nullptr for a number outside the table or a closed slot.
handle *get_handle(int h)
{
    if (h < 0 || (size_t)h >= m.handles.size() || !m.handles[h].open)
        return nullptr;
    return &m.handles[h];
}

// The bytes all files hold together, checked against capacity when a write grows a file.
size_t disk_used()
{
    size_t n = 0;
    for (auto &f : m.files)
        n += f.second.size();
    return n;
}

}  // namespace

// ---- the services --------------------------------------------------------

dos_far_ptr dos_far_pointer(const void *p)
{
    dos_far_ptr f;
    f.address = p;
    return f;
}

// The pointer stays valid until sim_set_command_line replaces the string; length excludes the NUL.
char *dos_command_line(size_t *length)
{
    *length = m.command_line.size();
    return &m.command_line[0];     // std::string keeps a NUL behind its bytes
}

char dos_environment_byte(size_t offset)
{
    return offset < m.environment.size() ? m.environment[offset] : '\0';
}

void dos_heap_area(void **base, size_t *size)
{
    *base = m.heap.data();
    *size = m.heap.size();
}

// A failure injected here lets a test stand for a DOS without function 37h.
int dos_get_switch_char(uint8_t *ch)
{
    if (int e = injected(SIM_SWITCH_CHAR))
        return done(e);
    *ch = m.switch_char;
    return done(0);
}

// Only the first install is recorded, as the number of service calls made before it.
void dos_ignore_break(void)
{
    if (m.break_handler_after < 0)
        m.break_handler_after = m.total_calls;
}

// The call count is recorded only at the first install, while own_calls_only takes the value of
// the latest call.
void dos_fail_critical_errors(bool own_calls_only)
{
    if (m.critical_handler_after < 0)
        m.critical_handler_after = m.total_calls;
    m.critical_own_calls_only = own_calls_only;
}

// On success the size is filled in and the result is still DOS_ERR_NO_MEMORY, as when DOS is asked
// for more memory than it has and reports the largest block it could give.
int dos_largest_free_block(uint16_t *paragraphs)
{
    if (int e = injected(SIM_FREE_BLOCK))
        return done(e);
    *paragraphs = m.free_block;
    return done(DOS_ERR_NO_MEMORY);
}

// The program's last act: where DOS reports that the child was ended by
// Ctrl-C, the program ends the same way (on DOS its resident part raises
// the Ctrl-Break that ends it), which is noted here.
int dos_exec_last(const char *path, const dos_exec_block *block)
{
    // ended_by_break is set only when the EXEC itself succeeded and the child was set up to end by
    // Ctrl-C.
    int e = dos_exec(path, block);
    if (e == 0 && m.child_ended_by_break)
        m.ended_by_break = true;
    return e;
}

int dos_exec(const char *path, const dos_exec_block *block)
{
    if (int e = injected(SIM_EXEC))
        return done(e);
    // The record is kept before the path is checked, so an EXEC that fails on a missing file or on
    // exec_result still appears in sim_exec_calls; an injected failure leaves none.
    sim_exec_record r;
    r.path = path;
    const uint8_t *tail = (const uint8_t *)block->command_tail.address;
    // The tail is the count byte, that many bytes and the closing CR: a count of 10 takes 12
    // bytes.
    r.tail.assign((const char *)tail, tail[0] + 2u);
    r.environment_segment = block->environment_segment;
    r.fcbs_blank = block->fcb1.address && block->fcb2.address &&
                   memcmp(block->fcb1.address, blank_fcb_bytes, 12) == 0 &&
                   memcmp(block->fcb2.address, blank_fcb_bytes, 12) == 0;
    // The child's environment is copied from the machine's block; environment_segment is only
    // recorded.
    r.environment = m.environment;
    r.stdout_before = m.out.size();
    m.execs.push_back(r);
    std::string canon;
    // The file is checked as dos_open would check it, so a missing directory or file reports path
    // or file not found before exec_result is even looked at.
    int e = resolve_file(path, &canon);
    if (e == 0 && !m.files.count(canon))
        e = DOS_ERR_FILE_NOT_FOUND;
    if (e == 0)
        e = m.exec_result;
    // The hook runs only for a child that loads, and before done, so its writes come before the
    // after_call hook sees the call.
    if (e == 0 && m.on_exec)
        m.on_exec(r);
    return done(e);
}

int dos_open(const char *path, uint8_t access, int *h)
{
    if (int e = injected(SIM_OPEN))
        return done(e);
    std::string canon;
    if (int e = resolve_file(path, &canon))
        return done(e);
    if (!m.files.count(canon))
        return done(DOS_ERR_FILE_NOT_FOUND);
    // Read access gives a read-only handle, write access a write-only one, and any other code
    // both.
    int n = new_handle(canon, access != DOS_OPEN_WRITE, access != DOS_OPEN_READ);
    if (n < 0)
        return done(DOS_ERR_TOO_MANY_OPEN);
    *h = n;
    return done(0);
}

int dos_create(const char *path, uint16_t attributes, int *h)
{
    (void)attributes;
    if (int e = injected(SIM_CREATE))
        return done(e);
    std::string canon;
    if (int e = resolve_file(path, &canon))
        return done(e);
    // The handle is taken before the file is emptied, so when all slots are open an existing file
    // keeps its bytes.
    int n = new_handle(canon, true, true);
    if (n < 0)
        return done(DOS_ERR_TOO_MANY_OPEN);
    m.files[canon].clear();
    *h = n;
    return done(0);
}

int dos_read(int h, void *buf, uint16_t size, uint16_t *count)
{
    if (int e = injected(SIM_READ))
        return done(e);
    handle *x = get_handle(h);
    if (x == nullptr)
        return done(DOS_ERR_INVALID_HANDLE);
    if (!x->readable)
        return done(DOS_ERR_ACCESS_DENIED);
    // Handle 0 reads the standard input bytes at stdin_pos; any other readable handle reads its
    // file at its own position.
    const std::string &src = h == 0 ? m.stdin_bytes : m.files[x->path];
    size_t &pos = h == 0 ? m.stdin_pos : x->pos;
    // With a 10-byte file at position 8 and size 512, n is 2; at or past the end n is 0, a success
    // with count 0.
    size_t n = pos < src.size() ? std::min<size_t>(size, src.size() - pos) : 0;
    memcpy(buf, src.data() + pos, n);
    pos += n;
    *count = (uint16_t)n;
    return done(0);
}

int dos_write(int h, const void *buf, uint16_t size, uint16_t *count)
{
    if (int e = injected(SIM_WRITE))
        return done(e);
    handle *x = get_handle(h);
    if (x == nullptr)
        return done(DOS_ERR_INVALID_HANDLE);
    if (!x->writable)
        return done(DOS_ERR_ACCESS_DENIED);
    const char *p = (const char *)buf;
    // Standard output and error append whole writes and are never limited by capacity.
    if (h == 1 || h == 2) {
        (h == 1 ? m.out : m.err).append(p, size);
        *count = size;
        return done(0);
    }
    std::string &f = m.files[x->path];
    // room is what the capacity still allows beyond every file's current bytes, this file
    // included.
    size_t room = m.capacity - std::min(m.capacity, disk_used());
    size_t grow = x->pos + size > f.size() ? x->pos + size - f.size() : 0;
    // With capacity 100, 95 bytes used and a 10-byte write that grows the file by all 10, room is
    // 5 and n is 5.
    size_t n = grow > room ? size - (grow - room) : size;
    if (x->pos + n > f.size())
        f.resize(x->pos + n);
    memcpy(&f[x->pos], p, n);
    x->pos += n;
    *count = (uint16_t)n;
    // A short write still succeeds with its short count, but DOS_ERR_DISK_FULL is left for
    // dos_last_error.
    if (n < size)
        m.last_error = DOS_ERR_DISK_FULL;
    return done(0);
}

// A close that fails (its data did not reach the disk) still frees the
// handle, as there is nothing more a program could do with it.
int dos_close(int h)
{
    // The call is counted and its failure chosen before the handle is checked, and an open handle
    // is freed whichever way the call goes.
    int e = injected(SIM_CLOSE);
    handle *x = get_handle(h);
    if (x == nullptr)
        return done(DOS_ERR_INVALID_HANDLE);
    x->open = false;
    return done(e);
}

int dos_device_info(int h, uint16_t *info)
{
    if (int e = injected(SIM_DEVICE_INFO))
        return done(e);
    handle *x = get_handle(h);
    if (x == nullptr)
        return done(DOS_ERR_INVALID_HANDLE);
    // Standard input as a console is 0x81 and standard output 0x82, both with the device bit; when
    // redirected they read as 0x02, a file on drive C, and a file handle reports its drive number
    // from 0 for A.
    if (h == 0)
        *info = m.stdin_device ? 0x81 : 0x02;
    else if (h == 1)
        *info = m.stdout_device ? 0x82 : 0x02;
    else if (h == 2)
        *info = 0x82;
    else
        *info = (uint16_t)(x->path[0] - 'A');
    return done(0);
}

// Neither counted nor failable, and it leaves last_error alone; size must have room for the NUL.
int dos_current_directory(char *out, size_t size)
{
    std::string r = sim_cwd(m.current_drive);
    if (r.size() + 1 > size)
        return DOS_ERR_NO_MEMORY;
    memcpy(out, r.c_str(), r.size() + 1);
    return 0;
}

// No check that the path exists: "x.bat" with cwd "WORK" on C gives "C:\WORK\x.bat", case kept; a
// path starting with a separator comes back exactly as given, without a drive added.
int dos_absolute_path(const char *path, char *out, size_t size)
{
    std::string p = path;
    bool has_drive = p.size() >= 2 && isalpha((unsigned char)p[0]) && p[1] == ':';
    std::string rest = has_drive ? p.substr(2) : p;
    std::string r;
    char drive = has_drive ? (char)toupper((unsigned char)p[0]) : m.current_drive;
    // A drive that is not there fails, also under an absolute path, and
    // DOS keeps the code.
    if (!m.drives.count(drive))
        return m.last_error = DOS_ERR_INVALID_DRIVE;
    if (!rest.empty() && is_sep(rest[0])) {
        r = p;
    } else {
        r = std::string(1, drive) + ":\\" + m.cwd[drive];
        if (!m.cwd[drive].empty())
            r += "\\";
        r += rest;
    }
    if (r.size() + 1 > size)
        return DOS_ERR_NO_MEMORY;
    memcpy(out, r.c_str(), r.size() + 1);
    return 0;
}

// As MS-DOS 4.00 answers: a missing drive, like a missing directory, is
// "path not found".
int dos_find_first(const char *path, uint8_t *attributes)
{
    // A root, a bad path and a missing name all answer path not found; a file has attributes 0.
    if (int e = injected(SIM_FIND_FIRST))
        return done(e);
    std::string canon;
    if (resolve(path, &canon) != 0 || canon.size() <= 2)
        return done(DOS_ERR_PATH_NOT_FOUND);
    if (m.dirs.count(canon))
        *attributes = DOS_ATTR_DIRECTORY;
    else if (m.files.count(canon))
        *attributes = 0;
    else
        return done(DOS_ERR_PATH_NOT_FOUND);
    return done(0);
}

// A root always succeeds; the current drive never changes, only that drive's cwd.
int dos_chdir(const char *path)
{
    if (int e = injected(SIM_CHDIR))
        return done(e);
    std::string canon;
    if (int e = resolve(path, &canon))
        return done(e);
    if (canon.size() > 2 && !m.dirs.count(canon)) {
        if (m.partial_chdir) {
            // The deepest directory on the way that is there.
            std::string reached = parent_of(canon);
            // With C:\A present, a partial change to C:\A\B\C climbs from C:\A\B to C:\A and
            // leaves cwd "A", yet still reports path not found.
            while (reached.size() > 2 && !m.dirs.count(reached))
                reached = parent_of(reached);
            m.cwd[canon[0]] = reached.size() > 2 ? reached.substr(3) : "";
        }
        return done(DOS_ERR_PATH_NOT_FOUND);
    }
    m.cwd[canon[0]] = canon.size() > 2 ? canon.substr(3) : "";
    return done(0);
}

int dos_delete(const char *path)
{
    if (int e = injected(SIM_DELETE))
        return done(e);
    std::string canon;
    if (int e = resolve_file(path, &canon))
        return done(e);
    if (!m.files.erase(canon))
        return done(DOS_ERR_FILE_NOT_FOUND);
    return done(0);
}

// Both names must be valid file names; then a change of drive, a missing source and an existing
// target fail in that order, and open handles on the file follow it to its new name.
int dos_rename(const char *old_path, const char *new_path)
{
    if (int e = injected(SIM_RENAME))
        return done(e);
    std::string from, to;
    if (int e = resolve_file(old_path, &from))
        return done(e);
    if (int e = resolve_file(new_path, &to))
        return done(e);
    if (from[0] != to[0])
        return done(DOS_ERR_NOT_SAME_DEVICE);
    if (!m.files.count(from))
        return done(DOS_ERR_FILE_NOT_FOUND);
    if (m.files.count(to))
        return done(DOS_ERR_ACCESS_DENIED);
    m.files[to] = m.files[from];
    m.files.erase(from);
    for (handle &x : m.handles)
        if (x.open && x.path == from)
            x.path = to;
    return done(0);
}

void dos_terminate(uint8_t code)
{
    (void)code;
    abort();    // the tests end programs through sim_run
}

// ---- set-up and inspection -------------------------------------------------

const char *sim_service_name(sim_service s)
{
    // Listed in the order of the sim_service values, which index it.
    static const char *const names[SIM_SERVICE_COUNT] = {
        "switch-char", "free-block", "exec", "open", "create", "read",
        "write", "close", "device-info", "chdir", "delete", "rename", "find-first",
    };
    return names[s];
}

// Handles 0 to 2 are open devices: 0 read-only, 1 and 2 write-only; drive C is added with its root
// current.
void sim_reset()
{
    m = machine();
    m.handles.resize(20);
    for (int h = 0; h < 3; h++) {
        m.handles[h].open = true;
        m.handles[h].device = true;
        m.handles[h].readable = h == 0;
        m.handles[h].writable = h != 0;
    }
    sim_add_drive('C');
}

// Adding a drive again puts its current directory back at the root.
void sim_add_drive(char letter)
{
    letter = (char)toupper((unsigned char)letter);
    m.drives.insert(letter);
    m.dirs.insert(std::string(1, letter) + ":");
    m.cwd[letter] = "";
}

void sim_set_partial_chdir(bool partial)
{
    m.partial_chdir = partial;
}

void sim_set_current_drive(char letter)
{
    m.current_drive = (char)toupper((unsigned char)letter);
}

// The parent need not exist; a path that does not resolve is ignored.
void sim_mkdir(const std::string &path)
{
    std::string canon;
    if (resolve(path, &canon) == 0)
        m.dirs.insert(canon);
}

// Like creating the file: its directory must exist.
void sim_write_file(const std::string &path, const std::string &bytes)
{
    // A path that fails resolve_file writes nothing, and no service call is counted.
    std::string canon;
    if (resolve_file(path.c_str(), &canon) == 0)
        m.files[canon] = bytes;
}

// A directory is no file here.
bool sim_file_exists(const std::string &path)
{
    std::string canon;
    return resolve(path, &canon) == 0 && m.files.count(canon) != 0;
}

// A missing file reads as "", the same as an empty one.
std::string sim_read_file(const std::string &path)
{
    std::string canon;
    if (resolve(path, &canon) != 0 || !m.files.count(canon))
        return "";
    return m.files[canon];
}

// The root gives "C:\".
std::string sim_cwd(char drive)
{
    drive = (char)toupper((unsigned char)drive);
    return std::string(1, drive) + ":\\" + m.cwd[drive];
}

char sim_current_drive()
{
    return m.current_drive;
}

void sim_set_command_line(const std::string &line) { m.command_line = line; }

// An empty list gives an empty block, whose first byte already reads as NUL.
void sim_set_environment(const std::vector<std::string> &entries)
{
    m.environment.clear();
    for (const std::string &e : entries)
        m.environment += e + '\0';
}

// Rewinds the read position, so a test can hand in new input between runs.
void sim_set_stdin(const std::string &bytes, bool device)
{
    m.stdin_bytes = bytes;
    m.stdin_pos = 0;
    m.stdin_device = device;
}

void sim_set_stdout_device(bool device) { m.stdout_device = device; }
void sim_set_switch_char(uint8_t ch) { m.switch_char = ch; }
void sim_set_largest_free_block(uint16_t paragraphs) { m.free_block = paragraphs; }
void sim_set_exec_result(int error) { m.exec_result = error; }
void sim_set_child_ended_by_break(bool ended) { m.child_ended_by_break = ended; }
bool sim_ended_by_break() { return m.ended_by_break; }
void sim_set_disk_capacity(size_t bytes) { m.capacity = bytes; }
// Replaces the area with zeros, and the area may then lie elsewhere, so the run time takes it up
// afresh only at its next start.
void sim_set_heap_size(size_t bytes) { m.heap.assign(bytes, 0); }

// The start is rounded up and the end rounded down to RT_HEAP_ALIGN, then the walk steps header by
// header, each header followed by its block's size bytes, adding the sizes of blocks in use.
size_t mem_in_use(void)
{
    // The heap's bounds in the area, as rt_heap_init aligns them.
    uintptr_t start = ((uintptr_t)m.heap.data() + RT_HEAP_ALIGN - 1) / RT_HEAP_ALIGN * RT_HEAP_ALIGN;
    uintptr_t end = start + (m.heap.size() - (start - (uintptr_t)m.heap.data())) / RT_HEAP_ALIGN * RT_HEAP_ALIGN;
    size_t total = 0;
    // An area with room for no more than a header holds no blocks.
    if (end - start <= RT_HEAP_HEADER)
        return total;
    for (uintptr_t at = start; at < end;) {
        const rt_heap_block *b = (const rt_heap_block *)at;
        if (b->used)
            total += b->size;
        at += RT_HEAP_HEADER + b->size;
    }
    return total;
}

// As DOS's critical-error handler would have been given it, for a call
// that fails with DOS_ERR_FAIL_ON_INT24.
void sim_set_critical_error(uint8_t code) { m.critical_error = code; }

// A Fail answer to a critical error reports DOS_ERR_WRITE_PROTECT plus the handler's code, so code
// 2 gives the drive-not-ready code the tests expect.
int dos_last_error(void)
{
    if (m.last_error == DOS_ERR_FAIL_ON_INT24)
        return DOS_ERR_WRITE_PROTECT + m.critical_error;
    return m.last_error;
}

// nth 0 turns failures of that service off again.
void sim_fail(sim_service service, int nth, bool from_then_on, int error)
{
    m.fail_nth[service] = nth;
    m.fail_on[service] = from_then_on;
    m.fail_error[service] = error;
}

int sim_calls(sim_service service) { return m.calls[service]; }
int sim_break_handler_installed_after() { return m.break_handler_after; }
int sim_critical_handler_installed_after() { return m.critical_handler_after; }
bool sim_critical_handler_own_calls_only() { return m.critical_own_calls_only; }
int sim_total_calls() { return m.total_calls; }
void sim_set_after_call(std::function<void(int)> hook) { m.after_call = std::move(hook); }
void sim_set_on_exec(std::function<void(const sim_exec_record &)> hook) { m.on_exec = std::move(hook); }
const std::vector<sim_exec_record> &sim_exec_calls() { return m.execs; }
std::string sim_stdout() { return m.out; }
std::string sim_stderr() { return m.err; }

// Counts only slots from 5 up, the ones programs open.
int sim_open_file_handles()
{
    int n = 0;
    for (size_t h = 5; h < m.handles.size(); h++)
        n += m.handles[h].open;
    return n;
}

// Unlike dos_find_first, a root counts as a directory here.
bool sim_is_directory(const std::string &path)
{
    std::string canon;
    return resolve(path, &canon) == 0 && (canon.size() == 2 || m.dirs.count(canon) != 0);
}

// In map order, that is sorted by path.
sim_file_set sim_files()
{
    return sim_file_set(m.files.begin(), m.files.end());
}

// Open handles keep the paths they name.
void sim_replace_files(const sim_file_set &files)
{
    m.files = std::map<std::string, std::string>(files.begin(), files.end());
}

// Each program starts with the three standard handles open, as DOS hands
// them to it; what it writes is kept until the next run.
int sim_run(main_routine main_fn)
{
    // Reopens the standard handles in case the last program closed them; standard input, its
    // position and the files carry over from the run before.
    for (int h = 0; h < 3; h++)
        m.handles[h].open = true;
    m.out.clear();
    m.err.clear();
    return rt_run(main_fn);
}
