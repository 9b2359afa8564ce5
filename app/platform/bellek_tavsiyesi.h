#pragma once

// Advice to the operating system about memory the program is about to fill. Filling a
// list of tens of megabytes touches thousands of fresh 4 KiB pages, each a page fault,
// and faults are dear under a hypervisor. Where Linux offers transparent huge pages on
// request (the "madvise" setting; "always" gives them unasked), advised memory is backed
// 2 MiB at a time instead.

#include <cstddef>

namespace kavilo::platform {

// Advises the whole pages inside [bas, bas + boyut) as worth backing with large pages.
// Ranges under two large pages are left alone; where the advice is not offered (another
// system, huge pages off) nothing changes. The memory's contents are not touched.
void buyukSayfaOner(const void *bas, std::size_t boyut);

} // namespace kavilo::platform
