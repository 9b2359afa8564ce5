// The strip's cards from the database's one-pass summary of the records, against the cards
// the same records give when every record is read: unread before and after a read mark,
// group and direct records apart, deleted records (counted out, still the newest time),
// several peers in newest-first order, a peer without a device row named by its pairing
// request, and marks not loaded. Real SQLite; the cards are also spelled out.

#include "ekranlar/iletisim/iletisim_bandi.h"

#include "destek/test_ortami.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace kavilo;
using kavilo::test::bekleKadar;
using kavilo::test::tamamla;

namespace {

struct SayimKaydi {
  const char *es;
  qint64 sn;
  const char *yon = "gelen";
  const char *durum = "ulasti";
  const char *kume = "";
  const char *tur = "oge";
  const char *ad = "";
  const char *icerik = "";
};

Cihaz _sayimCihazi(const char *id, const char *ad, int katman = 1) {
  Cihaz c;
  c.cihazId = QString::fromUtf8(id);
  c.ad = QString::fromUtf8(ad);
  c.guvenToken = QStringLiteral("t");
  c.katman = katman;
  return c;
}

Grup _sayimGrubu(const char *id) {
  Grup g;
  g.kumeId = QString::fromUtf8(id);
  g.ad = g.kumeId;
  return g;
}

QStringList _kartYazisi(const std::vector<BantKarti> &l) {
  QStringList s;
  for (const BantKarti &k : l) {
    QString y = k.anahtar;
    if (k.es)
      y += u'=' + k.es->ad + (k.es->kullaniciAdi.isEmpty() ? QString() : u'@' + k.es->kullaniciAdi) +
           (k.es->sonKayit ? u'/' + QString::number(k.es->sonKayit->toSecsSinceEpoch()) : QString());
    if (k.okunmamis)
      y += u'#' + QString::number(k.okunmamis);
    s << y;
  }
  return s;
}

template <typename T>
T _ilkDeger(SonDegerAkisi<T> akis) {
  std::optional<T> deger;
  QObject baglam;
  Abonelik a = akis.dinle(&baglam, [&](const T &d) { deger = d; });
  EXPECT_TRUE(bekleKadar([&] { return deger.has_value(); }));
  return deger.value_or(T{});
}

TEST(IletisimBandiSayimi, TumKayitlarlaAyniKartlar) {
  struct D {
    const char *ad;
    std::vector<Cihaz> cihazlar;
    std::vector<const char *> gruplar;
    std::vector<SayimKaydi> kayitlar;
    bool okunduYuklu;
    QStringList beklenen;
  };
  const std::vector<D> durumlar{
      {"okundu_oncesi_ve_sonrasi",
       {_sayimCihazi("P", "Masa")},
       {},
       {{"P", 900}, {"P", 1000}, {"P", 1001}, {"P", 1002}, {"P", 2000, "gelen", "silindi"}, {"P", 1500, "giden"}},
       true,
       {"ilb_P=Masa/2000#2", "grup_kur"}},
      {"grup_ve_dogrudan_ayri",
       {_sayimCihazi("P", "Masa", 0)},
       {"G", "H"},
       {{"P", 2000, "gelen", "ulasti", "G"},
        {"", 2001, "gelen", "bekliyor", "G"},
        {"P", 999, "gelen", "ulasti", "G"},
        {"P", 3000, "giden", "ulasti", "G"},
        {"P", 1500}},
       true,
       {"grb_G#2", "grb_H", "ilb_P=Masa/1500#1"}},
      {"silinen_sayilmaz_ama_en_yeni",
       {_sayimCihazi("P", "Masa"), _sayimCihazi("Q", "Dizüstü")},
       {},
       {{"P", 1200}, {"Q", 5000, "gelen", "silindi"}},
       true,
       {"ilb_Q=Dizüstü/5000", "ilb_P=Masa/1200#1", "grup_kur"}},
      {"birkac_es_yeni_once",
       {_sayimCihazi("P", "Masa"), _sayimCihazi("Q", "Beta"), _sayimCihazi("A", "Alfa")},
       {},
       {{"P", 1100}, {"ABCDEFGHIJ", 1300, "giden"}, {"Q", 1200}, {"P", 1050}, {"ABCDEFGHIJ", 1250}},
       true,
       {"ilb_ABCDEFGHIJ=ABCDEFGH/1300#1", "ilb_Q=Beta/1200#1", "ilb_P=Masa/1100#2", "ilb_A=Alfa", "grup_kur"}},
      {"satirsiz_cihaz_eslesme_adi",
       {},
       {},
       {{"E1", 1100, "gelen", "bekliyor", "", "eslesme", " Ayşe ", R"({"handle":"@ayse"})"},
        {"E1", 1050, "gelen", "bekliyor", "", "eslesme", "Eski", R"({"handle":"eski"})"},
        {"E2", 1040, "gelen", "bekliyor", "", "eslesme", "Veli", "["},
        {"E2", 1030, "gelen", "bekliyor", "", "eslesme", "Eski", R"({"handle":"veli"})"}},
       true,
       {"ilb_E1=Ayşe@ayse/1100#2", "ilb_E2=Veli@veli/1040#2"}},
      {"okundu_yuklenmedi",
       {_sayimCihazi("P", "Masa")},
       {"G"},
       {{"P", 5000}, {"P", 5001, "gelen", "ulasti", "G"}},
       false,
       {"grb_G", "ilb_P=Masa/5000", "grup_kur"}},
  };
  const OkunduMs okundu = [](const QString &) { return qint64(1'000'000); };
  for (const D &d : durumlar) {
    QTemporaryDir dizin;
    Veritabani v(dizin.filePath(QStringLiteral("kavilo.sqlite")));
    int n = 0;
    for (const SayimKaydi &r : d.kayitlar) {
      const QDateTime t = QDateTime::fromSecsSinceEpoch(r.sn);
      auto c = IletisimKayitlariCompanion::insert(QStringLiteral("r%1").arg(n++), QString::fromUtf8(r.es),
                                                  QString::fromUtf8(r.yon), QStringLiteral("g"),
                                                  QString::fromUtf8(r.tur), QString::fromUtf8(r.durum), t, t);
      c.kumeId = QString::fromUtf8(r.kume);
      c.dosyaAdi = QString::fromUtf8(r.ad);
      c.icerik = QString::fromUtf8(r.icerik);
      tamamla(v.iletisim().iletisimKaydet(c));
    }
    std::vector<Grup> gruplar;
    for (const char *g : d.gruplar)
      gruplar.push_back(_sayimGrubu(g));
    const OkunduMs o = d.okunduYuklu ? okundu : OkunduMs{};
    const KonusmaSayimi sayim = _ilkDeger(v.iletisim().konusmaSayimiIzle());
    const std::vector<IletisimKaydi> hepsi = _ilkDeger(v.iletisim().tumIletisimIzle(true));
    std::vector<IletisimKaydi> dogrudan;
    for (const IletisimKaydi &k : hepsi)
      if (k.kumeId.isEmpty())
        dogrudan.push_back(k);
    const QStringList yeni =
        _kartYazisi(bantKartlariSayimla(gruplar, {}, sayim, iletisimCihazlariSayimla(d.cihazlar, {}, sayim, o), o));
    const QStringList eski =
        _kartYazisi(bantKartlari(gruplar, {}, hepsi, iletisimCihazlari(d.cihazlar, {}, dogrudan, o), o));
    EXPECT_EQ(yeni, d.beklenen) << d.ad;
    EXPECT_EQ(eski, d.beklenen) << d.ad;
  }
}

} // namespace
