#pragma once

// The records of kavilo.sqlite's thirteen tables as callers hold them: row records and
// partial-row records. Their table definitions (columns, schema text, readers) are in
// tablolar.h, which only the database's own code and its tests include.
//
// Row records are plain values: copy one and change a field to get a copy with
// replaced fields. Partial-row records start with every slot absent; the `insert`
// forms make the columns an insert must give present.

#include "veritabani/deger.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <optional>

class QJsonObject;

namespace kavilo {

struct CihazlarTable;

// Row of "cihazlar".
struct Cihaz {
  QString cihazId;
  QString ad;
  QString platform;
  qint64 katman{};
  QString guvenToken;
  QString sonIp;
  std::optional<QDateTime> sonGorulme;
  bool otomatikOnay{};
  QString sonSecilenKategoriler;
  bool eslesmeKoptu{};
  QString kullaniciId;
  QString kullaniciAdi;
  QString profilFotoYolu;
  qint64 indeksDamgasi{};
  QString sonUdpIp;
  qint64 sonUdpPort{};
};

// Partial row of "cihazlar".
struct CihazlarCompanion {
  using Tablo = CihazlarTable;
  vt::Deger<QString> cihazId;
  vt::Deger<QString> ad;
  vt::Deger<QString> platform;
  vt::Deger<qint64> katman;
  vt::Deger<QString> guvenToken;
  vt::Deger<QString> sonIp;
  vt::Deger<std::optional<QDateTime>> sonGorulme;
  vt::Deger<bool> otomatikOnay;
  vt::Deger<QString> sonSecilenKategoriler;
  vt::Deger<bool> eslesmeKoptu;
  vt::Deger<QString> kullaniciId;
  vt::Deger<QString> kullaniciAdi;
  vt::Deger<QString> profilFotoYolu;
  vt::Deger<qint64> indeksDamgasi;
  vt::Deger<QString> sonUdpIp;
  vt::Deger<qint64> sonUdpPort;
  vt::Deger<qint64> rowid;

  // The columns an insert must give; set the others on the result.
  static CihazlarCompanion insert(const QString &cihazId, const QString &ad) {
    CihazlarCompanion c;
    c.cihazId = cihazId;
    c.ad = ad;
    return c;
  }
};

struct KlasorlerTable;

// Row of "klasorler".
struct Klasor {
  qint64 id{};
  QString yol;
  QString tur;
  qint64 paylasimKatmani{};
  bool aktif{};
  bool sadeceWifi{};
  bool kategorizeEt{};
  bool otomatikSiniflandir{};
  std::optional<QString> kaynakUygulama;
};

// Partial row of "klasorler".
struct KlasorlerCompanion {
  using Tablo = KlasorlerTable;
  vt::Deger<qint64> id;
  vt::Deger<QString> yol;
  vt::Deger<QString> tur;
  vt::Deger<qint64> paylasimKatmani;
  vt::Deger<bool> aktif;
  vt::Deger<bool> sadeceWifi;
  vt::Deger<bool> kategorizeEt;
  vt::Deger<bool> otomatikSiniflandir;
  vt::Deger<std::optional<QString>> kaynakUygulama;

  // The columns an insert must give; set the others on the result.
  static KlasorlerCompanion insert(const QString &yol) {
    KlasorlerCompanion c;
    c.yol = yol;
    return c;
  }
};

struct OgelerTable;

// Row of "ogeler".
struct Oge {
  QString uuid;
  QString cihazId;
  QString klasorYolu;
  QString dosyaAdi;
  QString goreliYol;
  QString tur;
  qint64 boyut{};
  QDateTime tarih;
  QString thumbnailYolu;
  bool orijinalYerelMi{};
  QDateTime guncelleme;
  bool silindi{};
  QString kaynakCihazId;
  QString yerelOnbellekYolu;
  QString yedekleyenCihazId;
  QString kaynakUuid;
  qint64 sure{};
  bool cevrimdisiKayitli{};
  qint64 sonKonumMs{};
  qint64 sonSayfa{};
  qint64 thumbHataBoyut{};
  QString icerikImzasi;
  qint64 genislik{};
  qint64 yukseklik{};
  qint64 donus{};
  qint64 faststart{};
  QString codec;
};

// Partial row of "ogeler".
struct OgelerCompanion {
  using Tablo = OgelerTable;
  vt::Deger<QString> uuid;
  vt::Deger<QString> cihazId;
  vt::Deger<QString> klasorYolu;
  vt::Deger<QString> dosyaAdi;
  vt::Deger<QString> goreliYol;
  vt::Deger<QString> tur;
  vt::Deger<qint64> boyut;
  vt::Deger<QDateTime> tarih;
  vt::Deger<QString> thumbnailYolu;
  vt::Deger<bool> orijinalYerelMi;
  vt::Deger<QDateTime> guncelleme;
  vt::Deger<bool> silindi;
  vt::Deger<QString> kaynakCihazId;
  vt::Deger<QString> yerelOnbellekYolu;
  vt::Deger<QString> yedekleyenCihazId;
  vt::Deger<QString> kaynakUuid;
  vt::Deger<qint64> sure;
  vt::Deger<bool> cevrimdisiKayitli;
  vt::Deger<qint64> sonKonumMs;
  vt::Deger<qint64> sonSayfa;
  vt::Deger<qint64> thumbHataBoyut;
  vt::Deger<QString> icerikImzasi;
  vt::Deger<qint64> genislik;
  vt::Deger<qint64> yukseklik;
  vt::Deger<qint64> donus;
  vt::Deger<qint64> faststart;
  vt::Deger<QString> codec;
  vt::Deger<qint64> rowid;

  // The columns an insert must give; set the others on the result.
  static OgelerCompanion insert(const QString &uuid, const QString &klasorYolu, const QString &dosyaAdi,
                                const QString &tur, const QDateTime &tarih, const QDateTime &guncelleme) {
    OgelerCompanion c;
    c.uuid = uuid;
    c.klasorYolu = klasorYolu;
    c.dosyaAdi = dosyaAdi;
    c.tur = tur;
    c.tarih = tarih;
    c.guncelleme = guncelleme;
    return c;
  }
};

struct AlbumlerTable;

// Row of "albumler".
struct Album {
  qint64 id{};
  QString ad;
  QDateTime olusturmaTarihi;
  bool sabitMi{};
  bool paylasimModu{};
};

// Partial row of "albumler".
struct AlbumlerCompanion {
  using Tablo = AlbumlerTable;
  vt::Deger<qint64> id;
  vt::Deger<QString> ad;
  vt::Deger<QDateTime> olusturmaTarihi;
  vt::Deger<bool> sabitMi;
  vt::Deger<bool> paylasimModu;

  // The columns an insert must give; set the others on the result.
  static AlbumlerCompanion insert(const QString &ad, const QDateTime &olusturmaTarihi) {
    AlbumlerCompanion c;
    c.ad = ad;
    c.olusturmaTarihi = olusturmaTarihi;
    return c;
  }
};

struct AlbumOgelerTable;

// Row of "album_ogeler".
struct AlbumOge {
  qint64 albumId{};
  QString ogeUuid;
};

// Partial row of "album_ogeler".
struct AlbumOgelerCompanion {
  using Tablo = AlbumOgelerTable;
  vt::Deger<qint64> albumId;
  vt::Deger<QString> ogeUuid;
  vt::Deger<qint64> rowid;

  // The columns an insert must give; set the others on the result.
  static AlbumOgelerCompanion insert(qint64 albumId, const QString &ogeUuid) {
    AlbumOgelerCompanion c;
    c.albumId = albumId;
    c.ogeUuid = ogeUuid;
    return c;
  }
};

struct SenkronAyarlariTable;

// Row of "senkron_ayarlari".
struct SenkronAyari {
  qint64 id{};
  QString cihazId;
  std::optional<qint64> klasorId;
  std::optional<qint64> albumId;
  qint64 katman{};
  QString senkronTuru;
  QString izinTuru;
  bool otomatikYedek{};
  bool sadeceWifi{};
};

// Partial row of "senkron_ayarlari".
struct SenkronAyarlariCompanion {
  using Tablo = SenkronAyarlariTable;
  vt::Deger<qint64> id;
  vt::Deger<QString> cihazId;
  vt::Deger<std::optional<qint64>> klasorId;
  vt::Deger<std::optional<qint64>> albumId;
  vt::Deger<qint64> katman;
  vt::Deger<QString> senkronTuru;
  vt::Deger<QString> izinTuru;
  vt::Deger<bool> otomatikYedek;
  vt::Deger<bool> sadeceWifi;

  // The columns an insert must give; set the others on the result.
  static SenkronAyarlariCompanion insert(const QString &cihazId) {
    SenkronAyarlariCompanion c;
    c.cihazId = cihazId;
    return c;
  }
};

struct GunEtiketleriTable;

// Row of "gun_etiketleri".
struct GunEtiketi {
  QString klasorYolu;
  QString gun;
  QString etiket;
  QDateTime guncelleme;
};

// Partial row of "gun_etiketleri".
struct GunEtiketleriCompanion {
  using Tablo = GunEtiketleriTable;
  vt::Deger<QString> klasorYolu;
  vt::Deger<QString> gun;
  vt::Deger<QString> etiket;
  vt::Deger<QDateTime> guncelleme;
  vt::Deger<qint64> rowid;

  // The columns an insert must give; set the others on the result.
  static GunEtiketleriCompanion insert(const QString &klasorYolu, const QString &gun, const QString &etiket,
                                       const QDateTime &guncelleme) {
    GunEtiketleriCompanion c;
    c.klasorYolu = klasorYolu;
    c.gun = gun;
    c.etiket = etiket;
    c.guncelleme = guncelleme;
    return c;
  }
};

struct KaynakCihazlarTable;

// Row of "kaynak_cihazlar".
struct KaynakCihaz {
  QString cihazId;
  QString ad;
  QString kullaniciId;
  QString kullaniciAdi;
  QString profilFotoYolu;
  QString platform;
  QDateTime guncelleme;
};

// Partial row of "kaynak_cihazlar".
struct KaynakCihazlarCompanion {
  using Tablo = KaynakCihazlarTable;
  vt::Deger<QString> cihazId;
  vt::Deger<QString> ad;
  vt::Deger<QString> kullaniciId;
  vt::Deger<QString> kullaniciAdi;
  vt::Deger<QString> profilFotoYolu;
  vt::Deger<QString> platform;
  vt::Deger<QDateTime> guncelleme;
  vt::Deger<qint64> rowid;

  // The columns an insert must give; set the others on the result.
  static KaynakCihazlarCompanion insert(const QString &cihazId, const QDateTime &guncelleme) {
    KaynakCihazlarCompanion c;
    c.cihazId = cihazId;
    c.guncelleme = guncelleme;
    return c;
  }
};

struct IletisimKayitlariTable;

// Row of "iletisim_kayitlari".
struct IletisimKaydi {
  QString id;
  QString esCihazId;
  QString yon;
  QString grupId;
  QString tur;
  QString dosyaAdi;
  qint64 boyut{};
  QString ogeTuru;
  QString onizleme;
  QString icerik;
  QString yerelYol;
  QString durum;
  bool wifiBekle{};
  bool indirIstendi{};
  QString tasinanYol;
  QString kumeId;
  QDateTime zaman;
  QDateTime guncelleme;
};

// Partial row of "iletisim_kayitlari".
struct IletisimKayitlariCompanion {
  using Tablo = IletisimKayitlariTable;
  vt::Deger<QString> id;
  vt::Deger<QString> esCihazId;
  vt::Deger<QString> yon;
  vt::Deger<QString> grupId;
  vt::Deger<QString> tur;
  vt::Deger<QString> dosyaAdi;
  vt::Deger<qint64> boyut;
  vt::Deger<QString> ogeTuru;
  vt::Deger<QString> onizleme;
  vt::Deger<QString> icerik;
  vt::Deger<QString> yerelYol;
  vt::Deger<QString> durum;
  vt::Deger<bool> wifiBekle;
  vt::Deger<bool> indirIstendi;
  vt::Deger<QString> tasinanYol;
  vt::Deger<QString> kumeId;
  vt::Deger<QDateTime> zaman;
  vt::Deger<QDateTime> guncelleme;
  vt::Deger<qint64> rowid;

  // The columns an insert must give; set the others on the result.
  static IletisimKayitlariCompanion insert(const QString &id, const QString &esCihazId, const QString &yon,
                                           const QString &grupId, const QString &tur, const QString &durum,
                                           const QDateTime &zaman, const QDateTime &guncelleme) {
    IletisimKayitlariCompanion c;
    c.id = id;
    c.esCihazId = esCihazId;
    c.yon = yon;
    c.grupId = grupId;
    c.tur = tur;
    c.durum = durum;
    c.zaman = zaman;
    c.guncelleme = guncelleme;
    return c;
  }
};

struct GruplarTable;

// Row of "gruplar".
struct Grup {
  QString kumeId;
  QString ad;
  QString simge;
  QString tur;
  qint64 surum{};
  QString kurucuCihazId;
  QString durum;
  QString imzaliDurum;
  QDateTime olusturma;
  QDateTime guncelleme;
};

// Partial row of "gruplar".
struct GruplarCompanion {
  using Tablo = GruplarTable;
  vt::Deger<QString> kumeId;
  vt::Deger<QString> ad;
  vt::Deger<QString> simge;
  vt::Deger<QString> tur;
  vt::Deger<qint64> surum;
  vt::Deger<QString> kurucuCihazId;
  vt::Deger<QString> durum;
  vt::Deger<QString> imzaliDurum;
  vt::Deger<QDateTime> olusturma;
  vt::Deger<QDateTime> guncelleme;
  vt::Deger<qint64> rowid;

  // The columns an insert must give; set the others on the result.
  static GruplarCompanion insert(const QString &kumeId, const QString &ad, const QString &tur,
                                 const QString &kurucuCihazId, const QDateTime &olusturma,
                                 const QDateTime &guncelleme) {
    GruplarCompanion c;
    c.kumeId = kumeId;
    c.ad = ad;
    c.tur = tur;
    c.kurucuCihazId = kurucuCihazId;
    c.olusturma = olusturma;
    c.guncelleme = guncelleme;
    return c;
  }
};

struct GrupUyeleriTable;

// Row of "grup_uyeleri".
struct GrupUyesi {
  QString kumeId;
  QString cihazId;
  QString kullaniciId;
  QString kullaniciAdi;
  QString cihazAdi;
  QString rol;
  QString durum;
  QString acikAnahtar;
  QDateTime katilma;
};

// Partial row of "grup_uyeleri".
struct GrupUyeleriCompanion {
  using Tablo = GrupUyeleriTable;
  vt::Deger<QString> kumeId;
  vt::Deger<QString> cihazId;
  vt::Deger<QString> kullaniciId;
  vt::Deger<QString> kullaniciAdi;
  vt::Deger<QString> cihazAdi;
  vt::Deger<QString> rol;
  vt::Deger<QString> durum;
  vt::Deger<QString> acikAnahtar;
  vt::Deger<QDateTime> katilma;
  vt::Deger<qint64> rowid;

  // The columns an insert must give; set the others on the result.
  static GrupUyeleriCompanion insert(const QString &kumeId, const QString &cihazId, const QDateTime &katilma) {
    GrupUyeleriCompanion c;
    c.kumeId = kumeId;
    c.cihazId = cihazId;
    c.katilma = katilma;
    return c;
  }
};

struct BaglantilarTable;

// Row of "baglantilar".
struct Baglanti {
  qint64 id{};
  QString uuid;
  QString adres;
  QString baslik;
  QString tur;
  QString kucukResimYolu;
  QDateTime olusturma;
  std::optional<qint64> listeId;
  QString logo;
  QString kaynak;
};

// Partial row of "baglantilar".
struct BaglantilarCompanion {
  using Tablo = BaglantilarTable;
  vt::Deger<qint64> id;
  vt::Deger<QString> uuid;
  vt::Deger<QString> adres;
  vt::Deger<QString> baslik;
  vt::Deger<QString> tur;
  vt::Deger<QString> kucukResimYolu;
  vt::Deger<QDateTime> olusturma;
  vt::Deger<std::optional<qint64>> listeId;
  vt::Deger<QString> logo;
  vt::Deger<QString> kaynak;

  // The columns an insert must give; set the others on the result.
  static BaglantilarCompanion insert(const QString &uuid, const QString &adres, const QDateTime &olusturma) {
    BaglantilarCompanion c;
    c.uuid = uuid;
    c.adres = adres;
    c.olusturma = olusturma;
    return c;
  }
};

struct BaglantiAlbumleriTable;

// Row of "baglanti_albumleri".
struct BaglantiAlbum {
  qint64 albumId{};
  qint64 baglantiId{};
};

// Partial row of "baglanti_albumleri".
struct BaglantiAlbumleriCompanion {
  using Tablo = BaglantiAlbumleriTable;
  vt::Deger<qint64> albumId;
  vt::Deger<qint64> baglantiId;
  vt::Deger<qint64> rowid;

  // The columns an insert must give; set the others on the result.
  static BaglantiAlbumleriCompanion insert(qint64 albumId, qint64 baglantiId) {
    BaglantiAlbumleriCompanion c;
    c.albumId = albumId;
    c.baglantiId = baglantiId;
    return c;
  }
};

// Equality, hash, text and JSON forms of the records, from their column lists
// (defined in kayitlar.cpp).
#define KV_KAYIT_ISLEVLERI(Kayit, Ortak)                                                                               \
  bool operator==(const Kayit &a, const Kayit &b);                                                                     \
  bool operator==(const Ortak &a, const Ortak &b);                                                                     \
  size_t qHash(const Kayit &k, size_t tohum = 0);                                                                      \
  QString metin(const Kayit &k);                                                                                       \
  QString metin(const Ortak &o);                                                                                       \
  QJsonObject json(const Kayit &k);
KV_KAYIT_ISLEVLERI(Cihaz, CihazlarCompanion)
KV_KAYIT_ISLEVLERI(Klasor, KlasorlerCompanion)
KV_KAYIT_ISLEVLERI(Oge, OgelerCompanion)
KV_KAYIT_ISLEVLERI(Album, AlbumlerCompanion)
KV_KAYIT_ISLEVLERI(AlbumOge, AlbumOgelerCompanion)
KV_KAYIT_ISLEVLERI(SenkronAyari, SenkronAyarlariCompanion)
KV_KAYIT_ISLEVLERI(GunEtiketi, GunEtiketleriCompanion)
KV_KAYIT_ISLEVLERI(KaynakCihaz, KaynakCihazlarCompanion)
KV_KAYIT_ISLEVLERI(IletisimKaydi, IletisimKayitlariCompanion)
KV_KAYIT_ISLEVLERI(Grup, GruplarCompanion)
KV_KAYIT_ISLEVLERI(GrupUyesi, GrupUyeleriCompanion)
KV_KAYIT_ISLEVLERI(Baglanti, BaglantilarCompanion)
KV_KAYIT_ISLEVLERI(BaglantiAlbum, BaglantiAlbumleriCompanion)
#undef KV_KAYIT_ISLEVLERI

} // namespace kavilo
