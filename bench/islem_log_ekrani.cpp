// The operation log and the element inspector, each against a plain form of the same work
// in the same process, on the offscreen platform:
//
// 1. The report of 1 500 records (200 errors in 20 groups) against joining their 1 500
//    timeline lines (the time label, the level, the tag and the text of each). Median of
//    15. Aim ≤ 3×.
// 2. One typed character in the log screen's search over 1 500 records, until its list
//    has painted, against `QSortFilterProxyModel` over a `QStringListModel` of the same
//    messages under a plain `QListView` of the same size. Median of 30. Aim ≤ 2×.
// 3. The UI loop's longest stall while the screen is shown and 100 records a second
//    arrive for 3 s. Aim < 16.7 ms.
// 4. The inspector's analysis of a press on a tree of about 2 000 widgets against a bare
//    `childAt` and parent walk to the content widget, each first every other round. Median
//    of 200. Aim ≤ 3×. Beside it,
//    the subtree from the seventh widget up the chain (here the content widget: up to
//    2 000 lines), which the sheet lists when it is opened, against a bare listing of the
//    same subtree.

#include "olay_dongusu.h"

#include "ekranlar/tani/gecici_islem_log_ekrani.h"
#include "l10n/app_l10n.h"
#include "servisler/log/gecici_islem_log_servisi.h"
#include "servisler/log/islem_log_raporu.h"
#include "widgets/tani/tani_katman_gosterici.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kKayit = 1500, kHata = 200, kHataGrubu = 20;

double ortanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// 1 500 records, newest first: every 7th and a half is one of 20 errors, with a stack.
QList<IslemLogKaydi> kayitlar() {
  QList<IslemLogKaydi> c;
  const qint64 bas = QDateTime(QDate(2026, 12, 1), QTime(9, 0)).toMSecsSinceEpoch() * 1000;
  int hata = 0;
  for (int i = 0; i < kKayit; ++i) {
    IslemLogKaydi k;
    k.zamanUs = bas + qint64(i) * 731'000;
    if (hata < kHata && i % (kKayit / kHata) == 3) {
      const int g = hata++ % kHataGrubu;
      k.seviye = IslemLogSeviye::hata;
      k.etiket = QStringLiteral("FrameworkError");
      k.mesaj = QStringLiteral("Beklenmeyen durum %1: dizin dışı erişim").arg(g);
      k.ekVeri = QStringLiteral("#0 kavilo::GaleriModeli::veri\n#1 QAbstractItemView::paint\n#2 main");
    } else if (i % 5 == 0) {
      k.seviye = IslemLogSeviye::performans;
      k.etiket = QStringLiteral("perf");
      k.mesaj = QStringLiteral("küçük resim %1 hazır").arg(i);
      k.sureMs = 120 + i % 700;
    } else if (i % 3 == 0) {
      k.seviye = IslemLogSeviye::islem;
      k.etiket = QStringLiteral("ekran");
      k.mesaj = QStringLiteral("Ekran %1 açıldı").arg(i % 40);
    } else {
      k.seviye = IslemLogSeviye::bilgi;
      k.etiket = QStringLiteral("debugPrint");
      k.mesaj = QStringLiteral("eşitleme adımı %1: %2 öğe işlendi").arg(i).arg(i * 7 % 1000);
    }
    c.append(k);
  }
  std::reverse(c.begin(), c.end());
  return c;
}

// The widget tree of the inspector: 10 panels of 10 rows of 20 labels, in layouts.
QWidget *agacKur(QWidget *kok) {
  auto *dis = new QVBoxLayout(kok);
  QWidget *hedef = nullptr;
  for (int p = 0; p < 10; ++p) {
    auto *panel = new QWidget(kok);
    panel->setObjectName(QStringLiteral("panel%1").arg(p));
    auto *pd = new QVBoxLayout(panel);
    pd->setContentsMargins(0, 0, 0, 0);
    for (int s = 0; s < 10; ++s) {
      auto *satir = new QWidget(panel);
      auto *izgara = new QGridLayout(satir);
      izgara->setContentsMargins(0, 0, 0, 0);
      for (int e = 0; e < 20; ++e) {
        auto *l = new QLabel(QStringLiteral("%1").arg(e), satir);
        izgara->addWidget(l, 0, e);
        if (p == 7 && s == 6 && e == 13)
          hedef = l;
      }
      pd->addWidget(satir);
    }
    dis->addWidget(panel);
  }
  return hedef;
}

// The bare form of the subtree the analysis lists: class and object names, two spaces a
// level, eight levels, at most 2 000 lines.
void duzAgacListesi(const QWidget *w, int derinlik, QString &cikti, int &satir) {
  if (satir >= 2000)
    return;
  cikti += QString(derinlik * 2, u' ') + QString::fromLatin1(w->metaObject()->className()) + u'-' + w->objectName() +
           u'\n';
  ++satir;
  if (derinlik >= 8)
    return;
  for (const QObject *c : w->children())
    if (c->isWidgetType())
      duzAgacListesi(static_cast<const QWidget *>(c), derinlik + 1, cikti, satir);
}

} // namespace

int main(int argc, char **argv) {
  qInstallMessageHandler([](QtMsgType tur, const QMessageLogContext &, const QString &m) {
    if (tur != QtInfoMsg && tur != QtDebugMsg)
      std::fprintf(stderr, "%s\n", qPrintable(m));
  });
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir ev;
  bench::evKur(ev);
  QApplication uygulama(argc, argv);
  bench::tamamla(AppL10n::dilDegistir(AppDil::fromKod(QStringLiteral("tr")).value()));
  const QList<IslemLogKaydi> liste = kayitlar();

  // 1. The report.
  IslemLogRaporBaglami baglam;
  baglam.simdi = QDateTime::currentDateTime();
  baglam.platform = QStringLiteral("linux Debian GNU/Linux 12 (bookworm)");
  baglam.kayitAktif = true;
  baglam.toplam = kKayit;
  baglam.durum = QStringLiteral("resumed");
  std::vector<double> rapor, satirlar;
  qsizetype uzunluk = 0, duzUzunluk = 0;
  for (int i = 0; i < 15; ++i) {
    QElapsedTimer t;
    t.start();
    const QString r = islemLogRaporu(liste, baglam);
    rapor.push_back(t.nsecsElapsed() / 1e6);
    uzunluk = r.size();
    t.restart();
    QStringList s;
    s.reserve(liste.size());
    for (const IslemLogKaydi &k : liste)
      s << islemLogSaatEtiketi(k.zaman()) + u' ' + islemLogSeviyeAdi(k.seviye) + u' ' + k.etiket + QStringLiteral(": ") +
               k.mesaj;
    const QString d = s.join(u'\n');
    satirlar.push_back(t.nsecsElapsed() / 1e6);
    duzUzunluk = d.size();
  }
  std::printf("rapor, %d kayıt (%d hata, %d grup; %lld karakter): kavilo %.2f ms, %d zaman çizelgesi satırının "
              "birleştirilmesi %.2f ms (%lld karakter), oran %.2f× (hedef ≤ 3×)\n",
              kKayit, kHata, kHataGrubu, static_cast<long long>(uzunluk), ortanca(rapor), kKayit, ortanca(satirlar),
              static_cast<long long>(duzUzunluk), ortanca(rapor) / ortanca(satirlar));

  // 2. One typed character.
  GeciciIslemLogServisi::testIcinKareIzleme(false);
  GeciciIslemLogServisi::kaydiBaslat();
  for (auto i = liste.crbegin(); i != liste.crend(); ++i)
    GeciciIslemLogServisi::kaydet(i->etiket, i->mesaj, i->seviye, i->ekVeri, i->sureMs);
  GeciciIslemLogServisi::bekleyenleriIsle();
  const int kayitli = int(GeciciIslemLogServisi::kayitlar().deger() ? GeciciIslemLogServisi::kayitlar().deger()->size()
                                                                    : 0);
  GeciciIslemLogEkrani ekran;
  ekran.resize(720, 1000);
  ekran.show();
  QStringList mesajlar;
  for (const IslemLogKaydi &k : liste)
    mesajlar << k.mesaj;
  QStringListModel duzModel(mesajlar);
  QSortFilterProxyModel suzgec;
  suzgec.setSourceModel(&duzModel);
  suzgec.setFilterCaseSensitivity(Qt::CaseInsensitive);
  QListView duzListe;
  duzListe.setModel(&suzgec);
  duzListe.setUniformItemSizes(true);
  duzListe.resize(720, 1000);
  duzListe.show();
  QApplication::processEvents();
  const QStringList harfler{"e", "a", "i", "ş", "7", "h", "k", "ö", "d", "m"};
  std::vector<double> bizim, onlarin;
  int gorunen = 0, duzGorunen = 0;
  for (int i = 0; i < 30; ++i) {
    const QString h = harfler[i % harfler.size()];
    ekran.aramaAlani()->clear();
    suzgec.setFilterFixedString(QString());
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    ekran.aramaAlani()->setText(h);
    ekran.liste()->viewport()->repaint();
    bizim.push_back(t.nsecsElapsed() / 1e6);
    gorunen = int(ekran.gorunenler().size());
    t.restart();
    suzgec.setFilterFixedString(h);
    duzListe.viewport()->repaint();
    onlarin.push_back(t.nsecsElapsed() / 1e6);
    duzGorunen = suzgec.rowCount();
  }
  std::printf("arama, bir harf, %d kayıt (son harfte %d / %d satır kaldı): kavilo %.3f ms, QSortFilterProxyModel "
              "%.3f ms, oran %.2f× (hedef ≤ 2×)\n",
              kayitli, gorunen, duzGorunen, ortanca(bizim), ortanca(onlarin), ortanca(bizim) / ortanca(onlarin));

  // 3. Records arriving while the screen is shown; the same 3 s with none arriving beside
  // it, for what the machine itself stalls.
  ekran.aramaAlani()->clear();
  double enUzun = 0, bostaEnUzun = 0;
  int gelen = 0;
  for (const bool kayitGelir : {false, true}) {
    QElapsedTimer son;
    son.start();
    QTimer nabiz;
    nabiz.setTimerType(Qt::PreciseTimer);
    nabiz.setInterval(1);
    QObject::connect(&nabiz, &QTimer::timeout, [&] {
      enUzun = std::max(enUzun, son.nsecsElapsed() / 1e6);
      son.restart();
    });
    QTimer kaynak;
    kaynak.setTimerType(Qt::PreciseTimer);
    kaynak.setInterval(10);
    QObject::connect(&kaynak, &QTimer::timeout, [&] {
      GeciciIslemLogServisi::kaydet(QStringLiteral("debugPrint"), QStringLiteral("gelen kayıt %1").arg(gelen++),
                                    IslemLogSeviye::bilgi);
    });
    QEventLoop dongu;
    QTimer::singleShot(3000, &dongu, &QEventLoop::quit);
    nabiz.start();
    if (kayitGelir)
      kaynak.start();
    son.restart();
    dongu.exec();
    if (!kayitGelir) {
      bostaEnUzun = enUzun;
      enUzun = 0;
    }
  }
  std::printf("saniyede 100 kayıt gelirken (3 s, %d kayıt) ekranın olay döngüsünün en uzun takılması %.2f ms "
              "(hedef < 16.7 ms); kayıt gelmezken %.2f ms\n",
              gelen, enUzun, bostaEnUzun);
  GeciciIslemLogServisi::kaydiDurdur();

  // 4. The inspector.
  QWidget kok;
  kok.resize(1600, 1200);
  QWidget *hedef = agacKur(&kok);
  kok.show();
  QApplication::processEvents();
  const int adet = int(kok.findChildren<QWidget *>().size()) + 1;
  const QPoint nokta = hedef->mapTo(&kok, hedef->rect().center());
  std::vector<double> analiz, yurume, agacAnaliz, listeli;
  QString ad;
  int zincir = 0, agacSatiri = 0;
  for (int i = 0; i < 200; ++i) {
    // Each goes first every other round: the round's listings below leave the caches
    // cold for whichever runs first.
    QElapsedTimer t;
    std::optional<KatmanAnalizi> a;
    QStringList adlar;
    const auto analizEt = [&] {
      t.start();
      a = tani::analizEt(&kok, nokta);
      analiz.push_back(t.nsecsElapsed() / 1e6);
    };
    const auto yuru = [&] {
      t.start();
      adlar.clear();
      for (QWidget *w = kok.childAt(nokta); w && w != &kok; w = w->parentWidget())
        adlar << QString::fromLatin1(w->metaObject()->className()) + u'-' + w->objectName();
      yurume.push_back(t.nsecsElapsed() / 1e6);
    };
    if (i % 2) {
      analizEt();
      yuru();
    } else {
      yuru();
      analizEt();
    }
    if (a)
      ad = a->dokunulan;
    zincir = int(adlar.size());
    // The subtree as the sheet's "Detay göster" lists it (the chain is shorter than
    // seven, so it starts at the content widget), against a bare listing of the same.
    t.restart();
    if (a)
      agacSatiri = int(a->altAgac().count(u'\n')) + 1;
    agacAnaliz.push_back(t.nsecsElapsed() / 1e6);
    t.restart();
    QString agac;
    int satir = 0;
    duzAgacListesi(&kok, 0, agac, satir);
    listeli.push_back(t.nsecsElapsed() / 1e6);
  }
  std::printf("denetçi, %d widget (dokunulan %s, zincir %d): analiz %.4f ms, childAt ve ebeveyn yürüyüşü %.4f ms, "
              "oran %.2f× (hedef ≤ 3×); alt ağaç (%d satır, açılınca) %.3f ms, yalın listesi %.3f ms, oran %.2f×\n",
              adet, qPrintable(ad), zincir, ortanca(analiz), ortanca(yurume), ortanca(analiz) / ortanca(yurume),
              agacSatiri, ortanca(agacAnaliz), ortanca(listeli), ortanca(agacAnaliz) / ortanca(listeli));
  return 0;
}
