#include "veritabani/goc.h"

#include "veritabani/sql_baglantisi.h"
#include "veritabani/tablolar.h"

#include <QDebug>

namespace kavilo::vt {

namespace {

template <typename Tb>
void sutunEkle(SqlBaglantisi &b, const char *sutun) {
  b.calistir(QStringLiteral("ALTER TABLE ") + tirnakla(QString::fromUtf8(Tb::ad)) + QStringLiteral(" ADD COLUMN ") +
             sutunTanimi<Tb>(sutun) + u';');
}

template <typename Tb>
void tabloOlustur(SqlBaglantisi &b) {
  b.calistir(olusturmaSql<Tb>());
}

// Rebuilds baglantilar to its current definition, keeping every row: new table under a
// temporary name, copy of the shared columns, drop, rename. Foreign keys are never on
// for this connection, so there is no enforcement to switch off around the copy.
void baglantilariYenidenKur(SqlBaglantisi &b) {
  b.islem([&] {
    const QString gecici = QStringLiteral("baglantilar_yeni");
    const QStringList eski = b.sutunlar(QStringLiteral("baglantilar"));
    QStringList ortak;
    for (const auto &s : sutunAdlari<BaglantilarTable>())
      if (eski.contains(s))
        ortak << tirnakla(s);
    b.calistir(QStringLiteral("DROP TABLE IF EXISTS ") + tirnakla(gecici));
    b.calistir(olusturmaSql<BaglantilarTable>({}, gecici));
    const QString liste = ortak.join(QStringLiteral(", "));
    b.calistir(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM \"baglantilar\"").arg(tirnakla(gecici), liste));
    b.calistir(QStringLiteral("DROP TABLE \"baglantilar\""));
    b.calistir(QStringLiteral("ALTER TABLE %1 RENAME TO \"baglantilar\"").arg(tirnakla(gecici)));
  });
}

void yukselt(SqlBaglantisi &b, int v) {
  if (v <= 5) {
    for (const char *t : {"album_ogeler", "albumler", "ogeler", "klasorler", "cihazlar", "senkron_ayarlari"})
      b.calistir(QStringLiteral("DROP TABLE IF EXISTS ") + tirnakla(QString::fromUtf8(t)));
    tablolariOlustur(b);
    return;
  }
  if (v < 7)
    sutunEkle<KlasorlerTable>(b, "sadece_wifi");
  if (v < 8)
    sutunEkle<OgelerTable>(b, "yerel_onbellek_yolu");
  if (v < 9)
    sutunEkle<SenkronAyarlariTable>(b, "otomatik_yedek");
  if (v < 10)
    sutunEkle<OgelerTable>(b, "yedekleyen_cihaz_id");
  if (v < 11)
    sutunEkle<OgelerTable>(b, "kaynak_uuid");
  if (v < 12)
    sutunEkle<SenkronAyarlariTable>(b, "sadece_wifi");
  if (v < 13)
    sutunEkle<CihazlarTable>(b, "eslesme_koptu");
  if (v < 14) {
    sutunEkle<CihazlarTable>(b, "kullanici_id");
    sutunEkle<CihazlarTable>(b, "kullanici_adi");
    sutunEkle<CihazlarTable>(b, "profil_foto_yolu");
  }
  if (v < 15)
    sutunEkle<CihazlarTable>(b, "indeks_damgasi");
  if (v < 16) {
    sutunEkle<CihazlarTable>(b, "son_udp_ip");
    sutunEkle<CihazlarTable>(b, "son_udp_port");
  }
  if (v < 17) {
    sutunEkle<KlasorlerTable>(b, "kategorize_et");
    tabloOlustur<GunEtiketleriTable>(b);
  }
  if (v < 18)
    sutunEkle<KlasorlerTable>(b, "otomatik_siniflandir");
  if (v < 19)
    sutunEkle<OgelerTable>(b, "sure");
  if (v < 20)
    sutunEkle<OgelerTable>(b, "cevrimdisi_kayitli");
  if (v < 21)
    sutunEkle<KlasorlerTable>(b, "kaynak_uygulama");
  if (v < 22) {
    sutunEkle<OgelerTable>(b, "son_konum_ms");
    sutunEkle<OgelerTable>(b, "son_sayfa");
  }
  if (v < 23)
    sutunEkle<OgelerTable>(b, "thumb_hata_boyut");
  if (v < 24) {
    tabloOlustur<KaynakCihazlarTable>(b);
    tabloOlustur<IletisimKayitlariTable>(b);
  }
  if (v < 25) {
    tabloOlustur<GruplarTable>(b);
    tabloOlustur<GrupUyeleriTable>(b);
    // A conversation table made by the step above already has the column.
    if (v == 24)
      sutunEkle<IletisimKayitlariTable>(b, "kume_id");
  }
  if (v < 26 && !b.sutunlar(QStringLiteral("ogeler")).contains(QStringLiteral("icerik_imzasi")))
    sutunEkle<OgelerTable>(b, "icerik_imzasi");
  if (v <= 26) {
    tabloOlustur<BaglantilarTable>(b);
    tabloOlustur<BaglantiAlbumleriTable>(b);
  } else if (v == 27) {
    baglantilariYenidenKur(b);
  } else if (v == 28) {
    sutunEkle<BaglantilarTable>(b, "kaynak");
  }
  if (v < 30) {
    for (const char *s : {"genislik", "yukseklik", "donus", "faststart", "codec"})
      sutunEkle<OgelerTable>(b, s);
  }
}

// Every table and column of the current schema must be there, whatever user_version
// says: a file whose creation stopped part way (a full disk, a tool that wrote the
// version alone) is completed here instead of being used half made.
void eksikleriTamamla(SqlBaglantisi &b) {
  QStringList tamamlanan;
  herTablo([&](auto t) {
    using Tb = decltype(t);
    const QString ad = QString::fromUtf8(Tb::ad);
    const QStringList var = b.sutunlar(ad);
    if (var.isEmpty()) {
      tabloOlustur<Tb>(b);
      tamamlanan << ad;
      return;
    }
    for (const auto &s : sutunAdlari<Tb>())
      if (!var.contains(s)) {
        sutunEkle<Tb>(b, s.toUtf8().constData());
        tamamlanan << ad + u'.' + s;
      }
  });
  if (!tamamlanan.isEmpty())
    qWarning().noquote() << "Veritabani: şema eksikti, tamamlandı:" << tamamlanan.join(QStringLiteral(", "));
}

void acilisKontrolu(SqlBaglantisi &b) {
  eksikleriTamamla(b);
  b.calistir(QStringLiteral("CREATE INDEX IF NOT EXISTS ogeler_dosya_adi_idx ON ogeler (dosya_adi)"));
  b.calistir(QStringLiteral("CREATE INDEX IF NOT EXISTS ogeler_imza_idx ON ogeler (icerik_imzasi)"));
  b.calistir(QStringLiteral("CREATE INDEX IF NOT EXISTS baglantilar_liste_adres_idx ON baglantilar (liste_id, adres)"));
  // A folder's live local keys newest first (the backup list, the folder's own
  // passes) straight from the index: no pass over the table, no sort. The folder leads
  // so that look-ups by key keep the primary key.
  b.calistir(QStringLiteral("CREATE INDEX IF NOT EXISTS ogeler_klasor_sira_idx ON ogeler "
                            "(klasor_yolu, cihaz_id, silindi, tarih DESC, dosya_adi, uuid)"));
  // Whether another row still names a file about to be deleted.
  b.calistir(QStringLiteral("CREATE INDEX IF NOT EXISTS ogeler_onbellek_idx ON ogeler (yerel_onbellek_yolu)"));
  b.calistir(QStringLiteral("CREATE INDEX IF NOT EXISTS ogeler_thumbnail_idx ON ogeler (thumbnail_yolu)"));
  // The order of the gallery and of a card summary's newest items, whole (an index on the
  // date alone leaves the planner sorting the table): read from the newest down.
  b.calistir(QStringLiteral("CREATE INDEX IF NOT EXISTS ogeler_tarih_idx ON ogeler (tarih DESC, dosya_adi, uuid)"));
  // The same order within one kind, from which a kind's card reads its newest items
  // however few of the table are of that kind. The key is left out: a look-up by key
  // never finds this index covering, and ties of date and name are put in order by key
  // as they are read.
  b.calistir(QStringLiteral("CREATE INDEX IF NOT EXISTS ogeler_tur_sira_idx ON ogeler (tur, tarih DESC, dosya_adi)"));
}

struct HamKipKapsami {
  SqlBaglantisi &b;
  explicit HamKipKapsami(SqlBaglantisi &bb) : b(bb) { b.hamKipAyarla(true); }
  ~HamKipKapsami() { b.hamKipAyarla(false); }
};

} // namespace

void tablolariOlustur(SqlBaglantisi &b) {
  herTablo([&](auto t) { tabloOlustur<decltype(t)>(b); });
}

void semayiHazirla(SqlBaglantisi &b) {
  HamKipKapsami ham(b);
  const int v = b.kullaniciSurumu();
  b.islem([&] {
    if (v == 0)
      tablolariOlustur(b);
    else if (v != kSemaSurumu)
      yukselt(b, v);
    acilisKontrolu(b);
    if (v != kSemaSurumu)
      b.kullaniciSurumuYaz(kSemaSurumu);
  });
}

} // namespace kavilo::vt
