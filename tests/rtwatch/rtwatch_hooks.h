/* C side of the audio-thread watch: arm the calling thread, take the counts. */
#pragma once
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { RTW_ALLOC = 1, RTW_FREE = 2, RTW_LOCK = 3 };

struct rtw_counts
{
    long allocations;
    long frees;
    long locks;
};

/* The first event seen while armed; frames stay valid until the thread arms again. */
struct rtw_first
{
    int kind;
    size_t size;
    int frameCount;
    void* const* frames;
};

void rtw_arm(void);
void rtw_disarm(struct rtw_counts* counts, struct rtw_first* first);

/* Called by the plug-in's own spin lock (customize/TvqSpinLock.h, a weak reference
   there) each time a thread enters or tries it; counted as a lock. */
void tvq_spin_lock_entered(void);

#ifdef __cplusplus
}
#endif
