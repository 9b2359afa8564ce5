#pragma once

// The device directory's rules, without a widget: the conversation peers and their
// summaries, the unread counts, the owner handle of a network device, and the sections
// one build shows, from the six sources, the search text and the network list. Pure
// functions.

#include "ekranlar/iletisim_arayuzu.h" // IletisimCihazi, IletisimOzeti
#include "servisler/lan_ag/lan_kesif_servisi.h"
#include "servisler/yedek/cihaz_baglanti_durumu.h"
#include "veritabani/iletisim_sorgulari.h" // KonusmaSayimi
#include "veritabani/kayitlar.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kavilo {

// A read mark in ms by peer id or group id; before the marks are loaded the start of
// the year 9999, so that nothing counts as unread.
using OkunduMs = std::function<qint64(const QString &anahtar)>;
qint64 okunduYuklenmedi();

// The conversation peers: every paired device with a trust token and an unbroken
// pairing, then every other device with direct records (a broken or tokenless one only
// while it has records). The name is the row's, else the source device's, else the name
// of a pairing request, else the first 8 characters of the id; the handle likewise, from
// a pairing request's "handle" last. Unread: incoming records not deleted, later than
// the peer's read mark (none: not loaded, nothing unread). Peers with records first,
// newest first, then the rest by name in code-unit order.
std::vector<IletisimCihazi> iletisimCihazlari(const std::vector<Cihaz> &cihazlar,
                                              const std::vector<KaynakCihaz> &kaynaklar,
                                              const std::vector<IletisimKaydi> &kayitlar, const OkunduMs &okundu = {});
// The same from the records' summary (what the strip watches instead of every record).
std::vector<IletisimCihazi> iletisimCihazlariSayimla(const std::vector<Cihaz> &cihazlar,
                                                     const std::vector<KaynakCihaz> &kaynaklar,
                                                     const KonusmaSayimi &sayim, const OkunduMs &okundu = {});
// How many of `gelenMs` are later than the read mark of `anahtar` (none: not loaded, 0).
int okunduSonrasi(const std::vector<qint64> &gelenMs, const OkunduMs &okundu, const QString &anahtar);

// One summary per peer, in the peers' order: its direct item records not deleted,
// newest first, and what it sent that was downloaded.
std::vector<IletisimOzeti> iletisimOzetleri(const std::vector<Cihaz> &cihazlar,
                                            const std::vector<KaynakCihaz> &kaynaklar,
                                            const std::vector<IletisimKaydi> &dogrudanKayitlar,
                                            const OkunduMs &okundu = {});
// The empty summary a paired device without a conversation gets in folder mode.
IletisimOzeti bosOzet(const Cihaz &cihaz);

// The badge of a count: empty for 0, "99+" above 99.
QString rozetMetni(int sayi);

struct RehberGirdisi {
  std::vector<Cihaz> cihazlar;
  std::vector<Grup> gruplar; // newest `guncelleme` first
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
QString eslesmisBaslik(const Cihaz &c);       // "@" + user name, else the name
QString menuBasligi(const IletisimCihazi &e); // the user name without "@", else the name
QString lanAltSatiri(const KesifCihaz &k, const QString &sahip);
// A peer-given text for one line: control and format characters dropped, at most
// `enFazla` user-perceived characters, "…" when cut.
QString tekSatir(const QString &metin, int enFazla = 64);
// The first user-perceived character of a peer's text ("" for none).
QString ilkGrafem(const QString &metin);

// A group card's colour over its members other than this device that have a trusted,
// unbroken row: blue grey for a group not `aktif` or with none, 0xFFC62828 when every one
// is unreachable, 0xFF2E7D32 when every one is on the LAN, else 0xFF1976D2.
QRgb grupBaglantiRengi(const Grup &grup, const std::vector<GrupUyesi> &uyeler, const QString &kendiId,
                       const QHash<QString, Cihaz> &cihazlar,
                       const std::function<CihazBaglantiDurumu(const Cihaz &)> &durum);

} // namespace kavilo
