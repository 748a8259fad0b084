/*
 * Builds the recursive locks on Windows critical sections or on recursive pthread mutexes. Each
 * acquire takes the system lock first and then records the owner and depth in Entered. Leave
 * forgets them in Leaving before releasing the lock, so these fields change only while the lock is
 * held. CriticalSectionExt keeps a second owner and count under its own inner section.
 */
#include "qoralock.h"

#if defined(_WIN32)

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

CriticalSection::CriticalSection() { InitializeCriticalSection(&fSection); }

CriticalSection::~CriticalSection() {
    if (fLocked) LeaveCriticalSection(&fSection);
    DeleteCriticalSection(&fSection);
}

void CriticalSection::Enter() {
    EnterCriticalSection(&fSection);
    Entered();
}

bool CriticalSection::TryEnterSection() {
    if (!TryEnterCriticalSection(&fSection)) return false;
    Entered();
    return true;
}

void CriticalSection::Leave() {
    Leaving();
    LeaveCriticalSection(&fSection);
}

#else

#include <sys/syscall.h>
#include <unistd.h>

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

CriticalSection::CriticalSection() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive, so the thread that holds the lock can enter again without deadlocking, as Windows
    // critical sections allow.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&fSection, &attr);
    pthread_mutexattr_destroy(&attr);
}

CriticalSection::~CriticalSection() {
    if (fLocked) pthread_mutex_unlock(&fSection);
    pthread_mutex_destroy(&fSection);
}

void CriticalSection::Enter() {
    pthread_mutex_lock(&fSection);
    Entered();
}

bool CriticalSection::TryEnterSection() {
    if (pthread_mutex_trylock(&fSection) != 0) return false;
    Entered();
    return true;
}

void CriticalSection::Leave() {
    Leaving();
    pthread_mutex_unlock(&fSection);
}

#endif

void CriticalSection::Entered() {
    // Only the outermost entry, at count 0, records the owner; nested entries leave it unchanged.
    if (fCount < 1) fOwner = CurrentThreadId();
    ++fCount;
    fLocked = true;
}

void CriticalSection::Leaving() {
    fLocked = false;
    // The owner is cleared only when the outermost hold is released.
    if (fCount == 1) fOwner = 0;
    --fCount;
}

void CriticalSectionExt::Enter() {
    CriticalSection::Enter();
    Acquired();
}

bool CriticalSectionExt::TryEnter() {
    if (!TryEnterSection()) return false;
    Acquired();
    return true;
}

void CriticalSectionExt::Acquired() {
    Lock guard(fInner);
    fOwner = CurrentThreadId();
    ++fCount;
}

void CriticalSectionExt::Leave() {
    {
        // The count drops before the outer section is released, so a thread that takes it next
        // finds the count already updated.
        Lock guard(fInner);
        if (--fCount == 0) fOwner = 0;
    }
    CriticalSection::Leave();
}
