// libFuzzer entry point for check_streams.
#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    check_streams(data, size);
    return 0;
}
