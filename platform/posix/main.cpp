// The host entry point: hands the arguments and the environment over in
// DOS form, runs the program and ends with its exit code.
#include "../dos_services.h"
#include "../../runtime/rt.h"

void posix_startup(int argc, char **argv);
int program_main(int argc, char **argv);

namespace {

int given_count;
char **given_words;

}  // namespace

char **host_arguments(int *argc)
{
    *argc = given_count;
    return given_words;
}

int main(int argc, char **argv)
{
    given_count = argc;
    given_words = argv;
    posix_startup(argc, argv);
    uint8_t code = (uint8_t)rt_run(program_main);
    host_end_open_lines();
    dos_terminate(code);
}
