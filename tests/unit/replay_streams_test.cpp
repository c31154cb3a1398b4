/*
 * Replays the kept streams corpus and regression inputs through check_streams.
 */
#include "replay_test.h"

#include "../fuzz/checks.h"

TEST(FuzzReplay, Streams) { replay("streams", check_streams); }
