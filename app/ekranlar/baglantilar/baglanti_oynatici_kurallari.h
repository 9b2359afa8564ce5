#pragma once

// The link player's rules, pure so that they are cheap to test: the play list a player
// opens with, the request headers each entry is fetched with, when a position is resumed
// or saved, and the time texts.

#include "veritabani/kayitlar.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <vector>

namespace kavilo {

using IstekBasliklari = QList<QPair<QString, QString>>;

// The links a player opens: the given list (or the start link alone), without pages and
// addresses failing the gate. Nothing remaining: the start link alone when it passes
// the gate, else none (no player is made).
struct OynatmaListesi {
  std::vector<Baglanti> parcalar;
  int baslangic = 0; // the first entry whose id is the start link's, else 0
};
std::optional<OynatmaListesi> oynatmaListesi(const Baglanti &baslangic, const std::vector<Baglanti> &liste);

// The headers an entry is fetched with: the given map for every entry; else none for a
// folder; else, for an http(s) source with a host, "Referer" = the source without user
// information or fragment and "Origin" = scheme://host[:port]. A header whose name or
// value holds CR, LF or NUL, or whose name is empty, is dropped.
IstekBasliklari kaynakBasliklari(const Baglanti &baglanti, const IstekBasliklari &verilen);

// Whether a saved position (ms) is resumed with the known duration (ms; 0 or below for
// a live stream): when it is more than 30 s before the end.
bool devamEdilirMi(qint64 kayitliMs, qint64 sureMs);
// Whether a position is saved now: no error, no TV, at least 120 s of media and at
// least 10 whole seconds since the last save.
bool konumSaklanirMi(bool hataVar, bool tvBagli, qint64 sureMs, qint64 simdiMs, qint64 sonKayitMs);

// "03:07" below an hour, "1:03:07" from one.
QString sureYaz(qint64 ms);
// The resume notice's time: whole minutes (not padded), ":" and two-digit seconds.
QString devamZamani(qint64 ms);

} // namespace kavilo
