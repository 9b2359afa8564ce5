#pragma once

#include <QtGlobal>

namespace kavilo {

// Writes all `n` bytes at `p` to `fd`, continuing short writes and retrying EINTR.
// False on a failure, with errno set (EIO when the descriptor took nothing).
bool hepsiniYaz(int fd, const char *p, qint64 n);

// Copies what `giris` holds from its offset to its end into `cikis`: in the kernel
// (copy_file_range) where both allow it, else in 1 MiB blocks. False on a read or write
// failure, with errno set.
bool sonunaDekKopyala(int giris, int cikis);

} // namespace kavilo
