/*
 * Defines what cases.h declares: a platform flag, set from the suites' command lines, picks the
 * line end that expected reports use, and each row of the count table gives its figures for POSIX
 * and for Windows text mode. eol() and report() read the flag when called, so suites must take
 * their options before building any expected output. run_of and operator+ build inputs of
 * gigabytes as lists of repeated pieces rather than as one string.
 */
#include "cases.h"

#include <cstdio>

#include <gtest/gtest.h>

using namespace std::string_literals;

// Without a --platform option the suites expect POSIX line ends and the posix column.
bool windows = false;

std::string eol() { return windows ? "\r\n" : "\n"; }

bool platform_option(const std::string& arg)
{
    // Both spellings assign the flag, so the last one given wins.
    if (arg == "--platform=posix" || arg == "--platform=windows")
        windows = arg == "--platform=windows";
    else if (arg == "--memory-limit=rlimit")
        memory_limit = MemoryLimit::rlimit;
    else if (arg == "--memory-limit=sanitizer")
        memory_limit = MemoryLimit::sanitizer;
    else if (arg == "--memory-limit=qemu")
        memory_limit = MemoryLimit::qemu;
    else
        return false;
    // True tells the caller the argument is used up, so e2e's main does not take it as the program
    // under test.
    return true;
}

std::string report(const Counts& c)
{
    // Must match print_report byte for byte, two spaces between fields: {9, 3, 15, 76} gives
    // "Verilog keywords=9  lines=3  words=15  chars=76".
    return "*** Results from Verilog scanner:" + eol() + "Verilog keywords=" + std::to_string(c.keywords) +
           "  lines=" + std::to_string(c.lines) + "  words=" + std::to_string(c.words) +
           "  chars=" + std::to_string(c.chars) + eol();
}

const std::string three_line_module =
    "module top(input clk, output reg q);\n"
    "  always @(posedge clk) begin q <= ~q; end\n"
    "endmodule\n";

// Rows holding a NUL use the s suffix, so the string keeps the bytes after it. The columns differ
// only where text mode changes the bytes: a dropped CR takes 6 chars to 5, and Ctrl-Z ends the
// input early.
const CountCase count_cases[] = {
    {"empty", "", {0, 0, 0, 0}, {0, 0, 0, 0}},
    {"three_line_module", three_line_module, {9, 3, 15, 76}, {9, 3, 15, 76}},
    {"keyword_edges_nul_and_no_final_newline",
     "endcase end endmodule endmodulex Module reg8 8'b1010 _abc $display \0x"s,
     {2, 0, 10, 60}, {2, 0, 10, 60}},
    {"comments_and_strings_are_not_special", "// module x\n/* reg */ \"end\"\n", {3, 2, 4, 23}, {3, 2, 4, 23}},
    {"cr_lf_tab_and_spaces", "a\r\nb\tc  d", {0, 1, 4, 6}, {0, 1, 4, 5}},
    {"lone_cr_is_counted", "a\rb", {0, 0, 2, 3}, {0, 0, 2, 3}},
    {"keyword_glued_to_tail_bytes", "reg8 always$ always_ff module1 regs", {0, 0, 5, 31}, {0, 0, 5, 31}},
    {"upper_case_is_not_a_keyword", "MODULE Module mODULE", {0, 0, 3, 18}, {0, 0, 3, 18}},
    {"every_keyword_once", "always begin end endmodule input module output posedge reg",
     {9, 0, 9, 50}, {9, 0, 9, 50}},
    {"keyword_prefix_is_an_identifier", "beg alway endmod modul", {0, 0, 4, 19}, {0, 0, 4, 19}},
    {"other_verilog_reserved_words_are_plain_words",
     "wire assign if else case endcase casez default initial parameter localparam integer real time negedge "
     "function endfunction task endtask for while repeat forever generate endgenerate genvar inout",
     {0, 0, 27, 168}, {0, 0, 27, 168}},
    {"systemverilog_reserved_words_are_plain_words",
     "logic bit int byte always_comb always_latch interface endinterface package class typedef enum struct",
     {0, 0, 13, 88}, {0, 0, 13, 88}},
    {"punctuation_splits_keywords", "reg(reg)reg,end;end:module@", {6, 0, 6, 27}, {6, 0, 6, 27}},
    // Each byte at or beside an end of the letter and tail sets, before and
    // after a keyword: one that starts or continues a word by mistake, or no
    // longer does, moves the keyword's boundary.
    {"set_edges_before_a_keyword",
     "\"reg #reg $reg %reg /reg 0reg 9reg :reg @reg Areg Zreg [reg ^reg _reg `reg areg zreg {reg",
     {14, 0, 18, 72}, {14, 0, 18, 72}},
    {"set_edges_after_a_keyword",
     "reg\" reg# reg$ reg% reg/ reg0 reg9 reg: reg@ regA regZ reg[ reg^ reg_ reg` rega regz reg{",
     {10, 0, 18, 72}, {10, 0, 18, 72}},
    {"operators_are_other_bytes", "a<=b!=c==d", {0, 0, 4, 10}, {0, 0, 4, 10}},
    {"nul_ends_identifier_and_blank_run", "ab\0cd \0 \0"s, {0, 0, 2, 7}, {0, 0, 2, 7}},
    {"high_bytes_are_other_bytes", "\xc3\xa9t\xc3\xa9 \xff\x80reg", {1, 0, 2, 10}, {1, 0, 2, 10}},
    // flex's "fast" tables read past their end here.
    {"nul_then_a_high_byte", "\0\xff"s, {0, 0, 0, 2}, {0, 0, 0, 2}},
    {"blank_lines_and_only_blanks", "\n\n \t \n", {0, 3, 0, 3}, {0, 3, 0, 3}},
    {"ctrl_z_ends_input_only_in_text_mode", "module a;\x1amodule b;\n", {2, 1, 4, 18}, {1, 0, 2, 8}},
};

// Derived from the array, so adding a row needs no other change.
const std::size_t count_case_count = sizeof count_cases / sizeof *count_cases;

Input run_of(char byte, long long length)
{
    // For example, length 3 MiB + 5 gives a mebibyte piece with a count of 3 (length >> 20), then
    // a 5-byte piece (the low 20 bits).
    return {{std::string(1 << 20, byte), (unsigned long long)length >> 20}, {std::string(length & ((1 << 20) - 1), byte)}};
}

Input operator+(Input a, const Input& b)
{
    // A is a copy, so the result is A's pieces followed by B's, in order.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

int run_all_tests(const char* program)
{
    int status = RUN_ALL_TESTS();
    // Checked after the run, so a filter that matches nothing returns 1 even though RUN_ALL_TESTS
    // returned 0.
    if (testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "%s: no test ran\n", program);
        return 1;
    }
    return status;
}
