// Every failure at every point for batrun: whichever call of whichever
// service fails, once or from then on, batrun says nothing, ends with exit
// code 0 and has released its copy of COMSPEC.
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

TEST_P(BatrunSweep, EveryFailingCallEndsQuietlyWithExitCodeZero)
{
    const scenario &s = GetParam();
    int runs = for_each_failing_call([&](sim_service service, int nth, bool from_then_on) {
        set_up(s);
        sim_fail(service, nth, from_then_on, service == SIM_EXEC ? DOS_ERR_NO_MEMORY : DOS_ERR_ACCESS_DENIED);
        heap_kept = -1;
        int code = sim_run(measured_main);
        std::string where = describe_failure(service, nth, from_then_on);
        EXPECT_EQ(0, code) << where;
        EXPECT_EQ("", sim_stderr()) << where;
        EXPECT_EQ(0, heap_kept) << where;
    });
    std::cout << "[ sweep    ] " << s.name << ": " << runs << " runs with a failing call\n";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, BatrunSweep, ::testing::ValuesIn(scenarios),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
