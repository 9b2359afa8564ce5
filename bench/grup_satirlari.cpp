// The group rows with 100 groups (10 active, 90 closed) of 8 members and 300 paired
// devices, each against a plain QListView over a QStringListModel of the same 100 titles
// in the same run (setStringList with one title changed, then the view's repaint):
//  - the directory: one applied version (one group's row and members in one transaction)
//    delivered by the watches, until its rebuild has run and painted;
//  - the album-sharing screen: its load, which builds the group map (the active groups
//    with their paired members) beside the device grid. That screen draws a cover per
//    device, which the list does not: beside it, the same screen over the same devices
//    without groups.
// Each as the event loop's longest stall while it runs, and the loop thread's CPU time
// within it. Aims: ≤ 1.5× the plain list, and within one 16.7 ms frame.

#include "kabuk.h"
#include "olay_dongusu.h"

#include "ekranlar/cihazlar/cihaz_rehber_gorunumu.h"
#include "ekranlar/galeri/album_ekrani.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QApplication>
#include <QDateTime>
#include <QListView>
#include <QStringListModel>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kCihaz = 300, kGrup = 100, kAktif = 10, kUye = 8, kTur = 20;

QString cihazKimligi(int i) { return QStringLiteral("c%1").arg(i, 5, 10, QLatin1Char('0')); }
QString kumeKimligi(int g) { return QStringLiteral("c%1_k%2").arg(g % kCihaz, 5, 10, QLatin1Char('0')).arg(g); }

QCoro::Task<void> uyu(int ms) {
  QTimer t;
  t.setSingleShot(true);
  t.start(ms);
  co_await t;
}

double ortanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Olcum {
  std::vector<double> ara, cpu;
  void ekle(bench::DonguNabzi &n) {
    ara.push_back(n.durMs());
    cpu.push_back(n.cpuMs());
  }
};

QString grupAdi(int g, int surum) { return QStringLiteral("Grup %1 · %2").arg(g).arg(surum); }

GruplarCompanion grupSatiri(int g, int surum) {
  const QDateTime t = QDateTime::fromSecsSinceEpoch(1'700'000'000 + g);
  GruplarCompanion s = GruplarCompanion::insert(kumeKimligi(g), grupAdi(g, surum),
                                                QStringLiteral("aile"), cihazKimligi(g % kCihaz), t, t);
  s.durum = g < kAktif ? QStringLiteral("aktif") : QStringLiteral("kapali");
  s.surum = surum;
  return s;
}

std::vector<GrupUyeleriCompanion> grupUyeleri(int g) {
  std::vector<GrupUyeleriCompanion> l;
  for (int u = 0; u < kUye; ++u) {
    l.push_back(GrupUyeleriCompanion::insert(kumeKimligi(g), cihazKimligi((g * kUye + u) % kCihaz),
                                             QDateTime::fromSecsSinceEpoch(1'700'000'000)));
    l.back().rol = u ? QStringLiteral("uye") : QStringLiteral("kurucu");
  }
  return l;
}

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir ev;
  bench::evKur(ev);
  QApplication uygulama(argc, argv);
  Veritabani v(ev.filePath(QStringLiteral("kavilo.sqlite")));
  // The same devices without any group, for the sharing screen's own floor.
  Veritabani grupsuz(ev.filePath(QStringLiteral("grupsuz.sqlite")));
  for (Veritabani *db : {&v, &grupsuz})
    for (int i = 0; i < kCihaz; ++i) {
      CihazlarCompanion c = CihazlarCompanion::insert(cihazKimligi(i), QStringLiteral("Cihaz %1").arg(i));
      c.guvenToken = QStringLiteral("t%1").arg(i);
      c.katman = i % 3 ? 1 : 2;
      bench::tamamla(db->cihazlar().cihazKaydet(c), "cihazlar");
    }
  for (int g = 0; g < kGrup; ++g)
    bench::tamamla(v.iletisim().grupUygula(grupSatiri(g, 1), grupUyeleri(g), {}), "gruplar");

  // The reference: the same 100 titles in a plain list.
  QStringList basliklar;
  for (int g = 0; g < kGrup; ++g)
    basliklar << grupAdi(g, 1);
  QStringListModel model(basliklar);
  QListView liste;
  liste.setModel(&model);
  liste.resize(480, 900);
  liste.show();
  bench::tamamla(uyu(200), "liste");
  Olcum referans;
  for (int tur = 0; tur < kTur; ++tur) {
    bench::DonguNabzi n;
    n.basla();
    basliklar[tur % kAktif] = grupAdi(tur % kAktif, tur + 2);
    model.setStringList(basliklar);
    liste.viewport()->repaint();
    bench::tamamla(uyu(40), "liste");
    referans.ekle(n);
  }
  liste.hide();

  // The directory: one applied version of an active group, delivered by the watches.
  CihazRehberGorunumu rehber(v, {});
  rehber.resize(480, 900);
  rehber.show();
  bench::bekleKadar([&] { return rehber.bolumler().eslesmisler.size() == std::size_t(kCihaz); }, "rehber");
  bench::tamamla(uyu(300), "sakin");
  Olcum dizin;
  for (int tur = 0; tur < kTur; ++tur) {
    const int g = tur % kAktif;
    const GruplarCompanion satir = grupSatiri(g, tur + 2);
    const QString kume = kumeKimligi(g), ad = grupAdi(g, tur + 2);
    const int once = rehber.kurulumSayisi();
    bench::DonguNabzi n;
    n.basla();
    bench::tamamla(v.iletisim().grupUygula(satir, grupUyeleri(g), {}), "uygulama");
    bench::bekleKadar(
        [&] {
          const auto &l = rehber.bolumler().gruplar;
          return rehber.kurulumSayisi() > once && std::any_of(l.begin(), l.end(), [&](const Grup &x) {
                   return x.kumeId == kume && x.ad == ad;
                 });
        },
        "rehber yeniden kurulumu");
    bench::tamamla(uyu(40), "boyama");
    dizin.ekle(n);
  }
  rehber.hide();

  // The sharing screen: its load, with the group map; and the same screen over the same
  // devices without groups, alternating.
  Olcum paylasim, paylasimGrupsuz;
  std::size_t haritadaki = 0;
  for (int tur = 0; tur < 2 * kTur; ++tur) {
    bench::DonguNabzi n;
    n.basla();
    AlbumPaylasimEkrani ekran(tur % 2 ? grupsuz : v,
                              Album{1, QStringLiteral("Tatil"), QDateTime::currentDateTime(), false, false});
    ekran.resize(480, 900);
    ekran.show();
    bench::bekleKadar([&] { return ekran.yuklendi(); }, "paylaşım");
    bench::tamamla(uyu(40), "boyama");
    (tur % 2 ? paylasimGrupsuz : paylasim).ekle(n);
    if (tur % 2 == 0)
      haritadaki = ekran.gruplar().size();
  }

  const double r = ortanca(referans.ara), rc = ortanca(referans.cpu);
  const auto satir = [&](const char *ad, const Olcum &o) {
    const double a = ortanca(o.ara), c = ortanca(o.cpu);
    std::printf("  %-34s en uzun duraklama %6.2f ms (oran %.2f×, hedef ≤ 1.5×; kare 16.7 ms %s)   CPU %6.2f ms "
                "(oran %.2f×)\n",
                ad, a, a / r, a <= 16.7 ? "içinde" : "AŞILDI", c, c / rc);
  };
  std::printf("grup satırları: %d grup (%d etkin, %d kapalı) × %d üye, %d eşli cihaz, %d tur ortancası\n", kGrup,
              kAktif, kGrup - kAktif, kUye, kCihaz, kTur);
  std::printf("  %-34s en uzun duraklama %6.2f ms                                         CPU %6.2f ms\n",
              "QListView + QStringListModel (100)", r, rc);
  satir("rehber, bir teslimden", dizin);
  satir("paylaşım ekranı yüklemesi", paylasim);
  // The screen draws a cover for each of the 300 devices, which the 100-title list does not:
  // the floor the group map sits on is the same screen without groups.
  const double pg = ortanca(paylasimGrupsuz.ara), pgc = ortanca(paylasimGrupsuz.cpu);
  std::printf("  %-34s en uzun duraklama %6.2f ms: gruplu / grupsuz %.2f×   CPU %6.2f ms: %.2f×\n",
              "aynı ekran, aynı cihazlar, grupsuz", pg, ortanca(paylasim.ara) / pg, pgc, ortanca(paylasim.cpu) / pgc);
  std::printf("  paylaşım haritasında %zu grup (etkin olanlar, eşli üyeleriyle)\n", haritadaki);
  return 0;
}
