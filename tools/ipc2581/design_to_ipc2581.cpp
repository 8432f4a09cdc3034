// design-to-ipc2581 DESIGN OUT.xml: any design Tavrel reads, written as IPC-2581.
#include "design/design_loader.h"
#include "ipc2581_writer.h"

#include <cstdio>
#include <fstream>
#include <string>

// Loads the design named by the first argument and writes its IPC-2581 text to the second,
// returning 2 for wrong usage and 1 when loading or writing fails.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: design-to-ipc2581 DESIGN OUT.xml\n");
        return 2;
    }
    tavrel::Design design;
    std::string error;
    if (!tavrel::LoadDesignFile(argv[1], design, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << tavrel::WriteIpc2581Design(design);
    // Closing flushes the buffer, so a late write error shows in the test below.
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write the file\n", argv[2]);
        return 1;
    }
    return 0;
}
