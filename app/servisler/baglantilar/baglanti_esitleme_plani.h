#pragma once

// The pure halves of link sync: the export of this device's links as a peer receives it,
// its bytes, and the plan of a merge of a peer's export. Plain values in and out, no
// clock or store of their own; any thread (the service runs them on workers).
//
// The export document, written by hand in its fixed key order (Qt's writer sorts keys):
//   {"ogeler":[{"u":…,"a":…,"b":…,"t":…,"l":…,"k":…,"o":ms,"p":uuid|null,"m":ms},…],
//    "silinen":[{"u":…,"m":ms},…]}
// `ogeler` in ascending id, at most 6000; `silinen` every deletion record, by uuid.
//
// A peer's export is outside input: an element is taken only with a uuid that can name a
// file, times within ±2^53 ms, texts where texts belong, a known kind, an address that
// passes the address gate (a folder's is "liste:" and a UUID), and a folder (`p`) that is
// another top-level folder here; a logo or source that fails the gate becomes "". An
// element waiting for its folder is tried in up to three passes, then dropped.

#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/kayitlar.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kavilo {

// One link of an export.
struct BaglantiAktarimOgesi {
  QString uuid;
  QString adres;
  QString baslik;
  QString tur;
  QString logo;
  QString kaynak;
  qint64 olusturmaMs = 0;
  std::optional<QString> ust; // the folder's uuid; none at the top level
  qint64 degisimMs = 0;
  friend bool operator==(const BaglantiAktarimOgesi &, const BaglantiAktarimOgesi &) = default;
};

struct BaglantiDisaAktarimi {
  std::vector<BaglantiAktarimOgesi> ogeler;
  std::vector<std::pair<QString, qint64>> silinen; // by uuid
};

namespace baglanti_esitleme {

inline constexpr int kOgeSiniri = 6000;
// The largest time a peer's element may carry, either sign (a double's exact integers).
inline constexpr qint64 kZamanSiniri = qint64(1) << 53;

// The export of `satirlar` (every link, ascending id): a folder whose setting says not
// to sync (`esitlenir` false for its uuid) is left out with its children, the children
// of a playlist with a source are left out, at most 6000 elements; `m` is the change
// log's time, else the creation time.
BaglantiDisaAktarimi disaAktarimKur(const std::vector<Baglanti> &satirlar, const QHash<QString, qint64> &degisim,
                                    const QHash<QString, qint64> &silinen,
                                    const std::function<bool(const QString &uuid)> &esitlenir);
// The export's two members, "ogeler":[…],"silinen":[…] (for a message that writes its
// own kind before them).
QByteArray uyeleriYaz(const BaglantiDisaAktarimi &d);
// The export document as JSON text.
QByteArray belgeYaz(const BaglantiDisaAktarimi &d);

// Whether a folder's address is "liste:" followed by a UUID.
bool klasorAdresiMi(const QString &adres);
// A logo or a playlist source as stored from outside: an http(s) logo of at most 1024
// characters that passes the address gate, a source that passes it; "" otherwise.
QString guvenliLogo(const QString &logo);
QString guvenliKaynak(const QString &kaynak);

// The plan of one merge: what to write (one transaction), what the change log records
// for each write that went through, and the lines to log.
struct BirlesmePlani {
  BaglantiBirlesimi yazim;
  // Per deletion: the uuid and the peer's time, recorded when it was written.
  std::vector<std::pair<QString, qint64>> silmeKayitlari;
  // Per deletion, per child: the child's uuid (recorded as changed now when it stayed).
  std::vector<std::vector<QString>> cocukUuidleri;
  // Per insert and per update: the uuid and the peer's time.
  std::vector<std::pair<QString, qint64>> eklemeKayitlari;
  std::vector<std::pair<QString, qint64>> guncellemeKayitlari;
  // Deletions of links this device does not hold, recorded as they are.
  std::vector<std::pair<QString, qint64>> yalnizKayitlar;
  int atlanan = 0; // elements refused as malformed or unsafe
  int dusen = 0;   // elements whose folder never came
  int kesilen = 0; // elements beyond 6000
};

// Plans the merge of `veri` into `anlik` (every local link, ascending id) with the
// change log's maps as they are now.
BirlesmePlani planKur(const std::vector<Baglanti> &anlik, const QHash<QString, qint64> &degisim,
                      const QHash<QString, qint64> &silinen, const QJsonObject &veri);

} // namespace baglanti_esitleme

} // namespace kavilo
