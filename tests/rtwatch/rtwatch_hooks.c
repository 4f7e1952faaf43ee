/* The counting side of the audio-thread watch (see RealtimeWatch.h). Plain C, so
   that the definitions of malloc and the lock functions match the C library's
   declarations exactly. Everything here is per thread; only an armed thread counts. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <pthread.h>
#include <semaphore.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "tests/rtwatch/rtwatch_hooks.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RTW_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RTW_SANITIZER 1
#endif
#endif

enum { RTW_MAX_FRAMES = 32 };

static __thread struct
{
    int armed;
    int busy;                 /* inside the watch itself: nothing is counted */
    struct rtw_counts counts;
    int firstKind;            /* RTW_ALLOC, RTW_FREE or RTW_LOCK; 0 while nothing happened */
    size_t firstSize;
    int frameCount;
    void* frames[RTW_MAX_FRAMES];
} tls;

static void note(int kind, size_t size)
{
    if (! tls.armed || tls.busy)
        return;
    tls.busy = 1;
    if (kind == RTW_ALLOC)
        ++tls.counts.allocations;
    else if (kind == RTW_FREE)
        ++tls.counts.frees;
    else
        ++tls.counts.locks;
    if (tls.firstKind == 0)
    {
        tls.firstKind = kind;
        tls.firstSize = size;
        tls.frameCount = backtrace(tls.frames, RTW_MAX_FRAMES);
    }
    tls.busy = 0;
}

void rtw_arm(void)
{
    memset(&tls.counts, 0, sizeof tls.counts);
    tls.firstKind = 0;
    tls.firstSize = 0;
    tls.frameCount = 0;
    tls.armed = 1;
}

void rtw_disarm(struct rtw_counts* counts, struct rtw_first* first)
{
    tls.armed = 0;
    *counts = tls.counts;
    first->kind = tls.firstKind;
    first->size = tls.firstSize;
    first->frameCount = tls.frameCount;
    first->frames = tls.frames;
}

/* backtrace() loads its unwinder on first use, which allocates: do it before any
   thread is armed. */
__attribute__((constructor)) static void rtw_warm_up(void)
{
    void* frames[4];
    backtrace(frames, 4);
}

#ifdef RTW_SANITIZER
/* The sanitizer owns malloc; it calls these hooks on the allocating thread. */
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                              void (*freeHook)(const volatile void*));

static void rtw_malloc_hook(const volatile void* p, size_t size)
{
    (void) p;
    note(RTW_ALLOC, size);
}

static void rtw_free_hook(const volatile void* p)
{
    if (p != NULL)
        note(RTW_FREE, 0);
}

__attribute__((constructor)) static void rtw_install_hooks(void)
{
    __sanitizer_install_malloc_and_free_hooks(rtw_malloc_hook, rtw_free_hook);
}
#else
/* The binary's own allocator entry points, forwarding to glibc's. */
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);

void* malloc(size_t size)
{
    note(RTW_ALLOC, size);
    return __libc_malloc(size);
}

void free(void* p)
{
    if (p != NULL)
        note(RTW_FREE, 0);
    __libc_free(p);
}

void* calloc(size_t count, size_t size)
{
    note(RTW_ALLOC, count * size);
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size)
{
    note(RTW_ALLOC, size);
    return __libc_realloc(p, size);
}

void* reallocarray(void* p, size_t count, size_t size)
{
    size_t bytes;
    if (__builtin_mul_overflow(count, size, &bytes))
    {
        errno = ENOMEM;
        return NULL;
    }
    note(RTW_ALLOC, bytes);
    return __libc_realloc(p, bytes);
}

void* memalign(size_t alignment, size_t size)
{
    note(RTW_ALLOC, size);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    note(RTW_ALLOC, size);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    note(RTW_ALLOC, size);
    void* p = __libc_memalign(alignment, size);
    if (p == NULL)
        return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(size_t size)
{
    note(RTW_ALLOC, size);
    return __libc_valloc(size);
}

void* pvalloc(size_t size)
{
    note(RTW_ALLOC, size);
    return __libc_pvalloc(size);
}
#endif

/* Lock entry points: counted, then passed on to the next definition in the search
   order (the C library, or a sanitizer's interceptor, which then still sees them). */
#define RTW_FORWARD(name, params, args)                                                   \
    int name params                                                                       \
    {                                                                                     \
        static int (*next) params;                                                        \
        int (*f) params = __atomic_load_n(&next, __ATOMIC_ACQUIRE);                       \
        if (f == NULL)                                                                    \
        {                                                                                 \
            void* symbol = dlsym(RTLD_NEXT, #name);                                       \
            memcpy(&f, &symbol, sizeof f); /* object to function pointer, as POSIX allows */ \
            __atomic_store_n(&next, f, __ATOMIC_RELEASE);                                 \
        }                                                                                 \
        note(RTW_LOCK, 0);                                                                \
        return f args;                                                                    \
    }

RTW_FORWARD(pthread_mutex_lock, (pthread_mutex_t * m), (m))
RTW_FORWARD(pthread_mutex_trylock, (pthread_mutex_t * m), (m))
RTW_FORWARD(pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
RTW_FORWARD(pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
RTW_FORWARD(sem_wait, (sem_t * s), (s))

/* The plug-in's own spin lock never reaches the entry points above: it calls this
   instead, before it spins. */
void tvq_spin_lock_entered(void)
{
    note(RTW_LOCK, 0);
}
