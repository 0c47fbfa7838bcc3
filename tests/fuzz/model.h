// A small model of the token rules, written apart from the rules file, that
// the fuzz targets check the scanners against.
#ifndef VWC_FUZZ_MODEL_H
#define VWC_FUZZ_MODEL_H

#include <cstdint>
#include <cstdio>
#include <cstring>

struct Tallies {
    std::int64_t keywords, identifiers, lines, chars;
};

inline bool is_letter(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
inline bool is_tail(unsigned char b) { return is_letter(b) || (b >= '0' && b <= '9') || b == '_' || b == '$'; }

inline bool is_keyword(const std::uint8_t* word, size_t length)
{
    static const char* const keywords[] = {"always", "begin", "end", "endmodule", "input",
                                           "module", "output", "posedge", "reg"};
    for (const char* k : keywords)
        if (std::strlen(k) == length && std::memcmp(k, word, length) == 0)
            return true;
    return false;
}

// Left to right: a letter starts a word that runs through every tail byte
// after it; any other byte stands alone.
inline Tallies model(const std::uint8_t* data, size_t size)
{
    Tallies t{};
    for (size_t i = 0; i < size;) {
        size_t end = i + 1;
        if (is_letter(data[i])) {
            while (end < size && is_tail(data[end]))
                ++end;
            ++(is_keyword(data + i, end - i) ? t.keywords : t.identifiers);
        }
        for (size_t j = i; j < end; ++j) {
            t.lines += data[j] == '\n';
            t.chars += data[j] != ' ' && data[j] != '\t';
        }
        i = end;
    }
    return t;
}

// Prints both and aborts, where the scanner and the model disagree.
inline void expect_model(const std::uint8_t* data, size_t size, const Tallies& scanned)
{
    Tallies expected = model(data, size);
    if (scanned.keywords != expected.keywords || scanned.identifiers != expected.identifiers ||
        scanned.lines != expected.lines || scanned.chars != expected.chars) {
        std::fprintf(stderr, "scanner %lld %lld %lld %lld, model %lld %lld %lld %lld\n",
                     (long long)scanned.keywords, (long long)scanned.identifiers, (long long)scanned.lines,
                     (long long)scanned.chars, (long long)expected.keywords, (long long)expected.identifiers,
                     (long long)expected.lines, (long long)expected.chars);
        std::abort();
    }
}

#endif
