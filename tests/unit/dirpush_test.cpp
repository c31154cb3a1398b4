// dirpush on the simulated DOS: the entry it puts on the stack, the
// directories it refuses, the stack a stopped pop left in the scratch file,
// and every failing call.
#include <gtest/gtest.h>

#include <vector>

#include "../../stack/stack.h"
#include "../fuzz/model.h"
#include "../sim/sim_dos.h"
#include "sweep.h"

namespace {

const std::string STACK = "C:\\TMP\\DIRSTACK.$$$";
const std::string SCRATCH = "C:\\TMP\\DIRSTACK.$0$";

void machine(const char *cwd = "C:\\WORK")
{
    sim_reset();
    sim_mkdir("C:\\TMP");
    sim_mkdir("C:\\WORK");
    sim_mkdir("C:\\MY DIR");
    sim_mkdir("C:\\" + std::string(77, 'L'));
    sim_set_environment({"TMPDIR=C:\\TMP"});
    static std::string where;
    where = cwd;
    sim_run([](int, char **) { return dir_change(where.c_str()); });
}

struct push_case {
    const char *name;
    const char *cwd;
    const char *before;     // null: no stack file
    int code;
    const char *err;
    const char *after;      // the stack file after
};

void PrintTo(const push_case &c, std::ostream *os) { *os << c.name; }

const push_case push_cases[] = {
    {"onto_no_stack", "C:\\WORK", nullptr, 0, "", "C:\\WORK "},
    {"onto_a_stack", "C:\\WORK", "C:\\A Q", 0, "", "C:\\WORK C:\\A Q"},
    {"onto_an_empty_file", "C:\\WORK", "", 0, "", "C:\\WORK "},
    {"root_directory", "C:\\", "Q", 0, "", "C:\\ Q"},
    {"line_ends_as_a_pop_writes_them", "C:\\WORK", "P\nQ\r", 0, "", "C:\\WORK P\r\nQ"},
    {"directory_with_a_blank", "C:\\MY DIR", "Q", 1, "dirpush: directory name has a blank", "Q"},
    {"directory_of_80_bytes", nullptr, "Q", 1, "dirpush: directory name too long", "Q"},
};

class Push : public ::testing::TestWithParam<push_case> {};

TEST_P(Push, PutsTheCurrentDirectoryOnTop)
{
    const push_case &c = GetParam();
    machine(c.cwd ? c.cwd : ("C:\\" + std::string(77, 'L')).c_str());
    if (c.before)
        sim_write_file(STACK, c.before);
    EXPECT_EQ(c.code, sim_run(program_main));
    EXPECT_EQ(c.err, sim_stderr());
    EXPECT_EQ("", sim_stdout());
    EXPECT_EQ(c.after, sim_read_file(STACK));
    EXPECT_FALSE(sim_file_exists(SCRATCH));
    EXPECT_EQ(0, sim_open_file_handles());
}

INSTANTIATE_TEST_SUITE_P(Cases, Push, ::testing::ValuesIn(push_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Push, EntryCarriesTheDriveOfTheCurrentDrive)
{
    machine();
    sim_add_drive('D');
    sim_mkdir("D:\\SRC");
    sim_set_current_drive('D');
    sim_run([](int, char **) { return dir_change("SRC"); });
    EXPECT_EQ(0, sim_run(program_main));
    EXPECT_EQ("D:\\SRC ", sim_read_file(STACK));
}

TEST(Push, WhatItWritesIsWhatAPopTakes)
{
    machine();
    sim_write_file(STACK, "C:\\OLD");
    sim_run(program_main);
    sim_run([](int, char **) { return dir_change("\\TMP"); });
    sim_run(program_main);
    std::string stack = sim_read_file(STACK);
    model_pop_result popped = model_pop(&stack, [](const std::string &) { return true; });
    EXPECT_EQ("C:\\TMP C:\\WORK C:\\OLD", popped.out);
    EXPECT_EQ("C:\\WORK C:\\OLD", popped.stack);
}

TEST(Push, LeavesAStackInTheScratchFileAlone)
{
    machine();
    sim_write_file(SCRATCH, "C:\\A C:\\B");
    EXPECT_EQ(1, sim_run(program_main));
    EXPECT_EQ("dirpush: stack left in dirstack.$0$", sim_stderr());
    EXPECT_EQ("C:\\A C:\\B", sim_read_file(SCRATCH));
    EXPECT_FALSE(sim_file_exists(STACK));

    machine();
    sim_write_file(SCRATCH, "");
    EXPECT_EQ(0, sim_run(program_main)) << "an empty scratch file holds nothing";
    EXPECT_EQ("C:\\WORK ", sim_read_file(STACK));
}

TEST(Push, HandlersComeBeforeAnyCall)
{
    machine();
    int before = sim_total_calls();
    static int at_main;
    sim_run([](int, char **) { at_main = sim_total_calls(); return 0; });
    int startup = at_main - before;
    before = sim_total_calls();
    EXPECT_EQ(0, sim_run(program_main));
    EXPECT_EQ(before + startup, sim_break_handler_installed_after());
    EXPECT_EQ(before + startup, sim_critical_handler_installed_after());
    EXPECT_FALSE(sim_critical_handler_own_calls_only());
}

TEST(Push, WordsOnTheCommandLine)
{
    machine();
    sim_set_command_line(" X");
    EXPECT_EQ(1, sim_run(program_main));
    EXPECT_FALSE(sim_file_exists(STACK));
}

// Whatever call fails, once or from then on: the stack is as it was, or
// holds the new entry on top, or (only when the rename failed) the new
// stack is whole in the scratch file; and only a push that says so is done.
TEST(Push, EveryFailingCallKeepsTheStack)
{
    for (const char *before : {(const char *)nullptr, "C:\\A Q", "C:\\A " }) {
        std::string old = before ? before : "";
        std::string pushed = "C:\\WORK " + old;
        for_each_failing_call([&](sim_service service, int nth, bool from_then_on) {
            machine();
            if (before)
                sim_write_file(STACK, before);
            sim_fail(service, nth, from_then_on);
            int code = sim_run(program_main);
            std::string where = describe_failure(service, nth, from_then_on) + ", stack " + old;
            bool as_before = sim_file_exists(STACK) == (before != nullptr) && sim_read_file(STACK) == old;
            bool done = sim_read_file(STACK) == pushed;
            bool in_scratch = !sim_file_exists(STACK) && sim_read_file(SCRATCH) == pushed;
            EXPECT_TRUE(as_before || done || in_scratch) << where;
            EXPECT_EQ(code == 0, done) << where;
            if (code != 0 && !(service == SIM_WRITE && sim_stderr().empty())) {
                EXPECT_NE("", sim_stderr()) << where;
            }
        });
    }
}

// Stopped after any call, as by a power cut: the stack is as it was, or
// holds the new entry, or the new stack is whole in the scratch file.
TEST(Push, StoppedAfterAnyCallTheStackSurvives)
{
    for (const char *before : {(const char *)nullptr, "C:\\A Q"}) {
        std::string old = before ? before : "";
        std::string pushed = "C:\\WORK " + old;
        machine();
        if (before)
            sim_write_file(STACK, before);
        std::vector<sim_file_set> stops;
        sim_set_after_call([&](int) { stops.push_back(sim_files()); });
        EXPECT_EQ(0, sim_run(program_main));
        sim_set_after_call(nullptr);
        for (size_t k = 0; k < stops.size(); k++) {
            sim_replace_files(stops[k]);
            bool as_before = sim_file_exists(STACK) == (before != nullptr) && sim_read_file(STACK) == old;
            bool done = sim_read_file(STACK) == pushed;
            bool in_scratch = !sim_file_exists(STACK) && sim_read_file(SCRATCH) == pushed;
            EXPECT_TRUE(as_before || done || in_scratch) << "stopped after call " << k + 1 << ", stack " << old;
        }
    }
}

}  // namespace
