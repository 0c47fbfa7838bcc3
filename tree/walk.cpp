// The list of files to count: those a folder holds, walked to its bottom,
// and those named.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "tree.h"

struct file_entry* files;
std::size_t file_count;
static std::size_t file_room;

static char* copy(const char* text)
{
    std::size_t size = std::strlen(text) + 1;
    return static_cast<char*>(std::memcpy(grow(nullptr, size, 1), text, size));
}

static void add_file(char* path)  // takes path
{
    if (file_count == file_room) {
        file_room = file_room ? 2 * file_room : 1024;
        files = static_cast<struct file_entry*>(grow(files, file_room, sizeof *files));
    }
    files[file_count++] = {path, {}};
}

// Named as find -name '*.v' -o -name '*.vh' ... names it: by its ending, in
// this case.
static bool verilog_name(const char* name)
{
    static const char* const endings[] = {".v", ".vh", ".sv", ".svh"};
    std::size_t length = std::strlen(name);
    for (const char* ending : endings) {
        std::size_t size = std::strlen(ending);
        if (length >= size && std::memcmp(name + length - size, ending, size) == 0)
            return true;
    }
    return false;
}

static bool is_separator(char c)
{
#ifdef _WIN32
    if (c == '\\')
        return true;
#endif
    return c == '/';
}

// FOLDER/NAME, with one slash between them, as find writes it.
static char* join(const char* folder, const char* name)
{
    std::size_t length = std::strlen(folder), size = std::strlen(name) + 1;
    bool slash = length > 0 && !is_separator(folder[length - 1]);
    char* path = static_cast<char*>(grow(nullptr, length + slash + size, 1));
    std::memcpy(path, folder, length);
    path[length] = '/';
    std::memcpy(path + length + slash, name, size);
    return path;
}

enum kind { other, regular, folder, link };

// What an entry of a folder is, without following it if it is a link.
static enum kind kind_of(const char* path, const struct dirent* entry)
{
#ifdef _WIN32
    // Windows' links and junctions are reparse points.
    (void)entry;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return other;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return folder;
    return attributes & FILE_ATTRIBUTE_DEVICE ? other : regular;
#else
    switch (entry->d_type) {
    case DT_REG: return regular;
    case DT_DIR: return folder;
    case DT_LNK: return link;
    case DT_UNKNOWN: break;
    default: return other;
    }
    struct stat status;
    if (lstat(path, &status) != 0)
        return other;
    if (S_ISREG(status.st_mode))
        return regular;
    if (S_ISDIR(status.st_mode))
        return folder;
    return S_ISLNK(status.st_mode) ? link : other;
#endif
}

struct entry {
    char* name;
    enum kind kind;
};

static int by_name(const void* a, const void* b)
{
    return std::strcmp(static_cast<const struct entry*>(a)->name, static_cast<const struct entry*>(b)->name);
}

// Every Verilog file under PATH, a folder, and in each folder under it; the
// links it holds are not followed.  A folder is read whole and closed before
// those in it are walked, in name order, so that its messages come in that
// order and a deep tree holds only one folder open.
static void walk(const char* path)
{
    DIR* stream = opendir(path);
    if (!stream) {
        report_failure(path, std::strerror(errno));
        return;
    }
    struct entry* entries = nullptr;
    std::size_t count = 0, room = 0;
    struct dirent* found;
    for (errno = 0; (found = readdir(stream)); errno = 0) {
        if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0)
            continue;
        if (count == room) {
            room = room ? 2 * room : 64;
            entries = static_cast<struct entry*>(grow(entries, room, sizeof *entries));
        }
        char* full = join(path, found->d_name);
        entries[count++] = {copy(found->d_name), kind_of(full, found)};
        std::free(full);
    }
    if (errno)
        report_failure(path, std::strerror(errno));
    closedir(stream);
    if (count)
        std::qsort(entries, count, sizeof *entries, by_name);
    for (std::size_t i = 0; i < count; ++i) {
        if (entries[i].kind == folder) {
            char* full = join(path, entries[i].name);
            walk(full);
            std::free(full);
        } else if (entries[i].kind == regular && verilog_name(entries[i].name)) {
            add_file(join(path, entries[i].name));
        }
        std::free(entries[i].name);
    }
    std::free(entries);
}

// A PATH on the command line is followed if it is a link: a folder is
// walked, anything else is counted.
void add_path(const char* path)
{
#ifdef _WIN32
    // Windows' stat refuses a folder's name that ends in a separator.
    char* bare = copy(path);
    for (std::size_t length = std::strlen(bare); length > 1 && is_separator(bare[length - 1]) &&
                                                 bare[length - 2] != ':'; --length)
        bare[length - 1] = '\0';
    struct __stat64 status;
    int result = _stat64(bare, &status);
    std::free(bare);
#else
    struct stat status;
    int result = stat(path, &status);
#endif
    if (result != 0)
        report_failure(path, std::strerror(errno));
    else if (S_ISDIR(status.st_mode))
        walk(path);
    else
        add_file(copy(path));
}

// Each name ends in a NUL byte, but perhaps the last.  The list is read
// whole, as bytes: on Windows too, standard input is not read in text mode.
void add_listed_files(const char* list)
{
    bool from_stdin = std::strcmp(list, "-") == 0;
#ifdef _WIN32
    if (from_stdin)
        _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::FILE* in = from_stdin ? stdin : std::fopen(list, "rb");
    if (!in) {
        report_failure(list, std::strerror(errno));
        return;
    }
    char* names = nullptr;
    std::size_t length = 0, room = 0;
    do {
        if (length == room) {
            room = room ? 2 * room : 65536;
            names = static_cast<char*>(grow(names, room + 1, 1));
        }
        length += std::fread(names + length, 1, room - length, in);
    } while (length == room);
    if (std::ferror(in))
        report_failure(list, std::strerror(errno));
    if (!from_stdin)
        std::fclose(in);
    if (length > 0 && names[length - 1] != '\0')
        names[length++] = '\0';
    std::size_t item = 0;
    for (const char* name = names; name < names + length; name += std::strlen(name) + 1) {
        ++item;
        if (*name) {
            add_file(copy(name));
            continue;
        }
        // As GNU wc says it, the list's name and the name's place in it.
        char* where = static_cast<char*>(grow(nullptr, std::strlen(list) + 24, 1));
        std::sprintf(where, "%s:%llu", list, static_cast<unsigned long long>(item));
        report_failure(where, "invalid zero-length file name");
        std::free(where);
    }
    std::free(names);
}

static int by_path(const void* a, const void* b)
{
    return std::strcmp(static_cast<const struct file_entry*>(a)->path, static_cast<const struct file_entry*>(b)->path);
}

void sort_files(void)
{
    if (file_count)
        std::qsort(files, file_count, sizeof *files, by_path);
}
