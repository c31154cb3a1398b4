// Every failure at every point: the helper the fault sweeps share.
#ifndef TESTS_UNIT_SWEEP_H
#define TESTS_UNIT_SWEEP_H

#include <functional>
#include <string>

#include "../sim/sim_dos.h"

namespace {

// Calls run for call 1, 2, 3, ... of every service set to fail, once and
// then from then on, until a run makes fewer calls of that service than
// the one set to fail: that run completed untouched.  run sets up the
// machine, calls sim_fail with what it is given, runs and checks.  Returns
// the number of runs.
inline int for_each_failing_call(const std::function<void(sim_service, int, bool)> &run)
{
    int runs = 0;
    for (int i = 0; i < SIM_SERVICE_COUNT; i++) {
        for (bool from_then_on : {false, true}) {
            for (int nth = 1;; nth++) {
                run((sim_service)i, nth, from_then_on);
                runs++;
                if (sim_calls((sim_service)i) < nth)
                    break;
            }
        }
    }
    return runs;
}

inline std::string describe_failure(sim_service service, int nth, bool from_then_on)
{
    return std::string(sim_service_name(service)) + " call " + std::to_string(nth) +
           (from_then_on ? " and after" : " once");
}

}  // namespace

#endif
