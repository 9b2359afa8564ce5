#pragma once

// The device directory's rules, without a widget: the conversation peers and their
// summaries, the unread counts, the owner handle of a network device, and the sections
// one build shows, from the six sources, the search text and the network list. Pure
// functions.

#include "ekranlar/iletisim_arayuzu.h" // IletisimCihazi, IletisimOzeti
#include "servisler/lan_ag/lan_kesif_servisi.h"
#include "veritabani/kayitlar.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kavilo {

// The peers: paired devices and every device with direct records; names from the row,
// else from the source devices, else the records' peer id. Peers with records first,
// newest record first, then the rest by lower-cased name.
std::vector<IletisimCihazi> iletisimCihazlari(const std::vector<Cihaz> &cihazlar,
                                              const std::vector<KaynakCihaz> &kaynaklar,
                                              const std::vector<IletisimKaydi> &kayitlar);

std::vector<IletisimOzeti> iletisimOzetleri(const std::vector<Cihaz> &cihazlar,
                                            const std::vector<KaynakCihaz> &kaynaklar,
                                            const std::vector<IletisimKaydi> &dogrudanKayitlar);
// The empty summary a paired device without a conversation gets in folder mode.
IletisimOzeti bosOzet(const Cihaz &cihaz);

// A read mark in ms by peer id or group id; before the marks are loaded the start of
// the year 9999, so that nothing counts as unread.
using OkunduMs = std::function<qint64(const QString &anahtar)>;
qint64 okunduYuklenmedi();

// The badge of a count: empty for 0, "99+" above 99.
QString rozetMetni(int sayi);

struct RehberGirdisi {
  std::vector<Cihaz> cihazlar;
  std::vector<Grup> gruplar;          // newest `guncelleme` first
  std::vector<GrupUyesi> uyeler;
  std::vector<IletisimKaydi> kayitlar; // group records too, newest first
  QHash<QString, qint64> sonAcilma;
  std::vector<IletisimOzeti> ozetler;
  QString arama;
  QList<KesifCihaz> lan; // without this device
  bool klasorKipi = false;
  bool sadeceSonuclar = false;
  bool kisiSonuclari = false;
  OkunduMs okunduMs; // none: not loaded
};

struct RehberBolumleri {
  bool sadeceSonuclar = false;
  bool klasorKipi = false;
  std::vector<Grup> gruplar;
  std::vector<IletisimOzeti> esler; // peers without a paired row
  std::vector<Cihaz> eslesmisler;   // by last-opened time, then lower-cased name
  QList<KesifCihaz> lan;
  QHash<QString, QString> sahipler; // network device id → owner handle
  QHash<QString, int> okunmamis;    // peer id → unread direct records
  QHash<QString, int> grupOkunmamis;
  QHash<QString, IletisimOzeti> ozetHaritasi;
  bool bos() const { return gruplar.empty() && esler.empty() && eslesmisler.empty() && lan.isEmpty(); }
};
RehberBolumleri rehberBolumleri(const RehberGirdisi &g);

// Texts of the rows.
QString eslesmisBaslik(const Cihaz &c);    // "@" + user name, else the name
QString menuBasligi(const IletisimCihazi &e); // the user name without "@", else the name
QString lanAltSatiri(const KesifCihaz &k, const QString &sahip);
// A peer-given text for one line: control and format characters dropped, at most
// `enFazla` user-perceived characters, "…" when cut.
QString tekSatir(const QString &metin, int enFazla = 64);

} // namespace kavilo
