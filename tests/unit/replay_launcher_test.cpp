/*
 * Replays the kept read_line and words inputs through their checks.
 */
#include "replay_test.h"

#include "../fuzz/checks.h"

TEST(FuzzReplay, ReadLine) { replay("read_line", check_read_line); }
TEST(FuzzReplay, Words) { replay("words", check_words); }
