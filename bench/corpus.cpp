// Writes a deterministic Verilog-like corpus of a given size to standard
// output, or a tree of such files: the same seed and size always give the
// same bytes.
//   usage: vwc_corpus BYTES [SEED]
//          vwc_corpus --tree DIR FILES [SEED]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

static std::uint64_t state;

static std::uint64_t next_random(void)  // splitmix64
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

static unsigned pick(unsigned n) { return unsigned(next_random() % n); }

static const char* const short_names[] = {"clk", "rst", "q", "d", "en", "a", "b", "y", "sel", "data", "addr", "valid", "ready", "i", "n"};

static std::string identifier(void)
{
    if (pick(8) != 0)
        return short_names[pick(sizeof short_names / sizeof *short_names)];
    std::string name = "sig";  // long, snake-case names, as generated code has
    for (unsigned parts = 2 + pick(5); parts > 0; --parts)
        name += "_" + std::string(short_names[pick(15)]) + std::to_string(pick(1000));
    return name;
}

static std::string literal(void)
{
    static const char* const forms[] = {"'b", "'h", "'d"};
    unsigned width = 1 + pick(32);
    return std::to_string(width) + forms[pick(3)] + std::to_string(next_random() % (1ull << (width > 20 ? 20 : width)));
}

static std::string eol(void) { return pick(16) == 0 ? "\r\n" : "\n"; }  // some files come from Windows

static std::string module_text(void)
{
    std::string m = "// module " + identifier() + ": generated" + eol();
    m += "module " + identifier() + "(input clk, input rst, input [7:0] " + identifier() + ", output reg [7:0] " + identifier() + ");" + eol();
    for (unsigned blocks = 1 + pick(6); blocks > 0; --blocks) {
        m += "  /* " + identifier() + " path */" + eol();
        m += "  always @(posedge clk) begin" + eol();
        for (unsigned stmts = 1 + pick(8); stmts > 0; --stmts) {
            switch (pick(4)) {
            case 0: m += "    " + identifier() + " <= " + literal() + ";" + eol(); break;
            case 1: m += "    " + identifier() + " <= " + identifier() + " + " + identifier() + ";" + eol(); break;
            case 2: m += "\tif (" + identifier() + " == " + literal() + ") " + identifier() + " <= ~" + identifier() + ";" + eol(); break;
            default: m += "    $display(\"" + identifier() + " = %d\", " + identifier() + ");" + eol(); break;
            }
        }
        m += "  end" + eol();
    }
    return m + "endmodule" + eol() + eol();
}

// BYTES of modules, the last one cut short.
static bool write_modules(std::FILE* out, unsigned long long remaining)
{
    while (remaining > 0) {
        std::string m = module_text();
        size_t n = m.size() < remaining ? m.size() : size_t(remaining);
        if (std::fwrite(m.data(), 1, n, out) != n)
            return false;
        remaining -= n;
    }
    return true;
}

// Uniform within one of OCTAVES octaves above LOW, each as likely: a few
// files of each size, with integers alone, so that every C library gives
// the same sizes.
static unsigned long long octave_size(unsigned long long low, unsigned octaves)
{
    unsigned long long base = low << pick(octaves);
    return base + next_random() % base;
}

// Most files of a tree are small, as in a real one: 91 in 100 of 256 B to
// 16 KiB, 8 of 16 KiB to 256 KiB, 1 of 256 KiB to 2 MiB; about 20 KB each
// on average.
static unsigned long long file_size(void)
{
    unsigned r = pick(100);
    if (r < 91)
        return octave_size(256, 6);
    return r < 99 ? octave_size(16 << 10, 4) : octave_size(256 << 10, 3);
}

static bool write_file(const std::string& path, unsigned long long bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    bool written = out && write_modules(out, bytes);
    if (out && std::fclose(out) != 0)
        written = false;
    if (!written)
        std::perror(("vwc_corpus: " + path).c_str());
    return written;
}

// FILES Verilog files, mNNNNN.v, in folders one to four deep under DIR.  One
// in 16 has a small neighbour of a name that no Verilog tool counts.
static int write_tree(const std::string& root, unsigned long long count)
{
    static const char* const folders[] = {"bus", "core", "dbg", "io", "lib", "mem"};
    static const char* const others[] = {".txt", ".vhd", ".v.orig"};
    for (unsigned long long i = 0; i < count; ++i) {
        std::string folder = root;
        for (unsigned depth = 1 + pick(4); depth > 0; --depth)
            folder += std::string("/") + folders[pick(6)];
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            std::fprintf(stderr, "vwc_corpus: %s: %s\n", folder.c_str(), error.message().c_str());
            return 2;
        }
        char name[32];
        std::snprintf(name, sizeof name, "/m%05llu", i);
        std::string path = folder + name;
        if (!write_file(path + ".v", file_size()))
            return 2;
        if (pick(16) == 0 && !write_file(path + others[pick(3)], octave_size(256, 6)))
            return 2;
    }
    return 0;
}

int main(int argc, char** argv)
{
    bool tree = argc > 1 && std::string(argv[1]) == "--tree";
    if (argc < 2 + 2 * tree || argc > 3 + 2 * tree) {
        std::fprintf(stderr, "usage: vwc_corpus BYTES [SEED]\n       vwc_corpus --tree DIR FILES [SEED]\n");
        return 2;
    }
    unsigned long long size = std::strtoull(argv[1 + 2 * tree], nullptr, 10);
    state = argc == 3 + 2 * tree ? std::strtoull(argv[2 + 2 * tree], nullptr, 10) : 1;
    if (tree)
        return write_tree(argv[2], size);
    if (!write_modules(stdout, size))
        return 2;
    return std::fflush(stdout) == 0 ? 0 : 2;
}
