#pragma once

// The rules of the devices page and its pairing flows that need no widget: reading a
// pasted or scanned invitation, the pairing password, a peer's announced name, the
// label of an open request, the icon kind of a platform word, the search mode and the
// people the page lists. Pure functions.

#include "servisler/internet/internet_eslesme_kayitlari.h"
#include "servisler/lan_ag/lan_kesif_servisi.h"
#include "veritabani/kayitlar.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kavilo {

// What a pasted or scanned invitation offers. `gecersiz`: not an invitation (not JSON,
// another "tip", no "cihazId", over 64 KiB); `kendi`: this device's own.
struct DavetOkumasi {
  enum class Durum {
    gecersiz,
    kendi,
    gecerli
  };
  Durum durum = Durum::gecersiz;
  QString cihazId;
  QString cihazAdi; // "Cihaz" when absent
  // The LAN road, only when "ip" is an IPv4 literal, "port" (number or text) is 1-65535
  // and "qr_kod" is a text; otherwise the road is the server's.
  std::optional<QString> ip;
  std::optional<quint16> port;
  std::optional<QString> kod;
  bool lanYoluVar() const { return ip && port && kod; }
};
DavetOkumasi davetOku(const QString &metin, const QString &kendiCihazId);

// Dotted-quad IPv4 literal: four decimal parts 0-255, nothing else (no name lookup).
bool ipv4MetniMi(const QString &metin);
// A port from a JSON value's text form: 1-65535, else none.
std::optional<quint16> portOku(const QJsonValue &deger);

// The pairing password the dialog returns: the trimmed text when it has at least four
// characters, else none.
std::optional<QString> eslesmeSifresi(const QString &metin);

// A name a peer announced, as it is stored: trimmed, without control characters, at most
// 63 UTF-8 bytes (cut at a character boundary); none when nothing is left.
std::optional<QString> bildirilenAdTemizle(const QString &ad);

// The label of an open outgoing request: the paired row's trimmed name, else the
// request's display name, else the id (its first 8 characters and "…" when longer).
QString bekleyenIstekEtiketi(const QString &cihazId, const QString &gorunenAd, const std::vector<Cihaz> &cihazlar);

enum class PlatformIkonu {
  bilgisayar,
  telefon,
  iphone,
  tablet,
  genel
};
// The device rows' icon by the lower-cased platform word: "windows", "pc", "macos",
// "linux" a computer, "ios" an iPhone, anything else a smartphone.
PlatformIkonu platformIkonu(const QString &platform);
// The own-account card's icon: "pc"/"windows" a computer, "tablet", "telefon" a phone,
// anything else generic devices.
PlatformIkonu kendiHesapIkonu(const QString &platform);

// The devices of this account that its card offers: those without a row and other than
// this device, in the server's order.
QList<BulunanCihaz> kendiHesapCihazlari(const BulunanKullanici &hesap, const std::vector<Cihaz> &cihazlar,
                                        const QString &kendiId);

// What a found item's cell shows: the stored thumbnail file when it exists, else the
// remote thumbnail of another device's item, else this device's thumbnail (made when
// missing).
enum class OgeHucreTuru {
  dosya,
  uzak,
  yerel
};
OgeHucreTuru ogeHucreTuru(const Oge &oge, bool thumbnailDosyasiVar);

// The search mode ("@", "/", "#" or "") and the query behind it, trimmed.
QString aramaModu(const QString &metin);
QString aramaSorgusu(const QString &metin);

// Ids of the rows whose pairing stands.
QSet<QString> eslesmisKumesi(const std::vector<Cihaz> &cihazlar);
// The paired row (pairing standing) of a found device / of a person by handle.
std::optional<Cihaz> eslesmisCihaz(const std::vector<Cihaz> &cihazlar, const QString &cihazId);
std::optional<Cihaz> kullaniciCihazi(const std::vector<Cihaz> &cihazlar, const QString &kullaniciAdi);
// The people the page lists: mode "@" all; mode "" with a query of three or more
// characters those with a device not paired; otherwise none.
QList<BulunanKullanici> gosterilecekKisiler(const QString &mod, const QString &sorgu,
                                            const QList<BulunanKullanici> &bulunanlar,
                                            const std::vector<Cihaz> &cihazlar);
// The person label: "@" and the handle, else the display name.
QString kisiEtiketi(const BulunanKullanici &k);

// The devices found on the network that the page lists: without this device and without
// every id that has a row (broken pairings too), in discovery order.
QList<KesifCihaz> listelenecekKesifler(const QList<KesifCihaz> &kesif, const QString &kendiId,
                                       const std::vector<Cihaz> &cihazlar);

// The paired devices the 12 s tick asks the server's address of: those not seen on the
// LAN and not queried during the last 5 s, in row order.
QStringList adresSorgulanacaklar(const std::vector<Cihaz> &cihazlar, const QSet<QString> &lanIdleri,
                                 const std::function<bool(const QString &)> &yakindaSoruldu);

// What the devices page lists, from its state, for every mode and query.
struct SayfaDurumu {
  QString sorguMetni; // the trimmed text of the search field
  bool kullaniciAramasiSuruyor = false;
  bool klasorKipi = false;
  QString kendiId;
  std::vector<Cihaz> cihazlar;
  QList<KesifCihaz> kesifler;
  QList<BulunanKullanici> kisiler;
  int ogeSayisi = 0;
  int albumSayisi = 0;
};
struct RehberListesi {
  bool sadeceSonuclar = false;     // modes "/" and "#"
  bool eslesmisGizli = false;      // mode "@" with people shown
  bool klasorKipi = false;         // cards instead of rows
  std::vector<Cihaz> eslesmisler;  // rows matching the filter, by lower-cased name
  QList<KesifCihaz> agdakiler;     // network devices without a row, matching the filter
  bool kisilerYukleniyor = false;  // the ring of the middle block
  QList<BulunanKullanici> kisiler; // the people block
  bool albumler = false, ogeler = false;
  QString bosAnahtar; // "cihazlar_arama_sonuc_yok" / "cihazlar_arama_yaz" / ""
};
RehberListesi rehberListesi(const SayfaDurumu &d);

// The line of the network section while it lists nothing, by what this device has: no
// LAN service ("cihazlar_ag_hizmeti_yok"), no LAN address ("cihazlar_ag_yok"), a LAN
// without mDNS ("cihazlar_ag_mdns_yok", the beacon searches alone) or with it
// ("cihazlar_ag_bos").
QString agBolumuBosAnahtari(bool lanServisi, bool yerelAdres, bool mdns);

} // namespace kavilo
