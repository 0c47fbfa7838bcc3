// vwc's report, which vwc-tree prints too, so that whatever reads one reads
// the other.
#ifndef VWC_REPORT_H
#define VWC_REPORT_H

#include <cstdint>

// Writes the two-line report to standard output in one write.
void print_report(std::int64_t keywords, std::int64_t lines, std::int64_t words, std::int64_t chars);

#endif
