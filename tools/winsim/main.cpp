#include <cstdio>
int main() { std::fprintf(stderr, "winsim: not yet\n"); return 1; }
