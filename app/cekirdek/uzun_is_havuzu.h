#pragma once

// The thread pool for long worker jobs of the UI's screens (reading a large folder,
// merging and sorting its listing, freeing it; a conversation's previews and file
// checks). Qt's raster painting and image scaling split large work across the global
// pool and the UI thread waits for those pieces; a long job there makes a paint wait for
// it. Jobs that run longer than a moment go here, so that the global pool stays free for
// those short helpers. Any thread.

class QThreadPool;

namespace kavilo {

QThreadPool &uzunIsHavuzu();

} // namespace kavilo
