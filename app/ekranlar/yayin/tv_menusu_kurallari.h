#pragma once

// The TV menu's texts that come from a stream address and its playlist information:
// the host line, the kind, the detail line and the heights of the quality chooser. Pure.

#include "servisler/tv_menusu_kaynagi.h"

#include <QString>

#include <vector>

namespace kavilo::tv_menusu {

enum class AkisSimgesi {
  ses,
  canli,
  film
};

// The host with its first "www." removed; empty for an address that does not parse.
QString akisHostu(const QString &adres);
// The kind's text key: "akis_tur_ses", "akis_tur_canli", else "akis_tur_video".
QString turYazisiAnahtari(const QString &tur);
AkisSimgesi turSimgesi(const QString &tur);
// "<last path segment> · <w>×<h> · <x.y> Mbit/sn · ♪ <names>", each part when present
// (the variant is the first of the tallest).
QString akisAyrintisi(const QString &adres, const AkisBilgi *bilgi);
// Whether the chooser shows: more than one variant with a height above zero.
bool kaliteSeciciVar(const AkisBilgi &bilgi);
// The chooser's heights: distinct, above zero, highest first.
std::vector<int> kaliteYukseklikleri(const AkisBilgi &bilgi);

} // namespace kavilo::tv_menusu
