#include "memory.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace plat {

void prefaultForWriting(void *begin, void *end) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<uintptr_t>(begin);
    const auto to = reinterpret_cast<uintptr_t>(end);
    const uintptr_t first = (from + page - 1) & ~(page - 1), last = to & ~(page - 1);
    // Only advice: a kernel without it leaves the pages to fault in as before.
    if (last > first)
        (void)madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)end;
#endif
}

} // namespace plat
