// The steps that dirback and dirpush share: where the stack file, its
// scratch file and the lock file lie, taking the stack, ending a rewrite,
// and writing the messages about them, in each program's own words:
// dirback's, pop_messages, here, and dirpush's, stack_messages, in its
// file.  Walking the entries is in entries.cpp.
#include "stack.h"
#include "../platform/dos_services.h"

// dirback's messages about the stack's files, which dirpush's -b (DOS /B)
// gives too, as it speaks as dirback does.
const stack_texts pop_messages = {
    "dirback: not enough memory",
    "dirback: can't read stack",
    HOST_TEXT("dirback: can't make %s"),
    "dirback: can't read %s",
    "dirback: can't rewrite %s",
    "dirback: can't lock %s",
    "dirback: can't lock stack",
    HOST_TEXT("dirback: DIRSTACK_DIR is not an absolute path: %s"),
    "dirback: TMPDIR %s: invalid drive",
    "dirback: TMPDIR %s: path not found",
    // The way back in the words of the system's own command.
#if defined(STACK_DIR_VARIABLE)
    HOST_TEXT("dirback: stack left in %s; mv it to dirstack.$$$"),
#else
    "dirback: stack left in %s; REN it to DIRSTACK.$$$",
#endif
};

char *stack_dir;
char *stack_path;
char *scratch_path;
char *lock_path;

namespace {

bool is_separator(char c)
{
    return c == '/' || (STACK_SEPARATOR == '\\' && c == '\\');
}

// Makes every run of separators in dir one, so that the paths and the
// messages that name them hold none doubled: "/tmp//x/" for "/tmp//x//".
void tidy(char *dir)
{
    char *to = dir;
    for (const char *from = dir; *from != '\0'; from++)
        if (!is_separator(*from) || to == dir || !is_separator(to[-1]))
            *to++ = *from;
    *to = '\0';
}

char *join(const char *dir, const char *name)
{
    char *path = (char *)mem_alloc(str_len(dir) + str_len(name) + 1);
    if (path == nullptr)
        return nullptr;
    str_copy(path, dir);
    return str_append(path, name);
}

}  // namespace

int form_stack_paths(void)
{
    char *dir = nullptr;
#if defined(STACK_DIR_VARIABLE)
    // On a host the stack's own variable comes first, and names a place
    // that is made when missing, as the default place is.
    dir = env_lookup(STACK_DIR_VARIABLE);
    bool own_place = dir != nullptr && dir[0] != '\0';
    if (!own_place) {
        mem_free(dir);
        dir = env_lookup("TMPDIR");
    }
#else
    dir = env_lookup("TMPDIR");
#endif
    // An empty TMPDIR names no directory.  On DOS it means the root of the
    // current drive, which is where the stack lies without TMPDIR too; on a
    // host it must not send the stack to the root either.
    if (dir != nullptr && dir[0] == '\0') {
        mem_free(dir);
        dir = nullptr;
    }
    if (dir == nullptr) {
        // The platform's own place ends in a separator and, on a host, is
        // absolute; on DOS it is the root of whatever drive is current.
        const char *home;
        if (platform_default_stack_dir(&home) != 0)
            return STACK_NO_PLACE;
        dir = (char *)home;
    } else {
#if defined(STACK_DIR_VARIABLE)
        // A relative place would give each directory a stack of its own.
        if (own_place && !is_separator(dir[0])) {
            stack_dir = dir;
            return STACK_RELATIVE_DIR;
        }
#endif
        tidy(dir);
        size_t n = str_len(dir);
        if (!is_separator(dir[n - 1])) {
            char *grown = (char *)mem_resize(dir, n + 2);
            if (grown == nullptr)
                return STACK_NO_MEMORY;
            dir = grown;
            dir[n] = STACK_SEPARATOR;
            dir[n + 1] = '\0';
        }
        // The pop changes the current directory before it rewrites the
        // stack, so a directory given relative to the current one is fixed
        // now, while it still means what the user meant.  When it cannot
        // be (the current directory is too deep to be named, or its drive
        // is not there), the same name would mean another directory after
        // the change: the stack is left alone.
        // A drive that is not there is named as such; MS-DOS 2.00 would
        // answer a question about its current directory without an error.
        char *absolute = path_absolute(dir);
        if (absolute == nullptr) {
            stack_dir = dir;
            return STACK_DOS_REASONS && dos_last_error() == DOS_ERR_INVALID_DRIVE ? STACK_NO_DRIVE : STACK_NO_PLACE;
        }
        mem_free(dir);
        dir = absolute;
    }
    stack_dir = dir;
#if defined(STACK_DIR_VARIABLE)
    if (own_place && host_make_stack_dir(dir) != 0)
        return STACK_NO_DIR;
#endif
    stack_path = join(stack_dir, STACK_FILE_NAME);
    scratch_path = join(stack_dir, STACK_SCRATCH_NAME);
    lock_path = join(stack_dir, STACK_LOCK_NAME);
    return stack_path != nullptr && scratch_path != nullptr && lock_path != nullptr ? STACK_TAKEN
                                                                                    : STACK_NO_MEMORY;
}

#if STACK_DOS_REASONS
// DOS gives only an error code: its words for it.
const char *failure_reason(void)
{
    return dos_reason();
}
#else
const char *failure_reason(void)
{
    return platform_failure_reason();
}
#endif

// The pop's messages, which dirback and dirpush's -b write.
const char POP_CANT_CHANGE[] = "dirback: can't change path";
const char POP_EMPTY[] = "dirback: Directory stack empty";

int fail_with(const char *message, const char *word)
{
    put_message(message, word, nullptr);
    return 1;
}

int fail_with_reason(const char *message, const char *word)
{
    put_message(message, word, failure_reason());
    return 1;
}

int fail_on_file(const char *message, const char *path)
{
    const char *reason = failure_reason();
    put_message(message, reason == nullptr ? "stack" : path, reason);
    return 1;
}

int take_stack(void)
{
    if (int formed = form_stack_paths())
        return formed;
    // Where other programs run at the same time, a second pop or push waits
    // here until this one has put the new stack in place.  Without the lock
    // another program could rewrite the stack at the same time, so the
    // stack is not touched.
    return file_lock(lock_path) == 0 ? STACK_TAKEN : STACK_NO_LOCK;
}

int fail(const char *message)
{
    stream_puts(message, std_err());
    return 1;
}

#if RT_FIRST_BUFFER
namespace {

// The rest past the first piece, through a large chunk: a function of its
// own, so that the chunk takes room on the stack only for a rest that
// outgrew the first piece.  Its first read tops the first piece up to a
// whole chunk, so that the new stack is written in whole chunks from its
// start, as the file system takes them best.
RT_NOINLINE void copy_large(stream *from, stream *to, stream *echo, size_t first)
{
    char chunk[RT_COPY_CHUNK];
    size_t want = sizeof chunk - first;
    size_t n;
    while ((n = stream_read(chunk, want, from)) > 0) {
        stream_write(chunk, n, to);
        if (echo != nullptr)
            stream_write(chunk, n, echo);
        want = sizeof chunk;
    }
}

}  // namespace

bool copy_rest(stream *from, stream *to, stream *echo)
{
    // A small first piece: a small stack is then copied without touching
    // memory that it does not fill (see RT_FIRST_BUFFER).
    char first[RT_FIRST_BUFFER];
    size_t n = stream_read(first, sizeof first, from);
    stream_write(first, n, to);
    if (echo != nullptr)
        stream_write(first, n, echo);
    if (n == sizeof first)
        copy_large(from, to, echo, n);
    return n > 0;
}
#else
bool copy_rest(stream *from, stream *to, stream *echo)
{
    char chunk[RT_COPY_CHUNK];
    bool copied = false;
    size_t n;
    while ((n = stream_read(chunk, sizeof chunk, from)) > 0) {
        stream_write(chunk, n, to);
        if (echo != nullptr)
            stream_write(chunk, n, echo);
        copied = true;
    }
    return copied;
}
#endif

int end_rewrite(stream *stack, stream *scratch, bool remains)
{
    bool read_failed = stack != nullptr && stream_error(stack);
    if (stack != nullptr)
        stream_close(stack);
    bool written = stream_close(scratch) == 0;
    if (read_failed || !written) {
        file_delete(scratch_path);
        return read_failed ? REWRITE_NOT_READ : REWRITE_NOT_WRITTEN;
    }
    // Once the lock file has been removed, another program may have taken
    // a lock on a new one and be rewriting the stack: both files are that
    // program's now, and are left alone.
    if (remains) {
        // Without a stack that was read, the new stack gets the name only
        // if nothing has it: a stack file that could not be opened is kept.
        int put = stack != nullptr ? file_replace(scratch_path, stack_path) : file_rename(scratch_path, stack_path);
        if (put == 0)
            return REWRITE_DONE;
        return file_lock_held() != 0 ? REWRITE_LOCK_LOST : REWRITE_NOT_PUT;
    }
    // Nothing remains: the stack file goes, and the empty scratch file.
    if (file_lock_held() != 0)
        return REWRITE_LOCK_LOST;
    if (file_delete(stack_path) != 0) {
        file_delete(scratch_path);
        return REWRITE_NOT_PUT;
    }
    file_delete(scratch_path);
    return REWRITE_DONE;
}

// TMPDIR as the user would name it, without the separator that the paths
// put behind it, but a root's ("C:\\", "\\") kept.
const char *stack_dir_named(void)
{
    size_t n = str_len(stack_dir);
    if (n > 1 && !(STACK_DOS_REASONS && stack_dir[n - 2] == ':'))
        stack_dir[n - 1] = '\0';
    return stack_dir;
}

int fail_to_take(const stack_texts &texts, int taken)
{
    if (taken == STACK_TAKEN || taken == STACK_NO_LOCK)
        return 0;
    if (taken == STACK_NO_MEMORY)
        return fail(texts.no_memory);
    if (taken == STACK_NO_DRIVE)
        return fail_with(texts.no_drive, stack_dir_named());
#if defined(STACK_DIR_VARIABLE)
    if (taken == STACK_RELATIVE_DIR)
        return fail_with(texts.relative_dir, stack_dir);
    if (taken == STACK_NO_DIR)
        return fail_on_file(texts.cant_make, stack_dir_named());
#endif
    return fail(texts.no_place);
}

#if STACK_DOS_REASONS
namespace {

bool is_drive_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether the stack's directory is there, looked at without going there:
// MS-DOS 2.00 answers "file not found" when a file in a missing directory
// is opened, and "access denied" when one is made there.  When it is not
// there, says so, naming TMPDIR's directory, and returns 1.  A root has no
// entry of its own to look at: its drive answers for it when the stack
// file is opened.
int fail_if_no_place(const stack_texts &texts)
{
    // A root is a separator alone, or a drive and one separator; "C:\::\"
    // is no root, only a name DOS has no entry for.
    size_t n = str_len(stack_dir);
    if (n < 2 || (n == 3 && stack_dir[1] == ':' && is_drive_letter(stack_dir[0])))
        return 0;
    // Nor has "." or "..", whatever they stand for (the root's "." too):
    // there the open's own answer stands.
    size_t last = n - 1;
    while (last > 0 && stack_dir[last - 1] != '\\' && stack_dir[last - 1] != '/' &&
           !(last == 2 && stack_dir[1] == ':' && is_drive_letter(stack_dir[0])))
        last--;
    if (stack_dir[last] == '.' && (last + 2 == n || (stack_dir[last + 1] == '.' && last + 3 == n)))
        return 0;
    char *separator = stack_dir + n - 1;
    char kept = *separator;
    *separator = '\0';
    uint8_t attributes = 0;
    int error = dos_find_first(stack_dir, &attributes);
    int code = 0;
    if (error == 0 && !(attributes & DOS_ATTR_DIRECTORY))
        error = DOS_ERR_PATH_NOT_FOUND;
    if (error != 0 && error < DOS_ERR_WRITE_PROTECT)
        code = fail_with(texts.no_dir, stack_dir);
    *separator = kept;
    // A critical error on the way: the drive, not the directory.
    if (error >= DOS_ERR_WRITE_PROTECT)
        code = fail_on_file(texts.cant_read, stack_path);
    return code;
}

}  // namespace

// After a critical error nothing more goes to the drive: the user has
// answered its question once.
int fail_unless_absent(const stack_texts &texts, bool clearing)
{
    int error = dos_last_error();
    if (error == DOS_ERR_FILE_NOT_FOUND || error == DOS_ERR_PATH_NOT_FOUND || error == DOS_ERR_INVALID_DRIVE) {
        if (fail_if_no_place(texts))
            return 1;
        if (error == DOS_ERR_FILE_NOT_FOUND)
            return 0;
    } else if (clearing && error < DOS_ERR_WRITE_PROTECT) {
        return 0;
    }
    return fail_on_file(texts.cant_read, stack_path);
}
#else
// On a host a file that is there but cannot be read is no empty stack.
int fail_unless_absent(const stack_texts &texts, bool clearing)
{
    if (clearing || dos_last_error() == DOS_ERR_FILE_NOT_FOUND)
        return 0;
    return fail_on_file(texts.cant_read, stack_path);
}
#endif

namespace {

// Whether the scratch file holds anything.  Without a stack file, that is a
// stack that a pop stopped between delete and rename left behind: the only
// copy, which must not be written over.
bool scratch_holds_data(void)
{
    stream *s = stream_open(scratch_path, "r");
    if (s == nullptr)
        return false;
    bool data = stream_getc(s) != STREAM_END;
    stream_close(s);
    return data;
}

}  // namespace

int no_stack(const stack_texts &texts, int taken, const char *message)
{
    if (taken == STACK_TAKEN && scratch_holds_data())
        return fail_with(texts.left, scratch_path);
    if (message == nullptr)
        return 0;
    return fail(message);
}

int change_dir_keeping(const char *path, char **back)
{
#if defined(HOST_PROGRAM)
    *back = nullptr;
    return dir_change(path);
#else
    *back = dir_current_of(path);
    if (*back == nullptr)
        return -1;
    if (dir_change(path) == 0)
        return 0;
    dir_change(*back);
    return -1;
#endif
}

int fail_rewrite(const stack_texts &texts, int failure)
{
    if (failure == REWRITE_LOCK_LOST)
        return fail(texts.lock_lost);
    if (failure == REWRITE_NOT_READ)
        return fail_on_file(texts.cant_read, stack_path);
    return fail_on_file(texts.cant_rewrite, failure == REWRITE_NOT_WRITTEN ? scratch_path : stack_path);
}
