/* The floor for a launcher on a host: the least a program can do to run a
   command through the command processor that COMSPEC names, as batrun does
   there: start it with "-c" and the words joined by blanks, and wait for it.
   bench/run.sh builds it static, as batrun is built. */
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

extern char **environ;

int main(int argc, char **argv)
{
    char text[128];
    size_t n = 0;
    for (int i = 1; i < argc; i++) {
        size_t len = strlen(argv[i]);
        if (n + len + 2 > sizeof text)
            return 0;
        memcpy(text + n, argv[i], len);
        n += len;
        text[n++] = ' ';
    }
    text[n] = '\0';
    char *comspec = getenv("COMSPEC");
    if (comspec == NULL)
        return 0;
    char *child_argv[] = {comspec, "-c", text, NULL};
    pid_t pid;
    int status;
    if (posix_spawn(&pid, comspec, NULL, NULL, child_argv, environ) == 0)
        waitpid(pid, &status, 0);
    return 0;
}
