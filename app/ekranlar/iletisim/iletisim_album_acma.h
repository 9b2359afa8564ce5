#pragma once

// Opening the album an accepted invitation balloon names: the owner's own album by the
// id its record keeps, the invited side's shared copy by the owner's label and the name.

#include "veritabani/kayitlar.h"

#include <optional>
#include <vector>

namespace kavilo {

// The album of an accepted invitation (`durum` `indirildi`) among `albumler`: an outgoing
// record's album by the id in `icerik`, an incoming one's shared album named after `es`
// (the owner's device row). None for any other status, an `icerik` that is not an id, or
// an incoming record without a device row.
std::optional<Album> davetinAlbumu(const IletisimKaydi &kayit, const std::vector<Album> &albumler,
                                   const std::optional<Cihaz> &es);

} // namespace kavilo
