// Program entry.
#include <cstdio>

int main(int argc, char** argv) {
    (void)argv;
    std::printf("QNZARV Build 9\n");
    if (argc < 2) std::printf("usage: zarv gamename [options]\n");
    return 0;
}
