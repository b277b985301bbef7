#include "platform/desktop/crash_handler.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <typeinfo>
#include <ucontext.h>
#include <unistd.h>

// Everything the handler touches is prepared at install time in fixed buffers:
// once a signal arrives, only async-signal-safe calls (open, write, rename,
// clock_gettime…) and glibc's backtrace and dladdr, which backtrace_symbols_fd
// itself relies on, are used. Nothing allocates.

namespace quorbel::desktop {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;

char gFolder[4096];
char gVersion[128];
// The uncaught exception, noted by the terminate handler before it aborts.
char gException[1024];
std::atomic<bool> gHasException {false};
// The thread writing a report; 0 while none is.
std::atomic<long> gWriter {0};
std::terminate_handler gPreviousTerminate = nullptr;
// Large enough for the unwinder and dladdr; a static buffer, so installing
// again never leaves the handler without one.
alignas(16) char gAltStack[256 * 1024];

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Bounded text building in a caller's buffer, without allocation.
struct Line {
    char text[4608]; // a whole path: the folder and a report's name
    size_t size = 0;

    Line& add(const char* s)
    {
        while (s && *s && size < sizeof text)
            text[size++] = *s++;
        return *this;
    }
    Line& add(const char* s, size_t n)
    {
        for (size_t i = 0; i < n && size < sizeof text; ++i)
            text[size++] = s[i];
        return *this;
    }
    Line& number(uint64_t value)
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = char('0' + value % 10);
            value /= 10;
        } while (value);
        while (n && size < sizeof text)
            text[size++] = digits[--n];
        return *this;
    }
    Line& hex(uint64_t value)
    {
        char digits[20];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value & 15];
            value >>= 4;
        } while (value);
        add("0x");
        while (n && size < sizeof text)
            text[size++] = digits[--n];
        return *this;
    }
    const char* c_str()
    {
        text[size < sizeof text ? size : sizeof text - 1] = '\0';
        return text;
    }
};

void writeAll(int fd, const char* data, size_t size)
{
    while (size) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

void writeLine(int fd, Line& line)
{
    line.add("\n");
    writeAll(fd, line.text, line.size);
}

const char* fileName(const char* path)
{
    if (!path || !*path)
        return "?";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Where the interrupted code was, so the handler's own frames are left out.
uintptr_t interruptedAt(void* context)
{
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uintptr_t(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

void writeFrames(int fd, void* context)
{
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    int first = 0;
    if (const uintptr_t pc = interruptedAt(context)) {
        for (int i = 0; i < count; ++i) {
            if (uintptr_t(frames[i]) == pc) {
                first = i;
                break;
            }
        }
    }
    for (int i = first; i < count; ++i) {
        const auto address = uintptr_t(frames[i]);
        Line line;
        line.number(uint64_t(i - first)).add(" ");
        Dl_info info {};
        if (::dladdr(frames[i], &info) && info.dli_fname) {
            line.add(fileName(info.dli_fname)).add(" ");
            if (info.dli_sname && info.dli_saddr)
                line.add(info.dli_sname).add("+").hex(address - uintptr_t(info.dli_saddr));
            else
                line.hex(address - uintptr_t(info.dli_fbase));
        } else {
            line.add("? ").hex(address);
        }
        writeLine(fd, line);
    }
}

void writeReport(int sig, const siginfo_t* info, void* context)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const pid_t pid = ::getpid();

    Line name;
    name.add("Quorbel-").number(uint64_t(now.tv_sec)).add("-").number(uint64_t(pid)).add(".crash");
    Line hidden;
    hidden.add(gFolder).add("/.").add(name.text, name.size);
    Line visible;
    visible.add(gFolder).add("/").add(name.text, name.size);

    const int fd = ::open(hidden.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    Line line;
    writeLine(fd, line.add("Process: Quorbel [").number(uint64_t(pid)).add("]"));
    writeLine(fd, (line = {}).add("Version: ").add(gVersion));
    writeLine(fd, (line = {}).add("Time: ").number(uint64_t(now.tv_sec)));
    writeLine(fd, (line = {}).add("Signal: ").add(signalName(sig)));
    // A positive code is the processor's own fault; raise() and kill() give
    // none, and no address.
    if (info && info->si_code > 0 && sig != SIGABRT)
        writeLine(fd, (line = {}).add("Fault address: ").hex(uintptr_t(info->si_addr)));
    if (gHasException.load())
        writeLine(fd, (line = {}).add("Exception: ").add(gException));
    writeLine(fd, (line = {}).add("Crashed thread ").number(uint64_t(::syscall(SYS_gettid))).add(":"));
    writeFrames(fd, context);
    ::close(fd);
    ::rename(hidden.c_str(), visible.c_str());
}

// The default action, once the handler returns: a fault happens again, a
// raised signal is delivered again.
void dieOf(int sig)
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

void onSignal(int sig, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const long self = ::syscall(SYS_gettid);
    long writer = 0;
    if (!gWriter.compare_exchange_strong(writer, self)) {
        // This thread crashed while writing: give up the report.
        if (writer == self) {
            dieOf(sig);
            return;
        }
        // Another thread is reporting and will end the process.
        for (;;)
            ::pause();
    }
    writeReport(sig, info, context);
    dieOf(sig);
    errno = savedErrno;
}

// Runs as an ordinary function, before abort(): it may allocate.
[[noreturn]] void onTerminate()
{
    if (std::exception_ptr current = std::current_exception()) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        int status = -1;
        char* demangled = type ? abi::__cxa_demangle(type->name(), nullptr, nullptr, &status) : nullptr;
        Line text;
        text.add(demangled ? demangled : type ? type->name() : "unknown exception");
        std::free(demangled);
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            text.add(": ").add(e.what());
        } catch (...) {
        }
        // One line in the report, whatever what() holds.
        for (size_t i = 0; i < text.size; ++i)
            if (text.text[i] == '\n' || text.text[i] == '\r')
                text.text[i] = ' ';
        const size_t n = text.size < sizeof gException - 1 ? text.size : sizeof gException - 1;
        std::memcpy(gException, text.text, n);
        gException[n] = '\0';
        gHasException.store(true);
    }
    // The standard library's own handler prints the exception on stderr, then aborts.
    if (gPreviousTerminate)
        gPreviousTerminate();
    std::abort();
}

void copyText(char* to, size_t capacity, std::string_view from)
{
    const size_t n = from.size() < capacity - 1 ? from.size() : capacity - 1;
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

} // namespace

void installCrashHandler(const std::filesystem::path& folder, std::string_view version)
{
    copyText(gFolder, sizeof gFolder, folder.native());
    copyText(gVersion, sizeof gVersion, version);

    // The first backtrace loads the unwinder's library (dlopen, malloc): done
    // here, so the handler's call doesn't.
    void* warm[2];
    const int warmed = ::backtrace(warm, 2);
    Dl_info info {};
    if (warmed > 0)
        ::dladdr(warm[0], &info);

    stack_t stack {};
    stack.ss_sp = gAltStack;
    stack.ss_size = sizeof gAltStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        ::sigaction(sig, &action, nullptr);

    const std::terminate_handler previous = std::set_terminate(onTerminate);
    if (previous != onTerminate)
        gPreviousTerminate = previous;
}

} // namespace quorbel::desktop
