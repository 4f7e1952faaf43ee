// Preloaded (LD_PRELOAD) into the Ardour runs of the tests, with TVQ_CRASH_DIR naming a
// folder: when a thread crashes (SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL), it writes that
// thread's stack into a file of its own there, crash.<pid>.<thread id>, then lets the
// signal end the process as it would have. One line a field, tab-separated:
//   signal <number> <si_code> <fault address> <thread name>
//   pc     <address> <object> <symbol>+<offset>     (where the thread was: the fault)
//   frame  <address> <object> <symbol>+<offset>     (the stack, the handler's own first)
// ardour_test.sh reads the objects to tell the plug-in's crash (a frame in its module) from
// Ardour's. Written from the handler with system calls only, but for backtrace (warmed up
// when the library loads, so that it loads nothing later) and dladdr.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

enum { kMaxFrames = 64, kFolderSize = 3072 };

static char folder[kFolderSize];
static char alternateStack[1 << 16];
static const int crashSignals[] = { SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL };

// A line is put together in place, then written at once.
struct Line
{
    char text[4096];
    size_t used;
};

static void put(struct Line* line, const char* text)
{
    while (*text != '\0' && line->used + 1 < sizeof(line->text))
        line->text[line->used++] = *text++;
}

static void putNumber(struct Line* line, uintptr_t value, unsigned base)
{
    char digits[32];
    int n = 0;
    if (base == 16)
        put(line, "0x");
    do
    {
        digits[n++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0 && n < (int) sizeof(digits));
    while (n > 0 && line->used + 1 < sizeof(line->text))
        line->text[line->used++] = digits[--n];
}

static void putSigned(struct Line* line, long value)
{
    if (value < 0)
    {
        put(line, "-");
        putNumber(line, (uintptr_t) -(value + 1) + 1, 10);
    }
    else
        putNumber(line, (uintptr_t) value, 10);
}

static void writeLine(int fd, struct Line* line)
{
    put(line, "\n");
    size_t done = 0;
    while (done < line->used)
    {
        const ssize_t n = write(fd, line->text + done, line->used - done);
        if (n <= 0)
            break;
        done += (size_t) n;
    }
    line->used = 0;
}

static void writeFrame(int fd, const char* kind, void* address)
{
    struct Line line = { .used = 0 };
    Dl_info info;
    put(&line, kind);
    put(&line, "\t");
    putNumber(&line, (uintptr_t) address, 16);
    put(&line, "\t");
    if (dladdr(address, &info) != 0 && info.dli_fname != NULL)
    {
        put(&line, info.dli_fname);
        put(&line, "\t");
        put(&line, info.dli_sname != NULL ? info.dli_sname : "?");
        put(&line, "+");
        putNumber(&line, (uintptr_t) address - (uintptr_t) (info.dli_sname != NULL ? info.dli_saddr : info.dli_fbase), 16);
    }
    else
        put(&line, "?\t?");
    writeLine(fd, &line);
}

static void onCrash(int sig, siginfo_t* info, void* context)
{
    struct Line line = { .used = 0 };
    put(&line, folder);
    put(&line, "/crash.");
    putNumber(&line, (uintptr_t) getpid(), 10);
    put(&line, ".");
    putNumber(&line, (uintptr_t) syscall(SYS_gettid), 10);
    line.text[line.used] = '\0';
    const int fd = open(line.text, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    line.used = 0;
    if (fd >= 0)
    {
        char name[17] = { 0 };
        prctl(PR_GET_NAME, name, 0, 0, 0);
        put(&line, "signal\t");
        putNumber(&line, (uintptr_t) sig, 10);
        put(&line, "\t");
        putSigned(&line, info->si_code);
        put(&line, "\t");
        putNumber(&line, (uintptr_t) info->si_addr, 16);
        put(&line, "\t");
        put(&line, name);
        writeLine(fd, &line);
#if defined(__x86_64__)
        writeFrame(fd, "pc", (void*) ((ucontext_t*) context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
        writeFrame(fd, "pc", (void*) ((ucontext_t*) context)->uc_mcontext.pc);
#else
        (void) context;
#endif
        void* frames[kMaxFrames];
        const int n = backtrace(frames, kMaxFrames);
        for (int i = 0; i < n; ++i)
            writeFrame(fd, "frame", frames[i]);
        close(fd);
    }
    // The handler is the default one again (SA_RESETHAND) and the signal blocked until it
    // returns: raised again, it ends the process then, whether a fault or sent.
    raise(sig);
}

__attribute__((constructor)) static void installCrashStack(void)
{
    const char* dir = getenv("TVQ_CRASH_DIR");
    if (dir == NULL || dir[0] == '\0' || strlen(dir) + 64 >= sizeof(folder))
        return;
    strcpy(folder, dir);
    void* warm[4];
    backtrace(warm, 4);
    // The main thread's overflow of its stack still gets a handler.
    stack_t alternate = { .ss_sp = alternateStack, .ss_flags = 0, .ss_size = sizeof(alternateStack) };
    sigaltstack(&alternate, NULL);
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_sigaction = onCrash;
    action.sa_flags = (int) (SA_SIGINFO | SA_ONSTACK | SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof(crashSignals) / sizeof(crashSignals[0]); ++i)
        sigaction(crashSignals[i], &action, NULL);
}
