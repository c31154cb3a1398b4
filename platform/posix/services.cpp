// The DOS services stood in for by POSIX calls, so that the programs run on
// a host.  Names are passed to the host as they stand.  A directory change
// holds only for the program itself: a host process cannot change the
// directory of the shell that started it.
#include "../dos_services.h"
#include "../../runtime/internal.h"

#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// What the services keep for the run (the copies of the command line and
// the environment, the heap's area, the paths they hold on to) comes from
// a store in the program's own data while it lasts: a run that stays in it
// never calls the allocator, which would first ask the system for memory
// and random bytes of its own.  Whatever does not fit comes from malloc.
union {
    unsigned char bytes[320 * 1024];
    long double alignment;
} store;
size_t store_used;
// Room left in front of the heap's area for the paths the services keep
// once the run has begun: on the page that the copies of the command line
// and the environment touched already, as each page touched first costs
// a fault.
size_t later_room_at;
size_t later_room_left;

// Always inlined, so that the compiler sees how large each block is and
// the fortified copies into it check their bounds.
inline __attribute__((always_inline)) void *keep(size_t n)
{
    size_t rounded = (n + 15) / 16 * 16;
    if (rounded >= n && rounded <= later_room_left) {
        void *p = store.bytes + later_room_at;
        later_room_at += rounded;
        later_room_left -= rounded;
        return p;
    }
    if (rounded >= n && rounded <= sizeof store.bytes - store_used) {
        void *p = store.bytes + store_used;
        store_used += rounded;
        return p;
    }
    return malloc(n);
}

// A copy of the n bytes at s and a NUL, or null.
char *keep_copy(const char *s, size_t n)
{
    char *copy = (char *)keep(n + 1);
    if (copy != nullptr) {
        memcpy(copy, s, n);
        copy[n] = '\0';
    }
    return copy;
}

// Gives back what keep gave: the store's bytes stay taken until the run
// ends.
void let_go(void *p)
{
    if (p != nullptr && ((unsigned char *)p < store.bytes || (unsigned char *)p >= store.bytes + sizeof store.bytes))
        free(p);
}

// The system's reason for the last failure, for platform_failure_reason: 0 when
// that failure was none of the system's (a lock that no longer holds).
int failure_errno;
// The DOS code of the last failure, for dos_last_error.
int failure_code;

// A failure that the system reported as e, with the DOS code that stands
// for it.
int failed(int code, int e)
{
    failure_errno = e;
    failure_code = code;
    return code;
}

int dos_code_of(int e)
{
    switch (e) {
    case ENOENT: return DOS_ERR_FILE_NOT_FOUND;
    case ENOTDIR: return DOS_ERR_PATH_NOT_FOUND;
    case EMFILE: case ENFILE: return DOS_ERR_TOO_MANY_OPEN;
    case EBADF: return DOS_ERR_INVALID_HANDLE;
    case ENOMEM: case E2BIG: return DOS_ERR_NO_MEMORY;
    case ENOEXEC: return DOS_ERR_BAD_FORMAT;
    case EXDEV: return DOS_ERR_NOT_SAME_DEVICE;
    case EIO: case ENOSPC: case EFBIG: return DOS_ERR_WRITE_FAULT;
    default: return DOS_ERR_ACCESS_DENIED;
    }
}

int dos_error(int e)
{
    return failed(dos_code_of(e), e);
}

char *command_line;
size_t command_line_length;

// The descriptor the shell functions asked the directory to go to, -1
// where they did not ask; and whether the last byte written to standard
// output and to standard error (handles 1 and 2) left a line open.
int shell_answer_handle = -1;
// Whether that descriptor is a file the functions read back from its start.
bool shell_answer_rewound;
bool line_open[3];
// Copies of handles 1 and 2, which the run time closes before the program
// ends, for the line ends written after that.
int line_handle[3] = {-1, -1, -1};

// The descriptor that the variable names: its decimal number, of a
// descriptor that is open; -1 for anything else.
int answer_handle_of(const char *value)
{
    if (value == nullptr || *value < '0' || *value > '9')
        return -1;
    long n = 0;
    for (; *value >= '0' && *value <= '9' && n < 100000; value++)
        n = n * 10 + (*value - '0');
    if (*value != '\0' || n > 100000 || fcntl((int)n, F_GETFD) < 0)
        return -1;
    return (int)n;
}

// The functions opened the answer's descriptor on a new file called name,
// for this call only, and read the answer from its start
// (host_rewind_shell_answer).  The name is removed at once, before anything
// can stop the program, and the shell keeps reading the file by its
// descriptor.  Where the name no longer leads to that very file (a link
// put in its place, which the shell may have followed), nothing is written
// there nor removed: the program answers no one.
void take_answer_file(const char *name)
{
    struct stat opened, named;
    if (fstat(shell_answer_handle, &opened) != 0 || !S_ISREG(opened.st_mode))
        return;
    if (lstat(name, &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
        shell_answer_handle = -1;
        return;
    }
    unlink(name);
    shell_answer_rewound = true;
}

// Writes the bytes as they stand, as many as the system takes.
void write_all(int handle, const char *bytes, size_t n)
{
    while (n > 0) {
        ssize_t done = write(handle, bytes, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return;
        bytes += done;
        n -= (size_t)done;
    }
}
char *environment_block;

// An interrupt or a quit that ended the last command, which this program
// passes on by ending through the same signal (see dos_exec_last).
int child_signal;
int end_signal;

// The lock file that platform_lock_file holds open, and its path; the
// directory that holds it, open and locked too, or -1.
int lock_fd = -1;
char *lock_path;
int locked_directory_fd = -1;

// The file this program created last (the scratch file), while it is open,
// and its path; whether anything was written to it; and how the wait for
// the disk went when it was closed (see dos_close): -1 when there was none,
// else what sync_fd returned, with the system's reason for a failure.
int created_fd = -1;
char *created_path;
bool created_written;
int created_sync = -1;
int created_sync_errno;

// Whether the open file fd is the file at path, and not one that was
// removed or replaced meanwhile.
bool is_file_at(int fd, const char *path)
{
    struct stat open_file, named;
    return fstat(fd, &open_file) == 0 && lstat(path, &named) == 0 && open_file.st_dev == named.st_dev &&
           open_file.st_ino == named.st_ino;
}

// fsync, again when a signal broke in.  A file system on which the
// operation means nothing (EINVAL) has nothing to wait for.
int sync_fd(int fd)
{
    while (fsync(fd) != 0) {
        if (errno == EINVAL)
            return 0;
        if (errno != EINTR)
            return dos_error(errno);
    }
    return 0;
}

// Puts the data of the file at path on the disk before it gets its new
// name, so that a machine that stops after the rename never finds the name
// on an empty or partly written file.  The scratch file was waited for
// when it was closed, through the descriptor it was written by, and that
// wait's result stands: a second open would not learn of a write that the
// disk lost before it (the system reports such a loss once, to the
// descriptors open at the time).  Any other file is opened again for it.
int sync_file(const char *path)
{
    if (created_sync >= 0 && created_path != nullptr && strcmp(path, created_path) == 0)
        return created_sync == 0 ? 0 : failed(created_sync, created_sync_errno);
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return dos_error(errno);
    int err = sync_fd(fd);
    close(fd);
    return err;
}

// A rename is an entry of the directory: it reaches the disk when the
// directory does.  By then the rename is done and cannot be taken back, so
// a failure here changes nothing that could be reported.
// The directory that holds the file at path, opened for reading, or -1.
int open_directory_of(const char *path)
{
    const char *slash = strrchr(path, '/');
    char *dir = slash == nullptr ? keep_copy(".", 1) : slash == path ? keep_copy("/", 1)
                                                                    : keep_copy(path, (size_t)(slash - path));
    if (dir == nullptr)
        return -1;
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    let_go(dir);
    return fd;
}

// Whether path names a file in the directory that holds the lock file.
bool is_in_locked_directory(const char *path)
{
    if (locked_directory_fd < 0 || lock_path == nullptr)
        return false;
    const char *slash = strrchr(path, '/');
    const char *lock_slash = strrchr(lock_path, '/');
    return slash != nullptr && lock_slash != nullptr && slash - path == lock_slash - lock_path &&
           memcmp(path, lock_path, (size_t)(slash - path)) == 0;
}

// The stack's files lie beside the lock file, whose directory is open and
// locked already: that descriptor serves, and no second open is needed.
void sync_directory_of(const char *path)
{
    if (is_in_locked_directory(path)) {
        sync_fd(locked_directory_fd);
        return;
    }
    int fd = open_directory_of(path);
    if (fd >= 0) {
        sync_fd(fd);
        close(fd);
    }
}

}  // namespace

// Joins the arguments with blanks, as DOS would hand them over in the
// command tail, and copies the environment into a DOS environment block.
void posix_startup(int argc, char **argv)
{
    size_t n = 0;
    for (int i = 1; i < argc; i++)
        n += strlen(argv[i]) + 1;
    command_line = (char *)keep(n + 1);
    size_t at = 0;
    for (int i = 1; command_line != nullptr && i < argc; i++) {
        command_line[at++] = ' ';
        size_t len = strlen(argv[i]);
        memcpy(command_line + at, argv[i], len);
        at += len;
    }
    command_line_length = at;
    shell_answer_handle = answer_handle_of(getenv(SHELL_ANSWER_VARIABLE));
    if (shell_answer_handle >= 0) {
        const char *answer_file = getenv(SHELL_ANSWER_FILE_VARIABLE);
        if (answer_file != nullptr && *answer_file != '\0')
            take_answer_file(answer_file);
        line_handle[1] = fcntl(1, F_DUPFD_CLOEXEC, 3);
        line_handle[2] = fcntl(2, F_DUPFD_CLOEXEC, 3);
    }

    size_t env_size = 1;
    for (char **e = environ; *e != nullptr; e++)
        env_size += strlen(*e) + 1;
    environment_block = (char *)keep(env_size);
    if (environment_block != nullptr) {
        char *p = environment_block;
        for (char **e = environ; *e != nullptr; e++) {
            size_t len = strlen(*e) + 1;
            memcpy(p, *e, len);
            p += len;
        }
        *p = '\0';
    }
}

char *dos_command_line(size_t *length)
{
    static char empty[1];
    *length = command_line ? command_line_length : 0;
    return command_line ? command_line : empty;
}

char dos_environment_byte(size_t offset)
{
    return environment_block ? environment_block[offset] : '\0';
}

void dos_heap_area(void **base, size_t *size)
{
    // Room for the list of the words of the command line besides the
    // strings and buffers of the programs themselves.
    static void *area;
    static size_t area_size;
    if (area == nullptr) {
        const size_t room = 512;
        if (sizeof store.bytes - store_used >= room) {
            later_room_at = store_used;
            later_room_left = room;
            store_used += room;
        }
        area_size = 256 * 1024 + RT_MAX_WORDS(command_line_length) * sizeof(char *);
        area = keep(area_size);
        if (area == nullptr)
            area_size = 0;
    }
    *base = area;
    *size = area_size;
}

dos_far_ptr dos_far_pointer(const void *p)
{
    dos_far_ptr f;
    f.address = p;
    return f;
}

int dos_get_switch_char(uint8_t *ch)
{
    *ch = '/';
    return 0;
}

// A host has no Ctrl-Break vector: an interrupt signal ends the program as
// the user asks, and a failed call is reported by the call itself.
void dos_ignore_break(void)
{
}

void dos_fail_critical_errors(bool own_calls_only)
{
    (void)own_calls_only;
}

int dos_largest_free_block(uint16_t *paragraphs)
{
    *paragraphs = 0xFFFF;   // a host has memory to spare
    return DOS_ERR_NO_MEMORY;
}

// Starts the command processor with "-c" and the command text from the
// tail, up to its first carriage return, and waits for it.
// A host process keeps its memory while its child runs: the last EXEC is
// an ordinary one.
//
// A command ended by an interrupt or a quit ends this program by the same
// signal once it has written what it holds, as the command would have ended
// the caller: a script that runs it stops, as it would for the command
// itself.  Every other outcome keeps exit code 0.
// The system's exec refuses a file that is no program, with its reason.
int platform_check_program(const char *path)
{
    (void)path;
    return 0;
}

int dos_exec_last(const char *path, const dos_exec_block *block)
{
    int err = dos_exec(path, block);
    end_signal = child_signal;
    return err;
}

int dos_exec(const char *path, const dos_exec_block *block)
{
    const uint8_t *tail = (const uint8_t *)block->command_tail.address;
    size_t count = tail[0];
    size_t text_length = count >= 3 ? count - 3 : 0;
    const char *text = (const char *)tail + 4;
    const void *cr = memchr(text, '\r', text_length);
    if (cr != nullptr)
        text_length = (const char *)cr - text;
    char *command = keep_copy(text, text_length);
    if (command == nullptr)
        return DOS_ERR_NO_MEMORY;

    // While the child runs, an interrupt or a quit from the terminal is
    // the child's to handle, and this program waits for it whatever the
    // child does: both signals are ignored here until the child has ended,
    // and the child gets them as they were when this program started.
    struct sigaction ignore, old_int, old_quit;
    memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    sigset_t restore;
    sigemptyset(&restore);
    if (old_int.sa_handler != SIG_IGN)
        sigaddset(&restore, SIGINT);
    if (old_quit.sa_handler != SIG_IGN)
        sigaddset(&restore, SIGQUIT);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setsigdefault(&attr, &restore);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    // The text goes behind "--", so that a text starting with "-" is a
    // command and not the shell's options.
    char *child_argv[] = {(char *)path, (char *)"-c", (char *)"--", command, nullptr};
    pid_t pid;
    int err = posix_spawn(&pid, path, nullptr, &attr, child_argv, environ);
    posix_spawnattr_destroy(&attr);
    let_go(command);
    child_signal = 0;
    if (err == 0) {
        int status;
        pid_t ended;
        while ((ended = waitpid(pid, &status, 0)) < 0 && errno == EINTR)
            ;
        if (ended == pid && WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGQUIT))
            child_signal = WTERMSIG(status);
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    return err != 0 ? dos_error(err) : 0;
}

int dos_open(const char *path, uint8_t access, int *handle)
{
    int flags = access == DOS_OPEN_READ ? O_RDONLY : access == DOS_OPEN_WRITE ? O_WRONLY : O_RDWR;
    int fd = open(path, flags | O_CLOEXEC);
    if (fd < 0)
        return dos_error(errno);
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        return failed(DOS_ERR_ACCESS_DENIED, EISDIR);   // DOS opens no directory as a file
    }
    *handle = fd;
    return 0;
}

// The files the programs create are the user's alone: the stack is a list
// of the user's directories.  A symbolic link in the file's place is
// refused: in a directory that others can write, it could name any file
// that the user may write.
int dos_create(const char *path, uint16_t attributes, int *handle)
{
    (void)attributes;
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return dos_error(errno);   // a directory too: no file can be made there
    let_go(created_path);
    created_path = keep_copy(path, strlen(path));
    created_fd = created_path != nullptr ? fd : -1;
    created_written = false;
    created_sync = -1;
    *handle = fd;
    return 0;
}

int dos_read(int handle, void *buf, uint16_t size, uint16_t *done)
{
    ssize_t n;
    while ((n = read(handle, buf, size)) < 0 && errno == EINTR)
        ;
    if (n < 0)
        return failed(DOS_ERR_READ_FAULT, errno);
    *done = (uint16_t)n;
    return 0;
}

// Like DOS, a full disk shows as fewer bytes written, not as an error.
int dos_write(int handle, const void *buf, uint16_t size, uint16_t *done)
{
    const char *p = (const char *)buf;
    size_t left = size;
    if (shell_answer_handle >= 0 && (handle == 1 || handle == 2) && size > 0) {
        // A message starts on a line of its own, and so does the output
        // after one.
        int other = 3 - handle;
        if (line_open[other]) {
            write_all(other, "\n", 1);
            line_open[other] = false;
        }
        line_open[handle] = p[size - 1] != '\n';
    }
    while (left > 0) {
        ssize_t n = write(handle, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != ENOSPC && errno != EFBIG)
            return dos_error(errno);
        if (n <= 0) {
            failure_errno = n < 0 ? errno : ENOSPC;
            break;
        }
        p += n;
        left -= (size_t)n;
    }
    *done = (uint16_t)(size - left);
    if (handle == created_fd && left < size)
        created_written = true;
    return 0;
}

// The scratch file, once something was written to it, is waited for until
// it is on the disk before it is closed, as the rename that puts it in the
// stack's place must never give the name to data that a power cut would
// lose; through this descriptor, which spares opening it again for that.
// How the wait went is told by the rename (see sync_file), which a failed
// wait stops.  An empty scratch file is only ever removed: no wait.
int dos_close(int handle)
{
    if (handle == created_fd) {
        created_fd = -1;
        if (created_written) {
            created_sync = sync_fd(handle);
            created_sync_errno = failure_errno;
        }
    }
    return close(handle) == 0 ? 0 : dos_error(errno);
}

// A terminal counts as the console; anything else, /dev/null included, as
// a file.  isatty tells a handle that is not open apart by its reason.
int dos_device_info(int handle, uint16_t *info)
{
    if (isatty(handle)) {
        *info = DOS_DEVICE_CHAR;
        return 0;
    }
    if (errno == EBADF)
        return DOS_ERR_INVALID_HANDLE;
    *info = 0;
    return 0;
}

namespace {

// Whether pwd names the current directory as the user reached it, through
// symbolic links: an absolute path with no "." or ".." component that
// leads to the current directory itself (the test that "pwd -L" makes of
// PWD).  A PWD left over from another directory, or one that a program
// set carelessly, fails it.
bool is_logical_path_here(const char *pwd)
{
    if (pwd == nullptr || pwd[0] != '/')
        return false;
    const char *p = pwd;
    while (*p != '\0') {
        while (*p == '/')
            p++;
        const char *name = p;
        while (*p != '\0' && *p != '/')
            p++;
        if (name[0] == '.' && (p - name == 1 || (p - name == 2 && name[1] == '.')))
            return false;
    }
    struct stat named, here;
    return stat(pwd, &named) == 0 && stat(".", &here) == 0 && named.st_dev == here.st_dev &&
           named.st_ino == here.st_ino;
}

}  // namespace

// The directory as the user sees it: PWD where it passes the test above
// (a directory reached through a symbolic link keeps the link's path),
// else the path the system makes of it, free of links.
int dos_current_directory(char *out, size_t size)
{
    const char *pwd = getenv("PWD");
    if (is_logical_path_here(pwd) && strlen(pwd) < size) {
        strcpy(out, pwd);
        return 0;
    }
    return getcwd(out, size) != nullptr ? 0 : dos_error(errno);
}

int dos_absolute_path(const char *path, char *out, size_t size)
{
    size_t n = strlen(path);
    if (path[0] == '/') {
        if (n + 1 > size)
            return DOS_ERR_NO_MEMORY;
        memcpy(out, path, n + 1);
        return 0;
    }
    if (getcwd(out, size) == nullptr)
        return dos_error(errno);
    size_t at = strlen(out);
    if (at + 1 + n + 1 > size)
        return DOS_ERR_NO_MEMORY;
    out[at++] = '/';
    memcpy(out + at, path, n + 1);
    return 0;
}

int dos_find_first(const char *path, uint8_t *attributes)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return dos_error(errno);
    *attributes = S_ISDIR(st.st_mode) ? DOS_ATTR_DIRECTORY : 0;
    return 0;
}

int dos_chdir(const char *path)
{
    return chdir(path) == 0 ? 0 : dos_error(errno);
}

int dos_delete(const char *path)
{
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode))
        return failed(DOS_ERR_ACCESS_DENIED, EISDIR);
    if (unlink(path) != 0)
        return dos_error(errno);
    // Like a rename, a removal reaches the disk with the directory: a stack
    // that was popped empty or cleared must not come back after a crash.
    sync_directory_of(path);
    return 0;
}

// DOS refuses a new name that exists; so does this.  Where the system can
// refuse in the rename itself, no other process can slip in between a look
// and the rename; elsewhere the lock keeps the other programs out.  The
// file reaches the disk before its new name does.
int dos_rename(const char *old_path, const char *new_path)
{
    if (int err = sync_file(old_path))
        return err;
#if defined(RENAME_NOREPLACE)
    if (renameat2(AT_FDCWD, old_path, AT_FDCWD, new_path, RENAME_NOREPLACE) == 0) {
        sync_directory_of(new_path);
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return dos_error(errno);
#endif
    struct stat st;
    if (lstat(new_path, &st) == 0)
        return failed(DOS_ERR_ACCESS_DENIED, EEXIST);
    if (rename(old_path, new_path) != 0)
        return dos_error(errno);
    sync_directory_of(new_path);
    return 0;
}

// One rename replaces the file: there is no moment without it.  The lock
// keeps the other programs from writing either file meanwhile; it is
// looked at last thing before the rename, after the wait for the disk.
int dos_replace_file(const char *from, const char *to)
{
    int err = sync_file(from);
    if (err == 0 && platform_lock_held() == DOS_ERR_ACCESS_DENIED)
        return failed(DOS_ERR_LOCK_VIOLATION, 0);
    if (err == 0 && rename(from, to) != 0)
        err = dos_error(errno);
    if (err != 0) {
        unlink(from);
        return err;
    }
    sync_directory_of(to);
    return 0;
}

namespace {

// A lock file can be removed while a program holds it, and the next
// program would then lock a new one and run at the same time.  So the
// directory is locked as well, after the lock file, by every program in
// that order: it cannot go while the stack lies in it, and whoever holds
// it holds the stack, whichever lock file the program locked on its way.
// Returns the locked directory's descriptor, or -1 where the file system
// locks no directory: there the lock file alone is checked, when it is
// taken and again before the stack is replaced.
int lock_directory_of(const char *path)
{
    int fd = open_directory_of(path);
    if (fd < 0)
        return -1;
    int r;
    while ((r = flock(fd, LOCK_EX)) != 0 && errno == EINTR)
        ;
    if (r == 0)
        return fd;
    close(fd);
    return -1;
}

}  // namespace

// The lock file is opened for writing where the user may write it, as a
// network file system takes an exclusive lock only on such a file, and
// else for reading, which is all that flock needs: another user's lock
// file, or a read-only one, still locks.  A symbolic link in its place is
// refused.  Where the directory cannot be locked, a lock file removed or
// replaced while this program waited locks nothing: the lock is taken
// again on the file now at the path.  The descriptors stay open, and the
// locks held, until the process ends.
int platform_lock_file(const char *path)
{
    for (;;) {
        int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            // Where no lock file is there to be read, the reason is the
            // first one: the directory could not be written.
            int refused = errno;
            fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT)
                errno = refused;
        }
        if (fd < 0)
            return dos_error(errno);
        int err = 0;
        while (flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                err = dos_error(errno);
                break;
            }
        }
        if (err == 0) {
            int directory_fd = lock_directory_of(path);
            if (directory_fd >= 0 || is_file_at(fd, path)) {
                lock_fd = fd;
                locked_directory_fd = directory_fd;
                lock_path = keep_copy(path, strlen(path));
                return lock_path != nullptr ? 0 : DOS_ERR_NO_MEMORY;
            }
        }
        close(fd);
        if (err != 0)
            return err;
    }
}

int platform_lock_held(void)
{
    if (lock_fd < 0 || lock_path == nullptr)
        return failed(DOS_ERR_INVALID_HANDLE, 0);
    if (locked_directory_fd >= 0)
        return 0;
    return is_file_at(lock_fd, lock_path) ? 0 : failed(DOS_ERR_ACCESS_DENIED, 0);
}

namespace {

// Makes each missing directory of path, up to its last "/", with mode 700:
// the stack's place is the user's alone, and so are the directories that
// lead to it when this program is the first to need them.  A failure is
// left for the caller to report, with its reason: returned as the errno of
// the mkdir that failed, or 0.
int make_directories(char *path)
{
    for (char *p = path + 1; *p != '\0'; p++) {
        if (*p != '/' || p[-1] == '/')
            continue;
        *p = '\0';
        int r = mkdir(path, 0700);
        *p = '/';
        if (r != 0 && errno != EEXIST)
            return errno;
    }
    return 0;
}

}  // namespace

// The user's state directory: XDG_STATE_HOME, else ~/.local/state.  A
// relative value is no place (it would move with the pop's change of
// directory), so it counts as unset.
int platform_default_stack_dir(const char **dir)
{
    static char *place;
    if (place == nullptr) {
        const char *state = getenv("XDG_STATE_HOME");
        const char *home = getenv("HOME");
        const char *base, *below;
        if (state != nullptr && state[0] == '/') {
            base = state;
            below = "/dirstack/";
        } else if (home != nullptr && home[0] == '/') {
            base = home;
            below = "/.local/state/dirstack/";
        } else {
            return failed(DOS_ERR_PATH_NOT_FOUND, 0);
        }
        size_t n = strlen(base);
        place = (char *)keep(n + strlen(below) + 1);
        if (place == nullptr)
            return failed(DOS_ERR_NO_MEMORY, ENOMEM);
        memcpy(place, base, n);
        strcpy(place + n, below);
        make_directories(place);
    }
    *dir = place;
    return 0;
}

int host_make_stack_dir(const char *dir)
{
    char *path = keep_copy(dir, strlen(dir));
    if (path == nullptr)
        return failed(DOS_ERR_NO_MEMORY, ENOMEM);
    int made = make_directories(path);
    let_go(path);
    struct stat st;
    if (stat(dir, &st) != 0)
        return dos_error(made != 0 ? made : errno);
    return S_ISDIR(st.st_mode) ? 0 : failed(DOS_ERR_PATH_NOT_FOUND, ENOTDIR);
}

int host_shell_answer_handle(void)
{
    return shell_answer_handle;
}

void host_rewind_shell_answer(void)
{
    if (shell_answer_rewound)
        lseek(shell_answer_handle, 0, SEEK_SET);
}

void host_end_open_lines(void)
{
    for (int handle = 1; handle <= 2; handle++)
        if (line_open[handle] && line_handle[handle] >= 0)
            write_all(line_handle[handle], "\n", 1);
}

bool host_is_text(const char *name)
{
    static bool locale_taken;
    if (!locale_taken) {
        setlocale(LC_CTYPE, "");
        locale_taken = true;
    }
    return mbstowcs(nullptr, name, 0) != (size_t)-1;
}

int dos_last_error(void)
{
    return failure_code;
}

const char *platform_failure_reason(void)
{
    return failure_errno != 0 ? strerror(failure_errno) : nullptr;
}

void dos_terminate(uint8_t code)
{
    if (end_signal != 0) {
        signal(end_signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, end_signal);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(end_signal);
    }
    _exit(code);
}
