// vwc: count Verilog keywords, lines, words and characters on standard input.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "report.h"
#include "scan.h"

int main(int argc, char**)
{
    // Arguments change nothing, but a file name given as one would otherwise
    // get a report of empty input, or a wait at a terminal, with no word why.
    // Said before the wait: standard error may be buffered (on Windows when
    // it is not a console).
    if (argc > 1) {
        std::fputs("vwc: arguments are ignored; vwc counts standard input only: vwc < file.v\n", stderr);
        std::fflush(stderr);
    }
    yylex();
    print_report(keyword_count, line_count, keyword_count + identifier_count, char_count);
    // A report that never reached its reader must not end in success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "write error: %s\n", std::strerror(errno));
        return 2;
    }
    return 0;
}
