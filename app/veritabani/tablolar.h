/*
 * Describes the SQLite tables as compile-time data; the one function here is herTablo. Each struct
 * ties a record type (Kayit) and a companion type (Ortak) to a table name, the key columns and a
 * tuple of column entries. Code templated on a struct picks these members up by name, as sec<Tb>
 * in tablo_isleri.h does with Tb::Kayit, so the structs have to keep the same member names.
 * TumTablolar gathers the structs and herTablo walks that list, so a struct left out of it is
 * skipped by the walk. Tables depend on each other through the REFERENCES text in .kisit, and
 * TumTablolar places each parent before its children.
 */
#pragma once

// The thirteen tables of kavilo.sqlite: the table definitions of the records in
// kayitlar.h. The schema text, readers and validation all come from the column lists
// below (see tablo.h); column order is the declaration order of each table. Worker-side
// code only: callers hold the records and never need this header.

#include "veritabani/kayitlar.h"
#include "veritabani/tablo.h"

#include <array>
#include <tuple>

namespace kavilo {

// cihaz_id is supplied by the writer, not generated. senkron_ayarlari is the one table that
// REFERENCES this one, so deleting a device cascades to its rows there. Other tables hold device
// ids as plain values and keep their rows.
struct CihazlarTable {
  using Kayit = Cihaz;
  using Ortak = CihazlarCompanion;
  static constexpr const char *ad = "cihazlar";
  static constexpr const char *kayitSinifi = "Cihaz";
  static constexpr const char *ortakSinifi = "CihazlarCompanion";
  // SQLite accepts a foreign key only if its target is a primary key or UNIQUE. senkron_ayarlari
  // points at cihaz_id, which has no .kisit of its own, so its uniqueness rests on this key.
  static constexpr std::array<const char *, 1> anahtar{"cihaz_id"};
  // A .varsayilan is SQL text, not a C++ value, so a text default brings its own single quotes:
  // "''" is an empty string, while "0" is a number. son_gorulme has neither a default nor
  // .zorunlu, so it can stay without a value, unlike its neighbours that fall back to 0 or ''.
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

// yol is UNIQUE beside the generated id, so a folder path can stand in one row only and a plain
// second insert of it fails. senkron_ayarlari points at id; ogeler and gun_etiketleri hold a
// klasor_yolu as text that no constraint ties to this table.
struct KlasorlerTable {
  using Kayit = Klasor;
  using Ortak = KlasorlerCompanion;
  static constexpr const char *ad = "klasorler";
  static constexpr const char *kayitSinifi = "Klasor";
  static constexpr const char *ortakSinifi = "KlasorlerCompanion";
  static constexpr std::array<const char *, 1> anahtar{"id"};
  // AUTOINCREMENT stops SQLite from giving a deleted row's id to a new one: after ids 1 to 3 and
  // the deletion of 3, the next row gets 4. An id remembered elsewhere therefore can't come to
  // mean another folder. Of the flags, aktif and sadece_wifi start at 1 and the rest at 0.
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

// The queries in tarama_satirlari.cpp select rows with cihaz_id = '', which is also the default,
// so a row written without a device id is picked up by them. The column has no REFERENCES; with
// one, '' would need a matching row in cihazlar. Setting silindi keeps the row, so the cascade to
// album_ogeler runs only on a real DELETE.
struct OgelerTable {
  using Kayit = Oge;
  using Ortak = OgelerCompanion;
  // The name is also written by hand in the SQL of tarama_satirlari.cpp and in the REFERENCES text
  // of album_ogeler. Those strings don't follow a change made here.
  static constexpr const char *ad = "ogeler";
  static constexpr const char *kayitSinifi = "Oge";
  static constexpr const char *ortakSinifi = "OgelerCompanion";
  static constexpr std::array<const char *, 1> anahtar{"uuid"};
  // thumb_hata_boyut and faststart default to -1, not 0, so a value that was never written can be
  // told from a stored 0. icerik_imzasi is expected to begin with boyut and a '-': a write that
  // changes boyut alone makes a signed local row show up in boyutuUymayanImzalilar.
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

// Deleting an album cascades to album_ogeler, baglanti_albumleri and the senkron_ayarlari rows
// that name it. The items and links themselves stay, because only the joining rows refer to the
// album.
struct AlbumlerTable {
  using Kayit = Album;
  using Ortak = AlbumlerCompanion;
  // Three other tables spell this name inside their REFERENCES text, so renaming the table means
  // editing those strings too.
  static constexpr const char *ad = "albumler";
  static constexpr const char *kayitSinifi = "Album";
  static constexpr const char *ortakSinifi = "AlbumlerCompanion";
  static constexpr std::array<const char *, 1> anahtar{"id"};
  static constexpr auto sutunlar = std::tuple{
      KV_SUTUN(id, "id", .kisit = "PRIMARY KEY AUTOINCREMENT"), KV_SUTUN(ad, "ad", .zorunlu = true),
      KV_SUTUN(olusturmaTarihi, "olusturma_tarihi", .zorunlu = true), KV_SUTUN(sabitMi, "sabit_mi", .varsayilan = "0"),
      KV_SUTUN(paylasimModu, "paylasim_modu", .varsayilan = "0")};
};

// Joins albums and items many to many and holds nothing but the two ids. An item can be in several
// albums, and removing it from one deletes a row here without touching ogeler.
struct AlbumOgelerTable {
  using Kayit = AlbumOge;
  using Ortak = AlbumOgelerCompanion;
  static constexpr const char *ad = "album_ogeler";
  static constexpr const char *kayitSinifi = "AlbumOge";
  static constexpr const char *ortakSinifi = "AlbumOgelerCompanion";
  // The key is the pair: (5, "a"), (5, "b") and (6, "a") can stand together, but a second (5, "a")
  // clashes. The array size must match the number of names, as a larger one would leave a null
  // pointer at the end.
  static constexpr std::array<const char *, 2> anahtar{"album_id", "oge_uuid"};
  // Either parent's deletion removes the row. SQLite enforces REFERENCES and runs the cascade only
  // on a connection where foreign keys are switched on.
  static constexpr auto sutunlar =
      std::tuple{KV_SUTUN(albumId, "album_id", .kisit = "REFERENCES albumler (id) ON DELETE CASCADE", .zorunlu = true),
                 KV_SUTUN(ogeUuid, "oge_uuid", .kisit = "REFERENCES ogeler (uuid) ON DELETE CASCADE", .zorunlu = true)};
};

// Settings that belong to one device and may also name a folder or an album. Only cihaz_id is
// .zorunlu among the three references; SQLite doesn't check a foreign key that is NULL, so
// klasor_id and album_id can be left out.
struct SenkronAyarlariTable {
  using Kayit = SenkronAyari;
  using Ortak = SenkronAyarlariCompanion;
  static constexpr const char *ad = "senkron_ayarlari";
  static constexpr const char *kayitSinifi = "SenkronAyari";
  static constexpr const char *ortakSinifi = "SenkronAyarlariCompanion";
  static constexpr std::array<const char *, 1> anahtar{"id"};
  // Each of the three references cascades, so deleting the device, the folder or the album removes
  // the whole settings row rather than clearing one column. The text defaults 'cift_yonlu' and
  // 'tumu' are stored values, so changing them here doesn't alter rows already written.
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

// Holds one label for each folder path and day. The path is plain text with no REFERENCES, so a
// label outlives the deletion of the folder's row in klasorler.
struct GunEtiketleriTable {
  using Kayit = GunEtiketi;
  using Ortak = GunEtiketleriCompanion;
  static constexpr const char *ad = "gun_etiketleri";
  static constexpr const char *kayitSinifi = "GunEtiketi";
  static constexpr const char *ortakSinifi = "GunEtiketleriCompanion";
  // Both parts are needed: the same gun can be labelled in two folders, and one folder can have
  // labels for many days. Writing a pair that exists is a key conflict, to be handled as an update
  // or by the insert mode.
  static constexpr std::array<const char *, 2> anahtar{"klasor_yolu", "gun"};
  static constexpr auto sutunlar =
      std::tuple{KV_SUTUN(klasorYolu, "klasor_yolu", .zorunlu = true), KV_SUTUN(gun, "gun", .zorunlu = true),
                 KV_SUTUN(etiket, "etiket", .zorunlu = true), KV_SUTUN(guncelleme, "guncelleme", .zorunlu = true)};
};

// Kept apart from cihazlar although both use cihaz_id as key: nothing links the two, so a device
// can have a row here without one there. ad is optional here, with '' as default, while cihazlar
// requires it.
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

// Unlike the tables with a generated id, id is .zorunlu here and has no AUTOINCREMENT, so the
// writer has to bring it. es_cihaz_id, grup_id and kume_id carry no REFERENCES, and a record stays
// when the device or group it names is deleted.
struct IletisimKayitlariTable {
  using Kayit = IletisimKaydi;
  using Ortak = IletisimKayitlariCompanion;
  static constexpr const char *ad = "iletisim_kayitlari";
  static constexpr const char *kayitSinifi = "IletisimKaydi";
  static constexpr const char *ortakSinifi = "IletisimKayitlariCompanion";
  static constexpr std::array<const char *, 1> anahtar{"id"};
  // zaman and guncelleme have no SQL default: the database doesn't fill in the current time, so
  // each insert must supply both.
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

// Keyed by kume_id, which the writer supplies. No table refers to this one by constraint, so code
// that deletes a group has to delete its grup_uyeleri rows itself if they should go too.
struct GruplarTable {
  using Kayit = Grup;
  using Ortak = GruplarCompanion;
  static constexpr const char *ad = "gruplar";
  static constexpr const char *kayitSinifi = "Grup";
  static constexpr const char *ortakSinifi = "GruplarCompanion";
  static constexpr std::array<const char *, 1> anahtar{"kume_id"};
  // The default of simge is a non-ASCII literal, so this file must stay UTF-8 for the right bytes
  // to reach the schema. surum starts at 1, not 0, and durum at 'aktif'.
  static constexpr auto sutunlar = std::tuple{
      KV_SUTUN(kumeId, "kume_id", .zorunlu = true),      KV_SUTUN(ad, "ad", .zorunlu = true),
      KV_SUTUN(simge, "simge", .varsayilan = "'👥'"),     KV_SUTUN(tur, "tur", .zorunlu = true),
      KV_SUTUN(surum, "surum", .varsayilan = "1"),       KV_SUTUN(kurucuCihazId, "kurucu_cihaz_id", .zorunlu = true),
      KV_SUTUN(durum, "durum", .varsayilan = "'aktif'"), KV_SUTUN(imzaliDurum, "imzali_durum", .varsayilan = "''"),
      KV_SUTUN(olusturma, "olusturma", .zorunlu = true), KV_SUTUN(guncelleme, "guncelleme", .zorunlu = true)};
};

// One row for each device in a group, so the same kullanici_id may appear more than once in a
// group through different devices.
struct GrupUyeleriTable {
  using Kayit = GrupUyesi;
  using Ortak = GrupUyeleriCompanion;
  static constexpr const char *ad = "grup_uyeleri";
  static constexpr const char *kayitSinifi = "GrupUyesi";
  static constexpr const char *ortakSinifi = "GrupUyeleriCompanion";
  // kume_id comes first in the key, so SQLite can use the key's index to find the members of one
  // group; a search by cihaz_id alone gets no such direct lookup from it.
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

// Has two unique identifiers: id is generated by this database and is what baglanti_albumleri
// refers to, while uuid comes from the writer and must not repeat.
struct BaglantilarTable {
  using Kayit = Baglanti;
  using Ortak = BaglantilarCompanion;
  static constexpr const char *ad = "baglantilar";
  static constexpr const char *kayitSinifi = "Baglanti";
  static constexpr const char *ortakSinifi = "BaglantilarCompanion";
  static constexpr std::array<const char *, 1> anahtar{"id"};
  // liste_id has neither a default nor .zorunlu, so it may be absent, and it has no REFERENCES, so
  // its value isn't checked against another table. adres isn't UNIQUE: two rows may hold the same
  // address under different uuids.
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

// Does for links what album_ogeler does for items, so one album can hold both kinds. It refers to
// the numeric baglantilar id, not to the uuid.
struct BaglantiAlbumleriTable {
  using Kayit = BaglantiAlbum;
  using Ortak = BaglantiAlbumleriCompanion;
  static constexpr const char *ad = "baglanti_albumleri";
  static constexpr const char *kayitSinifi = "BaglantiAlbum";
  static constexpr const char *ortakSinifi = "BaglantiAlbumleriCompanion";
  // A link can be in several albums but only once in each, as the pair is the key.
  static constexpr std::array<const char *, 2> anahtar{"album_id", "baglanti_id"};
  static constexpr auto sutunlar = std::tuple{
      KV_SUTUN(albumId, "album_id", .kisit = "REFERENCES albumler (id) ON DELETE CASCADE", .zorunlu = true),
      KV_SUTUN(baglantiId, "baglanti_id", .kisit = "REFERENCES baglantilar (id) ON DELETE CASCADE", .zorunlu = true)};
};

// Every table in schema order, which is also the order of creation.
using TumTablolar = std::tuple<CihazlarTable, KlasorlerTable, OgelerTable, AlbumlerTable, AlbumOgelerTable,
                               SenkronAyarlariTable, GunEtiketleriTable, KaynakCihazlarTable, IletisimKayitlariTable,
                               GruplarTable, GrupUyeleriTable, BaglantilarTable, BaglantiAlbumleriTable>;

// Calls f(Tablo{}) for each table in schema order.
template <typename F>
void herTablo(F &&f) {
  // The fold over the comma operator runs the calls strictly left to right, which keeps parents
  // ahead of children. f is called as an lvalue for each table and never moved from, so it can
  // gather state across calls; the structs have only static members, so passing them by value
  // costs nothing.
  std::apply([&](auto... t) { (f(t), ...); }, TumTablolar{});
}

} // namespace kavilo
