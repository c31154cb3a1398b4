// dirback on the simulated DOS: where the stack lives, what a pop shows and
// leaves behind for each kind of stack file, the change of directory across
// drives, and the failures that must leave the stack whole.
#include <gtest/gtest.h>

#include <functional>

#include "dirback_fixture.h"

namespace {

// One row per kind of stack file: P is C:\WORK, Q and R other entries.
struct pop_case {
    const char *name;
    std::string before;
    std::string out;
    const char *after;      // the stack file after the pop; null: none
};

void PrintTo(const pop_case &c, std::ostream *os) { *os << c.name; }

const pop_case pop_cases[] = {
    {"three_entries", "C:\\WORK Q R", "C:\\WORK Q R", "Q R"},
    {"one_entry", "C:\\WORK", "C:\\WORK ", nullptr},
    {"one_entry_and_blank", "C:\\WORK ", "C:\\WORK ", nullptr},
    {"trailing_blank_kept", "C:\\WORK Q ", "C:\\WORK Q ", "Q "},
    {"crlf_after_last_entry_stays", "C:\\WORK Q\r\n", "C:\\WORK Q\r\n", "Q\r\n"},
    {"lone_lf_becomes_crlf", "C:\\WORK Q\n", "C:\\WORK Q\r\n", "Q\r\n"},
    {"cr_at_end_dropped", "C:\\WORK Q\r", "C:\\WORK Q", "Q"},
    {"ctrl_z_ends_the_data", "C:\\WORK Q\x1aR", "C:\\WORK Q", "Q"},
    {"ctrl_z_in_top_entry", "C:\\WORK\x1a Q", "C:\\WORK ", nullptr},
    {"double_blank_leaves_empty_top", "C:\\WORK  Q", "C:\\WORK  Q", " Q"},
    {"only_cr_after_entry", "C:\\WORK \r", "C:\\WORK ", nullptr},
    {"relative_entry", "WORK Q", "WORK Q", "Q"},
    {"forward_slashes_and_lower_case", "c:/work Q", "c:/work Q", "Q"},
    {"nul_ends_the_path", std::string("C:\\WORK\0XY Q", 12), std::string("C:\\WORK\0XY Q", 12), "Q"},
    {"entry_of_79_bytes", "C:\\" + std::string(76, 'D') + " Q", "C:\\" + std::string(76, 'D') + " Q", "Q"},
};

class Pop : public ::testing::TestWithParam<pop_case> {};

TEST_P(Pop, PopsTheTopEntry)
{
    const pop_case &c = GetParam();
    machine();
    sim_mkdir("C:\\" + std::string(76, 'D'));
    sim_write_file(STACK, c.before);
    outcome o = pop();
    EXPECT_EQ(0, o.code);
    EXPECT_EQ(c.out, o.out);
    EXPECT_EQ("", o.err);
    EXPECT_EQ(c.after != nullptr, o.stack_exists);
    if (c.after != nullptr) {
        EXPECT_EQ(c.after, o.stack);
    }
    EXPECT_FALSE(o.scratch_exists);
    std::string top = c.before.substr(0, std::min(c.before.find(' '), c.before.find('\0')));
    EXPECT_EQ(top.find('D') == 3 ? "C:\\" + std::string(76, 'D') : "C:\\WORK", sim_cwd('C'));
}

INSTANTIATE_TEST_SUITE_P(Cases, Pop, ::testing::ValuesIn(pop_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Rows in which the top entry cannot be changed to: the entry and a blank
// are shown, the stack stays as it was and an empty scratch file is left.
struct refused_case {
    const char *name;
    std::string before;
    std::string out;
};

void PrintTo(const refused_case &c, std::ostream *os) { *os << c.name; }

const refused_case refused_cases[] = {
    {"no_such_directory", "C:\\NOWHERE Q", "C:\\NOWHERE "},
    {"empty_file", "", " "},
    {"starts_with_blank", " C:\\WORK", " "},
    {"entry_of_80_bytes", "C:\\" + std::string(77, 'E') + " Q", "C:\\" + std::string(77, 'E') + " "},
    {"entry_of_300_bytes", "C:\\" + std::string(297, 'E') + " Q", "C:\\" + std::string(297, 'E') + " "},
    {"missing_below_a_directory", "C:\\WORK\\GONE\\DEEPER Q", "C:\\WORK\\GONE\\DEEPER "},
};

class Refused : public ::testing::TestWithParam<refused_case> {};

TEST_P(Refused, LeavesTheStackAsItWas)
{
    const refused_case &c = GetParam();
    machine();
    // Even where a directory of the long name exists, it is never cut short
    // into the name of another.
    sim_mkdir("C:\\" + std::string(76, 'E'));
    sim_write_file(STACK, c.before);
    // A change that fails goes part of the way, as on MS-DOS 2.00.
    sim_set_partial_chdir(true);
    outcome o = pop();
    EXPECT_EQ(1, o.code);
    EXPECT_EQ(c.out, o.out);
    EXPECT_EQ(NO_CHANGE, o.err);
    EXPECT_TRUE(o.stack_exists);
    EXPECT_EQ(c.before, o.stack);
    EXPECT_TRUE(o.scratch_exists);
    EXPECT_EQ("", o.scratch);
    EXPECT_EQ("C:\\", sim_cwd('C'));
}

INSTANTIATE_TEST_SUITE_P(Cases, Refused, ::testing::ValuesIn(refused_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Pop, RedirectedOutputIsWrittenAtTheEndAlsoOnFailure)
{
    machine();
    sim_set_stdout_device(false);
    sim_write_file(STACK, "C:\\NOWHERE Q");
    outcome o = pop();
    EXPECT_EQ("C:\\NOWHERE ", o.out);
    EXPECT_EQ(NO_CHANGE, o.err);
}

// Neither Ctrl-Break nor a critical error may end a pop half way: the
// handlers come right after the calls of the start-up, before any of the
// pop's own.
TEST(Pop, HandlersComeBeforeAnyCall)
{
    machine();
    sim_write_file(STACK, "C:\\WORK Q");
    int before = sim_total_calls();
    static int at_main;
    sim_run([](int, char **) { at_main = sim_total_calls(); return 0; });
    int startup = at_main - before;
    before = sim_total_calls();
    EXPECT_EQ(0, pop().code);
    EXPECT_EQ(before + startup, sim_break_handler_installed_after());
    EXPECT_EQ(before + startup, sim_critical_handler_installed_after());
    EXPECT_FALSE(sim_critical_handler_own_calls_only());
}

TEST(Pop, WordsOnTheCommandLine)
{
    for (const char *line : {" X", " \t-?", " /H extra"}) {
        machine();
        sim_set_command_line(line);
        sim_write_file(STACK, "C:\\WORK Q");
        outcome o = pop();
        EXPECT_EQ(1, o.code) << line;
        EXPECT_EQ("", o.out + o.err) << line;
        EXPECT_EQ(0, sim_total_calls() - sim_calls(SIM_DEVICE_INFO) - sim_calls(SIM_CLOSE)) << line;
        EXPECT_EQ("C:\\WORK Q", o.stack);
    }
    machine();
    sim_set_command_line(" \t ");
    sim_write_file(STACK, "C:\\WORK Q");
    EXPECT_EQ(0, pop().code) << "blanks and tabs alone are no words";
}

TEST(Pop, NoStackFile)
{
    // "Directory stack empty" only where there is no stack file; a stack
    // that a stopped pop left in the scratch file is named with the way
    // back, and left as it is.
    struct {
        const char *name;
        std::vector<std::string> env;
        const char *scratch;    // null: no scratch file
        const char *err;
    } cases[] = {
        {"absent", {"TMPDIR=C:\\TMP"}, nullptr, EMPTY},
        {"absent, an empty scratch file", {"TMPDIR=C:\\TMP"}, "", EMPTY},
        {"left in the scratch file", {"TMPDIR=C:\\TMP"}, "C:\\WORK Q",
         "dirback: stack left in C:\\TMP\\DIRSTACK.$0$; REN it to DIRSTACK.$$$"},
        {"missing directory", {"TMPDIR=C:\\NONE"}, "C:\\WORK Q", "dirback: TMPDIR C:\\NONE: path not found"},
        {"TMPDIR names a file", {"TMPDIR=C:\\TMP\\FILE"}, nullptr, "dirback: TMPDIR C:\\TMP\\FILE: path not found"},
        {"missing drive", {"TMPDIR=X:TMP"}, nullptr, "dirback: TMPDIR X:TMP: invalid drive"},
        {"missing drive's root", {"TMPDIR=X:"}, nullptr, "dirback: TMPDIR X:\\: invalid drive"},
    };
    for (auto &c : cases) {
        machine();
        sim_write_file("C:\\TMP\\FILE", "x");
        if (c.scratch != nullptr)
            sim_write_file(SCRATCH, c.scratch);
        sim_set_environment(c.env);
        outcome o = pop();
        EXPECT_EQ(1, o.code) << c.name;
        EXPECT_EQ("", o.out) << c.name;
        EXPECT_EQ(c.err, o.err) << c.name;
        EXPECT_EQ(c.scratch != nullptr, o.scratch_exists) << c.name;
        EXPECT_EQ(c.scratch != nullptr ? c.scratch : "", o.scratch) << c.name;
        EXPECT_EQ(0, sim_calls(SIM_CREATE)) << c.name;
        EXPECT_EQ("C:\\", sim_cwd('C')) << c.name;
    }
}

TEST(Pop, EntryOnAnotherDriveKeepsTheCurrentDrive)
{
    machine();
    sim_add_drive('D');
    sim_mkdir("D:\\WORK");
    sim_write_file(STACK, "D:\\WORK C:\\WORK");
    outcome o = pop();
    EXPECT_EQ(0, o.code);
    EXPECT_EQ("D:\\WORK", sim_cwd('D'));
    EXPECT_EQ("C:\\", sim_cwd('C'));
    EXPECT_EQ('C', sim_current_drive());
    EXPECT_EQ("C:\\WORK", o.stack);

    EXPECT_EQ(0, pop().code);
    EXPECT_EQ("C:\\WORK", sim_cwd('C'));
    EXPECT_FALSE(sim_file_exists(STACK));
}

TEST(Pop, FailureOnAnotherDriveChangesThatDriveBack)
{
    machine();
    sim_add_drive('D');
    sim_mkdir("D:\\WORK");
    sim_mkdir("D:\\SRC");
    dos_chdir("D:\\SRC");
    sim_write_file(STACK, "D:\\WORK C:\\WORK");
    sim_fail(SIM_RENAME, 1, false);
    outcome o = pop();
    EXPECT_EQ(1, o.code);
    EXPECT_EQ("dirback: can't rewrite C:\\TMP\\DIRSTACK.$$$: access denied", o.err);
    EXPECT_EQ("D:\\SRC", sim_cwd('D'));
    EXPECT_EQ("C:\\", sim_cwd('C'));
    EXPECT_EQ('C', sim_current_drive());
    EXPECT_EQ("C:\\WORK", o.scratch);
}

// ---- where the stack lives ---------------------------------------------------

TEST(StackPaths, FormedFromTmpdir)
{
    struct {
        const char *tmpdir;     // null: not set
        const char *stack, *scratch;
    } cases[] = {
        {nullptr, "\\DIRSTACK.$$$", "\\DIRSTACK.$0$"},
        {"", "\\DIRSTACK.$$$", "\\DIRSTACK.$0$"},
        {"C:\\TMP", "C:\\TMP\\DIRSTACK.$$$", "C:\\TMP\\DIRSTACK.$0$"},
        {"C:\\TMP\\", "C:\\TMP\\DIRSTACK.$$$", "C:\\TMP\\DIRSTACK.$0$"},
        {"D:/WORK/", "D:/WORK/DIRSTACK.$$$", "D:/WORK/DIRSTACK.$0$"},
        {"C:", "C:\\DIRSTACK.$$$", "C:\\DIRSTACK.$0$"},
        {"C:\\TMP ", "C:\\TMP \\DIRSTACK.$$$", "C:\\TMP \\DIRSTACK.$0$"},
        {"c:\\Mixed/Case", "c:\\Mixed/Case\\DIRSTACK.$$$", "c:\\Mixed/Case\\DIRSTACK.$0$"},
        // Relative to the current directory when the pop starts.
        {"TMP", "C:\\TMP\\DIRSTACK.$$$", "C:\\TMP\\DIRSTACK.$0$"},
        {"C:TMP\\", "C:\\TMP\\DIRSTACK.$$$", "C:\\TMP\\DIRSTACK.$0$"},
    };
    for (auto &c : cases) {
        sim_reset();
        sim_add_drive('D');
        if (c.tmpdir)
            sim_set_environment({"tmpdir=lower", std::string("TMPDIR=") + c.tmpdir});
        else
            sim_set_environment({"tmpdir=C:\\LOWER"});
        std::string stack, scratch;
        static std::function<void()> body;
        body = [&] {
            ASSERT_EQ(0, form_stack_paths());
            stack = stack_path;
            scratch = scratch_path;
        };
        sim_run([](int, char **) { body(); return 0; });
        EXPECT_EQ(c.stack, stack) << (c.tmpdir ? c.tmpdir : "(not set)");
        EXPECT_EQ(c.scratch, scratch) << (c.tmpdir ? c.tmpdir : "(not set)");
    }
}

TEST(StackPaths, DriveAloneMeansItsRootNotItsCurrentDirectory)
{
    machine();
    sim_set_environment({"TMPDIR=C:"});
    sim_write_file("C:\\WORK\\DIRSTACK.$$$", "C:\\TMP");
    sim_write_file("C:\\DIRSTACK.$$$", "C:\\WORK2");
    sim_run([](int, char **) { return dir_change("C:\\WORK"); });
    EXPECT_EQ(0, pop().code);
    EXPECT_EQ("C:\\WORK2", sim_cwd('C'));
    EXPECT_FALSE(sim_file_exists("C:\\DIRSTACK.$$$"));
    EXPECT_TRUE(sim_file_exists("C:\\WORK\\DIRSTACK.$$$"));
}

TEST(StackPaths, RelativeTmpdirKeepsNamingTheStartingDirectory)
{
    machine();
    sim_set_environment({"TMPDIR=TMP"});
    sim_write_file(STACK, "C:\\WORK C:\\WORK2 Q");
    outcome o = pop();
    EXPECT_EQ(0, o.code);
    EXPECT_EQ("", o.err);
    EXPECT_EQ("C:\\WORK2 Q", o.stack) << "rewritten in C:\\TMP, not in C:\\WORK\\TMP";
    EXPECT_FALSE(o.scratch_exists);
    EXPECT_EQ("C:\\WORK", sim_cwd('C'));
}

TEST(StackPaths, WithoutTmpdirTheRootOfTheCurrentDrive)
{
    machine();
    sim_add_drive('D');
    sim_mkdir("D:\\WORK");
    sim_set_current_drive('D');
    sim_set_environment({});
    sim_write_file("D:\\DIRSTACK.$$$", "D:\\WORK");
    EXPECT_EQ(0, pop().code);
    EXPECT_EQ("D:\\WORK", sim_cwd('D'));
    EXPECT_FALSE(sim_file_exists("D:\\DIRSTACK.$$$"));
}

// ---- failures that must not lose the stack --------------------------------------

struct fault_case {
    const char *name;
    std::function<void()> fault;
    const char *message;
    const char *scratch;    // what the scratch file holds after; null: none
    bool stack_kept;        // the stack file still holds the whole stack
};

void PrintTo(const fault_case &c, std::ostream *os) { *os << c.name; }

// Standard output is redirected, so the only write calls before the end are
// those of the scratch file.  Reads: the stack file's first buffer, then the
// end of file.  Closes: the stack file, then the scratch file.
const fault_case fault_cases[] = {
    {"scratch_cannot_be_created", [] { sim_fail(SIM_CREATE, 1, false); }, "dirback: can't rewrite C:\\TMP\\DIRSTACK.$0$: access denied", nullptr, true},
    {"scratch_write_protected", [] { sim_fail(SIM_CREATE, 1, false, DOS_ERR_FAIL_ON_INT24); },
     "dirback: can't rewrite C:\\TMP\\DIRSTACK.$0$: write protected", nullptr, true},
    {"disk_full", [] { sim_set_disk_capacity(12); }, "dirback: can't rewrite C:\\TMP\\DIRSTACK.$0$: disk full", nullptr, true},
    {"write_fails", [] { sim_fail(SIM_WRITE, 1, false, DOS_ERR_WRITE_FAULT); }, "dirback: can't rewrite C:\\TMP\\DIRSTACK.$0$: error 29", nullptr, true},
    {"scratch_close_fails", [] { sim_fail(SIM_CLOSE, 2, false); }, "dirback: can't rewrite C:\\TMP\\DIRSTACK.$0$: access denied", nullptr, true},
    {"stack_cannot_be_deleted", [] { sim_fail(SIM_DELETE, 1, false); }, "dirback: can't rewrite C:\\TMP\\DIRSTACK.$$$: access denied", nullptr, true},
    {"rename_fails", [] { sim_fail(SIM_RENAME, 1, false); }, "dirback: can't rewrite C:\\TMP\\DIRSTACK.$$$: access denied", "Q R", false},
    {"read_fails_in_top_entry", [] { sim_fail(SIM_READ, 1, false, DOS_ERR_READ_FAULT); }, "dirback: can't read C:\\TMP\\DIRSTACK.$$$: error 30", nullptr, true},
    {"read_fails_in_remainder", [] { sim_fail(SIM_READ, 2, false, DOS_ERR_READ_FAULT); }, "dirback: can't read C:\\TMP\\DIRSTACK.$$$: error 30", nullptr, true},
    // A stack file that is there but does not open is no empty stack.
    {"stack_cannot_be_opened", [] { sim_fail(SIM_OPEN, 1, false); }, "dirback: can't read C:\\TMP\\DIRSTACK.$$$: access denied", nullptr, true},
    {"stack_open_failed_on_general_failure", [] { sim_set_critical_error(0x0C); sim_fail(SIM_OPEN, 1, false, DOS_ERR_FAIL_ON_INT24); },
     "dirback: can't read C:\\TMP\\DIRSTACK.$$$: general failure", nullptr, true},
};

class Fault : public ::testing::TestWithParam<fault_case> {};

TEST_P(Fault, KeepsTheStack)
{
    const fault_case &c = GetParam();
    machine();
    sim_set_stdout_device(false);
    // Longer than one file buffer, so that the remainder takes a second read.
    std::string stack = "C:\\WORK Q R";
    if (std::string(c.name).find("remainder") != std::string::npos)
        stack += " " + std::string(600, 'x');
    sim_write_file(STACK, stack);
    // Started in a directory of its own, which a failed pop must leave
    // current: not the entry, and not the root either.
    dos_chdir("C:\\WORK2");
    c.fault();
    outcome o = pop();
    EXPECT_EQ(1, o.code);
    EXPECT_EQ(c.message, o.err);
    EXPECT_EQ("C:\\WORK2", sim_cwd('C'));
    EXPECT_EQ(c.stack_kept, o.stack_exists);
    if (c.stack_kept) {
        EXPECT_EQ(stack, o.stack);
    }
    EXPECT_EQ(c.scratch != nullptr, o.scratch_exists);
    if (c.scratch != nullptr) {
        EXPECT_EQ(c.scratch, o.scratch);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Fault, ::testing::ValuesIn(fault_cases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
