// The installer's COPY of one file, timed: bench_copy FROM TO, both DOS paths
// on the drives DOSDRIVES maps. Prints the seconds it took, the target made
// durable as COPY makes it.
#include <cstdio>
#include <string>

#include "bench/timing.h"
#include "dos/dos.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_copy FROM TO (DOS paths; drives from DOSDRIVES)\n");
        return 2;
    }
    dos::InitFromEnvironment();
    const auto start = bench::Clock::now();
    std::string error;
    if (!dos::CopyFile(argv[1], argv[2], error)) {
        std::fprintf(stderr, "bench_copy: %s\n", error.c_str());
        return 1;
    }
    std::printf("%.3f\n", bench::Seconds(start));
    return 0;
}
