// Makes one allocation of the test program fail, for tests of what a command
// leaves behind when memory runs out part-way. FailingAllocation.cpp replaces
// the program's operator new, so it is compiled only into the test programs
// that list it, never into the support library.
#pragma once

#include <cstddef>

namespace ovalis::test {

// The next allocation of at least `bytes` bytes throws std::bad_alloc; later
// ones succeed again.
void FailNextAllocationOf(std::size_t bytes);

} // namespace ovalis::test
