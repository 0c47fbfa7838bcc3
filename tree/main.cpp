// vwc-tree: vwc's counts for every Verilog file of a tree, on every core.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

#include "report.h"
#include "tree.h"

bool any_failed;

void report_failure(const char* path, const char* reason)
{
    std::fputs("vwc-tree: ", stderr);
    print_name(path, stderr);
    std::fprintf(stderr, ": %s\n", reason);
    any_failed = true;
}

void out_of_memory(void)
{
    std::fputs("vwc-tree: memory exhausted\n", stderr);
    std::exit(2);
}

// Multiplying count by size could wrap around, so the product is checked against SIZE_MAX first.
// With a null block the call allocates fresh memory. Every failure ends the program with status 2,
// so callers never get null back.
void* grow(void* block, std::size_t count, std::size_t size)
{
    if (count > SIZE_MAX / size)
        out_of_memory();
    void* grown = std::realloc(block, count * size);
    if (!grown)
        out_of_memory();
    return grown;
}

static const char usage[] =
    "Usage: vwc-tree [OPTION]... [PATH]...\n"
    "Count Verilog keywords, lines, words and characters, as vwc counts them,\n"
    "in every Verilog file (*.v, *.vh, *.sv, *.svh) of each folder PATH, walked\n"
    "to its bottom without following links, and in each other PATH, whatever\n"
    "its name.  With no PATH, the current folder.  Then print vwc's report of\n"
    "them all.\n"
    "\n"
    "      --per-file          first a line for each file, in path order:\n"
    "                            keywords lines words chars path\n"
    "      --json              one JSON document instead\n"
    "  -j, --jobs=N            scan N files at once (by default, one for each CPU)\n"
    "      --files0-from=FILE  count the files named in FILE, each name ended by a\n"
    "                            NUL byte; - is standard input\n"
    "      --help              print this help and exit\n"
    "      --version           print the version and exit\n"
    "\n"
    "Exit status: 0 when every file was counted; 1 when some could not be;\n"
    "2 for a wrong option, no memory or a write error.\n"
    "Full documentation: man vwc-tree\n";

// FORMAT holds one %s, which WHAT fills. The exit status 2 is the one the usage text gives for a
// wrong option.
[[noreturn]] static void usage_error(const char* format, const char* what)
{
    std::fputs("vwc-tree: ", stderr);
    std::fprintf(stderr, format, what);
    std::fputs("\nTry 'vwc-tree --help' for more information.\n", stderr);
    std::exit(2);
}

// 1 to INT_MAX, in decimal digits alone.
static int parse_jobs(const char* text)
{
    // Each digit is checked, and the running value compared with INT_MAX, as soon as it is added.
    // A long long holds INT_MAX * 10 + 9, so the value stops before it can overflow. For example,
    // "12" gives 1, then 12. "007" gives 7.
    long long jobs = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9' || (jobs = jobs * 10 + (*c - '0')) > INT_MAX)
            usage_error("invalid number of jobs: '%s'", text);
    }
    // This rejects an empty string, which the loop lets through, and any string of zeros.
    if (!*text || jobs == 0)
        usage_error("invalid number of jobs: '%s'", text);
    return int(jobs);
}

static int cpus_online(void)
{
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    int cpus = int(info.dwNumberOfProcessors);
#else
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
#endif
    // sysconf returns -1 when it cannot tell, and that case falls back to one worker.
    return cpus > 0 ? int(cpus) : 1;
}

// The workers take the files in turn; each writes only its own files'
// results.
static std::size_t next_file;

// Each worker has its own scanner. The atomic counter hands each index to exactly one thread, so
// no file is scanned twice. Relaxed order is enough, because main reads the results only after
// joining the workers.
static void count_files(void)
{
    struct scanner* scanner = open_scanner();
    for (;;) {
        std::size_t i = __atomic_fetch_add(&next_file, 1, __ATOMIC_RELAXED);
        if (i >= file_count)
            break;
        // A worker with no scanner still claims files, marking each one failed, so no file is left
        // without a result.
        std::FILE* in = scanner ? std::fopen(files[i].path, "r") : nullptr;
        if (!in) {
            // errno is per thread. EIO stands in when fopen left errno at zero, so that failed()
            // still sees an error.
            files[i].result.error_number = !scanner ? ENOMEM : errno ? errno : EIO;
            continue;
        }
        scan_file(scanner, in, &files[i].result);
        std::fclose(in);
    }
    if (scanner)
        close_scanner(scanner);
}

// Enough for the scanner: its buffer is on the heap.
static const unsigned stack_size = 256 * 1024;

#ifdef _WIN32
typedef HANDLE worker;
static unsigned __stdcall run_worker(void*)
{
    count_files();
    return 0;
}
static bool start_worker(worker* w)
{
    *w = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, stack_size, run_worker, nullptr,
                                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    return *w != nullptr;
}
static void join_worker(worker w)
{
    WaitForSingleObject(w, INFINITE);
    CloseHandle(w);
}
#else
typedef pthread_t worker;
static void* run_worker(void*)
{
    count_files();
    return nullptr;
}
static bool start_worker(worker* w)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_size);
    bool started = pthread_create(w, &attributes, run_worker, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    return started;
}
static void join_worker(worker w) { pthread_join(w, nullptr); }
#endif

// JOBS workers at most, this thread one of them, and no more than there
// are files.  Fewer start if the system runs short of threads: each file
// is counted all the same.
static void count_all(int jobs)
{
    // The calling thread is one of the workers, so only most - 1 threads are started. For example,
    // with 8 jobs and 3 files, most is 3 and extra is 2.
    std::size_t most = std::size_t(jobs) < file_count ? std::size_t(jobs) : file_count;
    std::size_t extra = most > 0 ? most - 1 : 0;
    // With no extra workers the array still gets one slot, so grow is never asked for zero bytes.
    worker* workers = static_cast<worker*>(grow(nullptr, extra ? extra : 1, sizeof *workers));
    std::size_t started = 0;
    // Starting stops at the first thread that fails to start. The claim loop in count_files lets
    // the running threads take over that thread's share.
    while (started < extra && start_worker(&workers[started]))
        ++started;
    count_files();
    for (std::size_t i = 0; i < started; ++i)
        join_worker(workers[i]);
    std::free(workers);
}

// Long options as GNU tools take them: --name=VALUE or --name VALUE, and
// any unambiguous start of a name.
enum option { per_file, json, jobs, files0_from, help, version, option_count };
static const char* const option_names[] = {"per-file", "json", "jobs", "files0-from", "help", "version"};

// An exact name wins at once. A second partial match sets found to option_count, which marks the
// name as ambiguous. For example, "jo" gives jobs, but "j" is ambiguous because it also starts
// "json". An empty name would start every option, so it is rejected.
static enum option long_option(const char* arg, std::size_t length)
{
    int found = -1;
    for (int i = 0; i < option_count; ++i) {
        if (std::strncmp(option_names[i], arg, length) != 0)
            continue;
        if (option_names[i][length] == '\0')
            return static_cast<enum option>(i);
        found = found == -1 ? i : option_count;
    }
    if (found == -1 || length == 0)
        usage_error("unrecognized option '--%s'", arg);
    if (found == option_count)
        usage_error("option '--%s' is ambiguous", arg);
    return static_cast<enum option>(found);
}

int main(int argc, char** argv)
{
    bool want_per_file = false, want_json = false;
    int job_count = 0;
    const char* list = nullptr;
    // At most argc - 1 arguments are paths, so argc slots always suffice.
    char** paths = static_cast<char**>(grow(nullptr, std::size_t(argc), sizeof *paths));
    std::size_t path_count = 0;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        // A lone "-" is taken as a path, not as an option.
        if (options_end || arg[0] != '-' || arg[1] == '\0') {
            paths[path_count++] = arg;
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            options_end = true;
            continue;
        }
        enum option option;
        const char* value = nullptr;
        if (arg[1] == '-') {
            char* equals = std::strchr(arg + 2, '=');
            // The name runs up to the '=' if there is one, or else to the end.
            std::size_t length = equals ? std::size_t(equals - arg - 2) : std::strlen(arg + 2);
            option = long_option(arg + 2, length);
            // Only --jobs and --files0-from take a value. Giving any other option a value is an
            // error.
            if (equals && option != jobs && option != files0_from)
                usage_error("option '--%s' doesn't allow an argument", option_names[option]);
            if (equals)
                value = equals + 1;
            else if (option == jobs || option == files0_from) {
                if (++i == argc)
                    usage_error("option '--%s' requires an argument", option_names[option]);
                value = argv[i];
            }
        } else if (arg[1] == 'j') {
            option = jobs;
            // The value may be glued to the flag, as in -j4, or follow as the next argument. Short
            // options cannot be bundled.
            if (arg[2])
                value = arg + 2;
            else if (++i < argc)
                value = argv[i];
            else
                usage_error("option requires an argument -- '%s'", "j");
        } else {
            // The argument is cut after its first letter, so that "-xyz" is reported as 'x'.
            arg[2] = '\0';
            usage_error("invalid option -- '%s'", arg + 1);
        }
        switch (option) {
        case per_file: want_per_file = true; break;
        case json: want_json = true; break;
        case jobs: job_count = parse_jobs(value); break;
        case files0_from: list = value; break;
        // Help and version exit with 0 only if standard output was written without error.
        case help: std::free(paths); std::fputs(usage, stdout); return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
        case version: std::free(paths); std::puts("vwc-tree " VWC_VERSION); return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
        case option_count: break;
        }
    }
    if (list && path_count > 0)
        usage_error("%s", "PATHs cannot be combined with --files0-from");

    // With --files0-from, path_count is zero, so the loop below does nothing.
    if (list)
        add_listed_files(list);
    else if (path_count == 0)
        add_path(".");
    for (std::size_t i = 0; i < path_count; ++i)
        add_path(paths[i]);
    std::free(paths);
    // Sorting comes before counting, so results and failures come out in path order. No entry
    // moves while the workers run.
    sort_files();
    count_all(job_count ? job_count : cpus_online());
    // Failures are reported only after every worker is done, in path order. The scanner's own
    // message is preferred over errno.
    for (std::size_t i = 0; i < file_count; ++i) {
        const struct file_result& result = files[i].result;
        if (failed(&result))
            report_failure(files[i].path, result.message ? result.message : std::strerror(result.error_number));
    }

    if (want_json) {
        print_json(want_per_file);
    } else {
        if (want_per_file)
            print_per_file();
        std::size_t counted;
        struct tally total = sum_of_files(&counted);
        // The per-file lines are flushed so that they are out before print_report runs.
        std::fflush(stdout);
        // The third figure is words: keywords plus identifiers.
        print_report(total.keywords, total.lines, total.keywords + total.identifiers, total.chars);
    }
    // Output is buffered, so a write error may surface only at this last flush. It ends the
    // program with status 2 in place of the failure status.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "vwc-tree: write error: %s\n", std::strerror(errno));
        return 2;
    }
    return any_failed ? 1 : 0;
}
