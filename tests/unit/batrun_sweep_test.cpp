// Every failure at every point for batrun: whichever call of whichever
// service fails, once or from then on, batrun has released its copy of
// COMSPEC, and either the command processor ran and batrun says nothing and
// ends with exit code 0, or it did not and batrun says why and ends with 1.
#include <gtest/gtest.h>

#include <iostream>

#include "../../launcher/launcher.h"
#include "../sim/sim_dos.h"
#include "sweep.h"

namespace {

struct scenario {
    const char *name;
    std::string command_line;
    std::string input;
    bool stdout_device;
};

const scenario scenarios[] = {
    {"argument_path", " X.BAT A B", "", true},
    {"argument_path_redirected", " X.BAT A B", "", false},
    {"prompt_path", "", "JOB.BAT\r\nREST", true},
    {"prompt_path_redirected", "", "JOB.BAT\r\nREST", false},
};

void PrintTo(const scenario &s, std::ostream *os) { *os << s.name; }

void set_up(const scenario &s)
{
    sim_reset();
    sim_write_file("C:\\COMMAND.COM", "MZ");
    sim_set_environment({"COMSPEC=C:\\COMMAND.COM"});
    sim_set_command_line(s.command_line);
    sim_set_stdin(s.input);
    sim_set_stdout_device(s.stdout_device);
}

// The main routine, with the heap it holds measured around it: all that
// batrun allocates is the COMSPEC copy, which it must have released.
long heap_kept;
int measured_main(int argc, char **argv)
{
    size_t before = mem_in_use();
    int code = program_main(argc, argv);
    heap_kept = (long)mem_in_use() - (long)before;
    return code;
}

class BatrunSweep : public ::testing::TestWithParam<scenario> {};

TEST_P(BatrunSweep, EveryFailingCallEndsWithWhatRanOrWhy)
{
    const scenario &s = GetParam();
    int runs = for_each_failing_call([&](sim_service service, int nth, bool from_then_on) {
        set_up(s);
        sim_fail(service, nth, from_then_on, service == SIM_EXEC ? DOS_ERR_NO_MEMORY : DOS_ERR_ACCESS_DENIED);
        heap_kept = -1;
        int code = sim_run(measured_main);
        std::string where = describe_failure(service, nth, from_then_on);
        EXPECT_EQ(0, heap_kept) << where;
        if (!sim_exec_calls().empty()) {
            EXPECT_EQ(0, code) << where;
            EXPECT_EQ("", sim_stderr()) << where;
            return;
        }
        EXPECT_EQ(1, code) << where;
        // The message is lost only where the writes fail.
        std::string err = sim_stderr();
        if (err.empty() && service == SIM_WRITE)
            return;
        // Its look at the command processor's first bytes fails with the
        // injected reason.
        EXPECT_TRUE(err == "batrun: not enough memory" || err == "batrun: can't run C:\\COMMAND.COM: not enough memory" ||
                    ((service == SIM_OPEN || service == SIM_READ) &&
                     err == "batrun: can't run C:\\COMMAND.COM: access denied"))
            << where << ": " << err;
    });
    std::cout << "[ sweep    ] " << s.name << ": " << runs << " runs with a failing call\n";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, BatrunSweep, ::testing::ValuesIn(scenarios),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
