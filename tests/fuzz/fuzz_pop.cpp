// libFuzzer entry point for check_pop.
#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    check_pop(data, size);
    return 0;
}
