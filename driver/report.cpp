#include "report.h"

#include <cinttypes>
#include <cstdio>

// The whole report in one write, so that reports of vwcs run in parallel
// into one pipe never mix.  Printed straight to stdout, it can go out a line
// at a time: Wine's C library, for one, writes out each newline.
void print_report(std::int64_t keywords, std::int64_t lines, std::int64_t words, std::int64_t chars)
{
    char report[256];  // the longest report, with four 19-digit counts, is 153 bytes
    int length = std::snprintf(report, sizeof report,
                               "*** Results from Verilog scanner:\n"
                               "Verilog keywords=%" PRId64 "  lines=%" PRId64 "  words=%" PRId64 "  chars=%" PRId64 "\n",
                               keywords, lines, words, chars);
    std::fwrite(report, 1, std::size_t(length), stdout);
}
