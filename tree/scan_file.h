// What vwc-tree's workers see of its scanner: one file scanned at a time,
// in a scanner of its own, so that any number may run at once.
#ifndef VWC_TREE_SCAN_FILE_H
#define VWC_TREE_SCAN_FILE_H

#include <cstdint>
#include <cstdio>

// vwc's four figures for one file; words are keywords plus identifiers.
struct tally {
    std::int64_t keywords, identifiers, lines, chars;
};

// What scanning one file gave.  When it failed, the tallies are zero, and
// either message is the scanner's own (such as its overflow error) or
// error_number says why the file could not be read.
struct file_result {
    struct tally tally;
    const char* message;
    int error_number;
};

inline bool failed(const struct file_result* result) { return result->message || result->error_number; }

// A scanner for one worker, that scans the files it is given one after
// another; null when there is no memory for it.
struct scanner* open_scanner(void);
void close_scanner(struct scanner* scanner);

// Scans IN from where it stands to its end, as vwc scans its standard input.
void scan_file(struct scanner* scanner, std::FILE* in, struct file_result* result);

#endif
