// What the dirback tests share: a machine with a stack directory and
// directories to change to, and one pop with everything it left behind.
#ifndef TESTS_UNIT_DIRBACK_FIXTURE_H
#define TESTS_UNIT_DIRBACK_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "../../stack/stack.h"
#include "../sim/sim_dos.h"

namespace {

const std::string STACK = "C:\\TMP\\DIRSTACK.$$$";
const std::string SCRATCH = "C:\\TMP\\DIRSTACK.$0$";
const char EMPTY[] = "dirback: Directory stack empty";
const char NO_CHANGE[] = "dirback: can't change path";
// The messages that name a file give it and DOS's reason.
const char NO_REWRITE[] = "dirback: can't rewrite ";
const char NO_READ[] = "dirback: can't read ";

// C: with \TMP for the stack and \WORK and \WORK2 to change to.
inline void machine()
{
    sim_reset();
    sim_mkdir("C:\\TMP");
    sim_mkdir("C:\\WORK");
    sim_mkdir("C:\\WORK2");
    sim_set_environment({"TMPDIR=C:\\TMP"});
}

struct outcome {
    int code;
    std::string out, err;
    bool stack_exists;
    std::string stack;
    bool scratch_exists;
    std::string scratch;
};

inline outcome pop()
{
    outcome o;
    o.code = sim_run(program_main);
    o.out = sim_stdout();
    o.err = sim_stderr();
    o.stack_exists = sim_file_exists(STACK);
    o.stack = sim_read_file(STACK);
    o.scratch_exists = sim_file_exists(SCRATCH);
    o.scratch = sim_read_file(SCRATCH);
    EXPECT_EQ(0, sim_open_file_handles());
    return o;
}

}  // namespace

#endif
