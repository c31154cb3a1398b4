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
const char LEFT[] = "dirpush: stack left in C:\\TMP\\DIRSTACK.$0$; REN it to DIRSTACK.$$$";
// The usage is made from the table of options, so the tests take it from
// the program and check its form here: the first line names every option
// (the short usage after a wrong command line is that line), and the lines
// below stand literally, each whole, for the options there are.  An option
// added to the table adds its line and changes none of these.
const char USAGE_START[] = "Usage: DIRPUSH [dir | /L | /V | /D [n] | /R n | /B n | /C | ";
const char USAGE_FIRST_END[] = " | /?]\r\n";
const char USAGE_PLAIN[] =
    "  (none)  puts the current directory on top of the directory stack\r\n"
    "  dir     puts it there and changes to dir (the directory of dir's drive)\r\n"
    "  /L      lists the stack, the top entry first, one entry a line\r\n"
    "  /V      lists it with each entry's number, 0 for the top\r\n"
    "  /D [n]  drops entry n (/D:n too; 0, the top, without n)\r\n"
    "  /R n    brings entry n to the top (/R:n too), for the next DIRBACK\r\n"
    "  /B n    changes to entry n and takes it off, as DIRBACK does the top\r\n"
    "          (/B:n too), and shows the stack as DIRBACK does\r\n"
    "  /C      clears the stack\r\n";
const char USAGE_END[] =
    "  /?      shows this text\r\n"
    "Only dir and /B change directory.\r\n";

std::string with_switch(std::string text, char switch_char)
{
    for (char &c : text)
        if (c == '/')
            c = switch_char;
    return text;
}

// What /? shows (-? where the switch character is "-").
std::string usage_shown(char switch_char)
{
    machine();
    sim_set_switch_char(switch_char);
    sim_set_command_line(switch_char == '/' ? " /?" : " -?");
    sim_run(program_main);
    return sim_stdout();
}

std::string first_line(const std::string &text)
{
    return text.substr(0, text.find('\n') + 1);
}

// Checks the form of the usage shown with switch_char.
void expect_usage(const std::string &usage, char switch_char)
{
    std::string first = first_line(usage);
    std::string start = with_switch(USAGE_START, switch_char);
    std::string first_end = with_switch(USAGE_FIRST_END, switch_char);
    std::string plain = with_switch(USAGE_PLAIN, switch_char);
    std::string end = with_switch(USAGE_END, switch_char);
    EXPECT_EQ(start, first.substr(0, start.size())) << usage;
    EXPECT_TRUE(first.size() >= first_end.size() &&
                first.compare(first.size() - first_end.size(), first_end.size(), first_end) == 0)
        << usage;
    EXPECT_EQ(plain, usage.substr(first.size(), plain.size())) << usage;
    EXPECT_TRUE(usage.size() >= end.size() && usage.compare(usage.size() - end.size(), end.size(), end) == 0)
        << usage;
}

// The short usage that follows a wrong command line.
std::string short_usage(char switch_char)
{
    return first_line(usage_shown(switch_char)) + with_switch("DIRPUSH /? shows more.\r\n", switch_char);
}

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
    EXPECT_EQ(LEFT, sim_stderr());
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

// A wrong command line: one line that says what is wrong, then the short
// usage, on standard error, exit code 1, and the stack untouched.
struct words_case {
    const char *line;
    const char *what;
};

const char TOO_MANY[] = "dirpush: too many words";
const char N_MISSING[] = "dirpush: n missing";

const words_case words_cases[] = {
    {" /X", "dirpush: unknown option /X"}, {" -x", "dirpush: unknown option -x"},
    {" /LD", "dirpush: unknown option /LD"}, {" -l -d", TOO_MANY}, {" /L /L", TOO_MANY},
    {" --lis", "dirpush: unknown option --lis"}, {" --list=1", "dirpush: unknown option --list=1"},
    {" -", "dirpush: unknown option -"}, {" /", "dirpush: unknown option /"},
    {" -?X", "dirpush: unknown option -?X"}, {" -- A B", TOO_MANY}, {" C:\\WORK X", TOO_MANY},
    {" /L:1", "dirpush: unknown option /L:1"}, {" /C 1", TOO_MANY}, {" /V 0", TOO_MANY},
    {" /D X", "dirpush: bad number X"}, {" /D -1", "dirpush: bad number -1"},
    {" /D 32768", "dirpush: bad number 32768"}, {" /D 99999999999", "dirpush: bad number 99999999999"},
    {" /D 1 2", TOO_MANY}, {" /D:1 2", TOO_MANY}, {" /D:", N_MISSING}, {" /D:X", "dirpush: bad number X"},
    {" /D: 1", N_MISSING}, {" /R", N_MISSING}, {" /R:", N_MISSING}, {" /R X", "dirpush: bad number X"},
    {" -r", N_MISSING}, {" --rotate", N_MISSING}, {" --drop:1", "dirpush: unknown option --drop:1"},
    {" /D1", "dirpush: unknown option /D1"}, {" /D 1X", "dirpush: bad number 1X"},
    {" /D +1", "dirpush: bad number +1"}, {" /B", N_MISSING}, {" -b", N_MISSING}, {" --back", N_MISSING},
    {" /B 32768", "dirpush: bad number 32768"}, {" /b:x", "dirpush: bad number x"}, {" /B 1 2", TOO_MANY},
    {" /B1", "dirpush: unknown option /B1"},
};

TEST(Push, WordsOnTheCommandLine)
{
    const std::string SHORT_USAGE = short_usage('/');
    for (const words_case &c : words_cases) {
        machine();
        sim_set_command_line(c.line);
        sim_write_file(STACK, "C:\\A Q");
        EXPECT_EQ(1, sim_run(program_main)) << c.line;
        EXPECT_EQ(std::string(c.what) + "\r\n" + SHORT_USAGE, sim_stderr()) << c.line;
        EXPECT_EQ("", sim_stdout()) << c.line;
        EXPECT_EQ("C:\\A Q", sim_read_file(STACK)) << c.line;
        EXPECT_FALSE(sim_file_exists(SCRATCH)) << c.line;
        EXPECT_EQ(0, sim_calls(SIM_OPEN) + sim_calls(SIM_CREATE)) << c.line;
        EXPECT_EQ("C:\\WORK", sim_cwd('C')) << c.line;
    }
}

TEST(Options, HelpShowsTheUsage)
{
    const std::string usage = usage_shown('/');
    expect_usage(usage, '/');
    for (const char *line : {" /?", " -?", " /h", " /H", " -h", " -H", " --help", " --HELP", "\t/?\t"}) {
        machine();
        sim_set_command_line(line);
        EXPECT_EQ(0, sim_run(program_main)) << line;
        EXPECT_EQ(usage, sim_stdout()) << line;
        EXPECT_EQ("", sim_stderr()) << line;
        EXPECT_FALSE(sim_file_exists(STACK)) << line;
        EXPECT_EQ(0, sim_calls(SIM_OPEN) + sim_calls(SIM_CREATE)) << line;
    }
}

// The usage shows the switch character in force: "-" where DOS is set so.
TEST(Options, UsageShowsTheSwitchCharacter)
{
    expect_usage(usage_shown('-'), '-');
    // Taken before the run below: it runs the program itself.
    const std::string expected = "dirpush: unknown option -x\r\n" + short_usage('-');

    machine();
    sim_set_switch_char('-');
    sim_set_command_line(" -x");
    EXPECT_EQ(1, sim_run(program_main));
    EXPECT_EQ(expected, sim_stderr());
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

// A read that fails is no end of the stack: the list, and the first pass
// of /B n, which looks for entry n, name the file and the reason.
TEST(List, ReadFails)
{
    const struct {
        const char *line;
        const char *err;
    } cases[] = {
        {" /L", "dirpush: can't read C:\\TMP\\DIRSTACK.$$$: error 30"},
        {" /B 1", "dirback: can't read C:\\TMP\\DIRSTACK.$$$: error 30"},
    };
    for (const auto &c : cases) {
        const char *line = c.line;
        machine();
        sim_set_stdout_device(false);
        sim_write_file(STACK, "C:\\A Q");
        sim_fail(SIM_READ, 1, false, DOS_ERR_READ_FAULT);
        sim_set_command_line(line);
        EXPECT_EQ(1, sim_run(program_main)) << line;
        EXPECT_EQ(c.err, sim_stderr()) << line;
        EXPECT_EQ("", sim_stdout()) << line;
        EXPECT_EQ("C:\\A Q", sim_read_file(STACK)) << line;
        EXPECT_FALSE(sim_file_exists(SCRATCH)) << line;
        EXPECT_EQ("C:\\WORK", sim_cwd('C')) << line;
    }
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

namespace {

// The stack file as a string, NONE when there is none.
std::string stack_or_none()
{
    return sim_file_exists(STACK) ? sim_read_file(STACK) : NONE;
}

struct option_case {
    const char *name;
    const char *line;       // the command line
    std::string before;     // NONE: no stack file
    int code;
    std::string out, err;
    std::string after;      // NONE: no stack file
    // The current directories of C: and D: after: only /B changes them.
    const char *cwd_c = "C:\\WORK";
    const char *cwd_d = "D:\\SRC";
};

void PrintTo(const option_case &c, std::ostream *os) { *os << c.name; }

const char NO_ENTRY_3[] = "dirpush: no entry 3";
const char POP_EMPTY[] = "dirback: Directory stack empty";
const char CANT_CHANGE[] = "dirback: can't change path";

void back_machine()
{
    machine();
    sim_mkdir("C:\\WORK2");
    sim_mkdir("C:\\" + std::string(77, 'L'));
    sim_add_drive('D');
    sim_mkdir("D:\\SRC");
    sim_mkdir("D:\\LIB");
    sim_run([](int, char **) { return dir_change("D:\\SRC"); });
    sim_set_stdout_device(false);
    // A change that fails goes part of the way, as on MS-DOS 2.00.
    sim_set_partial_chdir(true);
}

// The entries are numbered as /L lists them: from 0, the top; two blanks
// in a row hold an empty entry.  The stacks are taken from C:\WORK, with
// D:\SRC current on D: (see back_machine).
const option_case option_cases[] = {
    {"numbered", " /V", "C:\\A D:\\SRC\\LIB C:\\ ", 0, " 0  C:\\A\r\n 1  D:\\SRC\\LIB\r\n 2  C:\\\r\n", "", "C:\\A D:\\SRC\\LIB C:\\ "},
    {"numbered_lower_case", " /v", "C:\\A", 0, " 0  C:\\A\r\n", "", "C:\\A"},
    {"numbered_minus", " -v", "C:\\A  Q", 0, " 0  C:\\A\r\n 1  \r\n 2  Q\r\n", "", "C:\\A  Q"},
    {"numbered_long", " --verbose", " Q", 0, " 0  \r\n 1  Q\r\n", "", " Q"},
    {"numbered_no_stack", " /V", NONE, 0, "", "", NONE},
    {"numbered_empty_file", " /V", "", 0, "", "", ""},
    {"numbered_past_ten", " /V", "0 1 2 3 4 5 6 7 8 9 10 11", 0,
     " 0  0\r\n 1  1\r\n 2  2\r\n 3  3\r\n 4  4\r\n 5  5\r\n 6  6\r\n 7  7\r\n 8  8\r\n 9  9\r\n10  10\r\n11  11\r\n",
     "", "0 1 2 3 4 5 6 7 8 9 10 11"},

    {"drop_1", " /D 1", "C:\\A Q R", 0, "", "", "C:\\A R"},
    {"drop_1_colon", " /D:1", "C:\\A Q R", 0, "", "", "C:\\A R"},
    {"drop_1_minus", " -d 1", "C:\\A Q R", 0, "", "", "C:\\A R"},
    {"drop_1_long", " --drop 1", "C:\\A Q R", 0, "", "", "C:\\A R"},
    {"drop_1_lower_colon", " /d:01", "C:\\A Q R", 0, "", "", "C:\\A R"},
    {"drop_0_is_the_top", " /D 0", "C:\\A Q R", 0, "", "", "Q R"},
    {"drop_the_last", " /D 2", "C:\\A Q R", 0, "", "", "C:\\A Q "},
    {"drop_the_last_before_a_blank", " /D 2", "C:\\A Q R ", 0, "", "", "C:\\A Q "},
    {"drop_an_empty_entry", " /D 1", "C:\\A  Q", 0, "", "", "C:\\A Q"},
    {"drop_the_only_entry", " /D 0", "C:\\A ", 0, "", "", NONE},
    {"drop_past_the_end", " /D 3", "C:\\A Q R", 1, "", NO_ENTRY_3, "C:\\A Q R"},
    {"drop_past_a_last_blank", " /D 3", "C:\\A Q R ", 1, "", NO_ENTRY_3, "C:\\A Q R "},
    {"drop_past_the_end_of_an_empty_file", " /D 3", "", 1, "", NO_ENTRY_3, ""},
    {"drop_from_no_stack", " /D 3", NONE, 1, "", EMPTY, NONE},
    {"drop_keeps_line_ends", " /D 1", "C:\\A P\nQ\r", 0, "", "", "C:\\A "},
    {"drop_keeps_line_ends_below", " /D 0", "C:\\A P\nQ\r", 0, "", "", "P\r\nQ"},
    {"drop_stops_at_ctrl_z", " /D 1", "C:\\A Q\x1aR S", 0, "", "", "C:\\A "},
    {"drop_largest_number", " /D 32767", "C:\\A", 1, "", "dirpush: no entry 32767", "C:\\A"},

    {"rotate_1", " /R 1", "C:\\A Q R", 0, "", "", "Q C:\\A R"},
    {"rotate_2", " /R:2", "C:\\A Q R", 0, "", "", "R C:\\A Q "},
    {"rotate_2_minus", " -r 2", "C:\\A Q R ", 0, "", "", "R C:\\A Q "},
    {"rotate_2_long", " --rotate 2", "C:\\A Q R", 0, "", "", "R C:\\A Q "},
    {"rotate_lower_case", " /r 1", "C:\\A Q R", 0, "", "", "Q C:\\A R"},
    {"rotate_0_keeps_the_order", " /R 0", "C:\\A Q R", 0, "", "", "C:\\A Q R"},
    {"rotate_0_keeps_the_only_entry", " /R 0", "C:\\A", 0, "", "", "C:\\A "},
    {"rotate_an_empty_entry", " /R 1", "C:\\A  Q", 0, "", "", " C:\\A Q"},
    {"rotate_past_the_end", " /R 3", "C:\\A Q R", 1, "", NO_ENTRY_3, "C:\\A Q R"},
    {"rotate_0_of_an_empty_file", " /R 0", "", 1, "", EMPTY, ""},
    {"rotate_no_stack", " /R 0", NONE, 1, "", EMPTY, NONE},
    {"rotate_keeps_line_ends", " /R 1", "C:\\A P\r\nQ", 0, "", "", "P\r\nQ C:\\A "},

    // /B n, from C:\WORK with D:\SRC current on D: and C:\GONE missing:
    // entry n shown, a blank and the other entries as dirback shows the
    // stack, the stack without entry n, and its directory current; or
    // dirback's message and nothing changed.
    {"back_second", " /B 1", "C:\\GONE C:\\WORK2 Q", 0, "C:\\WORK2 C:\\GONE Q", "", "C:\\GONE Q", "C:\\WORK2",
     "D:\\SRC"},
    {"back_colon_lower_case", " /b:2", "A B C:\\WORK2", 0, "C:\\WORK2 A B ", "", "A B ", "C:\\WORK2", "D:\\SRC"},
    {"back_minus", " -b 1", "A C:\\WORK2 B", 0, "C:\\WORK2 A B", "", "A B", "C:\\WORK2", "D:\\SRC"},
    {"back_long", " --back 1", "A C:\\WORK2 ", 0, "C:\\WORK2 A ", "", "A ", "C:\\WORK2", "D:\\SRC"},
    {"back_0_is_a_pop", " /B 0", "C:\\WORK2 Q R", 0, "C:\\WORK2 Q R", "", "Q R", "C:\\WORK2", "D:\\SRC"},
    {"back_the_only_entry", " /B 0", "C:\\WORK2", 0, "C:\\WORK2 ", "", NONE, "C:\\WORK2", "D:\\SRC"},
    {"back_the_only_entry_and_blank", " /B 0", "C:\\WORK2 ", 0, "C:\\WORK2 ", "", NONE, "C:\\WORK2", "D:\\SRC"},
    {"back_other_drive", " /B 1", "Q D:\\LIB", 0, "D:\\LIB Q ", "", "Q ", "C:\\WORK", "D:\\LIB"},
    {"back_keeps_line_ends", " /B 0", "C:\\WORK2 P\nQ\r", 0, "C:\\WORK2 P\r\nQ", "", "P\r\nQ", "C:\\WORK2",
     "D:\\SRC"},
    {"back_gone", " /B 1", "C:\\WORK2 C:\\GONE Q", 1, "C:\\GONE ", CANT_CHANGE, "C:\\WORK2 C:\\GONE Q"},
    {"back_empty_entry", " /B 1", "A  Q", 1, " ", CANT_CHANGE, "A  Q"},
    {"back_too_long", " /B 0", "C:\\" + std::string(77, 'L') + " Q", 1, "C:\\" + std::string(77, 'L') + " ", CANT_CHANGE,
     "C:\\" + std::string(77, 'L') + " Q"},
    {"back_past_the_end", " /B 3", "A B C", 1, "", "dirback: no entry 3", "A B C"},
    {"back_largest_number", " /B 32767", "A", 1, "", "dirback: no entry 32767", "A"},
    {"back_past_the_end_of_an_empty_file", " /B 3", "", 1, "", "dirback: no entry 3", ""},
    {"back_0_of_an_empty_file", " /B 0", "", 1, "", POP_EMPTY, ""},
    {"back_no_stack", " /B 2", NONE, 1, "", POP_EMPTY, NONE},

    {"clear", " /C", "C:\\A Q R", 0, "", "", NONE},
    {"clear_lower_case", " /c", "C:\\A", 0, "", "", NONE},
    {"clear_minus", " -c", "", 0, "", "", NONE},
    {"clear_long", " --clear", "C:\\A", 0, "", "", NONE},
    {"clear_no_stack", " /C", NONE, 0, "", "", NONE},
};

class Options : public ::testing::TestWithParam<option_case> {};

TEST_P(Options, ListDropRotateBackAndClear)
{
    const option_case &c = GetParam();
    back_machine();
    if (c.before != NONE)
        sim_write_file(STACK, c.before);
    sim_set_command_line(c.line);
    EXPECT_EQ(c.code, sim_run(program_main));
    EXPECT_EQ(c.out, sim_stdout());
    EXPECT_EQ(c.err, sim_stderr());
    EXPECT_EQ(c.after, stack_or_none());
    EXPECT_FALSE(sim_file_exists(SCRATCH));
    EXPECT_EQ(c.cwd_c, sim_cwd('C'));
    EXPECT_EQ(c.cwd_d, sim_cwd('D'));
    EXPECT_EQ('C', sim_current_drive());
    EXPECT_EQ(0, sim_open_file_handles());
}

INSTANTIATE_TEST_SUITE_P(Cases, Options, ::testing::ValuesIn(option_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Every writer leaves a stack that a stopped pop left in the scratch file
// alone, and says so; the list and a clear of no stack alike.
TEST(Options, LeaveAStackInTheScratchFileAlone)
{
    for (const char *line : {" /D 1", " /R 1", " /C", " /V", " C:\\WORK2", " /B 1"}) {
        machine();
        sim_mkdir("C:\\WORK2");
        sim_write_file(SCRATCH, "C:\\A C:\\B");
        sim_set_command_line(line);
        EXPECT_EQ(1, sim_run(program_main)) << line;
        // /B speaks as dirback does.
        EXPECT_EQ(line[2] == 'B' ? "dirback: stack left in C:\\TMP\\DIRSTACK.$0$; REN it to DIRSTACK.$$$" : LEFT,
                  sim_stderr())
            << line;
        EXPECT_EQ("C:\\A C:\\B", sim_read_file(SCRATCH)) << line;
        EXPECT_FALSE(sim_file_exists(STACK)) << line;
        EXPECT_EQ("C:\\WORK", sim_cwd('C')) << line;
    }
}

// A stack file that does not open at first is still cleared, and one
// that neither opens nor goes is not reported cleared.
TEST(Options, ClearOfAStackThatDoesNotOpen)
{
    machine();
    sim_write_file(STACK, "C:\\A");
    sim_set_command_line(" /C");
    sim_fail(SIM_OPEN, 1, false);
    EXPECT_EQ(0, sim_run(program_main));
    EXPECT_FALSE(sim_file_exists(STACK));

    machine();
    sim_write_file(STACK, "C:\\A");
    sim_set_command_line(" /C");
    sim_fail(SIM_OPEN, 1, false);
    sim_fail(SIM_DELETE, 1, false);
    EXPECT_EQ(1, sim_run(program_main));
    EXPECT_EQ("dirpush: can't rewrite C:\\TMP\\DIRSTACK.$$$: access denied", sim_stderr());
    EXPECT_EQ("C:\\A", sim_read_file(STACK));
}

struct push_dir_case {
    const char *name;
    const char *line;
    int code;
    const char *err;
    const char *after;          // the stack file after
    const char *cwd_c, *cwd_d;  // the current directories of C: and D: after
};

void PrintTo(const push_dir_case &c, std::ostream *os) { *os << c.name; }

// From C:\WORK, with D:\SRC current on D:, onto the stack "Q".
const push_dir_case push_dir_cases[] = {
    {"absolute", " C:\\WORK2", 0, "", "C:\\WORK Q", "C:\\WORK2", "D:\\SRC"},
    {"relative", " ..\\WORK2", 0, "", "C:\\WORK Q", "C:\\WORK2", "D:\\SRC"},
    {"below", " SUB", 0, "", "C:\\WORK Q", "C:\\WORK\\SUB", "D:\\SRC"},
    {"root", " \\", 0, "", "C:\\WORK Q", "C:\\", "D:\\SRC"},
    {"slashes", " C:/WORK2/", 0, "", "C:\\WORK Q", "C:\\WORK2", "D:\\SRC"},
    {"lower_case", " c:\\work2", 0, "", "C:\\WORK Q", "C:\\WORK2", "D:\\SRC"},
    {"other_drive", " D:\\LIB", 0, "", "C:\\WORK Q", "C:\\WORK", "D:\\LIB"},
    {"other_drive_relative", " D:LIB", 0, "", "C:\\WORK Q", "C:\\WORK", "D:\\SRC\\LIB"},
    {"after_two_minus", " -- C:\\WORK2", 0, "", "C:\\WORK Q", "C:\\WORK2", "D:\\SRC"},
    {"itself", " .", 0, "", "C:\\WORK Q", "C:\\WORK", "D:\\SRC"},
    {"two_minus_alone", " --", 0, "", "C:\\WORK Q", "C:\\WORK", "D:\\SRC"},
    {"missing", " C:\\NOPE", 1, "dirpush: can't change path C:\\NOPE: path not found", "Q", "C:\\WORK", "D:\\SRC"},
    {"missing_relative", " NOPE", 1, "dirpush: can't change path NOPE: path not found", "Q", "C:\\WORK", "D:\\SRC"},
    {"a_file", " C:\\TMP\\FILE", 1, "dirpush: can't change path C:\\TMP\\FILE: path not found", "Q", "C:\\WORK",
     "D:\\SRC"},
    {"missing_drive", " E:\\", 1, "dirpush: can't change path E:\\: invalid drive", "Q", "C:\\WORK", "D:\\SRC"},
    {"missing_deep", " SUB\\A\\B", 1, "dirpush: can't change path SUB\\A\\B: path not found", "Q", "C:\\WORK",
     "D:\\SRC"},
    {"missing_deep_other_drive", " D:LIB\\A", 1, "dirpush: can't change path D:LIB\\A: path not found", "Q",
     "C:\\WORK", "D:\\SRC"},
};

class PushDir : public ::testing::TestWithParam<push_dir_case> {};

TEST_P(PushDir, PushesAndChangesToTheDirectory)
{
    const push_dir_case &c = GetParam();
    machine();
    sim_mkdir("C:\\WORK2");
    sim_mkdir("C:\\WORK\\SUB");
    sim_add_drive('D');
    sim_mkdir("D:\\SRC");
    sim_mkdir("D:\\SRC\\LIB");
    sim_mkdir("D:\\LIB");
    sim_write_file("C:\\TMP\\FILE", "x");
    sim_run([](int, char **) { return dir_change("D:\\SRC"); });
    sim_write_file(STACK, "Q");
    sim_set_command_line(c.line);
    // A change that fails goes part of the way, as on MS-DOS 2.00.
    sim_set_partial_chdir(true);
    EXPECT_EQ(c.code, sim_run(program_main));
    EXPECT_EQ(c.err, sim_stderr());
    EXPECT_EQ("", sim_stdout());
    EXPECT_EQ(c.after, stack_or_none());
    EXPECT_FALSE(sim_file_exists(SCRATCH));
    EXPECT_EQ(c.cwd_c, sim_cwd('C'));
    EXPECT_EQ(c.cwd_d, sim_cwd('D'));
    EXPECT_EQ('C', sim_current_drive()) << "the current drive stays";
    EXPECT_EQ(0, sim_open_file_handles());
}

INSTANTIATE_TEST_SUITE_P(Cases, PushDir, ::testing::ValuesIn(push_dir_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A current directory that the stack cannot hold: nothing is pushed and
// the directory is not changed.
TEST(PushDir, RefusedPushChangesNothing)
{
    machine("C:\\MY DIR");
    sim_mkdir("C:\\WORK2");
    sim_write_file(STACK, "Q");
    sim_set_command_line(" C:\\WORK2");
    EXPECT_EQ(1, sim_run(program_main));
    EXPECT_EQ("dirpush: directory name has a blank", sim_stderr());
    EXPECT_EQ("Q", sim_read_file(STACK));
    EXPECT_EQ("C:\\MY DIR", sim_cwd('C'));
}

// /B n prints and leaves what /R n and then a pop would: the pop's model
// says what that is.
TEST(Back, IsARotateAndAPopInOneStep)
{
    int compared = 0;
    for (const char *before : {"C:\\WORK2 Q", "A C:\\WORK2", "A C:\\WORK2 ", "A B C:\\WORK2 C", "A  C:\\WORK2",
                               " C:\\WORK2 B", "A C:\\WORK2 B\x1a" "C"}) {
        for (unsigned n = 0; n < 5; n++) {
            std::string line = " /R " + std::to_string(n);
            back_machine();
            sim_write_file(STACK, before);
            sim_set_command_line(line.c_str());
            if (sim_run(program_main) != 0)
                continue;
            std::string rotated = sim_read_file(STACK);
            model_pop_result popped = model_pop(&rotated, [](const std::string &p) { return p == "C:\\WORK2"; });
            if (popped.exit_code != 0)
                continue;
            line = " /B " + std::to_string(n);
            back_machine();
            sim_write_file(STACK, before);
            sim_set_command_line(line.c_str());
            std::string where = line + " of " + before;
            EXPECT_EQ(0, sim_run(program_main)) << where;
            EXPECT_EQ(popped.out, sim_stdout()) << where;
            EXPECT_EQ(popped.stack_exists ? popped.stack : NONE, stack_or_none()) << where;
            EXPECT_EQ("C:\\WORK2", sim_cwd('C')) << where;
            compared++;
        }
    }
    EXPECT_EQ(7, compared);
}

struct reason_case {
    const char *name;
    sim_service service;
    int error;
    uint8_t critical;       // what the critical-error handler was given
    const char *err;
};

void PrintTo(const reason_case &c, std::ostream *os) { *os << c.name; }

const char REWRITE_SCRATCH[] = "dirpush: can't rewrite C:\\TMP\\DIRSTACK.$0$: ";

// On DOS the messages that name a file give the reason from DOS's error
// code; a critical error answered Fail gives the cause the handler saw.
const reason_case reason_cases[] = {
    {"path_not_found", SIM_CREATE, DOS_ERR_PATH_NOT_FOUND, 0, "path not found"},
    {"file_not_found", SIM_CREATE, DOS_ERR_FILE_NOT_FOUND, 0, "file not found"},
    {"too_many_open_files", SIM_CREATE, DOS_ERR_TOO_MANY_OPEN, 0, "too many open files"},
    {"access_denied", SIM_CREATE, DOS_ERR_ACCESS_DENIED, 0, "access denied"},
    {"write_protected", SIM_CREATE, DOS_ERR_FAIL_ON_INT24, 0, "write protected"},
    {"drive_not_ready", SIM_CREATE, DOS_ERR_FAIL_ON_INT24, 2, "drive not ready"},
    {"general_failure", SIM_CREATE, DOS_ERR_FAIL_ON_INT24, 0x0C, "general failure"},
    {"crc_error", SIM_CREATE, DOS_ERR_FAIL_ON_INT24, 0x04, "error 23"},
    {"write_fault", SIM_WRITE, DOS_ERR_WRITE_FAULT, 0, "error 29"},
    {"write_protected_on_write", SIM_WRITE, DOS_ERR_FAIL_ON_INT24, 0, "write protected"},
    {"largest_code", SIM_CREATE, 65535, 0, "error 65535"},
};

class Reasons : public ::testing::TestWithParam<reason_case> {};

TEST_P(Reasons, NameTheFileAndTheReason)
{
    const reason_case &c = GetParam();
    machine();
    sim_write_file(STACK, "Q");
    sim_set_critical_error(c.critical);
    sim_fail(c.service, 1, false, c.error);
    EXPECT_EQ(1, sim_run(program_main));
    EXPECT_EQ(REWRITE_SCRATCH + std::string(c.err), sim_stderr());
    EXPECT_EQ("Q", sim_read_file(STACK));
}

INSTANTIATE_TEST_SUITE_P(Cases, Reasons, ::testing::ValuesIn(reason_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Reasons, AFullDiskIsNamed)
{
    machine();
    sim_write_file(STACK, "Q");
    sim_set_disk_capacity(3);
    EXPECT_EQ(1, sim_run(program_main));
    EXPECT_EQ(REWRITE_SCRATCH + std::string("disk full"), sim_stderr());
    EXPECT_EQ("Q", sim_read_file(STACK));
}

TEST(Reasons, EachFileIsNamed)
{
    machine();
    sim_write_file(STACK, "Q");
    sim_fail(SIM_DELETE, 1, false, DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(1, sim_run(program_main));
    EXPECT_EQ("dirpush: can't rewrite C:\\TMP\\DIRSTACK.$$$: access denied", sim_stderr());

    machine();
    sim_write_file(STACK, "Q R");
    sim_set_command_line(" /R 1");
    sim_fail(SIM_OPEN, 2, false, DOS_ERR_TOO_MANY_OPEN);
    EXPECT_EQ(1, sim_run(program_main));
    EXPECT_EQ("dirpush: can't read C:\\TMP\\DIRSTACK.$$$: too many open files", sim_stderr());
    EXPECT_EQ("Q R", sim_read_file(STACK));
    EXPECT_FALSE(sim_file_exists(SCRATCH));

    // The scratch file's close, after the stack file's.
    machine();
    sim_write_file(STACK, "Q");
    sim_fail(SIM_CLOSE, sim_calls(SIM_CLOSE) + 2, false, DOS_ERR_INVALID_HANDLE);
    EXPECT_EQ(1, sim_run(program_main));
    EXPECT_EQ(REWRITE_SCRATCH + std::string("error 6"), sim_stderr());
    EXPECT_EQ("Q", sim_read_file(STACK));

    // Without TMPDIR, in the root of the current drive.
    machine();
    sim_set_environment({});
    sim_fail(SIM_CREATE, 1, false, DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(1, sim_run(program_main));
    EXPECT_EQ("dirpush: can't rewrite \\DIRSTACK.$0$: access denied", sim_stderr());
}

struct open_case {
    const char *name;
    const char *line;
    int error;
    uint8_t critical;       // what the critical-error handler was given
    const char *err;
};

void PrintTo(const open_case &c, std::ostream *os) { *os << c.name; }

const char CANT_READ[] = "dirpush: can't read C:\\TMP\\DIRSTACK.$$$: ";

// A stack file that is there but does not open is no empty stack, whatever
// the command: the file and DOS's reason are named.  A critical error
// answered Fail is the user's answer: no other call goes to the drive,
// which would ask again.
const open_case open_cases[] = {
    {"push_access_denied", "", DOS_ERR_ACCESS_DENIED, 0, "access denied"},
    {"push_not_ready", "", DOS_ERR_FAIL_ON_INT24, 2, "drive not ready"},
    {"push_dir_general_failure", " C:\\TMP", DOS_ERR_FAIL_ON_INT24, 0x0C, "general failure"},
    {"list_too_many_open_files", " /L", DOS_ERR_TOO_MANY_OPEN, 0, "too many open files"},
    {"list_not_ready", " /L", DOS_ERR_FAIL_ON_INT24, 2, "drive not ready"},
    {"numbered_general_failure", " /V", DOS_ERR_FAIL_ON_INT24, 0x0C, "general failure"},
    {"drop_access_denied", " /D", DOS_ERR_ACCESS_DENIED, 0, "access denied"},
    {"drop_not_ready", " /D 1", DOS_ERR_FAIL_ON_INT24, 2, "drive not ready"},
    {"rotate_write_protected", " /R 1", DOS_ERR_FAIL_ON_INT24, 0, "write protected"},
    {"clear_not_ready", " /C", DOS_ERR_FAIL_ON_INT24, 2, "drive not ready"},
    {"back_access_denied", " /B 1", DOS_ERR_ACCESS_DENIED, 0, "access denied"},
    {"back_not_ready", " /B 1", DOS_ERR_FAIL_ON_INT24, 2, "drive not ready"},
};

class OpenFails : public ::testing::TestWithParam<open_case> {};

TEST_P(OpenFails, NamesTheFileAndTheReason)
{
    const open_case &c = GetParam();
    machine();
    sim_write_file(STACK, "C:\\A Q");
    sim_set_command_line(c.line);
    sim_set_critical_error(c.critical);
    sim_fail(SIM_OPEN, 1, false, c.error);
    int chdirs = sim_calls(SIM_CHDIR);
    EXPECT_EQ(1, sim_run(program_main));
    // /B speaks as dirback does.
    EXPECT_EQ((std::string(c.line).find("/B") != std::string::npos ? "dirback: can't read C:\\TMP\\DIRSTACK.$$$: " : CANT_READ) + std::string(c.err),
              sim_stderr());
    EXPECT_EQ("", sim_stdout());
    EXPECT_EQ("C:\\A Q", sim_read_file(STACK));
    EXPECT_FALSE(sim_file_exists(SCRATCH));
    EXPECT_EQ("C:\\WORK", sim_cwd('C'));
    if (c.error == DOS_ERR_FAIL_ON_INT24) {
        EXPECT_EQ(1, sim_calls(SIM_OPEN));
        EXPECT_EQ(chdirs, sim_calls(SIM_CHDIR));
        EXPECT_EQ(0, sim_calls(SIM_CREATE) + sim_calls(SIM_DELETE) + sim_calls(SIM_RENAME));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFails, ::testing::ValuesIn(open_cases),
                         [](const auto &info) { return std::string(info.param.name); });

struct place_case {
    const char *name;
    const char *tmpdir;
    const char *line;
    int open_error;         // 0: the open fails as the simulated DOS has it
    const char *err;
    int find_error;         // 0: the look at the directory goes as the
                            // simulated DOS has it
    uint8_t critical;       // what the critical-error handler was given
};

void PrintTo(const place_case &c, std::ostream *os) { *os << c.name; }

// TMPDIR naming a directory or a drive that is not there is named as such,
// with the reason a look at the directory gives: MS-DOS 2.00 answers "file
// not found" for a file in a missing directory, and "access denied" when
// one is made there.
const place_case place_cases[] = {
    {"missing_directory", "C:\\NOWHERE", "", 0, "dirpush: TMPDIR C:\\NOWHERE: path not found", 0, 0},
    {"missing_directory_with_separator", "C:\\NOWHERE\\", " /L", 0, "dirpush: TMPDIR C:\\NOWHERE: path not found", 0, 0},
    {"missing_directory_as_dos_2", "C:\\NOWHERE", "", DOS_ERR_FILE_NOT_FOUND,
     "dirpush: TMPDIR C:\\NOWHERE: path not found", 0, 0},
    {"missing_directory_listed_as_dos_2", "C:\\NOWHERE", " /V", DOS_ERR_FILE_NOT_FOUND,
     "dirpush: TMPDIR C:\\NOWHERE: path not found", 0, 0},
    {"missing_directory_cleared", "C:\\NOWHERE", " /C", 0, "dirpush: TMPDIR C:\\NOWHERE: path not found", 0, 0},
    {"missing_drive", "X:\\TEMP", "", 0, "dirpush: TMPDIR X:\\TEMP: invalid drive", 0, 0},
    {"missing_drive_relative", "X:TMP", " /L", 0, "dirpush: TMPDIR X:TMP: invalid drive", 0, 0},
    {"missing_drive_alone", "X:", " /C", 0, "dirpush: TMPDIR X:\\: invalid drive", 0, 0},
    {"missing_drive_back", "X:TMP\\", " /B 1", 0, "dirback: TMPDIR X:TMP: invalid drive", 0, 0},
    {"missing_directory_back", "C:\\NOWHERE", " /B 1", 0, "dirback: TMPDIR C:\\NOWHERE: path not found", 0, 0},
    {"a_file", "C:\\TMP\\FILE", " /L", 0, "dirpush: TMPDIR C:\\TMP\\FILE: path not found", 0, 0},
    {"missing_drive_root", "X:\\", " /D", 0, "dirpush: TMPDIR X:\\: invalid drive", 0, 0},
    // The look at the directory meets a critical error, which the user
    // answered Fail: that is the answer, and nothing more goes to the drive.
    {"critical_error_in_the_look", "C:\\TMP", "", DOS_ERR_FILE_NOT_FOUND,
     "dirpush: can't read C:\\TMP\\DIRSTACK.$$$: drive not ready", DOS_ERR_FAIL_ON_INT24, 2},
};

class Place : public ::testing::TestWithParam<place_case> {};

TEST_P(Place, MissingDirectoryOrDriveIsNamed)
{
    const place_case &c = GetParam();
    machine();
    sim_write_file("C:\\TMP\\FILE", "x");
    sim_set_environment({std::string("TMPDIR=") + c.tmpdir});
    sim_set_command_line(c.line);
    if (c.open_error != 0)
        sim_fail(SIM_OPEN, 1, true, c.open_error);
    if (c.find_error != 0)
        sim_fail(SIM_FIND_FIRST, 1, false, c.find_error);
    sim_set_critical_error(c.critical);
    EXPECT_EQ(1, sim_run(program_main));
    EXPECT_EQ(c.err, sim_stderr());
    EXPECT_EQ("", sim_stdout());
    EXPECT_EQ("C:\\WORK", sim_cwd('C'));
    EXPECT_EQ(0, sim_calls(SIM_CREATE));
    if (c.find_error == DOS_ERR_FAIL_ON_INT24) {
        EXPECT_EQ(1, sim_calls(SIM_OPEN));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Place, ::testing::ValuesIn(place_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// An existing TMPDIR without a stack is an empty stack, looked at or not.
TEST(Place, ExistingDirectoryWithoutAStack)
{
    machine();
    sim_set_command_line(" /L");
    sim_fail(SIM_OPEN, 1, true, DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(0, sim_run(program_main));
    EXPECT_EQ("", sim_stderr());

    machine();
    sim_set_environment({"TMPDIR=C:\\"});
    EXPECT_EQ(0, sim_run(program_main));
    EXPECT_EQ("C:\\WORK ", sim_read_file("C:\\DIRSTACK.$$$"));
    EXPECT_EQ("C:\\WORK", sim_cwd('C'));
}

// What a writer must leave, whatever call fails or wherever the machine
// stops: the stack as it was, or as the writer makes it, or (on DOS,
// between delete and rename) the new stack whole in the scratch file; and
// the current directories as they were unless the writer is done.
struct writer_case {
    const char *line;
    const char *before;     // null: no stack file
    const char *after;      // null: no stack file
    const char *cwd_after;  // C:'s current directory once done
};

const writer_case writer_cases[] = {
    {" /D 1", "C:\\A Q R", "C:\\A R", "C:\\WORK"},
    {" /D 0", "C:\\A", nullptr, "C:\\WORK"},
    {" /D 1", "C:\\A Q", "C:\\A ", "C:\\WORK"},
    {" /R 2", "C:\\A Q R", "R C:\\A Q ", "C:\\WORK"},
    {" /R 1", "C:\\A Q R", "Q C:\\A R", "C:\\WORK"},
    {" /C", "C:\\A Q", nullptr, "C:\\WORK"},
    {" /B 1", "C:\\A C:\\WORK2 R", "C:\\A R", "C:\\WORK2"},
    {" /B 0", "C:\\WORK2", nullptr, "C:\\WORK2"},
    {" C:\\WORK2", "C:\\A Q", "C:\\WORK C:\\A Q", "C:\\WORK2"},
    {" C:\\WORK2", nullptr, "C:\\WORK ", "C:\\WORK2"},
};

void writer_machine(const writer_case &w)
{
    machine();
    sim_mkdir("C:\\WORK2");
    sim_add_drive('D');
    if (w.before)
        sim_write_file(STACK, w.before);
    sim_set_command_line(w.line);
}

std::string describe(const writer_case &w)
{
    return std::string(w.line) + ", stack " + (w.before ? w.before : "(none)");
}

bool done_as(const writer_case &w)
{
    if (w.after == nullptr)
        return !sim_file_exists(STACK) && (!sim_file_exists(SCRATCH) || sim_read_file(SCRATCH).empty());
    return sim_file_exists(STACK) && sim_read_file(STACK) == w.after;
}

bool as_before(const writer_case &w)
{
    return w.before ? sim_file_exists(STACK) && sim_read_file(STACK) == w.before : !sim_file_exists(STACK);
}

bool in_scratch(const writer_case &w)
{
    return w.after != nullptr && !sim_file_exists(STACK) && sim_file_exists(SCRATCH) &&
           sim_read_file(SCRATCH) == w.after;
}

// Whatever call fails, once or from then on: the stack is whole in one of
// the two files, a writer that says it is done is done, one that failed
// says why, and on failure the current directories are as they were.
TEST(Writers, EveryFailingCallKeepsTheStack)
{
    for (const writer_case &w : writer_cases) {
        int runs = for_each_failing_call([&](sim_service service, int nth, bool from_then_on) {
            writer_machine(w);
            sim_fail(service, nth, from_then_on);
            int code = sim_run(program_main);
            std::string where = describe_failure(service, nth, from_then_on) + ", " + describe(w);
            bool done = done_as(w);
            EXPECT_TRUE(as_before(w) || done || in_scratch(w)) << where;
            EXPECT_EQ(code == 0, done) << where;
            if (in_scratch(w)) {
                EXPECT_EQ(SIM_RENAME, service) << where;
            }
            if (code != 0 && !(service == SIM_WRITE && sim_stderr().empty())) {
                EXPECT_NE("", sim_stderr()) << where;
                // /B speaks as dirback does, whatever failed.
                EXPECT_EQ(w.line[2] == 'B' ? "dirback: " : "dirpush: ", sim_stderr().substr(0, 9)) << where;
            }
            EXPECT_EQ(code == 0 ? w.cwd_after : "C:\\WORK", sim_cwd('C')) << where;
            EXPECT_EQ("D:\\", sim_cwd('D')) << where;
            EXPECT_EQ('C', sim_current_drive()) << where;
        });
        EXPECT_GT(runs, 30) << describe(w);
    }
}

// Stopped after any call, as by a power cut: the stack is as it was, or
// as the writer makes it, or the new stack is whole in the scratch file.
TEST(Writers, StoppedAfterAnyCallTheStackSurvives)
{
    for (const writer_case &w : writer_cases) {
        writer_machine(w);
        std::vector<sim_file_set> stops;
        sim_set_after_call([&](int) { stops.push_back(sim_files()); });
        EXPECT_EQ(0, sim_run(program_main)) << describe(w);
        sim_set_after_call(nullptr);
        EXPECT_GT(stops.size(), 4u) << describe(w);
        for (size_t k = 0; k < stops.size(); k++) {
            sim_replace_files(stops[k]);
            EXPECT_TRUE(as_before(w) || done_as(w) || in_scratch(w))
                << "stopped after call " << k + 1 << ", " << describe(w);
        }
    }
}

}  // namespace
