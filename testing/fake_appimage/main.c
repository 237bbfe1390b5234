/* Started by the replace script after a swap: records that it ran. */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 16);
    if (n <= 0)
        return 1;
    self[n] = '\0';
    strcat(self, ".launched");
    FILE *marker = fopen(self, "w");
    if (!marker)
        return 1;
    fprintf(marker, "launched with %d arguments\n", argc - 1);
    (void)argv;
    fclose(marker);
    return 0;
}
