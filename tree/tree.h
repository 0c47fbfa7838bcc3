// vwc-tree's parts: the list of files to count, how it is made, and what is
// printed of it.
#ifndef VWC_TREE_H
#define VWC_TREE_H

#include <cstddef>

#include "scan_file.h"

struct file_entry {
    char* path;
    struct file_result result;
};

// The files to count, in the order found until sort_files.
extern struct file_entry* files;
extern std::size_t file_count;

// Set once anything named or found could not be counted: the exit status
// is then 1.
extern bool any_failed;

// "vwc-tree: PATH: REASON" on standard error, on one line whatever PATH holds.
void report_failure(const char* path, const char* reason);
[[noreturn]] void out_of_memory(void);
void* grow(void* block, std::size_t count, std::size_t size);

// walk.cpp: a PATH of the command line, walked when it is a folder; and the
// NUL-separated names that FILE holds ("-" for standard input), each counted
// whatever it is.
void add_path(const char* path);
void add_listed_files(const char* list);
void sort_files(void);

// output.cpp: the sum of the files counted, and how many they are.
struct tally sum_of_files(std::size_t* counted);
void print_per_file(void);
void print_json(bool per_file);
// Writes NAME with each control byte written as an escape, as for a line.
void print_name(const char* name, std::FILE* out);

#endif
