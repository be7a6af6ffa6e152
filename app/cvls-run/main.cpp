#include <cstdio>

int main(int, char **)
{
    std::fputs("cvls-run: not yet\n", stderr);
    return 2;
}
