// Linked into vwc_past_2e32 and vwc_near_2e63 beside vwc's own driver and
// scanner: the four counts start at VWC_COUNTS_FROM instead of 0.  From
// 2^32 - 1, any input carries each of them past 2^32, where a counter 32
// bits wide, signed or unsigned, wraps.  From 2^62 - 1000, every figure of
// the report has 19 digits, and words (keywords plus identifiers) come
// near 2^63, the largest a 64-bit count holds: a report buffer too short
// for four such figures shows.  The suite's count table, run against each,
// sees it.
#include "scan.h"

static bool start_counts(void)
{
    // One at a time: a chained assignment would pass one narrow counter's
    // wrapped value on to the others.
    keyword_count = VWC_COUNTS_FROM;
    identifier_count = VWC_COUNTS_FROM;
    line_count = VWC_COUNTS_FROM;
    char_count = VWC_COUNTS_FROM;
    return true;
}

// Runs before main, as the program starts.
[[maybe_unused]] static const bool started = start_counts();
