// What both suites share: the platform's line ends, vwc's report, and the
// table of inputs with the figures vwc must give for each.
#ifndef VWC_CASES_H
#define VWC_CASES_H

#include <cstddef>
#include <string>

#include "run_vwc.h"

// Windows text mode drops the CR of CR LF, stops at Ctrl-Z and ends the
// report's lines in CR LF.
extern bool windows;

std::string eol();

struct Counts {
    long long keywords, lines, words, chars;
};

// vwc's two-line report of COUNTS.
std::string report(const Counts& counts);

struct CountCase {
    const char* name;
    std::string input;
    Counts posix;
    Counts text_mode;  // where Windows text mode sees other bytes
};

extern const std::string three_line_module;
extern const CountCase count_cases[];
extern const std::size_t count_case_count;

// Takes --platform=posix|windows or --memory-limit=rlimit|sanitizer|qemu,
// which both suites read from their command line; false for any other ARG.
bool platform_option(const std::string& arg);

// RUN_ALL_TESTS, failing when no test ran: a misnamed row or filter, or a
// table that is gone, must not pass.  PROGRAM names the suite in the message.
int run_all_tests(const char* program);

// The engine's buffer grows by doubling up to 1 GiB and no further, and a
// token must leave two bytes of it free.
const long long largest_token = (1ll << 30) - 2;

// LENGTH copies of BYTE, a mebibyte at a time.
Input run_of(char byte, long long length);
Input operator+(Input a, const Input& b);

#endif
