// The merge both roads share, on a temporary database: each case starts from the same
// stored rows of the peer, merges one answer (in the internet road's form, read by its
// reader) and looks at the rows, the stamp and the device's name.

#include "servisler/lan/indeks_birlestirme.h"

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "servisler/lan/indeks_yaniti_cozucu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;
namespace ls = kavilo::lan_senkron;

namespace {

const QString kEs = QStringLiteral("es-cihaz");
// Each key is one letter repeated 32 times, and file names and the expected lists use that first
// letter: L is d and N is f. sifirla stores no row for N, so an entry for it is a new one.
const QString A = QString(32, u'a'), B = QString(32, u'b'), C = QString(32, u'c'), L = QString(32, u'd'),
              E = QString(32, u'e'), N = QString(32, u'f');
const qint64 kDamga = 5000;

// ev is declared before db, so the temporary home exists before the database is built and is
// destroyed after it.
struct Ortam {
  GeciciEv ev;
  Veritabani db;
  QString thumb; // A's thumbnail, a file that exists

  Ortam() {
    thumb = ev.yol() + QStringLiteral("/a.jpg");
    QFile f(thumb);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("jpeg");
  }

  // File name and relative path come from the key's first letter, so A becomes a.jpg. Date, folder
  // and signature match what girdi sends, so a plain entry for A changes nothing. Duration, width
  // and fast-start are not set here and show up as 0, 0 and -1 in the summaries.
  void satir(const QString &uuid, const QString &cihaz, qint64 boyut, const QString &tur, const QString &thumbYolu,
             qint64 donus, bool silindi = false) {
    auto c = OgelerCompanion::insert(uuid, QStringLiteral("/es/F"), uuid.left(1) + QStringLiteral(".jpg"), tur,
                                     QDateTime(QDate(2024, 1, 1), QTime(10, 0)), saat().simdi());
    c.cihazId = cihaz;
    c.goreliYol = uuid.left(1) + QStringLiteral(".jpg");
    c.boyut = boyut;
    c.thumbnailYolu = thumbYolu;
    c.icerikImzasi = QStringLiteral("imza1");
    c.donus = donus;
    c.silindi = silindi;
    tamamla(db.ogeler().ogeKaydet(c));
  }

  // The stored state every case starts from.
  void sifirla(const QString &ad = QString(), const QString &kullanici = QString()) {
    // The peer's data goes first, so that rows a previous case added, such as N, or changed do not
    // leak into the next one.
    tamamla(db.cihazlar().uzakCihazVerileriniTemizle(kEs));
    auto c = CihazlarCompanion::insert(kEs, ad);
    c.guvenToken = QStringLiteral("T");
    c.kullaniciAdi = kullanici;
    tamamla(db.cihazlar().cihazKaydet(c));
    tamamla(db.cihazlar().cihazIndeksDamgasiGuncelle(kEs, kDamga));
    satir(A, kEs, 10, QStringLiteral("resim"), thumb, 0);
    satir(B, kEs, 20, QStringLiteral("video"), QString(), 90);
    satir(C, kEs, 30, QStringLiteral("resim"), QString(), 0, true);
    // Nothing creates yok.jpg, so this row points to a thumbnail that is missing on disk.
    satir(E, kEs, 40, QStringLiteral("resim"), ev.yol() + QStringLiteral("/yok.jpg"), 0);
    // An empty device key makes this a row of this device; a peer that sends the same key must not
    // change it.
    satir(L, QString(), 50, QStringLiteral("resim"), QString(), 0);
  }

  // "boyut tur tarih-gun dosya goreli sure gen fs don kod imza thumb silindi" of one row, "-"
  // when there is none.
  QString ozet(const QString &uuid) {
    const std::optional<Oge> o = tamamla(db.ogeler().ogeGetir(uuid));
    if (!o)
      return QStringLiteral("-");
    // Each arg call fills the lowest numbered markers still open, so the calls must follow the
    // order of the format string. The thumbnail is reduced to 1 or 0 because its path lies in the
    // temporary home.
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13")
        .arg(o->boyut)
        .arg(o->tur, o->tarih.toString(QStringLiteral("yyyyMMdd")), o->dosyaAdi, o->goreliYol)
        .arg(o->sure)
        .arg(o->genislik)
        .arg(o->faststart)
        .arg(o->donus)
        .arg(o->codec.isEmpty() ? QStringLiteral("-") : o->codec, o->icerikImzasi)
        .arg(o->thumbnailYolu.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"))
        .arg(o->silindi ? QStringLiteral("S") : QStringLiteral("C"));
  }
};

// An entry of the internet road's index answer: the defaults of A's row, then `ek`.
QByteArray girdi(const QString &uuid, const QByteArray &ek = {}) {
  // ek comes after the defaults, so a member it repeats stands twice in the object and the later
  // one counts: "boyut":11 after the default 10 reads as 11. Size 10 and kind resim are the
  // defaults for every key, so an entry for B has to repeat 20 and video, or the merge would see a
  // change.
  QByteArray o = R"({"uuid":")" + uuid.toLatin1() + R"(","tur":"resim","boyut":10,"tarihMs":)" +
                 QByteArray::number(QDateTime(QDate(2024, 1, 1), QTime(10, 0)).toMSecsSinceEpoch()) +
                 R"(,"dosyaAdi":")" + uuid.left(1).toLatin1() + R"(.jpg","klasorYolu":"/es/F","goreliYol":")" +
                 uuid.left(1).toLatin1() + R"(.jpg","imza":"imza1")";
  if (!ek.isEmpty())
    o += ',' + ek;
  return o + '}';
}

QByteArray yanit(const QList<QByteArray> &ogeler, const QByteArray &uyeler) {
  // uyeler is given without a leading comma; one is added only when there is something to follow
  // it, since JSON allows no trailing comma.
  return R"({"tip":"index_yanit","ogeler":[)" + ogeler.join(',') + "]" + (uyeler.isEmpty() ? "" : "," + uyeler) + "}";
}

// The rules of the internet road: duration and media fields are taken from the entry, and a new
// row without a kind becomes dokuman.
BirlesmeKurallari internetKurallari() {
  BirlesmeKurallari k;
  k.sureVeMedya = true;
  k.eksikTur = QStringLiteral("dokuman");
  return k;
}

} // namespace

TEST(IndeksBirlestirme, KenarDurumlarTablosu) {
  Ortam o;
  // Summaries of the untouched rows. Where B is deleted, the same text is expected with its last
  // letter turned from C to S: the row stays stored and only its mark changes.
  const QString base_A = QStringLiteral("10 resim 20240101 a.jpg a.jpg 0 0 -1 0 - imza1 1 C");
  const QString base_B = QStringLiteral("20 video 20240101 b.jpg b.jpg 0 0 -1 90 - imza1 0 C");
  // Order matters: the checks after the loop pick the last case and the one at index 12, the new
  // row without tur, so a further case belongs between those two.
  struct Durum {
    const char *ad;
    QByteArray satir;
    // The stamp the request was made with. It decides when the answer has no tam: 0 makes the
    // answer whole and B is deleted, 5000 makes it a delta and B stays.
    qint64 sinceMs;
    QString a, b, c, e; // the rows afterwards (their summaries)
    QString yeniler;    // the new keys, by their first letter
    qint64 damga;       // the stamp afterwards
  } const durumlar[] = {
      {"delta: a deletion entry deletes, a row without an entry stays",
       yanit({R"({"uuid":")" + B.toLatin1() + R"(","silindi":true})"}, R"("tam":false,"damga":6000)"), kDamga, base_A,
       base_B.chopped(1) + u'S', QStringLiteral("-"), QString(), QString(), 6000},
      {"whole: the rows it does not name are deleted", yanit({girdi(A)}, R"("tam":true,"damga":6000)"), 0, base_A,
       base_B.chopped(1) + u'S', QStringLiteral("-"), QString(), QString(), 6000},
      {"no tam after sinceMs 0: whole", yanit({girdi(A)}, R"("damga":6000)"), 0, base_A, base_B.chopped(1) + u'S',
       QStringLiteral("-"), QString(), QString(), 6000},
      {"no tam after a stamp: a delta, nothing unnamed goes", yanit({girdi(A)}, R"("damga":6000)"), kDamga, base_A,
       base_B, QStringLiteral("-"), QString(), QString(), 6000},
      {"a deleted row named again comes back as new", yanit({girdi(C)}, R"("tam":false,"damga":6000)"), kDamga, base_A,
       base_B, QStringLiteral("10 resim 20240101 c.jpg c.jpg 0 0 -1 0 - imza1 0 C"), QString(), QStringLiteral("c"),
       6000},
      {"only the date and the file name differ: no update",
       yanit({girdi(A, R"("tarihMs":1,"dosyaAdi":"z.jpg")")}, R"("tam":false)"), kDamga, base_A, base_B,
       QStringLiteral("-"), QString(), QString(), kDamga},
      {"a new size clears the thumbnail", yanit({girdi(A, R"("boyut":11)")}, R"("tam":false)"), kDamga,
       QStringLiteral("11 resim 20240101 a.jpg a.jpg 0 0 -1 0 - imza1 0 C"), base_B, QStringLiteral("-"), QString(),
       QString(), kDamga},
      {"a new signature keeps it", yanit({girdi(A, R"("imza":"imza2")")}, R"("tam":false)"), kDamga,
       QStringLiteral("10 resim 20240101 a.jpg a.jpg 0 0 -1 0 - imza2 1 C"), base_B, QStringLiteral("-"), QString(),
       QString(), kDamga},
      {"a row whose thumbnail file is gone is cleared on the next entry",
       yanit({girdi(E, R"("boyut":40)")}, R"("tam":false)"), kDamga, base_A, base_B, QStringLiteral("-"),
       QStringLiteral("40 resim 20240101 e.jpg e.jpg 0 0 -1 0 - imza1 0 C"), QString(), kDamga},
      {"fs comes: fast-start and rotation from the entry",
       yanit({girdi(B, R"("boyut":20,"tur":"video","fs":1,"don":180)")}, R"("tam":false)"), kDamga, base_A,
       QStringLiteral("20 video 20240101 b.jpg b.jpg 0 0 1 180 - imza1 0 C"), QStringLiteral("-"), QString(), QString(),
       kDamga},
      {"no fs: the row keeps its rotation though the entry carries one",
       yanit({girdi(B, R"("boyut":20,"tur":"video","gen":640,"yuk":360,"don":180,"sure":1500,"kod":"h264")")},
             R"("tam":false)"),
       kDamga, base_A, QStringLiteral("20 video 20240101 b.jpg b.jpg 1500 640 -1 90 h264 imza1 0 C"),
       QStringLiteral("-"), QString(), QString(), kDamga},
      {"an update without boyut or tarihMs keeps the row's",
       R"({"tip":"index_yanit","tam":false,"ogeler":[{"uuid":")" + A.toLatin1() + R"(","goreliYol":"yeni/a.jpg"}]})",
       kDamga, QStringLiteral("10 resim 20240101 a.jpg yeni/a.jpg 0 0 -1 0 - imza1 1 C"), base_B, QStringLiteral("-"),
       QString(), QString(), kDamga},
      {"a new row without tur is a document",
       R"({"tip":"index_yanit","tam":false,"ogeler":[{"uuid":")" + N.toLatin1() + R"(","boyut":3}]})", kDamga, base_A,
       base_B, QStringLiteral("-"), QString(), QStringLiteral("f"), kDamga},
      {"damga 0 leaves the stamp", yanit({}, R"("tam":false,"damga":0)"), kDamga, base_A, base_B, QStringLiteral("-"),
       QString(), QString(), kDamga},
      {"a lower damga leaves it too", yanit({}, R"("tam":false,"damga":10)"), kDamga, base_A, base_B,
       QStringLiteral("-"), QString(), QString(), kDamga},
      {"this device's own key and bad entries change nothing",
       yanit({girdi(L, R"("boyut":999)"), girdi(QStringLiteral("ABC")), girdi(N, R"("goreliYol":"../x.jpg")"),
              R"({"silindi":true})"},
             R"("tam":false)"),
       kDamga, base_A, base_B, QStringLiteral("-"), QString(), QString(), kDamga},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    o.sifirla();
    const auto y = ls::indexDataCoz(d.satir, ls::IndeksLehcesi::internet);
    ASSERT_TRUE(y);
    const IndeksBirlesmesi b =
        tamamla(uzakIndeksiBirlestir(o.db, kEs, *y, yanitTamMi(*y, d.sinceMs), internetKurallari(), QString()));
    EXPECT_EQ(o.ozet(A).toStdString(), d.a.toStdString());
    EXPECT_EQ(o.ozet(B).toStdString(), d.b.toStdString());
    // A dash in column c leaves C uncompared; it does not expect the row to be absent. Only the
    // case that brings C back fills it.
    if (d.c != u"-") {
      EXPECT_EQ(o.ozet(C).toStdString(), d.c.toStdString());
    }
    // Empty means not compared: a whole answer that names only A deletes E as well, and that is
    // not looked at here.
    if (!d.e.isEmpty()) {
      EXPECT_EQ(o.ozet(E).toStdString(), d.e.toStdString());
    }
    QStringList yeni;
    // A new row and a deleted row that came back are both listed; an updated row is not.
    for (const YeniOge &g : b.yeniler)
      yeni << g.oge.uuid.left(1);
    EXPECT_EQ(yeni.join(u',').toStdString(), d.yeniler.toStdString());
    // The stamp only moves up: 6000 replaces 5000, while 0, 10 or an answer without damga leave
    // 5000.
    EXPECT_EQ(tamamla(o.db.cihazlar().cihazGetir(kEs))->indeksDamgasi, d.damga);
    // The local row is never touched.
    EXPECT_EQ(o.ozet(L).toStdString(), "50 resim 20240101 d.jpg d.jpg 0 0 -1 0 - imza1 0 C");
  }
  // The bad entries are counted (one line of the road).
  o.sifirla();
  // The last case sends four entries, one of them under L's key, and three count as skipped.
  const auto y = ls::indexDataCoz(durumlar[std::size(durumlar) - 1].satir, ls::IndeksLehcesi::internet);
  EXPECT_EQ(tamamla(uzakIndeksiBirlestir(o.db, kEs, *y, false, internetKurallari(), QString())).atlanan, 3);
  // The new row's kind.
  o.sifirla();
  // The table shows N only by its letter in yeniler, so the kind it was stored with is looked at
  // here.
  const auto n = ls::indexDataCoz(durumlar[12].satir, ls::IndeksLehcesi::internet);
  tamamla(uzakIndeksiBirlestir(o.db, kEs, *n, false, internetKurallari(), QString()));
  EXPECT_EQ(tamamla(o.db.ogeler().ogeGetir(N))->tur, u"dokuman");
}

// The peer's own name replaces only a name the user did not give; a name holding a
// control character is ignored.
TEST(IndeksBirlestirme, CihazAdiKurali) {
  // A stored name counts as not given when it is empty or equals the user name stored with it:
  // ofis with user ofis gives way to Ofis 2, while Benim adım with user ofis stays. Spaces around
  // the new name are cut off, and an empty one leaves the stored name.
  Ortam o;
  struct Durum {
    const char *ad, *kullanici, *gelen, *sonra;
  } const durumlar[] = {
      {"", "", "Ofis 2", "Ofis 2"},
      {"ofis", "ofis", "Ofis 2", "Ofis 2"},
      {"Benim adım", "ofis", "Ofis 2", "Benim adım"},
      {"", "", "  Ofis 2  ", "Ofis 2"},
      {"", "", "Ofis\u0007", ""},
      {"", "", "Of\nis", ""},
      {"Eski", "", "", "Eski"},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.gelen);
    o.sifirla(QString::fromUtf8(d.ad), QString::fromUtf8(d.kullanici));
    // Built by hand rather than read from a line, so trimming and the control character check are
    // shown to happen in the merge.
    ls::IndeksYaniti y;
    y.tam = false;
    y.tamVar = true;
    y.cihazAdi = QString::fromUtf8(d.gelen);
    tamamla(uzakIndeksiBirlestir(o.db, kEs, y, false, internetKurallari(), QString()));
    EXPECT_EQ(tamamla(o.db.cihazlar().cihazGetir(kEs))->ad.toStdString(), d.sonra);
  }
}

// An entry of the wrong type fails the read: nothing is merged.
TEST(IndeksBirlestirme, YanlisTurdeGirdiOkunmaz) {
  // All of these are well-formed JSON and fail on a type alone. silindi as text is refused here,
  // while the reader's LAN form takes such an entry as a live one.
  const QByteArray satirlar[] = {
      R"({"tip":"index_yanit","ogeler":[{"uuid":"x","boyut":"12"}]})",
      R"({"tip":"index_yanit","ogeler":[{"uuid":"x","silindi":"true"}]})",
      R"({"tip":"index_yanit","ogeler":{}})",
      R"({"tip":"index_yanit","ogeler":[5]})",
      R"({"tip":"index_yanit","ogeler":[{"uuid":"x","tarihMs":"1"}]})",
      R"({"tip":"index_yanit","ogeler":[],"tekrarDene":"evet"})",
  };
  for (const QByteArray &s : satirlar)
    EXPECT_THROW(ls::indexDataCoz(s, ls::IndeksLehcesi::internet), MesajTurHatasi) << s.constData();
  // A scanning peer's answer, and the LAN's answer kind is not an internet one.
  const auto t = ls::indexDataCoz(R"({"tip":"index_yanit","ogeler":[],"tam":false,"tekrarDene":true})",
                                  ls::IndeksLehcesi::internet);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->tekrarDene);
  // Another message kind is no error: the reader returns an empty optional instead of throwing.
  EXPECT_FALSE(ls::indexDataCoz(R"({"tip":"index_data","ogeler":[]})", ls::IndeksLehcesi::internet));
}
