// The pop against the model: exactly what the model says when nothing
// fails, and with a failure a stack that is whole in one of its places.
#include "checks.h"

#include <cctype>
#include <string>

#include "../../stack/stack.h"
#include "../sim/sim_dos.h"
#include "model.h"

namespace {

// Whether dir is a drive and names of one or more bytes each, none of them
// "." or "..", with no colon but the drive's.
bool plain_directory(const std::string &dir)
{
    size_t at = dir.size() >= 2 && dir[1] == ':' && isalpha((unsigned char)dir[0]) ? 2 : 0;
    if (at == dir.size())
        return true;
    if (dir[at] != '\\' && dir[at] != '/')
        return false;
    size_t start = at + 1;
    for (size_t i = start; i <= dir.size(); i++) {
        if (i < dir.size() && dir[i] == ':')
            return false;
        if (i < dir.size() && dir[i] != '\\' && dir[i] != '/')
            continue;
        std::string name = dir.substr(start, i - start);
        if (name.empty() || name == "." || name == "..")
            return false;
        start = i + 1;
    }
    return true;
}

}  // namespace

void check_pop(const uint8_t *data, size_t size)
{
    if (size < 3)
        return;
    uint8_t flags = data[0];
    sim_service service = (sim_service)(data[1] % SIM_SERVICE_COUNT);
    int nth = data[2];
    std::string rest((const char *)data + 3, size - 3);

    std::string tmpdir;
    switch (flags & 3) {
    case 0: tmpdir = "C:\\TMP"; break;
    case 1: tmpdir = "C:\\TMP\\"; break;
    case 2: tmpdir = "c:/tmp"; break;
    default: {
        size_t lf = rest.find('\n');
        tmpdir = rest.substr(0, lf);
        rest = lf == std::string::npos ? "" : rest.substr(lf + 1);
        tmpdir = tmpdir.substr(0, tmpdir.find('\0'));
    }
    }

    sim_reset();
    for (const char *d : {"C:\\TMP", "C:\\A", "C:\\B", "C:\\A\\B"})
        sim_mkdir(d);
    sim_set_environment({"TMPDIR=" + tmpdir});
    sim_set_stdout_device(flags & 4);
    std::string stack_path = model_stack_path(tmpdir.c_str());
    // Looked at from the directory the pop starts in, wherever it ends.
    char absolute[4096];
    bool placed = dos_absolute_path(stack_path.c_str(), absolute, sizeof absolute) == 0;
    if (placed)
        stack_path = absolute;
    // The stack's directory, and whether it is there: a root always is.
    // The machine holds no file in a directory it does not have.
    std::string dir = stack_path.substr(0, stack_path.size() - std::string("/dirstack.$$$").size());
    bool root = dir.empty() || (dir.size() == 2 && dir[1] == ':' && isalpha((unsigned char)dir[0]));
    bool dir_there = root || sim_is_directory(dir);
    if (!(flags & 16) && dir_there)
        sim_write_file(stack_path, rest);
    bool exists = sim_file_exists(stack_path);
    std::string scratch_path = stack_path.substr(0, stack_path.size() - 3) + "$0$";
    bool scratch_existed = sim_file_exists(scratch_path);
    // The model asks the machine which directories there are before the
    // pop changes the current one.
    model_pop_result want = model_pop(exists ? &rest : nullptr, sim_is_directory);
    // A stack file that could not be placed (TMPDIR names no directory)
    // leaves a scratch file, if one was there, alone.
    std::string scratch_before = sim_read_file(scratch_path);
    if (!exists) {
        want.scratch_exists = scratch_existed;
        want.scratch = scratch_before;
    }
    // Without a stack file, what the pop says names TMPDIR as the program
    // tidied it: only its start and end are told here.  A stack left in the
    // scratch file is named with the way back; a TMPDIR that is no
    // directory, or on a drive that is not there, is named as such, and
    // the pop leaves everything alone.
    std::string err_start, err_end;
    if (placed && !exists && !plain_directory(dir)) {
        // A TMPDIR with "." or ".." in it, an empty name or a colon past
        // the drive's: DOS's answers differ from name to name, and the pop
        // need only say something of its own and change nothing.
        err_start = "dirback: ";
    } else if (!placed) {
        err_start = "dirback: TMPDIR ";
        err_end = ": invalid drive";
    } else if (!exists && !dir_there) {
        err_start = "dirback: TMPDIR ";
        err_end = ": path not found";
    } else if (!exists && !scratch_before.empty()) {
        err_start = "dirback: stack left in ";
        err_end = "DIRSTACK.$0$; REN it to DIRSTACK.$$$";
    }
    if (nth > 0)
        sim_fail(service, nth, flags & 8, DOS_ERR_ACCESS_DENIED);

    int code = sim_run(program_main);
    std::string out = sim_stdout(), err = sim_stderr();
    bool stack_now = sim_file_exists(stack_path);
    std::string stack = sim_read_file(stack_path);
    bool scratch_now = sim_file_exists(scratch_path);
    std::string scratch = sim_read_file(scratch_path);

    if (nth == 0 || sim_calls(service) < nth) {
        require(code == want.exit_code, "exit code", std::to_string(code), std::to_string(want.exit_code));
        require(out == want.out, "stdout", out, want.out);
        if (err_start.empty())
            require(err == want.err, "stderr", err, want.err);
        else
            require(err.size() > err_start.size() + err_end.size() && err.compare(0, err_start.size(), err_start) == 0 &&
                        err.compare(err.size() - err_end.size(), err_end.size(), err_end) == 0,
                    "stderr", err, err_start + "..." + err_end);
        require(stack_now == want.stack_exists && stack == want.stack, "stack file", stack, want.stack);
        require(scratch_now == want.scratch_exists && scratch == want.scratch, "scratch file", scratch,
                want.scratch);
        return;
    }

    bool as_before = stack_now == exists && (!exists || stack == rest);
    bool popped = want.exit_code == 0 && stack_now == want.stack_exists && stack == want.stack;
    bool in_scratch = want.exit_code == 0 && want.stack_exists && !stack_now && scratch_now && scratch == want.stack;
    require(as_before || popped || in_scratch, "stack after a failure", stack, rest);
    if (code == 0) {
        require(popped, "a pop reported as done", stack, want.stack);
        require(err.empty(), "stderr of a pop that succeeded", err, "");
    } else {
        require(code == 1, "exit code", std::to_string(code), "1");
        require(!popped || !want.stack_exists || as_before, "a pop reported as failed", stack, rest);
        require(!err.empty() || service == SIM_WRITE, "a failure without a message", err, "a message");
    }
}
