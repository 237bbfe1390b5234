/* Started by the replace script after a swap: records that it ran. */
#include <stdio.h>
#include <stdlib.h>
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
    /* The environment it was started with, one "NAME=value" a line. */
    static const char *const names[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                        "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "LANG", "LC_TIME",
                                        "LD_LIBRARY_PATH", "APPIMAGE"};
    for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i) {
        const char *value = getenv(names[i]);
        if (value)
            fprintf(marker, "%s=%s\n", names[i], value);
    }
    (void)argv;
    fclose(marker);
    return 0;
}
