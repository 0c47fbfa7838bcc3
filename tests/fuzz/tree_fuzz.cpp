// Feeds arbitrary bytes to vwc-tree's scanner, one file as its workers scan
// one, and checks its four tallies against the model of the token rules
// (model.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model.h"
#include "scan_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;  // fmemopen wants at least one byte; an empty file is in the end-to-end suite
    FILE* input = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (!input)
        std::abort();
    // One scanner for every input, as a worker keeps one for every file.
    static struct scanner* scanner = open_scanner();
    struct file_result result;
    scan_file(scanner, input, &result);
    std::fclose(input);
    if (failed(&result)) {
        std::fprintf(stderr, "scan failed: %s\n", result.message ? result.message : std::strerror(result.error_number));
        std::abort();
    }
    const struct tally& t = result.tally;
    expect_model(data, size, {t.keywords, t.identifiers, t.lines, t.chars});
    return 0;
}
