// vwc-tree end to end: folders and files made on disk, the real program run
// on them; exact output, messages and exit status out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ftw.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "cases.h"
#include "run_vwc.h"

using namespace std::string_literals;

// vwc, run the way the program under test is run (--vwc).
static std::vector<std::string> vwc_command;
// Where the runner cannot run a second thread (--one-worker), the program is
// given -j1 before its other arguments.
static const char* one_worker = nullptr;

// ---------------------------------------------------------------------------
// A scratch folder for each test, which the program starts in.
class Tree : public testing::Test {
protected:
    // Gives each test a fresh folder under TMPDIR, or /tmp when TMPDIR is unset or empty, so no
    // test sees another test's files; every path the tests build goes through at().
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vwc-tree-test.XXXXXX";
        // mkdtemp fills in the XXXXXX of pattern in place and creates the folder; the ASSERT ends
        // SetUp, and so the test, when it cannot.
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr) << std::strerror(errno);
        root = pattern;
        // mkdtemp creates the folder with mode 0700, which would keep the nobody user out of the
        // copied program and the files.
        chmod(root.c_str(), 0755);  // for the cases run as nobody
    }
    // Removes the scratch tree in two passes. Some tests chmod a folder or file to 0, and a folder
    // with no permissions could not be listed or emptied.
    void TearDown() override
    {
        // This first pass visits each folder before its contents, so a locked folder is opened up
        // again before nftw tries to read it.
        nftw(root.c_str(), [](const char* path, const struct stat*, int, FTW*) {
            chmod(path, 0700);
            return 0;
        }, 16, FTW_PHYS);
        // FTW_DEPTH removes the contents before their folder. FTW_PHYS removes each link itself
        // rather than following it, which matters for rtl/sub/up and the loop links.
        nftw(root.c_str(), [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }

    std::string at(const std::string& path) const { return root + "/" + path; }

    // Makes PATH's folders and writes BYTES into it.
    void write(const std::string& path, const Input& bytes) const
    {
        // Creates every ancestor folder in turn, ignoring the error if it already exists; for
        // "rtl/sub/deep/deeper/z.v" that is rtl, rtl/sub, rtl/sub/deep and rtl/sub/deep/deeper.
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            mkdir(at(path.substr(0, slash)).c_str(), 0755);
        // Binary mode, so the bytes on disk are exactly the test's bytes on every platform.
        std::ofstream out(at(path), std::ios::binary);
        // Streams each piece copies times, so a file of a gigabyte or more needs only one piece in
        // memory.
        for (const Piece& piece : bytes)
            for (unsigned long long i = 0; i < piece.copies; ++i)
                out.write(piece.bytes.data(), std::streamsize(piece.bytes.size()));
        // ASSERT_TRUE in a void helper returns only from write, not from the test; the failure is
        // still recorded.
        ASSERT_TRUE(out.good()) << path;
    }
    void write(const std::string& path, const std::string& bytes) const { write(path, Input{{bytes}}); }

    void folder(const std::string& path) const { mkdir(at(path).c_str(), 0755); }
    // The target is taken relative to the link's own folder: link("a.v", "rtl/link-file.v") points
    // at rtl/a.v.
    void link(const std::string& target, const std::string& path) const
    {
        ASSERT_EQ(symlink(target.c_str(), at(path).c_str()), 0) << path;
    }

    // Runs the program under test in the scratch folder with args after its own leading words;
    // input goes to its standard input.
    Outcome tree(std::vector<std::string> args, Launch setup = Launch(), const std::string& input = "") const
    {
        setup.args = std::move(args);
        // The copy is made only when the suite is root; otherwise as_nobody has no effect here or
        // in exec_command.
        if (setup.as_nobody && getuid() == 0) {
            // nobody may not reach the program where it was built: a copy.
            setup.command = command_under_test;
            // PROGRAM is the last word of command_under_test unless main appended -j1 after it;
            // for {"qemu-i386", "prog", "-j1"} the index is 3 - 1 - 1 = 1.
            std::string& program = setup.command[command_under_test.size() - 1 - (one_worker != nullptr)];
            std::ifstream from(program, std::ios::binary);
            // The copy sits in root, which SetUp opened to everyone, and TearDown removes it; its
            // name does not end in a counted suffix, so walks of root do not count it.
            std::ofstream(at(".program"), std::ios::binary) << from.rdbuf();
            chmod(at(".program").c_str(), 0755);
            program = at(".program");
        }
        // A Launch directory is relative to the scratch folder; an empty one means the scratch
        // folder itself.
        setup.directory = setup.directory.empty() ? root : at(setup.directory);
        return run_vwc(input, setup);
    }

    std::string root;
};

// EXPECT, not ASSERT, so a mismatch in output, messages and status is each reported in one run.
static void expect_output(const Outcome& outcome, const std::string& out, const std::string& err = "", int status = 0)
{
    EXPECT_EQ(outcome.out, out);
    EXPECT_EQ(outcome.err, err);
    EXPECT_EQ(outcome.status, status);
}

// Lines ended as the platform ends them.
static std::string lines(const std::vector<std::string>& each)
{
    std::string text;
    for (const std::string& line : each)
        text += line + eol();
    return text;
}

// Sums field by field; the four fields are in the same order as in the count table and the
// reports.
static Counts operator+(Counts a, const Counts& b)
{
    return {a.keywords + b.keywords, a.lines + b.lines, a.words + b.words, a.chars + b.chars};
}

// ---------------------------------------------------------------------------
// vwc's count table, each case a file, all in one run: the same figures, as
// each file is read in Windows text mode there.
TEST_F(Tree, CountsEachFileAsVwcCountsIt)
{
    // Totals the column for this platform, the one the per-file lines are checked against below.
    Counts total{};
    for (size_t i = 0; i < count_case_count; ++i) {
        write("cases/" + std::string(count_cases[i].name) + ".v", count_cases[i].input);
        total = total + (windows ? count_cases[i].text_mode : count_cases[i].posix);
    }
    Outcome outcome = tree({"--per-file", "cases"});
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
    std::map<std::string, Counts> listed;
    // Each step jumps to the character after the next newline, so line is always the start of a
    // line of output.
    for (size_t line = 0; line < outcome.out.size(); line = outcome.out.find('\n', line) + 1) {
        Counts c;
        char name[128];
        // Lines that do not match all five fields, such as the report's, are skipped;
        // %127[a-z0-9_] keeps the name within the buffer.
        if (std::sscanf(outcome.out.c_str() + line, "%lld %lld %lld %lld cases/%127[a-z0-9_].v", &c.keywords,
                        &c.lines, &c.words, &c.chars, name) == 5)
            listed[name] = c;
    }
    for (size_t i = 0; i < count_case_count; ++i) {
        const CountCase& c = count_cases[i];
        Counts expected = windows ? c.text_mode : c.posix;
        // ASSERT stops at the first missing case, since listed[c.name] would otherwise insert
        // zeros and hide the fault.
        ASSERT_EQ(listed.count(c.name), 1u) << c.name << " is not listed:\n" << outcome.out;
        Counts got = listed[c.name];
        EXPECT_EQ(std::vector<long long>({got.keywords, got.lines, got.words, got.chars}),
                  std::vector<long long>({expected.keywords, expected.lines, expected.words, expected.chars}))
            << c.name;
    }
    // With each case found above, an equal size also rules out extra names.
    EXPECT_EQ(listed.size(), count_case_count);
    // The summary must hold the sum of every case's figures.
    EXPECT_NE(outcome.out.find(report(total)), std::string::npos) << outcome.out;
}

// ---------------------------------------------------------------------------
// Which files a walk counts: those find -H lists as regular files named
// *.v, *.vh, *.sv or *.svh.  Every file holds one line of one keyword and one
// other word, 6 chars, so each line of --per-file reads "1 1 2 6 PATH".
static const std::string one_line = "reg q;\n";

// Fills rtl with files that should and should not be counted, and on POSIX with names holding
// control bytes, links of every kind and a FIFO.
class Walk : public Tree {
protected:
    void SetUp() override
    {
        Tree::SetUp();
        // Every name is written with one_line, so any that is counted shows "1 1 2 6". The
        // x.v/inner.v entry makes x.v a folder, which is not counted however it is named.
        for (const char* name : {"a.v", "b.vh", "c.sv", "d.svh", ".hidden.v", ".v", "-dash.v", "with space.v",
                                 "x.v/inner.v", "sub/deep/deeper/z.v",
                                 // not counted
                                 "e.vhd", "f.v.bak", "g.V", "h.sv~", "notes.txt", "x.v/inner.txt"})
            write(std::string("rtl/") + name, one_line);
        if (windows)
            return;  // Windows has no newline in names, and Wine follows links
        // These names come out escaped in the listing, as the expected paths in the next test
        // show.
        write("rtl/new\nline.v", one_line);
        write("rtl/ctl\t\r\x01.v", one_line);
        link("a.v", "rtl/link-file.v");
        link("sub", "rtl/link-dir");
        // loop-a and loop-b point at each other, dangling.v at nothing, and sub/up at rtl itself;
        // a walk that followed them would fail or never end.
        link("loop-b", "rtl/loop-a");
        link("loop-a", "rtl/loop-b");
        link("nowhere.v", "rtl/dangling.v");
        link("..", "rtl/sub/up");
        // A FIFO named *.v is not a regular file and is not listed; opening it to read would wait
        // for a writer.
        ASSERT_EQ(mkfifo(at("rtl/fifo.v").c_str(), 0644), 0);
    }
};

// Builds the expected --per-file text: one "1 1 2 6 PATH" line per path, in the order given, then
// the report of each summed once per path.
static std::string per_file(const std::vector<std::string>& paths, const Counts& each)
{
    std::vector<std::string> out;
    for (const std::string& path : paths)
        out.push_back("1 1 2 6 " + path);
    Counts total{};
    for (size_t i = 0; i < paths.size(); ++i)
        total = total + each;
    std::string text = lines(out);
    return text + report(total);
}

static const Counts one_line_counts = {1, 1, 2, 6};

TEST_F(Walk, CountsTheFourEndingsOfRegularFilesInEveryFolder)
{
    // Listed in byte order of the whole path: '-' sorts before '.', and ".hidden.v" before ".v"
    // since 'h' sorts before 'v'.
    std::vector<std::string> expected = {"rtl/-dash.v", "rtl/.hidden.v", "rtl/.v", "rtl/a.v", "rtl/b.vh",
                                         "rtl/c.sv", "rtl/ctl\\t\\r\\001.v", "rtl/d.svh", "rtl/new\\nline.v",
                                         "rtl/sub/deep/deeper/z.v", "rtl/with space.v", "rtl/x.v/inner.v"};
    // The later index goes first, so erasing new\nline.v at 8 leaves ctl... at 6 where it was.
    if (windows) {
        expected.erase(expected.begin() + 8);
        expected.erase(expected.begin() + 6);
    }
    // Only the twelve paths above appear: the links, the FIFO and the other suffixes are left out.
    expect_output(tree({"--per-file", "rtl"}), per_file(expected, one_line_counts));
}

TEST_F(Walk, CountsANamedFileWhateverItsName)
{
    // A file named on the command line is counted whatever its suffix; the output is sorted, so
    // g.V comes before notes.txt although named after it.
    expect_output(tree({"--per-file", "rtl/notes.txt", "rtl/g.V"}),
                  per_file({"rtl/g.V", "rtl/notes.txt"}, one_line_counts));
}

TEST_F(Walk, FollowsANamedLink)
{
    if (windows)
        GTEST_SKIP() << "Wine follows every link";
    // Named links are followed, with paths reported under the link's name; link-dir's file sorts
    // first since 'd' sorts before 'f'.
    expect_output(tree({"--per-file", "rtl/link-file.v", "rtl/link-dir"}),
                  per_file({"rtl/link-dir/deep/deeper/z.v", "rtl/link-file.v"}, one_line_counts));
}

TEST_F(Walk, WalksTheCurrentFolderWithNoPath)
{
    // The program starts in rtl/sub, and with no PATH the walk starts at "." so paths keep the
    // "./" prefix.
    Launch in_sub;
    in_sub.directory = "rtl/sub";
    expect_output(tree({"--per-file"}, in_sub), per_file({"./deep/deeper/z.v"}, one_line_counts));
}

TEST_F(Walk, CountsAFileNamedTwiceTwice)
{
    // z.v is reached once by the walk of rtl/sub and once by name, and both are listed; "--" ends
    // the options so -dash.v is a path.
    expect_output(tree({"--per-file", "rtl/sub", "rtl/sub/deep/deeper/z.v", "--", "rtl/-dash.v"}),
                  per_file({"rtl/-dash.v", "rtl/sub/deep/deeper/z.v", "rtl/sub/deep/deeper/z.v"}, one_line_counts));
}

TEST_F(Tree, EmptyTreeGivesZerosAndSuccess)
{
    // rtl holds no counted file, only notes.txt and an empty folder, so both forms print only the
    // zero report with status 0.
    write("rtl/notes.txt", one_line);
    folder("rtl/empty");
    expect_output(tree({"rtl"}), report({0, 0, 0, 0}));
    expect_output(tree({"--per-file", "rtl"}), report({0, 0, 0, 0}));
}

// ---------------------------------------------------------------------------
// Byte-identical output whatever the number of workers, on a tree of a few
// hundred files made in no particular order.
TEST_F(Tree, SameOutputWhateverTheJobs)
{
    // The suite was told the runner cannot run threads, so comparing worker counts is skipped with
    // that reason.
    if (one_worker)
        GTEST_SKIP() << one_worker;
    // A fixed seed, so every run builds the same tree.
    std::mt19937 random(7);
    const char* words[] = {"module ", "reg ", "q", "\n", "end", "(", ";", "\r\n", " ", "x1 ", "\t"};
    for (int i = 0; i < 300; ++i) {
        std::string text;
        // Each file gets 0 to 1999 words from the list, so some files are empty.
        for (size_t n = random() % 2000; n > 0; --n)
            text += words[random() % (sizeof words / sizeof *words)];
        // Spreads the files over up to 35 folders, t/0/0 to t/6/4, named f0 to f299.
        write("t/" + std::to_string(random() % 7) + "/" + std::to_string(random() % 5) + "/f" + std::to_string(i) +
                  ".v",
              text);
    }
    Outcome one = tree({"--per-file", "-j1", "t"});
    EXPECT_EQ(one.status, 0);
    // 302 newlines: one per file and the rest from the report.
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 302);  // 300 files, and the report
    // Each worker count must give byte for byte the -j1 output, order included.
    for (const char* jobs : {"-j2", "-j7"})
        EXPECT_EQ(tree({"--per-file", jobs, "t"}).out, one.out) << jobs;
}

// ---------------------------------------------------------------------------
// Each file's figures are vwc's, on files of random bytes that Verilog and
// other text hold, some past the buffer's 16 KiB.
TEST_F(Tree, EachFileCountsAsVwcCountsIt)
{
    std::mt19937 random(11);
    // The s suffix keeps the NUL byte as a piece, where a plain literal would end at it.
    const std::string pieces[] = {"module", "endmodule", "reg", "reg8", "always$", "_x", "$display", "8'b10", " ",
                                  "\t", "\n", "\r\n", "\r", "\0"s, "\x1a", "\xc3\xa9", "\xff", "\"", "@", "//", "(",
                                  ";", "end", "Begin", "posedge", "x"};
    std::map<std::string, std::string> texts;  // by name, in path order
    // Fewer under Wine, where each run takes seconds.
    for (int i = 0; i < (windows ? 8 : 24); ++i) {
        std::string text;
        // Every fourth file, i = 0, 4, 8 and so on, is at least 40000 bytes long, past the 16 KiB
        // buffer; the rest stay under about 3000.
        for (size_t length = i % 4 == 0 ? 40000 : random() % 3000; text.size() < length;)
            text += pieces[random() % (sizeof pieces / sizeof *pieces)];
        std::string name = "d/f" + std::to_string(i) + ".v";
        texts[name] = text;
        write(name, text);
    }
    Outcome listed = tree({"--per-file", "d"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const char* line = listed.out.c_str();
    // Walks the per-file lines in step with the map, which holds the names in the same sorted
    // order the program lists them.
    for (const auto& [name, text] : texts) {
        Launch setup;
        // Runs vwc through the same runner words, reading the file's bytes from standard input.
        setup.command = vwc_command;
        Outcome alone = run_vwc(text, setup);
        long long k, l, w, c;
        // %*[\r\n] takes the line end whether it is LF or CRLF; the two spaces between figures
        // must match exactly.
        ASSERT_EQ(std::sscanf(alone.out.c_str(), "*** Results from Verilog scanner:%*[\r\n]Verilog keywords=%lld  "
                                                 "lines=%lld  words=%lld  chars=%lld", &k, &l, &w, &c), 4)
            << alone.out;
        long long tk, tl, tw, tc;
        char path[64];
        // %63s stops at whitespace; these names hold none.
        ASSERT_EQ(std::sscanf(line, "%lld %lld %lld %lld %63s", &tk, &tl, &tw, &tc, path), 5) << line;
        EXPECT_EQ(path, name);
        EXPECT_EQ(std::vector<long long>({tk, tl, tw, tc}), std::vector<long long>({k, l, w, c})) << name;
        // Moves to the next per-file line; a missing line fails the sscanf above on the next pass.
        line = std::strchr(line, '\n') + 1;
    }
}

// ---------------------------------------------------------------------------
// A failure in one file names it and costs only its counts.
struct FailureCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;  // standard input, for --files0-from=-
    std::string message;
    std::string message_on_windows;  // where Windows says it otherwise
    // Skipped on Windows, where the cases that need a file's permissions refused do not fail.
    bool posix_only;
    // Run as nobody when the suite is root, since root would read the locked files anyway.
    bool as_nobody;
    // What the report must still show, here good.v's figures once, or nothing when the list itself
    // cannot be opened.
    Counts counted;
};

static const Counts good_counts = {9, 3, 15, 76};  // of three_line_module

// Names with a NUL inside use the s suffix, so the NUL separators reach the program; in
// empty_name_in_a_list the second name is empty, hence -:2.
static const FailureCase failure_cases[] = {
    {"missing_path", {"good.v", "missing.v"}, "", "vwc-tree: missing.v: No such file or directory", "", false, false,
     good_counts},
    {"missing_folder", {"good.v", "missing/"}, "", "vwc-tree: missing/: No such file or directory", "", false, false,
     good_counts},
    {"unreadable_folder", {"t"}, "", "vwc-tree: t/locked: Permission denied", "", true, true, good_counts},
    {"unreadable_file", {"good.v", "locked.v"}, "", "vwc-tree: locked.v: Permission denied", "", true, true,
     good_counts},
    {"folder_in_a_list", {"--files0-from=-"}, "good.v\0t"s, "vwc-tree: t: Is a directory",
     "vwc-tree: t: Permission denied", false, false, good_counts},
    {"empty_name_in_a_list", {"--files0-from=-"}, "good.v\0\0"s, "vwc-tree: -:2: invalid zero-length file name", "",
     false, false, good_counts},
    {"missing_list", {"--files0-from=missing"}, "", "vwc-tree: missing: No such file or directory", "", false, false,
     {}},
};

class TreeFailure : public Tree, public testing::WithParamInterface<FailureCase> {};

// Every case gets the same files, and each expects status 1, its one message line and the report
// of what was still counted.
TEST_P(TreeFailure, NamesTheFileAndCountsTheRest)
{
    const FailureCase& c = GetParam();
    if (windows && c.posix_only)
        GTEST_SKIP() << "Wine runs as one user, who may read every file";
    write("good.v", three_line_module);
    write("t/good.v", three_line_module);
    write("t/locked/hidden.v", three_line_module);
    write("locked.v", three_line_module);
    // The locks are set after the files are written, since write could not create hidden.v inside
    // a locked folder.
    chmod(at("t/locked").c_str(), 0);
    chmod(at("locked.v").c_str(), 0);
    Launch setup;
    setup.as_nobody = c.as_nobody;
    std::string message = windows && !c.message_on_windows.empty() ? c.message_on_windows : c.message;
    expect_output(tree(c.args, setup, c.input), report(c.counted), message + eol(), 1);
}

// Prints a case by its name in gtest's messages rather than as raw bytes.
static void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Each test's name ends with the case's name, as in
// Failures/TreeFailure.NamesTheFileAndCountsTheRest/missing_path.
INSTANTIATE_TEST_SUITE_P(Failures, TreeFailure, testing::ValuesIn(failure_cases),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A token longer than memory allows fails its file with the scanner's own
// message; the other files are counted.
TEST_F(Tree, TokenTooLargeForMemoryFailsOnlyItsFile)
{
    if (windows)
        GTEST_SKIP() << "Wine does not start under an address-space limit";
    write("good.v", three_line_module);
    // 80 copies of 1 MiB of 'a': one 80 MiB token with no break, more than the 64 MiB limit below
    // allows.
    write("big.v", Input{{std::string(1 << 20, 'a'), 80}});
    Launch setup;
    // 64ul << 20 is 67108864 bytes, applied as run_vwc's memory_limit says.
    setup.address_space_limit = 64ul << 20;
    // One worker: it scans good.v after big.v failed.
    expect_output(tree({"-j1", "good.v", "big.v"}, setup), report(good_counts),
                  "vwc-tree: big.v: fatal error - scanner input buffer overflow" + eol(), 1);
}

// A worker scans file after file with one scanner: nothing of one file may
// reach the next, a word cut at a file's end, a long token's grown buffer.
TEST_F(Tree, OneWorkerKeepsNothingFromFileToFile)
{
    // If the scanner carried a.v's cut word into b.v, "modu" and "le" would join into the keyword
    // module; each file must count alone.
    write("a.v", "modu"s);
    write("b.v", "le x\n"s);
    // c.v's 100001-byte token grows the buffer; d.v must still count as "end" alone, one keyword.
    write("c.v", Input{{"q"}} + run_of('_', 100000));
    write("d.v", "end"s);
    // The total is the sum of the rows: 1 keyword, 1 line, 1+2+1+1 = 5 words, 4+4+100001+3 =
    // 100012 chars.
    expect_output(tree({"-j1", "--per-file", "a.v", "b.v", "c.v", "d.v"}),
                  lines({"     0      0      1      4 a.v", "     0      1      2      4 b.v",
                         "     0      0      1 100001 c.v", "     1      0      1      3 d.v"}) +
                      report({1, 1, 5, 100012}));
}

// ---------------------------------------------------------------------------
// Options as GNU tools take them.
struct OptionCase {
    const char* name;
    std::vector<std::string> args;
};

// Each form must count good.v exactly once; only list_from_stdin reads the "good.v\0" sent on
// standard input.
static const OptionCase accepted_cases[] = {
    {"short_jobs_joined", {"-j2", "good.v"}},
    {"short_jobs_apart", {"-j", "2", "good.v"}},
    {"long_jobs_apart", {"--jobs", "3", "good.v"}},
    {"long_jobs_abbreviated", {"--jo=1", "good.v"}},
    {"path_before_option", {"good.v", "--jobs=64"}},
    {"list_from_stdin", {"--files0-from=-"}},
    {"list_from_a_file", {"--files0-from", "list"}},
};

class TreeOptions : public Tree, public testing::WithParamInterface<OptionCase> {};

TEST_P(TreeOptions, AreAccepted)
{
    write("good.v", three_line_module);
    // The list file holds one name with no NUL after it.
    write("list", "good.v"s);
    expect_output(tree(GetParam().args, Launch(), "good.v\0"s), report(good_counts));
}

static void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Options, TreeOptions, testing::ValuesIn(accepted_cases),
                         [](const testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string message;
};

// 2147483648 is 2^31, one past the largest 32-bit int.
static const UsageCase usage_cases[] = {
    {"unknown_option", {"--bogus"}, "unrecognized option '--bogus'"},
    {"unknown_option_with_a_value", {"--bogus=1"}, "unrecognized option '--bogus=1'"},
    {"no_option_name", {"--=1"}, "unrecognized option '--=1'"},
    {"unknown_short_option", {"-x", "good.v"}, "invalid option -- 'x'"},
    {"ambiguous_option", {"--j"}, "option '--j' is ambiguous"},
    {"no_jobs", {"--jobs=0"}, "invalid number of jobs: '0'"},
    {"jobs_not_a_number", {"-j", "x"}, "invalid number of jobs: 'x'"},
    {"jobs_negative", {"-j-1"}, "invalid number of jobs: '-1'"},
    {"jobs_empty", {"--jobs="}, "invalid number of jobs: ''"},
    {"jobs_too_many", {"--jobs=2147483648"}, "invalid number of jobs: '2147483648'"},
    {"short_jobs_missing", {"-j"}, "option requires an argument -- 'j'"},
    {"long_jobs_missing", {"--jobs"}, "option '--jobs' requires an argument"},
    {"flag_with_a_value", {"--json=yes"}, "option '--json' doesn't allow an argument"},
    {"paths_with_a_list", {"--files0-from=list", "good.v"}, "PATHs cannot be combined with --files0-from"},
};

class TreeUsage : public Tree, public testing::WithParamInterface<UsageCase> {};

TEST_P(TreeUsage, IsStatusTwoAndNothingCounted)
{
    write("good.v", three_line_module);
    // Usage errors write nothing on standard output and end with the hint line and status 2.
    expect_output(tree(GetParam().args), "",
                  "vwc-tree: " + GetParam().message + eol() + "Try 'vwc-tree --help' for more information." + eol(), 2);
}

static void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Usage, TreeUsage, testing::ValuesIn(usage_cases),
                         [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

TEST_F(Tree, HelpAndVersion)
{
    // --help wins over the unknown option after it; rfind(..., 0) == 0 checks that the usage line
    // starts the output.
    Outcome help = tree({"--help", "--bogus"});
    EXPECT_EQ(help.out.rfind("Usage: vwc-tree [OPTION]... [PATH]..." + eol(), 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.status, 0);
    // "vwc-tree " and VWC_VERSION are adjacent literals, joined before eol() is added.
    expect_output(tree({"--version"}), "vwc-tree " VWC_VERSION + eol());
}

// ---------------------------------------------------------------------------
// What cannot be written is an error.
TEST_F(Tree, WriteErrorIsStatusTwo)
{
    write("good.v", three_line_module);
    Launch full;
    // Writing to /dev/full fails with ENOSPC.
    full.out = Stdout::full_device;
    expect_output(tree({"good.v"}, full), "", "vwc-tree: write error: "s + std::strerror(ENOSPC) + eol(), 2);
    Launch closed;
    closed.out = Stdout::closed;
    // With standard output closed, writing to descriptor 1 fails with EBADF.
    expect_output(tree({"--json", "good.v"}, closed), "", "vwc-tree: write error: "s + std::strerror(EBADF) + eol(), 2);
}

// ---------------------------------------------------------------------------
// JSON, valid whatever the names hold.
TEST_F(Tree, JsonHoldsEveryName)
{
    // Windows allows neither quotes, backslashes nor control bytes in a name,
    // and Wine writes other names in the system's code page.
    std::vector<std::string> names = {"plain.v"};
    // Each entry's start; the figures and the closing brace are added in the loop below.
    std::vector<std::string> files = {"{\"path\": \"j/plain.v\", "};
    if (!windows) {
        // An overlong form and a surrogate are no UTF-8 either.
        names = {"bad\xff.v", "caf\xc3\xa9.v", "ctrl\x01.v", "plain.v", "quote\"and\\.v",
                 "sur\xed\xa0\x80\xe0\x80\xaf.v", "tab\tnl\n.v"};
        const std::string fffd = "\\ufffd";  // U+FFFD, which stands for each such byte
        // Names that are not valid UTF-8 also get path_hex, the raw bytes of the path in hex;
        // every bad byte of the surrogate and overlong form gets its own U+FFFD, six in all.
        files = {"{\"path\": \"j/bad" + fffd + ".v\", \"path_hex\": \"6a2f626164ff2e76\", ",
                 "{\"path\": \"j/caf\xc3\xa9.v\", ", "{\"path\": \"j/ctrl\\u0001.v\", ", "{\"path\": \"j/plain.v\", ",
                 "{\"path\": \"j/quote\\\"and\\\\.v\", ",
                 "{\"path\": \"j/sur" + fffd + fffd + fffd + fffd + fffd + fffd +
                     ".v\", \"path_hex\": \"6a2f737572eda080e080af2e76\", ",
                 "{\"path\": \"j/tab\\tnl\\n.v\", "};
    }
    std::string listed;
    for (size_t i = 0; i < names.size(); ++i) {
        write("j/" + names[i], one_line);
        // A comma follows every entry but the last, as JSON requires.
        listed += "    " + files[i] + "\"keywords\": 1, \"lines\": 1, \"words\": 2, \"chars\": 6}" +
                  (i + 1 < names.size() ? "," : "") + eol();
    }
    std::string n = std::to_string(names.size());
    // Each file adds 1, 1, 2 and 6, so seven names give 7 keywords, 7 lines, 14 words and 42
    // chars.
    std::string total = "{\"files\": " + n + ", \"keywords\": " + n + ", \"lines\": " + n + ", \"words\": " +
                        std::to_string(2 * names.size()) + ", \"chars\": " + std::to_string(6 * names.size()) + "}";
    expect_output(tree({"--json", "--per-file", "j"}),
                  "{" + eol() + "  \"total\": " + total + "," + eol() + "  \"files\": [" + eol() + listed + "  ]" +
                      eol() + "}" + eol());
    // Without --per-file the object holds only the total.
    expect_output(tree({"--json", "j"}), "{" + eol() + "  \"total\": " + total + eol() + "}" + eol());
    // A missing path still gives a whole JSON document, with zeros and an empty files array, plus
    // the message and status 1.
    expect_output(tree({"--json", "--per-file", "missing"}),
                  "{" + eol() + "  \"total\": {\"files\": 0, \"keywords\": 0, \"lines\": 0, \"words\": 0, " +
                      "\"chars\": 0}," + eol() + "  \"files\": []" + eol() + "}" + eol(),
                  "vwc-tree: missing: No such file or directory" + eol(), 1);
}

// ---------------------------------------------------------------------------
// Gigabytes in files, one row at a time (--huge=ROW): the longest token
// among ordinary files, one byte more, and counts past 2^31 summed over
// files.
class HugeTree : public Tree {
public:
    // Built by main for the one row named by --huge, so each row runs only when asked for.
    explicit HugeTree(std::string row) : row(std::move(row)) {}
    void TestBody() override
    {
        write("good.v", three_line_module);
        if (row == "largest_token_among_files") {
            // A token of exactly largest_token bytes, "x" then underscores, still counts; the
            // newline makes the extra line and the one extra char.
            write("big.v", Input{{"x"}} + run_of('_', largest_token - 1) + Input{{"\n"}});
            expect_output(tree({"big.v", "good.v"}), report(good_counts + Counts{0, 1, 1, largest_token + 1}));
        } else if (row == "token_past_the_limit_among_files") {
            // One byte longer fails big.v alone; good.v is still counted.
            write("big.v", Input{{"x"}} + run_of('_', largest_token) + Input{{"\n"}});
            expect_output(tree({"big.v", "good.v"}), report(good_counts),
                          "vwc-tree: big.v: fatal error - scanner input buffer overflow" + eol(), 1);
        } else {
            std::string block;
            for (int i = 0; i < 100000; ++i)
                block += "module abc;\n";
            // 100000 lines written 1000 times gives each file 100 million lines, about 1.2 GB.
            write("a.v", Input{{block, 1000}});
            write("b.v", Input{{block, 1000}});
            // The two files' chars sum to 2200000000, past 2^31 - 1, which a 32-bit signed count
            // could not hold.
            expect_output(tree({"a.v", "b.v"}), report({200000000, 200000000, 400000000, 2200000000}));
        }
    }

private:
    std::string row;
};

// ---------------------------------------------------------------------------
// Usage: vwc_tree_e2e [gtest flags] --platform=posix|windows
//                     [--memory-limit=rlimit|sanitizer|qemu] [--huge=ROW]
//                     [--one-worker] --vwc=VWC [RUNNER...] PROGRAM
// VWC is run as PROGRAM is, by the same RUNNER words.
int main(int argc, char** argv)
{
    // Removes the gtest flags from argv, so the loop below sees only this suite's words.
    testing::InitGoogleTest(&argc, argv);
    bool usable = true;
    std::string huge_row, vwc;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // From the first word that is not an option on, every word, options included, belongs to
        // RUNNER... PROGRAM.
        if (!command_under_test.empty())
            command_under_test.push_back(arg);
        else if (platform_option(arg))
            continue;
        else if (arg.rfind("--huge=", 0) == 0)
            huge_row = arg.substr(7);
        else if (arg.rfind("--vwc=", 0) == 0)
            vwc = arg.substr(6);
        else if (arg == "--one-worker")
            one_worker = "the runner crashes a program that starts threads: 32-bit Wine under qemu-i386";
        else if (arg.rfind("--", 0) == 0)
            usable = false;
        else
            command_under_test.push_back(arg);
    }
    // --gtest_list_tests needs neither vwc nor a command, since nothing is run.
    if (!usable || ((vwc.empty() || command_under_test.empty()) && !testing::GTEST_FLAG(list_tests))) {
        std::fprintf(stderr,
                     "usage: %s --platform=posix|windows [--memory-limit=rlimit|sanitizer|qemu] [--huge=ROW] "
                     "[--one-worker] --vwc=VWC [RUNNER...] PROGRAM\n",
                     argv[0]);
        return 2;
    }
    if (!command_under_test.empty()) {
        // Replaces PROGRAM, the last word, with vwc, keeping the RUNNER words before it.
        vwc_command.assign(command_under_test.begin(), command_under_test.end() - 1);
        vwc_command.push_back(vwc);
        // Appended only after vwc_command is built, so vwc is not given -j1.
        if (one_worker)
            command_under_test.push_back("-j1");
    }
    if (!huge_row.empty()) {
        for (const char* row : {"largest_token_among_files", "token_past_the_limit_among_files",
                                "counts_past_the_largest_32bit_value"})
            if (huge_row == row)
                testing::RegisterTest("HugeTree", row, nullptr, nullptr, __FILE__, __LINE__,
                                      [=]() -> testing::Test* { return new HugeTree(huge_row); });
        // Runs only HugeTree; an unknown row registers nothing, so no test runs.
        testing::GTEST_FLAG(filter) = "HugeTree.*";
    }
    return run_all_tests(argv[0]);
}
