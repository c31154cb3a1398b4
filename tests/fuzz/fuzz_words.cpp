// libFuzzer entry point for check_words.
#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    check_words(data, size);
    return 0;
}
