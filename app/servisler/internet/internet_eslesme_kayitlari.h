#pragma once

// The records the signalling client publishes on its streams and fills its reply slots
// with. Field names follow the JSON keys they come from. Presence reports
// (`CevrimiciDurumu`) are the ones the LAN side reads through `InternetSinyalYolu`.

#include "servisler/internet_yollari.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <algorithm>
#include <optional>

namespace kavilo {

// A relayed peer signal: the sender's registered device id and the signal itself (its
// kind under "asama").
struct WebrtcSinyal {
  QString gonderenCihazId;
  QJsonObject veri;
};

struct GelenEslesmeIstegi {
  QString eslesmeId;
  QString gonderenCihazId;
  QString gonderenKullaniciId;
  QString gonderenKullaniciAdi;
  QString gonderenHandle;
  QString kategori = QStringLiteral("kendim");
  bool hesapKurtarma = false;
  QString sifreOzet;
  qint64 zaman = 0;
};

struct EslesmeSonucInternet {
  QString durum = QStringLiteral("reddedildi");
  std::optional<QString> yanitlayanCihazId;
  std::optional<QString> yanitlayanCihazAdi;
  std::optional<QString> yanitlayanKullaniciId;
  std::optional<QString> yanitlayanHandle;
  std::optional<QString> guvenToken;
  std::optional<QString> sebep;
  std::optional<QString> hedefCihazId;
  int katman = 2; // 0 own device, 1 family, 2 friend
  // The category of this device's own request the answer ends, when one was pending
  // (under the responder's device id or user id); the answer's layer is never more
  // trusted than it.
  std::optional<int> istenenKatman;
};

struct AdBildirimi {
  QString gonderenCihazId;
  QString yeniAd;
};

struct BulunanCihaz {
  QString cihazId;
  QString ad;
  QString platform;
  bool cevrimici = false;
};

struct BulunanKullanici {
  QString kullaniciId;
  QString kullaniciAdi;
  QString isim;
  bool profilFotoVar = false;
  QList<BulunanCihaz> cihazlar;
  bool kendiHesap = false;
  int cevrimiciSayisi() const {
    return int(std::count_if(cihazlar.begin(), cihazlar.end(), [](const BulunanCihaz &c) { return c.cevrimici; }));
  }
};

struct HesapCihaz {
  QString cihazId;
  QString ad;
  QString platform;
  bool donanimEslesme = false;
  bool cevrimici = false;
};

struct GoogleHesapSonuc {
  bool ok = false;
  bool var = false;
  QString kullaniciAdi;
  bool bagli = false;
  std::optional<QString> hata;
  QString kullaniciId;
  bool profilFotoVar = false;
  int cihazLimiti = 2;
  QList<HesapCihaz> cihazlar;
};

struct UdpAdres {
  QString ip;
  int port = 0;
};

struct NatTestIstegi {
  QString gonderenCihazId;
  std::optional<UdpAdres> gonderenUdp;
};

// The other side's UDP address of a NAT test (nothing in this program acts on it).
struct NatTestKarsiUdp {
  QString hedefCihazId;
  std::optional<UdpAdres> udp;
};

struct SunucuMesaji {
  QString baslik;
  QString govde;
};

struct YeniSurumBildirimi {
  QString ad;
  QString indirmeLinki;
  qint64 kod = 0;
  bool zorunlu = false;
};

// The answer of a request that reports an error code and success.
struct KisaSonuc {
  std::optional<QString> hata; // the server's code, or "baglanti" without a connection or answer
  bool ok = false;
};

struct HesapOlusturSonuc {
  std::optional<QString> hata;
  std::optional<QString> kullaniciAdi;
  std::optional<QString> kullaniciId;
  bool ok = false;
};

// A pairing of the account as the server remembers it.
struct HesapEslesme {
  QString kullaniciId;
  int katman = 0;
  QList<BulunanCihaz> cihazlar;
};

struct HesapGirisSonuc {
  std::optional<QString> benimsenecekCihazId;
  int cihazLimiti = 2;
  bool cihazLimitiAsildi = false;
  std::optional<QString> eposta;
  QList<HesapEslesme> eslesmeler;
  std::optional<QString> hata;
  QList<HesapCihaz> hesapCihazlari;
  std::optional<QString> kullaniciAdi;
  std::optional<QString> kullaniciId;
  bool ok = false;
  bool profilFotoVar = false;
  std::optional<QString> telefon;
};

struct CihazListesiSonuc {
  QList<HesapCihaz> cihazlar;
  int limit = 2;
};

// A pending outgoing pairing request as the devices screen lists it: target and the
// remembered name ("" when none).
struct BekleyenEslesme {
  QString hedef;
  QString ad;
  bool operator==(const BekleyenEslesme &) const = default;
};

} // namespace kavilo
