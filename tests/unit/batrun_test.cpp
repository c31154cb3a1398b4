// batrun on the simulated DOS: the command text from words and from the
// prompt, the command tail and parameter block handed to EXEC, and the cases
// in which nothing is started, each with its message and exit code 1.
#include <gtest/gtest.h>

#include <functional>

#include "../../launcher/launcher.h"
#include "../sim/sim_dos.h"

namespace {

// What batrun writes to standard output when the command line holds no words.
const char PROMPT[] = "\r\n No batch file specified; <file_name><CR> = ";

// A machine with a command processor at C:\COMMAND.COM named by COMSPEC.
void machine()
{
    // Each call wipes the machine, so every test and case starts from the same state.
    sim_reset();
    sim_write_file("C:\\COMMAND.COM", "MZ");
    sim_set_environment({"PATH=C:\\", "COMSPEC=C:\\COMMAND.COM", "TMPDIR=C:\\TMP"});
}

// The tail DOS would get for a command text: count, switch, "C ", text, CR.
std::string tail_for(const std::string &text, char sw = '/')
{
    // "DIR" gives count 6, then "/C DIR" and CR; the count leaves out the closing CR.
    return std::string(1, (char)(text.size() + 3)) + sw + "C " + text + "\r";
}

struct run_case {
    const char *name;
    std::string command_line;
    std::string input;      // standard input, for the prompt path
    // When false, no EXEC must be recorded and message must be on standard error.
    bool started;           // whether the command processor was started
    // Ends in blank and CR for the words path; the prompt path gives the line as read.
    std::string text;       // the command text it was given
    std::string message;    // standard error when it was not
};

void PrintTo(const run_case &c, std::ostream *os) { *os << c.name; }

// From words the text is the words joined by single blanks plus a blank and CR, so 121 bytes of
// word make 123 and still run while 122 are refused; from the prompt the line stops at its end and
// keeps at most 71 bytes.
const run_case run_cases[] = {
    {"batch_file_and_two_arguments", " X.BAT A B", "", true, "X.BAT A B \r", ""},
    {"one_word", " GO", "", true, "GO \r", ""},
    {"blanks_and_tabs_become_one_blank", "  X.BAT\t\tA   B\t", "", true, "X.BAT A B \r", ""},
    {"text_of_123_bytes_runs", " " + std::string(121, 'w'), "", true, std::string(121, 'w') + " \r", ""},
    {"text_of_124_bytes_is_refused", " " + std::string(122, 'w'), "", false, "",
     "batrun: command line too long (at most 121 bytes)"},
    {"long_command_line_is_refused_not_cut", " " + std::string(100, 'a') + " " + std::string(100, 'b'), "", false, "",
     "batrun: command line too long (at most 121 bytes)"},
    {"prompt_crlf_line", "", "JOB.BAT\r\nREST\r\n", true, "JOB.BAT", ""},
    {"prompt_lf_line", "", "JOB.BAT\nREST", true, "JOB.BAT", ""},
    {"prompt_line_at_end_of_file", "", "JOB.BAT", true, "JOB.BAT", ""},
    {"prompt_line_with_cr_inside", "", "A\rB\r\n", true, "A\rB", ""},
    {"blanks_alone_are_no_words", "\t ", "X\n", true, "X", ""},
    {"prompt_empty_line", "", "\r\nJOB.BAT\r\n", true, "", ""},
    {"prompt_end_of_input", "", "", true, "", ""},
    {"prompt_ctrl_z_first", "", "\x1aJOB.BAT", true, "", ""},
    {"prompt_lone_cr", "", "\r", true, "", ""},
    {"prompt_long_line_gives_71_bytes", "", std::string(100, 'L') + "\n", true, std::string(71, 'L'), ""},
};

class Batrun : public ::testing::TestWithParam<run_case> {};

TEST_P(Batrun, RunsTheCommandText)
{
    const run_case &c = GetParam();
    machine();
    sim_set_command_line(c.command_line);
    sim_set_stdin(c.input);
    EXPECT_EQ(c.started ? 0 : 1, sim_run(program_main));
    EXPECT_EQ(c.message, sim_stderr());
    // The prompt must appear exactly when the command line holds only blanks and tabs.
    bool prompted = c.command_line.find_first_not_of(" \t") == std::string::npos;
    EXPECT_EQ(prompted ? PROMPT : "", sim_stdout());
    if (!c.started) {
        EXPECT_EQ(0u, sim_exec_calls().size());
        return;
    }
    // Environment segment 0 gives the child a copy of batrun's environment.
    ASSERT_EQ(1u, sim_exec_calls().size());
    const sim_exec_record &r = sim_exec_calls()[0];
    EXPECT_EQ("C:\\COMMAND.COM", r.path);
    EXPECT_EQ(tail_for(c.text), r.tail);
    EXPECT_EQ(0, r.environment_segment);
    EXPECT_TRUE(r.fcbs_blank);
}

INSTANTIATE_TEST_SUITE_P(Cases, Batrun, ::testing::ValuesIn(run_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Batrun, TailOfArgumentPathEndsInTwoCarriageReturns)
{
    machine();
    sim_set_command_line(" X.BAT");
    sim_run(program_main);
    ASSERT_EQ(1u, sim_exec_calls().size());
    // The count 10 covers "/C", blank and the text "X.BAT \r", which carries its own CR, and the
    // closing CR follows it.
    EXPECT_EQ(std::string("\x0a/C X.BAT \r\r"), sim_exec_calls()[0].tail);
}

// Its own critical errors, from its first look at the command processor's
// file on, fail the call; the child keeps the user's Ctrl-Break and
// critical-error handling.
TEST(Batrun, CriticalErrorHandlerForItsOwnCallsFromTheFirstLookAtComspec)
{
    machine();
    sim_set_command_line(" X");
    // Static so the captureless hook can reach it across the run.
    static int calls_before_open;
    calls_before_open = -1;
    // The first call after which one open has been made is the open of COMSPEC; call minus 1 is
    // the number made before it, where the handler must have been installed.
    sim_set_after_call([](int call) {
        if (calls_before_open < 0 && sim_calls(SIM_OPEN) == 1)
            calls_before_open = call - 1;
    });
    sim_run(program_main);
    ASSERT_EQ(1u, sim_exec_calls().size());
    EXPECT_EQ(calls_before_open, sim_critical_handler_installed_after());
    EXPECT_TRUE(sim_critical_handler_own_calls_only());
    EXPECT_EQ(-1, sim_break_handler_installed_after());
}

TEST(Batrun, PromptOnConsoleComesBeforeTheChild)
{
    machine();
    sim_set_stdout_device(true);
    sim_set_on_exec([](const sim_exec_record &) { uint16_t n; dos_write(1, "CHILD", 5, &n); });
    sim_run(program_main);
    ASSERT_EQ(1u, sim_exec_calls().size());
    // The whole prompt was on standard output before EXEC ran, because output goes to a console.
    EXPECT_EQ(sizeof PROMPT - 1, sim_exec_calls()[0].stdout_before);
    EXPECT_EQ(std::string(PROMPT) + "CHILD", sim_stdout());
}

TEST(Batrun, RedirectedPromptFollowsTheChildOutput)
{
    machine();
    sim_set_stdout_device(false);
    sim_set_on_exec([](const sim_exec_record &) { uint16_t n; dos_write(1, "CHILD", 5, &n); });
    sim_run(program_main);
    // With output redirected nothing was written before EXEC, and the prompt lands after the
    // child's output.
    EXPECT_EQ(0u, sim_exec_calls()[0].stdout_before);
    EXPECT_EQ(std::string("CHILD") + PROMPT, sim_stdout());
}

// When the command processor did not run, batrun says why, on standard
// error, and ends with exit code 1; once it ran, batrun ends with 0
// whatever it did.
TEST(Batrun, WhatDidNotRunIsNamedWithExitCodeOne)
{
    // Code is 1 unless a case gives another: a .COM is accepted by its name in any case, even with
    // one byte, but not empty, and an .EXE must begin with "MZ" or "ZM".
    struct {
        const char *name;
        std::function<void()> setup;
        std::string message;
        int code = 1;
    } cases[] = {
        {"COMSPEC not set", [] { sim_set_environment({"PATH=C:\\"}); }, "batrun: COMSPEC not set"},
        {"COMSPEC empty", [] { sim_set_environment({"COMSPEC="}); }, "batrun: COMSPEC not set"},
        {"command processor missing", [] { sim_set_environment({"COMSPEC=C:\\NONE.COM"}); },
         "batrun: can't run C:\\NONE.COM: file not found"},
        {"its directory missing", [] { sim_set_environment({"COMSPEC=C:\\DOS\\COMMAND.COM"}); },
         "batrun: can't run C:\\DOS\\COMMAND.COM: path not found"},
        {"load fails", [] { sim_set_exec_result(DOS_ERR_NO_MEMORY); },
         "batrun: can't run C:\\COMMAND.COM: not enough memory"},
        {"not a program", [] { sim_set_exec_result(DOS_ERR_BAD_FORMAT); },
         "batrun: can't run C:\\COMMAND.COM: error 11"},
        {"drive not ready, answered Fail",
         [] {
             sim_set_exec_result(DOS_ERR_FAIL_ON_INT24);
             sim_set_critical_error(2);
         },
         "batrun: can't run C:\\COMMAND.COM: drive not ready"},
        {"too little memory", [] { sim_set_largest_free_block(0x100); }, "batrun: not enough memory"},
        // DOS would load any file without an .EXE header as a .COM image
        // and jump into it.
        {"a text file",
         [] {
             sim_write_file("C:\\README.TXT", "MZ is no program");
             sim_set_environment({"COMSPEC=C:\\README.TXT"});
         },
         "batrun: COMSPEC C:\\README.TXT is no .COM or .EXE program"},
        {"a name without an extension",
         [] {
             sim_write_file("C:\\COMMAND", "MZ");
             sim_set_environment({"COMSPEC=C:\\COMMAND"});
         },
         "batrun: COMSPEC C:\\COMMAND is no .COM or .EXE program"},
        {"an empty .COM",
         [] {
             sim_write_file("C:\\EMPTY.COM", "");
             sim_set_environment({"COMSPEC=C:\\EMPTY.COM"});
         },
         "batrun: COMSPEC C:\\EMPTY.COM is no .COM or .EXE program"},
        {"an .EXE without its header",
         [] {
             sim_write_file("C:\\SHELL.EXE", "ECHO OFF");
             sim_set_environment({"COMSPEC=C:\\SHELL.EXE"});
         },
         "batrun: COMSPEC C:\\SHELL.EXE is no .COM or .EXE program"},
        {"a one-byte .EXE",
         [] {
             sim_write_file("C:\\SHELL.EXE", "M");
             sim_set_environment({"COMSPEC=C:\\SHELL.EXE"});
         },
         "batrun: COMSPEC C:\\SHELL.EXE is no .COM or .EXE program"},
        {"an .EXE in small letters, its header either way round",
         [] {
             sim_write_file("C:\\SHELL.EXE", "ZM");
             sim_set_environment({"COMSPEC=c:\\shell.exe"});
         },
         "", 0},
        {"a one-byte .COM in small letters",
         [] {
             sim_write_file("C:\\TINY.COM", "\xc3");
             sim_set_environment({"COMSPEC=C:\\tiny.com"});
         },
         "", 0},
        {"its first bytes unreadable, the drive not ready, answered Fail",
         [] {
             sim_fail(SIM_READ, 1, false, DOS_ERR_FAIL_ON_INT24);
             sim_set_critical_error(2);
         },
         "batrun: can't run C:\\COMMAND.COM: drive not ready"},
        {"no memory for COMSPEC's copy",
         [] {
             // A COMSPEC value larger than the whole heap, so its copy cannot be made.
             sim_set_environment({"COMSPEC=C:\\" + std::string(3000, 'X')});
             sim_set_heap_size(2048);
         },
         "batrun: not enough memory"},
        {"child ran and failed",
         [] { sim_set_on_exec([](const sim_exec_record &) { uint16_t n; dos_write(2, "CHILD", 5, &n); }); }, "CHILD", 0},
    };
    // Each case has words on its command line, so no prompt is written and standard output stays
    // empty.
    for (auto &c : cases) {
        machine();
        sim_set_command_line(" X.BAT");
        c.setup();
        EXPECT_EQ(c.code, sim_run(program_main)) << c.name;
        EXPECT_EQ(c.message, sim_stderr()) << c.name;
        EXPECT_EQ("", sim_stdout()) << c.name;
    }
}

// The prompt path says why just as well, after its prompt; an empty line
// runs the command processor with nothing to do, which is no failure.
TEST(Batrun, PromptPathNamesWhatDidNotRun)
{
    machine();
    sim_set_environment({"COMSPEC=C:\\NONE.COM"});
    sim_set_stdin("JOB.BAT\r\n");
    EXPECT_EQ(1, sim_run(program_main));
    EXPECT_EQ(PROMPT, sim_stdout());
    EXPECT_EQ("batrun: can't run C:\\NONE.COM: file not found", sim_stderr());

    // An empty prompt line still runs COMSPEC, with a tail of count 3: "/C", blank and CR.
    machine();
    sim_set_stdin("\r\n");
    EXPECT_EQ(0, sim_run(program_main));
    EXPECT_EQ("", sim_stderr());
    ASSERT_EQ(1u, sim_exec_calls().size());
    EXPECT_EQ(std::string("\x03/C \r"), sim_exec_calls()[0].tail);
}

// A child that DOS reports as ended by Ctrl-C ends batrun the same way, so
// that the batch file that ran batrun is asked about too; any other end of
// the child ends batrun as usual.
TEST(Batrun, ChildEndedByCtrlCEndsItTheSameWay)
{
    // Both ends exit with 0 and say nothing; only the way batrun ended differs.
    for (bool by_break : {true, false}) {
        machine();
        sim_set_command_line(" X.BAT");
        sim_set_child_ended_by_break(by_break);
        EXPECT_EQ(0, sim_run(program_main)) << by_break;
        EXPECT_EQ(by_break, sim_ended_by_break());
        EXPECT_EQ("", sim_stderr()) << by_break;
    }
}

// ---- run_via_comspec itself --------------------------------------------------

std::function<void()> body;
int body_main(int, char **) { body(); return 0; }

// The 99s in call show a body that never ran.
struct call_result {
    int16_t result;
    size_t heap_left;   // heap bytes still held after the call
    int services;       // DOS services the call used
};

call_result call(const std::string &text)
{
    call_result r = {99, 99, 99};
    body = [&] {
        size_t before = mem_in_use();
        int calls = sim_total_calls();
        char *comspec;
        // The copy of COMSPEC is the caller's to free, so heap_left shows whatever else the call
        // kept.
        r.result = run_via_comspec(text.c_str(), &comspec);
        mem_free(comspec);
        r.heap_left = mem_in_use() - before;
        r.services = sim_total_calls() - calls;
    };
    sim_run(body_main);
    return r;
}

TEST(RunViaComspec, TextLengthLimit)
{
    machine();
    // 123 bytes of text make a tail of 128 bytes: count 126, then 126 bytes and CR.
    call_result r = call(std::string(123, 't'));
    EXPECT_EQ(0, r.result);
    ASSERT_EQ(1u, sim_exec_calls().size());
    EXPECT_EQ(128u, sim_exec_calls()[0].tail.size());
    EXPECT_EQ(126, (uint8_t)sim_exec_calls()[0].tail[0]);

    machine();
    call_result refused = call(std::string(124, 't'));
    EXPECT_EQ(RUN_TOO_LONG, refused.result);
    // The length check comes before any service call.
    EXPECT_EQ(0, refused.services) << "a refused text calls no service";
}

TEST(RunViaComspec, FreeMemoryLimit)
{
    machine();
    // The free memory needed lies between these two block sizes; below it, nothing else is asked
    // of DOS.
    sim_set_largest_free_block(0x440);
    EXPECT_EQ(0, call("X").result);

    machine();
    sim_set_largest_free_block(0x43F);
    EXPECT_EQ(RUN_NO_MEMORY, call("X").result);
    EXPECT_EQ(0, sim_calls(SIM_SWITCH_CHAR));
    EXPECT_EQ(0u, sim_exec_calls().size());
}

TEST(RunViaComspec, EmptyTextAndSwitchCharacter)
{
    machine();
    EXPECT_EQ(0, call("").result);
    EXPECT_EQ(std::string("\x03/C \r"), sim_exec_calls()[0].tail);

    machine();
    sim_set_switch_char('-');
    call("DIR");
    EXPECT_EQ(tail_for("DIR", '-'), sim_exec_calls()[0].tail);

    // A DOS without function 37h.
    machine();
    sim_set_switch_char('-');
    // When function 37h fails the switch character falls back to "/".
    sim_fail(SIM_SWITCH_CHAR, 1, true, DOS_ERR_INVALID_FUNCTION);
    call("DIR");
    EXPECT_EQ(tail_for("DIR"), sim_exec_calls()[0].tail);
}

TEST(RunViaComspec, ComspecLookupAndLoadErrors)
{
    struct {
        const char *name;
        std::vector<std::string> env;
        int exec_error;
        int16_t result;
        size_t execs;
    } cases[] = {
        {"ran", {"COMSPEC=C:\\COMMAND.COM"}, 0, 0, 1},
        {"not set", {"PATH=C:\\"}, 0, RUN_NO_COMSPEC, 0},
        {"only in other case", {"comspec=C:\\COMMAND.COM", "ComSpec=C:\\COMMAND.COM"}, 0, RUN_NO_COMSPEC, 0},
        {"empty value is none", {"COMSPEC="}, 0, RUN_NO_COMSPEC, 0},
        {"names no file, found before the EXEC", {"COMSPEC=C:\\NONE.COM"}, 0, DOS_ERR_FILE_NOT_FOUND, 0},
        {"load error comes back", {"COMSPEC=C:\\COMMAND.COM"}, DOS_ERR_BAD_FORMAT, DOS_ERR_BAD_FORMAT, 1},
        {"names no program", {"COMSPEC=C:\\README.TXT"}, 0, RUN_NOT_A_PROGRAM, 0},
    };
    for (auto &c : cases) {
        machine();
        // Written on each machine so the last case finds a file that is no program.
        sim_write_file("C:\\README.TXT", "ECHO");
        sim_set_environment(c.env);
        sim_set_exec_result(c.exec_error);
        call_result r = call("X");
        EXPECT_EQ(c.result, r.result) << c.name;
        EXPECT_EQ(c.execs, sim_exec_calls().size()) << c.name;
        EXPECT_EQ(0u, r.heap_left) << c.name << ": the COMSPEC copy is released by the caller";
    }
}

TEST(RunViaComspec, NoMemoryForTheComspecCopy)
{
    machine();
    sim_set_environment({"COMSPEC=C:\\" + std::string(3000, 'X')});
    sim_set_heap_size(2048);
    EXPECT_EQ(RUN_NO_MEMORY, call("X").result);
    EXPECT_EQ(0u, sim_exec_calls().size());
}

TEST(RunViaComspec, ChildGetsACopyOfTheEnvironment)
{
    machine();
    call("X");
    ASSERT_EQ(1u, sim_exec_calls().size());
    const std::string &env = sim_exec_calls()[0].environment;
    // 23 bytes: the 22 of the entry and its NUL, so the entry must end there.
    EXPECT_NE(std::string::npos, env.find(std::string("COMSPEC=C:\\COMMAND.COM\0", 23)));
    EXPECT_NE(std::string::npos, env.find("TMPDIR=C:\\TMP"));
}

}  // namespace
