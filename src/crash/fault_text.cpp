/*
 * Builds the text of a fault report within a signal handler, using fixed buffers and plain system
 * calls instead of the heap and the loader. The program's own base is stored at start-up. On a
 * fault, collect_stack lists the addresses and makes one pass over the process's memory map,
 * giving each address the module that contains it; add_fault_lines then prints them. The pass
 * keeps its line, chunk and path buffers in globals, so only one thread may run it at a time.
 */
#include "crash/fault_text.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace crash {
namespace {

// Filled by prepare_stack_lookup, because own_module_base goes through dladdr, which does not
// belong in a signal handler.
std::uintptr_t g_own_base = 0;

std::size_t length_of(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0')
        ++n;
    return n;
}

bool same_text(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    // True only if both texts ended together: "ab" against "abc" stops with '\0' facing 'c'.
    return *a == *b;
}

// Reads a hexadecimal number at p; p moves past it.
std::uintptr_t read_hex(const char*& p) {
    std::uintptr_t value = 0;
    while (true) {
        char c = *p;
        // Lower case is enough, as the kernel writes the map that way. Any other character ends
        // the number and stays unread; no digits at all give 0.
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return value;
        value = value * 16 + std::uintptr_t(digit);
        ++p;
    }
}

void skip_field(const char*& p) {
    while (*p != '\0' && *p != ' ')
        ++p;
    while (*p == ' ')
        ++p;
}

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uintptr_t offset = 0;
    const char* path = "";
};

Mapping parse_mapping(const char* line) {
    Mapping m;
    const char* p = line;
    m.start = read_hex(p);
    if (*p == '-')
        ++p;
    m.end = read_hex(p);
    while (*p == ' ')
        ++p;
    skip_field(p); // permissions
    m.offset = read_hex(p);
    while (*p == ' ')
        ++p;
    skip_field(p); // device
    skip_field(p); // inode
    // The rest of the line, spaces included, and empty for anonymous memory. It points into the
    // caller's line buffer, so the result must be used before the next line is read.
    m.path = p;
    return m;
}

void copy_base_name(char* target, std::size_t capacity, const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/')
            name = p + 1;
    std::size_t n = 0;
    while (name[n] != '\0' && n + 1 < capacity) {
        target[n] = name[n];
        ++n;
    }
    target[n] = '\0';
}

// The state of one pass over the mappings: the file whose header was mapped last and its base.
struct LookupPass {
    char base_path[4096] = {};
    std::uintptr_t base = 0;
};
LookupPass g_pass;
char g_line[4096 + 256];
char g_chunk[4096];

void take_mapping(StackAddresses& stack, const char* line) {
    Mapping m = parse_mapping(line);
    // Anonymous memory and entries such as [heap] or [stack] have no file, so addresses in them
    // stay unfound and print bare.
    if (m.path[0] != '/')
        return;
    // The mapping at offset 0 holds the file's header, and its start is the module's base. It is
    // remembered for the later mappings of the same file.
    if (m.offset == 0) {
        std::size_t n = 0;
        while (m.path[n] != '\0' && n + 1 < sizeof g_pass.base_path) {
            g_pass.base_path[n] = m.path[n];
            ++n;
        }
        g_pass.base_path[n] = '\0';
        g_pass.base = m.start;
    }
    for (int i = 0; i < stack.count; ++i) {
        std::uintptr_t a = stack.address[i];
        // The end is exclusive: an address equal to it belongs to the next mapping, if any.
        if (stack.module[i].found || a < m.start || a >= m.end)
            continue;
        StackModule& module = stack.module[i];
        module.found = true;
        // Segments need not lie in memory as they do in the file. With the header at 0x5000 and
        // code at 0x8000 from offset 0x2000, the base is 0x5000, while start minus offset would
        // give 0x6000. The subtraction serves only when no header mapping of the same file was the
        // last one seen.
        module.base = same_text(m.path, g_pass.base_path) ? g_pass.base : m.start - m.offset;
        if (module.base == g_own_base)
            copy_base_name(module.name, sizeof module.name, OWN_MODULE_NAME);
        else
            copy_base_name(module.name, sizeof module.name, m.path);
    }
}

void look_up_modules(StackAddresses& stack) {
    g_pass = LookupPass{};
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Kept across reads, since a chunk can end in the middle of a line.
    std::size_t line_size = 0;
    while (true) {
        ssize_t n = read(fd, g_chunk, sizeof g_chunk);
        // A read interrupted by a signal is tried again. Any other error ends the pass, and
        // addresses not yet matched print bare.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            char c = g_chunk[i];
            if (c == '\n') {
                g_line[line_size] = '\0';
                take_mapping(stack, g_line);
                line_size = 0;
            } else if (line_size + 1 < sizeof g_line) {
                // An overlong line loses its tail, and one byte stays free for the terminator.
                g_line[line_size++] = c;
            }
        }
    }
    close(fd);
}

void add_line(SafeText& text, int index, const StackModule& module, std::uintptr_t address) {
    text.add("  ");
    text.add_decimal(std::uint64_t(index));
    text.add("  ");
    if (module.found) {
        text.add(module.name);
        text.add("  +0x");
        text.add_hex(address - module.base);
    } else {
        text.add("0x");
        text.add_hex(address);
    }
    text.add("\n");
}

} // namespace

void SafeText::add(const char* text) {
    add(text, length_of(text));
}

void SafeText::add(const char* text, std::size_t size) {
    // Text past the end of the buffer is dropped silently: a long report is cut short rather than
    // written out of bounds.
    for (std::size_t i = 0; i < size && m_size < sizeof m_data; ++i)
        m_data[m_size++] = text[i];
}

void SafeText::add_decimal(std::uint64_t value) {
    // Twenty digits hold the largest 64-bit value, 18446744073709551615.
    char digits[20];
    int n = 0;
    // Digits come out lowest first and are added in reverse: 42 is stored as '2', '4'. Testing at
    // the end of the loop lets 0 print as "0".
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        add(&digits[--n], 1);
}

void SafeText::add_hex(std::uint64_t value) {
    // Sixteen hexadecimal digits cover 64 bits.
    char digits[16];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % 16];
        value /= 16;
    } while (value != 0);
    while (n > 0)
        add(&digits[--n], 1);
}

void prepare_stack_lookup() {
    g_own_base = own_module_base();
}

void collect_stack(StackAddresses& stack, std::uintptr_t pc, void* const* frames, int frame_count) {
    // The handler's own frames and the signal trampoline come before the faulting instruction.
    int first = 0;
    // Without a match first stays 0, and the captured list is used from its beginning.
    for (int i = 0; i < frame_count; ++i) {
        if (reinterpret_cast<std::uintptr_t>(frames[i]) == pc) {
            first = i;
            break;
        }
    }
    stack.count = 0;
    stack.address[stack.count] = pc;
    stack.module[stack.count++] = StackModule{};
    // Entry 0 is already taken, so the count may reach BACKTRACE_MAX_FRAMES + 1, exactly the size
    // of the arrays.
    for (int i = first; i < frame_count && stack.count <= BACKTRACE_MAX_FRAMES; ++i) {
        stack.address[stack.count] = reinterpret_cast<std::uintptr_t>(frames[i]);
        stack.module[stack.count++] = StackModule{};
    }
    look_up_modules(stack);
}

void add_signal_name(SafeText& text, int signal) {
    struct Name {
        int signal;
        const char* name;
    };
    static constexpr Name NAMES[] = {{SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGILL, "SIGILL"},
                                     {SIGFPE, "SIGFPE"},   {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"}};
    for (const Name& name : NAMES) {
        if (name.signal == signal) {
            text.add(name.name);
            return;
        }
    }
    text.add("signal ");
    text.add_decimal(std::uint64_t(signal < 0 ? 0 : signal));
}

void add_fault_lines(SafeText& text, const StackAddresses& stack) {
    // The location line and the first stack line both carry index 0: entries 0, 1, 2 print as 0,
    // 0, 1.
    for (int i = 0; i < stack.count; ++i)
        add_line(text, i == 0 ? 0 : i - 1, stack.module[i], stack.address[i]);
}

} // namespace crash
