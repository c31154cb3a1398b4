// libFuzzer entry point for check_read_line.
#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    check_read_line(data, size);
    return 0;
}
