#pragma once

// The thirteen tables of kavilo.sqlite: row records, partial-row records and table
// definitions. The schema text, readers and validation all come from the column lists
// below (see tablo.h); column order is the declaration order of each table.
//
// Row records are plain values: copy one and change a field to get a copy with
// replaced fields. Partial-row records start with every slot absent; the `insert`
// forms make the columns an insert must give present.

#include "veritabani/tablo.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <tuple>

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

struct CihazlarTable {
  using Kayit = Cihaz;
  using Ortak = CihazlarCompanion;
  static constexpr const char *ad = "cihazlar";
  static constexpr const char *kayitSinifi = "Cihaz";
  static constexpr const char *ortakSinifi = "CihazlarCompanion";
  static constexpr std::array<const char *, 1> anahtar{"cihaz_id"};
  static constexpr auto sutunlar =
      std::tuple{KV_SUTUN(cihazId, "cihaz_id", .zorunlu = true),
                 KV_SUTUN(ad, "ad", .zorunlu = true),
                 KV_SUTUN(platform, "platform", .varsayilan = "''"),
                 KV_SUTUN(katman, "katman", .varsayilan = "0"),
                 KV_SUTUN(guvenToken, "guven_token", .varsayilan = "''"),
                 KV_SUTUN(sonIp, "son_ip", .varsayilan = "''"),
                 KV_SUTUN(sonGorulme, "son_gorulme"),
                 KV_SUTUN(otomatikOnay, "otomatik_onay", .varsayilan = "0"),
                 KV_SUTUN(sonSecilenKategoriler, "son_secilen_kategoriler", .varsayilan = "''"),
                 KV_SUTUN(eslesmeKoptu, "eslesme_koptu", .varsayilan = "0"),
                 KV_SUTUN(kullaniciId, "kullanici_id", .varsayilan = "''"),
                 KV_SUTUN(kullaniciAdi, "kullanici_adi", .varsayilan = "''"),
                 KV_SUTUN(profilFotoYolu, "profil_foto_yolu", .varsayilan = "''"),
                 KV_SUTUN(indeksDamgasi, "indeks_damgasi", .varsayilan = "0"),
                 KV_SUTUN(sonUdpIp, "son_udp_ip", .varsayilan = "''"),
                 KV_SUTUN(sonUdpPort, "son_udp_port", .varsayilan = "0")};
};
KV_TABLO_ISLEVLERI(CihazlarTable)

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

struct KlasorlerTable {
  using Kayit = Klasor;
  using Ortak = KlasorlerCompanion;
  static constexpr const char *ad = "klasorler";
  static constexpr const char *kayitSinifi = "Klasor";
  static constexpr const char *ortakSinifi = "KlasorlerCompanion";
  static constexpr std::array<const char *, 1> anahtar{"id"};
  static constexpr auto sutunlar = std::tuple{KV_SUTUN(id, "id", .kisit = "PRIMARY KEY AUTOINCREMENT"),
                                              KV_SUTUN(yol, "yol", .kisit = "UNIQUE", .zorunlu = true),
                                              KV_SUTUN(tur, "tur", .varsayilan = "'medya'"),
                                              KV_SUTUN(paylasimKatmani, "paylasim_katmani", .varsayilan = "0"),
                                              KV_SUTUN(aktif, "aktif", .varsayilan = "1"),
                                              KV_SUTUN(sadeceWifi, "sadece_wifi", .varsayilan = "1"),
                                              KV_SUTUN(kategorizeEt, "kategorize_et", .varsayilan = "0"),
                                              KV_SUTUN(otomatikSiniflandir, "otomatik_siniflandir", .varsayilan = "0"),
                                              KV_SUTUN(kaynakUygulama, "kaynak_uygulama")};
};
KV_TABLO_ISLEVLERI(KlasorlerTable)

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

struct OgelerTable {
  using Kayit = Oge;
  using Ortak = OgelerCompanion;
  static constexpr const char *ad = "ogeler";
  static constexpr const char *kayitSinifi = "Oge";
  static constexpr const char *ortakSinifi = "OgelerCompanion";
  static constexpr std::array<const char *, 1> anahtar{"uuid"};
  static constexpr auto sutunlar = std::tuple{KV_SUTUN(uuid, "uuid", .zorunlu = true),
                                              KV_SUTUN(cihazId, "cihaz_id", .varsayilan = "''"),
                                              KV_SUTUN(klasorYolu, "klasor_yolu", .zorunlu = true),
                                              KV_SUTUN(dosyaAdi, "dosya_adi", .zorunlu = true),
                                              KV_SUTUN(goreliYol, "goreli_yol", .varsayilan = "''"),
                                              KV_SUTUN(tur, "tur", .zorunlu = true),
                                              KV_SUTUN(boyut, "boyut", .varsayilan = "0"),
                                              KV_SUTUN(tarih, "tarih", .zorunlu = true),
                                              KV_SUTUN(thumbnailYolu, "thumbnail_yolu", .varsayilan = "''"),
                                              KV_SUTUN(orijinalYerelMi, "orijinal_yerel_mi", .varsayilan = "1"),
                                              KV_SUTUN(guncelleme, "guncelleme", .zorunlu = true),
                                              KV_SUTUN(silindi, "silindi", .varsayilan = "0"),
                                              KV_SUTUN(kaynakCihazId, "kaynak_cihaz_id", .varsayilan = "''"),
                                              KV_SUTUN(yerelOnbellekYolu, "yerel_onbellek_yolu", .varsayilan = "''"),
                                              KV_SUTUN(yedekleyenCihazId, "yedekleyen_cihaz_id", .varsayilan = "''"),
                                              KV_SUTUN(kaynakUuid, "kaynak_uuid", .varsayilan = "''"),
                                              KV_SUTUN(sure, "sure", .varsayilan = "0"),
                                              KV_SUTUN(cevrimdisiKayitli, "cevrimdisi_kayitli", .varsayilan = "0"),
                                              KV_SUTUN(sonKonumMs, "son_konum_ms", .varsayilan = "0"),
                                              KV_SUTUN(sonSayfa, "son_sayfa", .varsayilan = "0"),
                                              KV_SUTUN(thumbHataBoyut, "thumb_hata_boyut", .varsayilan = "-1"),
                                              KV_SUTUN(icerikImzasi, "icerik_imzasi", .varsayilan = "''"),
                                              KV_SUTUN(genislik, "genislik", .varsayilan = "0"),
                                              KV_SUTUN(yukseklik, "yukseklik", .varsayilan = "0"),
                                              KV_SUTUN(donus, "donus", .varsayilan = "0"),
                                              KV_SUTUN(faststart, "faststart", .varsayilan = "-1"),
                                              KV_SUTUN(codec, "codec", .varsayilan = "''")};
};
KV_TABLO_ISLEVLERI(OgelerTable)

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

struct AlbumlerTable {
  using Kayit = Album;
  using Ortak = AlbumlerCompanion;
  static constexpr const char *ad = "albumler";
  static constexpr const char *kayitSinifi = "Album";
  static constexpr const char *ortakSinifi = "AlbumlerCompanion";
  static constexpr std::array<const char *, 1> anahtar{"id"};
  static constexpr auto sutunlar = std::tuple{
      KV_SUTUN(id, "id", .kisit = "PRIMARY KEY AUTOINCREMENT"), KV_SUTUN(ad, "ad", .zorunlu = true),
      KV_SUTUN(olusturmaTarihi, "olusturma_tarihi", .zorunlu = true), KV_SUTUN(sabitMi, "sabit_mi", .varsayilan = "0"),
      KV_SUTUN(paylasimModu, "paylasim_modu", .varsayilan = "0")};
};
KV_TABLO_ISLEVLERI(AlbumlerTable)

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

struct AlbumOgelerTable {
  using Kayit = AlbumOge;
  using Ortak = AlbumOgelerCompanion;
  static constexpr const char *ad = "album_ogeler";
  static constexpr const char *kayitSinifi = "AlbumOge";
  static constexpr const char *ortakSinifi = "AlbumOgelerCompanion";
  static constexpr std::array<const char *, 2> anahtar{"album_id", "oge_uuid"};
  static constexpr auto sutunlar =
      std::tuple{KV_SUTUN(albumId, "album_id", .kisit = "REFERENCES albumler (id) ON DELETE CASCADE", .zorunlu = true),
                 KV_SUTUN(ogeUuid, "oge_uuid", .kisit = "REFERENCES ogeler (uuid) ON DELETE CASCADE", .zorunlu = true)};
};
KV_TABLO_ISLEVLERI(AlbumOgelerTable)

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

struct SenkronAyarlariTable {
  using Kayit = SenkronAyari;
  using Ortak = SenkronAyarlariCompanion;
  static constexpr const char *ad = "senkron_ayarlari";
  static constexpr const char *kayitSinifi = "SenkronAyari";
  static constexpr const char *ortakSinifi = "SenkronAyarlariCompanion";
  static constexpr std::array<const char *, 1> anahtar{"id"};
  static constexpr auto sutunlar = std::tuple{
      KV_SUTUN(id, "id", .kisit = "PRIMARY KEY AUTOINCREMENT"),
      KV_SUTUN(cihazId, "cihaz_id", .kisit = "REFERENCES cihazlar (cihaz_id) ON DELETE CASCADE", .zorunlu = true),
      KV_SUTUN(klasorId, "klasor_id", .kisit = "REFERENCES klasorler (id) ON DELETE CASCADE"),
      KV_SUTUN(albumId, "album_id", .kisit = "REFERENCES albumler (id) ON DELETE CASCADE"),
      KV_SUTUN(katman, "katman", .varsayilan = "0"),
      KV_SUTUN(senkronTuru, "senkron_turu", .varsayilan = "'cift_yonlu'"),
      KV_SUTUN(izinTuru, "izin_turu", .varsayilan = "'tumu'"),
      KV_SUTUN(otomatikYedek, "otomatik_yedek", .varsayilan = "0"),
      KV_SUTUN(sadeceWifi, "sadece_wifi", .varsayilan = "1")};
};
KV_TABLO_ISLEVLERI(SenkronAyarlariTable)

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

struct GunEtiketleriTable {
  using Kayit = GunEtiketi;
  using Ortak = GunEtiketleriCompanion;
  static constexpr const char *ad = "gun_etiketleri";
  static constexpr const char *kayitSinifi = "GunEtiketi";
  static constexpr const char *ortakSinifi = "GunEtiketleriCompanion";
  static constexpr std::array<const char *, 2> anahtar{"klasor_yolu", "gun"};
  static constexpr auto sutunlar =
      std::tuple{KV_SUTUN(klasorYolu, "klasor_yolu", .zorunlu = true), KV_SUTUN(gun, "gun", .zorunlu = true),
                 KV_SUTUN(etiket, "etiket", .zorunlu = true), KV_SUTUN(guncelleme, "guncelleme", .zorunlu = true)};
};
KV_TABLO_ISLEVLERI(GunEtiketleriTable)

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

struct KaynakCihazlarTable {
  using Kayit = KaynakCihaz;
  using Ortak = KaynakCihazlarCompanion;
  static constexpr const char *ad = "kaynak_cihazlar";
  static constexpr const char *kayitSinifi = "KaynakCihaz";
  static constexpr const char *ortakSinifi = "KaynakCihazlarCompanion";
  static constexpr std::array<const char *, 1> anahtar{"cihaz_id"};
  static constexpr auto sutunlar = std::tuple{KV_SUTUN(cihazId, "cihaz_id", .zorunlu = true),
                                              KV_SUTUN(ad, "ad", .varsayilan = "''"),
                                              KV_SUTUN(kullaniciId, "kullanici_id", .varsayilan = "''"),
                                              KV_SUTUN(kullaniciAdi, "kullanici_adi", .varsayilan = "''"),
                                              KV_SUTUN(profilFotoYolu, "profil_foto_yolu", .varsayilan = "''"),
                                              KV_SUTUN(platform, "platform", .varsayilan = "''"),
                                              KV_SUTUN(guncelleme, "guncelleme", .zorunlu = true)};
};
KV_TABLO_ISLEVLERI(KaynakCihazlarTable)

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

struct IletisimKayitlariTable {
  using Kayit = IletisimKaydi;
  using Ortak = IletisimKayitlariCompanion;
  static constexpr const char *ad = "iletisim_kayitlari";
  static constexpr const char *kayitSinifi = "IletisimKaydi";
  static constexpr const char *ortakSinifi = "IletisimKayitlariCompanion";
  static constexpr std::array<const char *, 1> anahtar{"id"};
  static constexpr auto sutunlar = std::tuple{KV_SUTUN(id, "id", .zorunlu = true),
                                              KV_SUTUN(esCihazId, "es_cihaz_id", .zorunlu = true),
                                              KV_SUTUN(yon, "yon", .zorunlu = true),
                                              KV_SUTUN(grupId, "grup_id", .zorunlu = true),
                                              KV_SUTUN(tur, "tur", .zorunlu = true),
                                              KV_SUTUN(dosyaAdi, "dosya_adi", .varsayilan = "''"),
                                              KV_SUTUN(boyut, "boyut", .varsayilan = "0"),
                                              KV_SUTUN(ogeTuru, "oge_turu", .varsayilan = "''"),
                                              KV_SUTUN(onizleme, "onizleme", .varsayilan = "''"),
                                              KV_SUTUN(icerik, "icerik", .varsayilan = "''"),
                                              KV_SUTUN(yerelYol, "yerel_yol", .varsayilan = "''"),
                                              KV_SUTUN(durum, "durum", .zorunlu = true),
                                              KV_SUTUN(wifiBekle, "wifi_bekle", .varsayilan = "0"),
                                              KV_SUTUN(indirIstendi, "indir_istendi", .varsayilan = "0"),
                                              KV_SUTUN(tasinanYol, "tasinan_yol", .varsayilan = "''"),
                                              KV_SUTUN(kumeId, "kume_id", .varsayilan = "''"),
                                              KV_SUTUN(zaman, "zaman", .zorunlu = true),
                                              KV_SUTUN(guncelleme, "guncelleme", .zorunlu = true)};
};
KV_TABLO_ISLEVLERI(IletisimKayitlariTable)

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

struct GruplarTable {
  using Kayit = Grup;
  using Ortak = GruplarCompanion;
  static constexpr const char *ad = "gruplar";
  static constexpr const char *kayitSinifi = "Grup";
  static constexpr const char *ortakSinifi = "GruplarCompanion";
  static constexpr std::array<const char *, 1> anahtar{"kume_id"};
  static constexpr auto sutunlar = std::tuple{
      KV_SUTUN(kumeId, "kume_id", .zorunlu = true),      KV_SUTUN(ad, "ad", .zorunlu = true),
      KV_SUTUN(simge, "simge", .varsayilan = "'👥'"),     KV_SUTUN(tur, "tur", .zorunlu = true),
      KV_SUTUN(surum, "surum", .varsayilan = "1"),       KV_SUTUN(kurucuCihazId, "kurucu_cihaz_id", .zorunlu = true),
      KV_SUTUN(durum, "durum", .varsayilan = "'aktif'"), KV_SUTUN(imzaliDurum, "imzali_durum", .varsayilan = "''"),
      KV_SUTUN(olusturma, "olusturma", .zorunlu = true), KV_SUTUN(guncelleme, "guncelleme", .zorunlu = true)};
};
KV_TABLO_ISLEVLERI(GruplarTable)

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

struct GrupUyeleriTable {
  using Kayit = GrupUyesi;
  using Ortak = GrupUyeleriCompanion;
  static constexpr const char *ad = "grup_uyeleri";
  static constexpr const char *kayitSinifi = "GrupUyesi";
  static constexpr const char *ortakSinifi = "GrupUyeleriCompanion";
  static constexpr std::array<const char *, 2> anahtar{"kume_id", "cihaz_id"};
  static constexpr auto sutunlar = std::tuple{KV_SUTUN(kumeId, "kume_id", .zorunlu = true),
                                              KV_SUTUN(cihazId, "cihaz_id", .zorunlu = true),
                                              KV_SUTUN(kullaniciId, "kullanici_id", .varsayilan = "''"),
                                              KV_SUTUN(kullaniciAdi, "kullanici_adi", .varsayilan = "''"),
                                              KV_SUTUN(cihazAdi, "cihaz_adi", .varsayilan = "''"),
                                              KV_SUTUN(rol, "rol", .varsayilan = "'uye'"),
                                              KV_SUTUN(durum, "durum", .varsayilan = "'aktif'"),
                                              KV_SUTUN(acikAnahtar, "acik_anahtar", .varsayilan = "''"),
                                              KV_SUTUN(katilma, "katilma", .zorunlu = true)};
};
KV_TABLO_ISLEVLERI(GrupUyeleriTable)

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

struct BaglantilarTable {
  using Kayit = Baglanti;
  using Ortak = BaglantilarCompanion;
  static constexpr const char *ad = "baglantilar";
  static constexpr const char *kayitSinifi = "Baglanti";
  static constexpr const char *ortakSinifi = "BaglantilarCompanion";
  static constexpr std::array<const char *, 1> anahtar{"id"};
  static constexpr auto sutunlar = std::tuple{KV_SUTUN(id, "id", .kisit = "PRIMARY KEY AUTOINCREMENT"),
                                              KV_SUTUN(uuid, "uuid", .kisit = "UNIQUE", .zorunlu = true),
                                              KV_SUTUN(adres, "adres", .zorunlu = true),
                                              KV_SUTUN(baslik, "baslik", .varsayilan = "''"),
                                              KV_SUTUN(tur, "tur", .varsayilan = "'video'"),
                                              KV_SUTUN(kucukResimYolu, "kucuk_resim_yolu", .varsayilan = "''"),
                                              KV_SUTUN(olusturma, "olusturma", .zorunlu = true),
                                              KV_SUTUN(listeId, "liste_id"),
                                              KV_SUTUN(logo, "logo", .varsayilan = "''"),
                                              KV_SUTUN(kaynak, "kaynak", .varsayilan = "''")};
};
KV_TABLO_ISLEVLERI(BaglantilarTable)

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

struct BaglantiAlbumleriTable {
  using Kayit = BaglantiAlbum;
  using Ortak = BaglantiAlbumleriCompanion;
  static constexpr const char *ad = "baglanti_albumleri";
  static constexpr const char *kayitSinifi = "BaglantiAlbum";
  static constexpr const char *ortakSinifi = "BaglantiAlbumleriCompanion";
  static constexpr std::array<const char *, 2> anahtar{"album_id", "baglanti_id"};
  static constexpr auto sutunlar = std::tuple{
      KV_SUTUN(albumId, "album_id", .kisit = "REFERENCES albumler (id) ON DELETE CASCADE", .zorunlu = true),
      KV_SUTUN(baglantiId, "baglanti_id", .kisit = "REFERENCES baglantilar (id) ON DELETE CASCADE", .zorunlu = true)};
};
KV_TABLO_ISLEVLERI(BaglantiAlbumleriTable)

// Every table in schema order, which is also the order of creation.
using TumTablolar = std::tuple<CihazlarTable, KlasorlerTable, OgelerTable, AlbumlerTable, AlbumOgelerTable,
                               SenkronAyarlariTable, GunEtiketleriTable, KaynakCihazlarTable, IletisimKayitlariTable,
                               GruplarTable, GrupUyeleriTable, BaglantilarTable, BaglantiAlbumleriTable>;

// Calls f(Tablo{}) for each table in schema order.
template <typename F>
void herTablo(F &&f) {
  std::apply([&](auto... t) { (f(t), ...); }, TumTablolar{});
}

} // namespace kavilo
