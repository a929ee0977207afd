// quillon_kitgen <folder>: writes the built-in kit's nine WAV files into the folder.

#include "kitgen/kitgen.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillon_kitgen <output folder>\n");
        return 2;
    }
    auto written = kitgen::write_kit(argv[1]);
    if (!written) {
        std::fprintf(stderr, "quillon_kitgen: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
