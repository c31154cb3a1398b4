/*
 * Replays the kept pop corpus and regression inputs through check_pop.
 */
#include "replay_test.h"

#include "../fuzz/checks.h"

TEST(FuzzReplay, Pop) { replay("pop", check_pop); }
