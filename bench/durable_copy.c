/* The yardstick for a pop of a small stack on a host: the least a program
   can do to replace a file durably.  It reads FILE, writes what it read to
   FILE.new, waits for that to reach the disk, renames it over FILE and waits
   for the folder, as a pop does with the stack it rewrites.  bench/run.sh
   builds it linked as the programs are.  Usage: durable_copy FILE */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    static char data[32768];
    char copy[4096], folder[4096];
    if (argc != 2 || strlen(argv[1]) + 5 > sizeof copy)
        return 2;
    snprintf(copy, sizeof copy, "%s.new", argv[1]);
    snprintf(folder, sizeof folder, "%s", argv[1]);
    char *slash = strrchr(folder, '/');
    if (slash == NULL)
        strcpy(folder, ".");
    else
        slash[slash == folder] = '\0';

    int from = open(argv[1], O_RDONLY | O_CLOEXEC);
    int to = open(copy, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (from < 0 || to < 0)
        return 1;
    ssize_t n;
    while ((n = read(from, data, sizeof data)) > 0)
        if (write(to, data, (size_t)n) != n)
            return 1;
    if (n < 0 || fsync(to) != 0 || close(to) != 0)
        return 1;
    close(from);
    if (rename(copy, argv[1]) != 0)
        return 1;
    int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || fsync(dir) != 0)
        return 1;
    close(dir);
    return 0;
}
