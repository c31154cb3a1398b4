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

const std::string NONE = "\x01";
const char CONTROL[] = "dirpush: directory name has a control character";
const char EMPTY[] = "dirpush: Directory stack empty";
const char LEFT[] = "dirpush: stack left in dirstack.$0$";
const char USAGE[] =
    "Usage: DIRPUSH [/L | /D | /?]\r\n"
    "  (none)  puts the current directory on top of the directory stack\r\n"
    "  /L      lists the stack, the top entry first, one entry a line\r\n"
    "  /D      drops the top entry, without changing directory\r\n"
    "  /?      shows this text\r\n";

struct push_case {
    const char *name;
    std::string cwd;        // made when missing
    const char *before;     // null: no stack file
    int code;
    const char *err;
    std::string after;      // the stack file after; NONE: none
};

void PrintTo(const push_case &c, std::ostream *os) { *os << c.name; }

const push_case push_cases[] = {
    {"onto_no_stack", "C:\\WORK", nullptr, 0, "", "C:\\WORK "},
    {"onto_a_stack", "C:\\WORK", "C:\\A Q", 0, "", "C:\\WORK C:\\A Q"},
    {"onto_an_empty_file", "C:\\WORK", "", 0, "", "C:\\WORK "},
    {"root_directory", "C:\\", "Q", 0, "", "C:\\ Q"},
    {"line_ends_as_a_pop_writes_them", "C:\\WORK", "P\nQ\r", 0, "", "C:\\WORK P\r\nQ"},
    {"directory_with_a_blank", "C:\\MY DIR", "Q", 1, "dirpush: directory name has a blank", "Q"},
    {"directory_of_79_bytes", "C:\\" + std::string(76, 'L'), "Q", 0, "", "C:\\" + std::string(76, 'L') + " Q"},
    {"directory_of_80_bytes", "C:\\" + std::string(77, 'L'), "Q", 1, "dirpush: directory name too long", "Q"},
    {"directory_with_a_line_feed", "C:\\A\nB", "Q", 1, CONTROL, "Q"},
    {"directory_with_a_carriage_return", "C:\\A\rB", "Q", 1, CONTROL, "Q"},
    {"directory_with_a_ctrl_z", "C:\\A\x1a" "B", "Q", 1, CONTROL, "Q"},
    {"directory_with_a_tab", "C:\\A\tB", "Q", 1, CONTROL, "Q"},
    {"directory_with_a_delete", "C:\\A\x7f" "B", "Q", 1, CONTROL, "Q"},
    {"directory_with_a_ctrl_a", "C:\\\x01" "AB", "Q", 1, CONTROL, "Q"},
    {"directory_ending_in_escape", "C:\\AB\x1b", nullptr, 1, CONTROL, NONE},
    {"directory_with_high_bytes", "C:\\\x80\xe9\xff", "Q", 0, "", "C:\\\x80\xe9\xff Q"},
};

class Push : public ::testing::TestWithParam<push_case> {};

TEST_P(Push, PutsTheCurrentDirectoryOnTop)
{
    const push_case &c = GetParam();
    machine();
    sim_mkdir(c.cwd);
    static std::string where;
    where = c.cwd;
    ASSERT_EQ(0, sim_run([](int, char **) { return dir_change(where.c_str()); }));
    if (c.before)
        sim_write_file(STACK, c.before);
    EXPECT_EQ(c.code, sim_run(program_main));
    EXPECT_EQ(c.err, sim_stderr());
    EXPECT_EQ("", sim_stdout());
    EXPECT_EQ(c.after != NONE, sim_file_exists(STACK));
    EXPECT_EQ(c.after != NONE ? c.after : "", sim_read_file(STACK));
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

// A word that is none of the options, an unknown option or two words:
// the usage on standard error, exit code 1, and the stack untouched.
TEST(Push, WordsOnTheCommandLine)
{
    for (const char *line : {" X", " /X", " -x", " /LD", " -l -d", " /L /L", " --lis", " --list=1", " -", " /",
                             " -?X", " --", " C:\\WORK"}) {
        machine();
        sim_set_command_line(line);
        sim_write_file(STACK, "C:\\A Q");
        EXPECT_EQ(1, sim_run(program_main)) << line;
        EXPECT_EQ(USAGE, sim_stderr()) << line;
        EXPECT_EQ("", sim_stdout()) << line;
        EXPECT_EQ("C:\\A Q", sim_read_file(STACK)) << line;
        EXPECT_FALSE(sim_file_exists(SCRATCH)) << line;
        EXPECT_EQ(0, sim_calls(SIM_OPEN) + sim_calls(SIM_CREATE)) << line;
    }
}

TEST(Options, HelpShowsTheUsage)
{
    for (const char *line : {" /?", " -?", " /h", " /H", " -h", " -H", " --help", " --HELP", "\t/?\t"}) {
        machine();
        sim_set_command_line(line);
        EXPECT_EQ(0, sim_run(program_main)) << line;
        EXPECT_EQ(USAGE, sim_stdout()) << line;
        EXPECT_EQ("", sim_stderr()) << line;
        EXPECT_FALSE(sim_file_exists(STACK)) << line;
        EXPECT_EQ(0, sim_calls(SIM_OPEN) + sim_calls(SIM_CREATE)) << line;
    }
}

struct list_case {
    const char *name;
    std::string before;     // NONE: no stack file
    std::string out;
};

void PrintTo(const list_case &c, std::ostream *os) { *os << c.name; }

const list_case list_cases[] = {
    {"no_stack", NONE, ""},
    {"empty_file", "", ""},
    {"one_entry", "C:\\A", "C:\\A\r\n"},
    {"one_entry_and_blank", "C:\\A ", "C:\\A\r\n"},
    {"three_entries", "C:\\A D:\\SRC\\LIB C:\\ ", "C:\\A\r\nD:\\SRC\\LIB\r\nC:\\\r\n"},
    {"double_blank_is_an_empty_entry", "C:\\A  Q", "C:\\A\r\n\r\nQ\r\n"},
    {"starts_with_blank", " Q", "\r\nQ\r\n"},
    {"line_end_belongs_to_the_last_entry", "C:\\A Q\r\n", "C:\\A\r\nQ\n\r\n"},
    {"ctrl_z_ends_the_data", "C:\\A Q\x1aR S", "C:\\A\r\nQ\r\n"},
    {"long_entries", std::string(300, 'x') + " " + std::string(70000, 'y'),
     std::string(300, 'x') + "\r\n" + std::string(70000, 'y') + "\r\n"},
};

class List : public ::testing::TestWithParam<list_case> {};

TEST_P(List, ShowsEveryEntryTopFirst)
{
    const list_case &c = GetParam();
    for (const char *line : {" /L", " /l", " -l", " -L", " --list", " --List"}) {
        machine();
        sim_set_stdout_device(false);
        if (c.before != NONE)
            sim_write_file(STACK, c.before);
        sim_set_command_line(line);
        EXPECT_EQ(0, sim_run(program_main)) << line;
        EXPECT_EQ(c.out, sim_stdout()) << line;
        EXPECT_EQ("", sim_stderr()) << line;
        EXPECT_EQ(c.before != NONE, sim_file_exists(STACK)) << line;
        EXPECT_EQ(c.before != NONE ? c.before : "", sim_read_file(STACK)) << line;
        EXPECT_FALSE(sim_file_exists(SCRATCH)) << line;
        EXPECT_EQ(0, sim_calls(SIM_CREATE) + sim_calls(SIM_DELETE) + sim_calls(SIM_RENAME)) << line;
        EXPECT_EQ("C:\\WORK", sim_cwd('C')) << line;
        EXPECT_EQ(0, sim_open_file_handles()) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, List, ::testing::ValuesIn(list_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(List, NamesAStackLeftInTheScratchFile)
{
    machine();
    sim_write_file(SCRATCH, "C:\\A C:\\B");
    sim_set_command_line(" /L");
    EXPECT_EQ(1, sim_run(program_main));
    EXPECT_EQ(LEFT, sim_stderr());
    EXPECT_EQ("", sim_stdout());
    EXPECT_EQ("C:\\A C:\\B", sim_read_file(SCRATCH));
    EXPECT_FALSE(sim_file_exists(STACK));
}

TEST(List, ReadFails)
{
    machine();
    sim_set_stdout_device(false);
    sim_write_file(STACK, "C:\\A Q");
    sim_fail(SIM_READ, 1, false, DOS_ERR_READ_FAULT);
    sim_set_command_line(" /L");
    EXPECT_EQ(1, sim_run(program_main));
    EXPECT_EQ("dirpush: can't read stack", sim_stderr());
    EXPECT_EQ("C:\\A Q", sim_read_file(STACK));
}

struct drop_case {
    const char *name;
    const char *before;     // null: no stack file
    int code;
    const char *err;
    const char *after;      // the stack file after; null: none
};

void PrintTo(const drop_case &c, std::ostream *os) { *os << c.name; }

const drop_case drop_cases[] = {
    {"three_entries", "C:\\A Q R", 0, "", "Q R"},
    {"top_entry_that_is_no_directory", "C:\\GONE C:\\WORK2", 0, "", "C:\\WORK2"},
    {"one_entry", "C:\\A", 0, "", nullptr},
    {"one_entry_and_blank", "C:\\A ", 0, "", nullptr},
    {"empty_top_entry", " Q", 0, "", "Q"},
    {"line_ends_as_a_pop_writes_them", "C:\\A P\nQ\r", 0, "", "P\r\nQ"},
    {"ctrl_z_ends_the_data", "C:\\A Q\x1aR", 0, "", "Q"},
    {"long_top_entry", "C:\\LONG" "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL Q", 0,
     "", "Q"},
    {"no_stack", nullptr, 1, EMPTY, nullptr},
    {"empty_file", "", 1, EMPTY, ""},
    {"only_ctrl_z", "\x1a" "C:\\A Q", 1, EMPTY, "\x1a" "C:\\A Q"},
};

class Drop : public ::testing::TestWithParam<drop_case> {};

TEST_P(Drop, TakesTheTopEntryOffWithoutChangingDirectory)
{
    const drop_case &c = GetParam();
    for (const char *line : {" /D", " /d", " -d", " -D", " --drop", " --DROP"}) {
        machine();
        sim_mkdir("C:\\WORK2");
        if (c.before)
            sim_write_file(STACK, c.before);
        sim_set_command_line(line);
        EXPECT_EQ(c.code, sim_run(program_main)) << line;
        EXPECT_EQ(c.err, sim_stderr()) << line;
        EXPECT_EQ("", sim_stdout()) << line;
        EXPECT_EQ(c.after != nullptr, sim_file_exists(STACK)) << line;
        EXPECT_EQ(c.after ? c.after : "", sim_read_file(STACK)) << line;
        EXPECT_FALSE(sim_file_exists(SCRATCH)) << line;
        EXPECT_EQ("C:\\WORK", sim_cwd('C')) << line;
        EXPECT_EQ(0, sim_open_file_handles()) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Drop, ::testing::ValuesIn(drop_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Drop, LeavesAStackInTheScratchFileAlone)
{
    machine();
    sim_write_file(SCRATCH, "C:\\A C:\\B");
    sim_set_command_line(" /D");
    EXPECT_EQ(1, sim_run(program_main));
    EXPECT_EQ(LEFT, sim_stderr());
    EXPECT_EQ("C:\\A C:\\B", sim_read_file(SCRATCH));
    EXPECT_FALSE(sim_file_exists(STACK));
}

TEST(Drop, HandlersComeBeforeAnyCall)
{
    machine();
    sim_write_file(STACK, "C:\\A Q");
    sim_set_command_line(" /D");
    int before = sim_total_calls();
    static int at_main;
    sim_run([](int, char **) { at_main = sim_total_calls(); return 0; });
    int startup = at_main - before;
    sim_set_command_line(" /D");    // the run time splits it in place
    before = sim_total_calls();
    EXPECT_EQ(0, sim_run(program_main));
    EXPECT_EQ("Q", sim_read_file(STACK));
    EXPECT_EQ(before + startup, sim_break_handler_installed_after());
    EXPECT_EQ(before + startup, sim_critical_handler_installed_after());
}

// Whatever call fails, once or from then on: the stack is as it was, or
// exactly without its top entry, or (only when the rename failed) the rest
// is whole in the scratch file; only a drop that says so is done, and a
// failed one says why.
TEST(Drop, EveryFailingCallKeepsTheStack)
{
    const std::string long_rest = "C:\\B " + std::string(1500, 'x') + " C:\\C";
    for (std::string old : {std::string("C:\\A Q"), std::string("C:\\A"), std::string("C:\\A "),
                            std::string("C:\\A ") + long_rest, std::string("C:\\A Q\r\nR\n")}) {
        size_t blank = old.find(' ');
        std::string rest = blank == std::string::npos ? "" : old.substr(blank + 1);
        // A pop writes a lone line feed back as CR LF.
        for (size_t at = 0; (at = rest.find('\n', at)) != std::string::npos; at += 2)
            if (at == 0 || rest[at - 1] != '\r')
                rest.insert(at, "\r");
        int runs = for_each_failing_call([&](sim_service service, int nth, bool from_then_on) {
            machine();
            sim_set_stdout_device(false);
            sim_write_file(STACK, old);
            sim_set_command_line(" /D");
            sim_fail(service, nth, from_then_on);
            int code = sim_run(program_main);
            std::string where = describe_failure(service, nth, from_then_on) + ", stack " + old.substr(0, 20);
            bool as_before = sim_file_exists(STACK) && sim_read_file(STACK) == old;
            bool done = rest.empty() ? !sim_file_exists(STACK) : sim_file_exists(STACK) && sim_read_file(STACK) == rest;
            bool in_scratch = !rest.empty() && !sim_file_exists(STACK) && sim_file_exists(SCRATCH) &&
                              sim_read_file(SCRATCH) == rest;
            EXPECT_TRUE(as_before || done || in_scratch) << where;
            EXPECT_EQ(code == 0, done) << where;
            if (in_scratch) {
                EXPECT_EQ(SIM_RENAME, service) << where;
            }
            if (code != 0 && !(service == SIM_WRITE && sim_stderr().empty())) {
                EXPECT_NE("", sim_stderr()) << where;
            }
            EXPECT_EQ("C:\\WORK", sim_cwd('C')) << where;
        });
        EXPECT_GT(runs, 40) << old;
    }
}

// Stopped after any call, as by a power cut: the stack is as it was, or
// without its top entry, or the rest is whole in the scratch file.
TEST(Drop, StoppedAfterAnyCallTheStackSurvives)
{
    for (const char *before : {"C:\\A Q R", "C:\\A"}) {
        std::string old = before;
        std::string rest = old.find(' ') == std::string::npos ? "" : old.substr(old.find(' ') + 1);
        machine();
        sim_write_file(STACK, old);
        sim_set_command_line(" /D");
        std::vector<sim_file_set> stops;
        sim_set_after_call([&](int) { stops.push_back(sim_files()); });
        EXPECT_EQ(0, sim_run(program_main));
        sim_set_after_call(nullptr);
        EXPECT_GT(stops.size(), 5u);
        for (size_t k = 0; k < stops.size(); k++) {
            sim_replace_files(stops[k]);
            bool as_before = sim_file_exists(STACK) && sim_read_file(STACK) == old;
            bool done = rest.empty() ? !sim_file_exists(STACK) : sim_read_file(STACK) == rest;
            bool in_scratch = !sim_file_exists(STACK) && sim_read_file(SCRATCH) == rest;
            EXPECT_TRUE(as_before || done || in_scratch) << "stopped after call " << k + 1 << ", stack " << old;
        }
    }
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
