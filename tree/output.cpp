// What vwc-tree prints besides vwc's report: a line for each file, or JSON.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "tree.h"

// A name on a line: each control byte as a C escape, so that no name
// breaks the line.  Other bytes, backslashes included, as they are.
void print_name(const char* name, std::FILE* out)
{
    static const char letters[] = "abtnvfr";  // escapes for 7 to 13
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c) {
        if (*c >= 7 && *c <= 13)
            std::fprintf(out, "\\%c", letters[*c - 7]);
        else if (*c < 0x20 || *c == 0x7f)
            std::fprintf(out, "\\%03o", *c);
        else
            std::putc(*c, out);
    }
}

static int digits(std::int64_t n)
{
    int count = 1;
    for (; n >= 10; n /= 10)
        ++count;
    return count;
}

static std::int64_t words(const struct tally& t) { return t.keywords + t.identifiers; }

// keywords lines words chars path, right-aligned in columns as wide as the
// largest figure of any file.
void print_per_file(void)
{
    std::int64_t largest = 0;
    for (std::size_t i = 0; i < file_count; ++i) {
        const struct tally& t = files[i].result.tally;
        std::int64_t figures[] = {t.keywords, t.lines, words(t), t.chars};
        for (std::int64_t figure : figures)
            largest = figure > largest ? figure : largest;
    }
    int width = digits(largest);
    for (std::size_t i = 0; i < file_count; ++i) {
        if (failed(&files[i].result))
            continue;
        const struct tally& t = files[i].result.tally;
        std::printf("%*" PRId64 " %*" PRId64 " %*" PRId64 " %*" PRId64 " ", width, t.keywords, width, t.lines, width,
                    words(t), width, t.chars);
        print_name(files[i].path, stdout);
        std::putchar('\n');
    }
}

// The length of the UTF-8 character that starts at C, or 0 if none does:
// no overlong form, surrogate or value past U+10FFFF.
static int utf8_length(const unsigned char* c)
{
    int length;
    unsigned least;
    if (c[0] < 0x80)
        return 1;
    else if (c[0] >= 0xc2 && c[0] <= 0xdf)
        length = 2, least = 0x80;
    else if (c[0] >= 0xe0 && c[0] <= 0xef)
        length = 3, least = 0x800;
    else if (c[0] >= 0xf0 && c[0] <= 0xf4)
        length = 4, least = 0x10000;
    else
        return 0;
    unsigned value = c[0] & (0x7f >> length);
    for (int i = 1; i < length; ++i) {
        if ((c[i] & 0xc0) != 0x80)
            return 0;
        value = value << 6 | (c[i] & 0x3f);
    }
    bool surrogate = value >= 0xd800 && value <= 0xdfff;
    return value >= least && value <= 0x10ffff && !surrogate ? length : 0;
}

// A JSON string: each byte that is no part of a UTF-8 character as U+FFFD,
// the replacement character, escaped.
// Says whether the name was UTF-8 throughout.
static bool print_json_string(const char* name)
{
    bool utf8 = true;
    std::putchar('"');
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c;) {
        int length = utf8_length(c);
        if (length == 0) {
            std::fputs("\\ufffd", stdout);
            utf8 = false;
            ++c;
        } else if (*c == '"' || *c == '\\') {
            std::printf("\\%c", *c++);
        } else if (*c < 0x20) {
            static const char short_forms[] = "btn fr";  // JSON's own escapes for 8 to 13, but 11
            if (*c >= 8 && *c <= 13 && *c != 11)
                std::printf("\\%c", short_forms[*c - 8]);
            else
                std::printf("\\u%04x", *c);
            ++c;
        } else {
            std::fwrite(c, 1, size_t(length), stdout);
            c += length;
        }
    }
    std::putchar('"');
    return utf8;
}

static void print_json_figures(const struct tally& t)
{
    std::printf("\"keywords\": %" PRId64 ", \"lines\": %" PRId64 ", \"words\": %" PRId64 ", \"chars\": %" PRId64,
                t.keywords, t.lines, words(t), t.chars);
}

struct tally sum_of_files(std::size_t* counted)
{
    struct tally total = {};
    *counted = 0;
    for (std::size_t i = 0; i < file_count; ++i) {
        if (failed(&files[i].result))
            continue;
        const struct tally& t = files[i].result.tally;
        total.keywords += t.keywords;
        total.identifiers += t.identifiers;
        total.lines += t.lines;
        total.chars += t.chars;
        ++*counted;
    }
    return total;
}

// {"total": {"files": N, "keywords": ...}, "files": [{"path": ..., ...}]}:
// one line for the total, and one for each file.  A name that is not UTF-8
// also has "path_hex", its bytes in hexadecimal.
void print_json(bool per_file)
{
    std::size_t counted;
    struct tally total = sum_of_files(&counted);
    std::printf("{\n  \"total\": {\"files\": %llu, ", static_cast<unsigned long long>(counted));
    print_json_figures(total);
    std::fputs(per_file ? "},\n  \"files\": [" : "}\n}\n", stdout);
    if (!per_file)
        return;
    const char* separator = "\n";
    for (std::size_t i = 0; i < file_count; ++i) {
        if (failed(&files[i].result))
            continue;
        std::printf("%s    {\"path\": ", separator);
        separator = ",\n";
        if (!print_json_string(files[i].path)) {
            std::fputs(", \"path_hex\": \"", stdout);
            for (const unsigned char* c = reinterpret_cast<const unsigned char*>(files[i].path); *c; ++c)
                std::printf("%02x", *c);
            std::putchar('"');
        }
        std::fputs(", ", stdout);
        print_json_figures(files[i].result.tally);
        std::putchar('}');
    }
    std::fputs(counted ? "\n  ]\n}\n" : "]\n}\n", stdout);
}
