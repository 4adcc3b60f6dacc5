// Memory that a program fills in bulk.
#pragma once

namespace plat {

// Maps the whole pages between `begin` and `end` for writing in one call where the system
// offers it (Linux), instead of one page fault per page as they are first written; elsewhere
// it does nothing. The memory must be the caller's to write (reserved room of a vector, say).
void prefaultForWriting(void *begin, void *end);

} // namespace plat
