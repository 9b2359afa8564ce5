#pragma once

// The casting library's mDNS lookup over avahi-daemon (the library links no mDNS client
// of its own). Installed once at start-up's delayed step; nothing browses before a search
// asks, and each search has a client and a browse of its own that end with it.

namespace kavilo {

void yayinMdnsAramasiniKur();

} // namespace kavilo
