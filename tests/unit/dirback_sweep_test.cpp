// Every failure at every point: each call of each service is made to fail
// in turn (once, and from then on), and the machine is stopped after each
// call as a power cut would; whatever happens, no entry of the stack may be
// lost or altered.
#include "dirback_fixture.h"
#include "sweep.h"

#include <iostream>
#include <vector>

namespace {

struct scenario {
    const char *name;
    std::string stack;          // the stack file before; "\x01" for none
    bool stdout_device;
};

const std::string NONE = "\x01";

const scenario scenarios[] = {
    {"three_entries", "C:\\WORK Q R", true},
    {"three_entries_redirected", "C:\\WORK Q R", false},
    {"one_entry", "C:\\WORK", false},
    {"one_entry_and_blank", "C:\\WORK ", true},
    {"line_ends", "C:\\WORK Q\r\nR\nS\r", false},
    {"ctrl_z", "C:\\WORK Q\x1aR", false},
    {"double_blank", "C:\\WORK  Q", false},
    {"remainder_over_several_buffers", "C:\\WORK2 " + std::string(1500, 'x') + " C:\\WORK", false},
    {"refused_entry", "C:\\NOWHERE Q", false},
    {"empty_file", "", false},
    {"long_entry", std::string(100, 'L') + " Q", false},
    {"no_stack_file", NONE, false},
};

void PrintTo(const scenario &s, std::ostream *os) { *os << s.name; }

void set_up(const scenario &s)
{
    machine();
    sim_set_stdout_device(s.stdout_device);
    if (s.stack != NONE)
        sim_write_file(STACK, s.stack);
}

struct clean_run {
    outcome result;
    bool popped;
    std::string remainder;      // the stack file after the pop; "" for none
    int calls[SIM_SERVICE_COUNT];
};

clean_run run_clean(const scenario &s)
{
    set_up(s);
    clean_run c;
    c.result = pop();
    c.popped = c.result.code == 0;
    c.remainder = c.result.stack;
    for (int i = 0; i < SIM_SERVICE_COUNT; i++)
        c.calls[i] = sim_calls((sim_service)i);
    return c;
}

// The files as they are after any run or at any stop: the stack is whole
// as it was, or it is the remainder of a pop, or (between the delete of
// the stack file and the rename) the remainder is whole in the scratch file.
enum state { AS_BEFORE, REMAINDER, IN_SCRATCH, DAMAGED };

state classify(const scenario &s, const clean_run &c, bool stack_exists, const std::string &stack,
               bool scratch_exists, const std::string &scratch)
{
    bool existed = s.stack != NONE;
    if (stack_exists == existed && (!existed || stack == s.stack))
        return AS_BEFORE;
    if (c.popped) {
        if (c.remainder.empty() ? !stack_exists : (stack_exists && stack == c.remainder))
            return REMAINDER;
        if (!stack_exists && !c.remainder.empty() && scratch_exists && scratch == c.remainder)
            return IN_SCRATCH;
    }
    return DAMAGED;
}

class Sweep : public ::testing::TestWithParam<scenario> {};

TEST_P(Sweep, EveryFailingCallKeepsTheStack)
{
    const scenario &s = GetParam();
    const clean_run c = run_clean(s);
    int runs = for_each_failing_call([&](sim_service service, int nth, bool from_then_on) {
        set_up(s);
        sim_fail(service, nth, from_then_on, service == SIM_READ ? DOS_ERR_READ_FAULT : DOS_ERR_ACCESS_DENIED);
        outcome o = pop();
        std::string where = describe_failure(service, nth, from_then_on);
        state st = classify(s, c, o.stack_exists, o.stack, o.scratch_exists, o.scratch);
        EXPECT_NE(DAMAGED, st) << where << ": stack [" << o.stack << "] scratch [" << o.scratch << "]";
        if (o.code == 0) {
            EXPECT_EQ(REMAINDER, st) << where;
            EXPECT_EQ("", o.err) << where;
            EXPECT_TRUE(!o.scratch_exists || o.scratch.empty()) << where;
        } else {
            EXPECT_EQ(1, o.code) << where;
            EXPECT_NE(REMAINDER, st) << where << ": popped, but reported as a failure";
            // A message goes out in one write; when that one fails,
            // nothing more can be said.
            bool silenced = service == SIM_WRITE && o.err.empty();
            bool rewrite = o.err.compare(0, sizeof NO_REWRITE - 1, NO_REWRITE) == 0;
            bool read = o.err.compare(0, sizeof NO_READ - 1, NO_READ) == 0;
            // A failed look at TMPDIR's directory takes it for one not there.
            bool no_place = o.err == "dirback: TMPDIR C:\\TMP: path not found";
            EXPECT_TRUE(silenced || o.err == EMPTY || o.err == NO_CHANGE || rewrite || read || no_place)
                << where << ": " << o.err;
            if (st == IN_SCRATCH && !silenced) {
                EXPECT_TRUE(rewrite) << where << ": " << o.err;
            }
        }
        // Past the last call the run is the clean one again.
        if (sim_calls(service) < nth) {
            EXPECT_EQ(c.result.code, o.code) << where;
        }
    });
    std::cout << "[ sweep    ] " << s.name << ": " << runs << " runs with a failing call\n";
}

TEST_P(Sweep, StoppedAfterAnyCallTheStackSurvives)
{
    const scenario &s = GetParam();
    const clean_run c = run_clean(s);
    std::vector<sim_file_set> stops;
    set_up(s);
    sim_set_after_call([&](int) { stops.push_back(sim_files()); });
    pop();
    sim_set_after_call(nullptr);
    ASSERT_FALSE(stops.empty());
    std::cout << "[ stops    ] " << s.name << ": " << stops.size() << " stopping points\n";
    for (size_t k = 0; k < stops.size(); k++) {
        sim_replace_files(stops[k]);
        state st = classify(s, c, sim_file_exists(STACK), sim_read_file(STACK), sim_file_exists(SCRATCH),
                            sim_read_file(SCRATCH));
        EXPECT_NE(DAMAGED, st) << "stopped after call " << k + 1;
        if (st != IN_SCRATCH)
            continue;
        // The only copy is the scratch file: the next pop must leave it be,
        // and say where it is and how to put it back.
        sim_set_environment({"TMPDIR=C:\\TMP"});
        outcome next = pop();
        EXPECT_EQ("dirback: stack left in C:\\TMP\\DIRSTACK.$0$; REN it to DIRSTACK.$$$", next.err);
        EXPECT_EQ(c.remainder, next.scratch) << "the next pop must not touch the only copy";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Sweep, ::testing::ValuesIn(scenarios),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
