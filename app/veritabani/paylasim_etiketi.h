#pragma once

#include "veritabani/tablolar.h"

#include <QString>

#include <optional>
#include <vector>

namespace kavilo {

// The share label of a paired device: "@" and the trimmed user name when there is one,
// else the trimmed device name, else "Cihaz". A device's shared-mode albums are named
// with " · " and this label at the end.
QString paylasimEtiketi(const Cihaz &cihaz);
// Whether `album` is one the device shared with this one: in sharing mode and named
// with " · " and the device's share label at the end.
bool cihazinPaylasilanAlbumu(const Album &album, const Cihaz &cihaz);
// The first shared-mode album of `albumler` named "{albumAdi} · {label}"; none else.
std::optional<Album> paylasilanAlbumuBul(const std::vector<Album> &albumler, const Cihaz &cihaz,
                                         const QString &albumAdi);

} // namespace kavilo
