// DOS's error codes in words, for the messages that name a file and why it
// failed: DOS gives only the code.
#include "rt.h"
#include "../platform/dos_services.h"

// On DOS only the programs built to keep DOS's error code name reasons.
#if !defined(DOS_TARGET) || defined(DOS_KEEPS_LAST_ERROR)
namespace {

struct reason {
    uint8_t code;
    const char *text;
};

const reason reasons[] = {
    {DOS_ERR_FILE_NOT_FOUND, "file not found"}, {DOS_ERR_PATH_NOT_FOUND, "path not found"},
    {DOS_ERR_TOO_MANY_OPEN, "too many open files"}, {DOS_ERR_ACCESS_DENIED, "access denied"},
    {DOS_ERR_NO_MEMORY, "not enough memory"},
    {DOS_ERR_WRITE_PROTECT, "write protected"}, {DOS_ERR_NOT_READY, "drive not ready"},
    {DOS_ERR_GENERAL_FAILURE, "general failure"}, {DOS_ERR_DISK_FULL, "disk full"},
    {DOS_ERR_INVALID_DRIVE, "invalid drive"},
};

}  // namespace

const char *dos_reason(void)
{
    static char error[] = "error 00000";
    unsigned code = (unsigned)dos_last_error();
    for (size_t i = 0; i < sizeof reasons / sizeof reasons[0]; i++)
        if (reasons[i].code == code)
            return reasons[i].text;
    str_copy(error + 6, str_decimal(code, error + 11));
    return error;
}
#endif
