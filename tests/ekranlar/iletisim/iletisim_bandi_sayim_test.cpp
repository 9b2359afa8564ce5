// The strip's cards from the database's one-pass summary of the records, against the cards
// the same records give when every record is read: unread before and after a read mark,
// group and direct records apart, deleted records (counted out, still the newest time),
// several peers in newest-first order, a peer without a device row named by its pairing
// request, and marks not loaded; also as a summary kept up to date from each write's rows.
// Real SQLite; the cards are also spelled out.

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

// One stored record in short form. The defaults describe an incoming, delivered, direct item, so
// {"P", 900} needs only its peer and its time in whole seconds. An empty kume marks a direct
// record; any other value is the group it belongs to.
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

// The token is set every time, so these devices stand as paired. katman decides the founding card:
// a device with 1 brings grup_kur into the expected list, while the case that passes 0 expects
// none.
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

// Turns cards into text so that a whole strip compares as one list. A peer's card reads
// key=name@handle/newest second#unread, as in "ilb_E1=Ayşe@ayse/1100#2". Missing parts leave no
// mark: no handle, no record time and an unread count of zero print nothing.
QStringList _kartYazisi(const std::vector<BantKarti> &l) {
  QStringList s;
  for (const BantKarti &k : l) {
    QString y = k.anahtar;
    // Group cards and the founding card carry no peer, so they print as the key and perhaps a
    // count, as in "grb_G#2".
    if (k.es)
      y += u'=' + k.es->ad + (k.es->kullaniciAdi.isEmpty() ? QString() : u'@' + k.es->kullaniciAdi) +
           (k.es->sonKayit ? u'/' + QString::number(k.es->sonKayit->toSecsSinceEpoch()) : QString());
    if (k.okunmamis)
      y += u'#' + QString::number(k.okunmamis);
    s << y;
  }
  return s;
}

// Every field of a summary, peers in order, groups by id.
QStringList _sayimYazisi(const KonusmaSayimi &s) {
  QStringList l;
  auto sayilar = [](const std::vector<qint64> &v) {
    QStringList x;
    for (qint64 n : v)
      x << QString::number(n);
    return x.join(',');
  };
  // Peers are left unsorted on purpose: their order is part of the result, and two summaries that
  // differ only in it must not compare equal.
  for (const KonusmaSayimi::Es &e : s.esler) {
    QString y = e.esCihazId + u'/' + QString::number(e.sonKayit.toSecsSinceEpoch()) + u'/' + sayilar(e.gelenMs);
    // Every name and content pair from the pairing records is printed in its stored order, because
    // a peer's name and handle are picked from them.
    for (const auto &[ad, icerik] : e.eslesmeler)
      y += u'/' + ad + u'|' + icerik;
    l << y;
  }
  // Groups have no order of their own to check, so their ids are sorted and the text doesn't
  // depend on the container's key order.
  QStringList gruplar = s.grupGelenMs.keys();
  gruplar.sort();
  for (const QString &g : gruplar)
    l << u'#' + g + u'/' + sayilar(s.grupGelenMs.value(g));
  return l;
}

// Subscribes, waits for the first value and returns it; the subscription ends with the function.
// If no value comes, the expectation fails and a default T is returned, so the caller goes on to
// its own checks. deger is declared before the subscription and therefore outlives it.
template <typename T>
T _ilkDeger(SonDegerAkisi<T> akis) {
  std::optional<T> deger;
  QObject baglam;
  Abonelik a = akis.dinle(&baglam, [&](const T &d) { deger = d; });
  EXPECT_TRUE(bekleKadar([&] { return deger.has_value(); }));
  return deger.value_or(T{});
}

// Each case writes its records one by one, then builds the cards three ways: from a summary read
// afterwards, from all the records, and from the summary that was being watched during the writes.
// All three must give the literal list.
TEST(IletisimBandiSayimi, TumKayitlarlaAyniKartlar) {
  struct D {
    const char *ad;
    std::vector<Cihaz> cihazlar;
    std::vector<const char *> gruplar;
    std::vector<SayimKaydi> kayitlar;
    // False passes an empty OkunduMs, for which every unread count must be 0 however new the
    // records are.
    bool okunduYuklu;
    QStringList beklenen;
  };
  // In the first case the mark is at 1000 s: 900 and 1000 are read, 1001 and 1002 count, the
  // outgoing 1500 doesn't, and the deleted 2000 only moves the newest time, giving Masa/2000#2. In
  // the second, G counts 2000 and 2001, and P keeps 1500 because its later records belong to G.
  // For E2 the newest content is broken JSON, so the handle comes from the older record while the
  // name stays the newer one, Veli.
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
  // The mark is in milliseconds and equals 1000 s on the scale of the table's times. The key is
  // ignored, so groups and peers share the same mark.
  const OkunduMs okundu = [](const QString &) { return qint64(1'000'000); };
  for (const D &d : durumlar) {
    // Each case gets its own database. The directory is declared before the database, so the
    // database is destroyed first and its file is removed after that.
    QTemporaryDir dizin;
    Veritabani v(dizin.filePath(QStringLiteral("kavilo.sqlite")));
    // Listening from the start: every record reaches this summary as a change of its own.
    std::optional<KonusmaSayimi> canli;
    QObject baglam;
    Abonelik canliAbone = v.iletisim().konusmaSayimiIzle().dinle(&baglam, [&](const KonusmaSayimi &s) { canli = s; });
    // The first value must be in before anything is written; otherwise the records could arrive
    // inside the initial reading instead of as changes. It also makes the later reads of *canli
    // valid.
    ASSERT_TRUE(bekleKadar([&] { return canli.has_value(); }));
    int n = 0;
    for (const SayimKaydi &r : d.kayitlar) {
      const QDateTime t = QDateTime::fromSecsSinceEpoch(r.sn);
      auto c = IletisimKayitlariCompanion::insert(QStringLiteral("r%1").arg(n++), QString::fromUtf8(r.es),
                                                  QString::fromUtf8(r.yon), QStringLiteral("g"),
                                                  QString::fromUtf8(r.tur), QString::fromUtf8(r.durum), t, t);
      c.kumeId = QString::fromUtf8(r.kume);
      c.dosyaAdi = QString::fromUtf8(r.ad);
      c.icerik = QString::fromUtf8(r.icerik);
      // Waits for each write before the next, so the records go in one at a time and in table
      // order.
      tamamla(v.iletisim().iletisimKaydet(c));
    }
    std::vector<Grup> gruplar;
    for (const char *g : d.gruplar)
      gruplar.push_back(_sayimGrubu(g));
    const OkunduMs o = d.okunduYuklu ? okundu : OkunduMs{};
    const KonusmaSayimi sayim = _ilkDeger(v.iletisim().konusmaSayimiIzle());
    // This list must include deleted records: Q's newest time, 5000, comes from nothing else.
    const std::vector<IletisimKaydi> hepsi = _ilkDeger(v.iletisim().tumIletisimIzle(true));
    // The peers' list is built from direct records only. With group records in it, P's outgoing
    // 3000 in G would replace 1500 as its newest time. The card builder below still gets all the
    // records, since it counts the groups' unread ones from them.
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
    // Reads *canli again on each call, because the subscription replaces the value as changes
    // arrive.
    auto canliKartlar = [&] {
      return _kartYazisi(
          bantKartlariSayimla(gruplar, {}, *canli, iletisimCihazlariSayimla(d.cihazlar, {}, *canli, o), o));
    };
    EXPECT_TRUE(bekleKadar([&] { return canliKartlar() == d.beklenen; })) << d.ad;
    // Cards show only a count and one time per peer. Comparing the summaries in full also covers
    // the separate incoming times and the pairing names behind them.
    EXPECT_EQ(_sayimYazisi(*canli), _sayimYazisi(sayim)) << d.ad;
  }
}

// The summary kept up to date from the rows each write changed equals the one read from
// every row, after each of: new records, a status change to `silindi`, a time change, a
// peer change, a record moved into a group, permanent deletions, a write of many rows and
// a pairing request's new name.
TEST(IletisimBandiSayimi, DegisimdenGuncellenenSayimTamOkumaylaAyni) {
  QTemporaryDir dizin;
  Veritabani v(dizin.filePath(QStringLiteral("kavilo.sqlite")));
  std::optional<KonusmaSayimi> canli;
  QObject baglam;
  Abonelik a = v.iletisim().konusmaSayimiIzle().dinle(&baglam, [&](const KonusmaSayimi &s) { canli = s; });
  ASSERT_TRUE(bekleKadar([&] { return canli.has_value(); }));
  // The kinds of change tested below start from incoming, delivered, direct records; tur is a
  // parameter so that some can be pairing requests.
  auto kayit = [](const QString &id, const QString &es, qint64 sn, const char *tur = "oge") {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(sn);
    return IletisimKayitlariCompanion::insert(id, es, QStringLiteral("gelen"), QStringLiteral("g"),
                                              QString::fromUtf8(tur), QStringLiteral("ulasti"), t, t);
  };
  // f sets its field on an empty companion, so each step changes one thing and a mismatch points
  // to that kind of change.
  auto guncelle = [&](const QString &id, const std::function<void(IletisimKayitlariCompanion &)> &f) {
    IletisimKayitlariCompanion c;
    f(c);
    tamamla(v.iletisim().iletisimGuncelle({id}, c));
  };
  // The steps build on each other, so their order matters. Moving b to P takes away Q's only
  // record, and moving a into G takes it from P. Deleting b and e then leaves P with the deleted
  // c, and R with f, whose 140 becomes the newest time. The last step adds one record for S3 that
  // is older than its others, after the write of many rows.
  const std::vector<std::pair<const char *, std::function<void()>>> adimlar{
      {"yeniler",
       [&] {
         tamamla(v.iletisim().iletisimYoksaEkle({kayit("a", "P", 100), kayit("b", "Q", 300), kayit("c", "P", 200),
                                                 kayit("e", "R", 150, "eslesme"), kayit("f", "R", 140, "eslesme")}));
       }},
      {"silindi", [&] { guncelle("c", [](auto &c) { c.durum = QStringLiteral("silindi"); }); }},
      {"zaman", [&] { guncelle("a", [](auto &c) { c.zaman = QDateTime::fromSecsSinceEpoch(400); }); }},
      {"es", [&] { guncelle("b", [](auto &c) { c.esCihazId = QStringLiteral("P"); }); }},
      {"gruba", [&] { guncelle("a", [](auto &c) { c.kumeId = QStringLiteral("G"); }); }},
      {"eslesme_adi", [&] { guncelle("f", [](auto &c) { c.dosyaAdi = QStringLiteral("Yeni"); }); }},
      {"kalici_silme",
       [&] {
         tamamla(v.iletisim().iletisimSilKalici({"b", "e"}));
       }},
      {"cok_satir",
       [&] {
         std::vector<IletisimKayitlariCompanion> l;
         // The peers are S0 to S8 and the times 500 to 504. As 9 and 5 share no factor, every peer
         // meets every time, so all nine tie at 504 and the order of equal peers is compared too.
         for (int i = 0; i < 700; ++i)
           l.push_back(kayit(QStringLiteral("t%1").arg(i), QStringLiteral("S%1").arg(i % 9), 500 + i % 5));
         tamamla(v.iletisim().iletisimYoksaEkle(l));
       }},
      {"sonra_bir", [&] { tamamla(v.iletisim().iletisimKaydet(kayit("z", "S3", 100))); }},
  };
  for (const auto &[ad, yaz] : adimlar) {
    yaz();
    // A new subscription made after the write gives the reference value. The watched summary may
    // lag behind the write, so it is waited for instead of being compared at once.
    const QStringList beklenen = _sayimYazisi(_ilkDeger(v.iletisim().konusmaSayimiIzle()));
    EXPECT_TRUE(bekleKadar([&] { return _sayimYazisi(*canli) == beklenen; }))
        << ad << ": " << _sayimYazisi(*canli).join(' ').toStdString() << " ≠ " << beklenen.join(' ').toStdString();
  }
}

} // namespace
