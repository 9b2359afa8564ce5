#pragma once

// The "index_data" answer read straight from the bytes of its line, in one pass, without
// building a JSON document first: a whole index is tens of megabytes and a document of
// it costs far more than the entries themselves.
//
// It gives exactly what jsonSatiriCoz followed by mesajTipi and indexDataOku give for the
// same line: the same entries, the same "not an index answer" and the same refusals (a
// line that is not strict UTF-8 or not one JSON value throws SatirBicimHatasi; a field of
// the wrong type, on an index answer only, throws MesajTurHatasi). That includes the
// looser corners of Qt's JSON reader this project has always accepted: an unknown escape
// stands for its character, "1." and ".5" are numbers, a leading byte order mark and raw
// control characters in strings pass, the last of two equal keys counts, nesting stops
// at 1024 levels. Any thread.

#include "servisler/lan/lan_senkron_mesajlari.h"

#include <QByteArray>

#include <optional>

namespace kavilo::lan_senkron {

// Whose answer the line is: the LAN sync port's "index_data", or the internet road's
// "index_yanit", whose entries name their members "dosyaAdi", "klasorYolu", "goreliYol"
// and give the date as "tarihMs" (a whole number of milliseconds), whose "silindi" must
// be a boolean when present and whose answer may say "tekrarDene" (a boolean). What the
// internet road's entries do not carry ("tarih", "album_adi") is not read there.
enum class IndeksLehcesi {
  lan,
  internet
};

// The answer on the line, or none when the line is one JSON value that is not an object,
// or an object whose "tip" is absent, null or not the dialect's kind.
std::optional<IndeksYaniti> indexDataCoz(const QByteArray &satir, IndeksLehcesi lehce = IndeksLehcesi::lan);

} // namespace kavilo::lan_senkron
