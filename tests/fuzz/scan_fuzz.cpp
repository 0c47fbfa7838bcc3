// Feeds arbitrary bytes to vwc's scanner and checks its four tallies against
// a small model of the token rules written independently (model.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "model.h"
#include "scan.h"

extern FILE* yyin;
int yylex_destroy(void);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;  // fmemopen wants at least one byte; empty input is in the end-to-end suite
    FILE* input = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (!input)
        std::abort();
    keyword_count = identifier_count = line_count = char_count = 0;
    yyin = input;
    yylex();
    yylex_destroy();  // the next input starts with a new buffer, to grow again
    std::fclose(input);

    expect_model(data, size, {keyword_count, identifier_count, line_count, char_count});
    return 0;
}
