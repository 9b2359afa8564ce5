// First paint of the access history with 400 records (each with up to five detail
// lines whose items are in the database with a thumbnail, so the first paint also asks
// for the visible rows' strips) against a plain QListView of the same 400 titles over a
// QStringListModel, both 720 × 900 and shown as windows, in the same run. Each side is
// built, shown and painted 15 times, alternating; the time runs from the construction
// to the end of the first paint of the list's viewport that shows the 400 rows. Prints
// both medians and their ratio (history / plain).

#include "olay_dongusu.h"

#include "ekranlar/cihazlar/erisim_gecmisi_ekrani.h"
#include "l10n/app_l10n.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "servisler/senkron/aktarim_kuyrugu.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kKayit = 400, kTekrar = 15;

// Notes the end of the first paint of `hedef` once `hazir` holds: the paint event is
// seen before it is handled, so the moment is taken on the loop's next turn.
struct IlkCizim : QObject {
  QElapsedTimer *saat = nullptr;
  std::function<bool()> hazir;
  double bitisMs = -1;
  bool goruldu = false;
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint && !goruldu && hazir()) {
      goruldu = true;
      QTimer::singleShot(0, this, [this] { bitisMs = saat->nsecsElapsed() / 1e6; });
    }
    return false;
  }
};

double _olc(const std::function<QWidget *()> &yap, const std::function<QListView *(QWidget *)> &liste,
            const std::function<bool(QWidget *)> &hazir) {
  QElapsedTimer t;
  t.start();
  QWidget *w = yap();
  IlkCizim c;
  c.saat = &t;
  c.hazir = [&] { return hazir(w); };
  liste(w)->viewport()->installEventFilter(&c);
  w->resize(720, 900);
  w->show();
  bench::bekleKadar([&] { return c.bitisMs >= 0; }, "erisim_gecmisi");
  const double ms = c.bitisMs;
  liste(w)->viewport()->removeEventFilter(&c);
  delete w;
  // The history's strip reads and decodes end before the next round.
  QElapsedTimer bos;
  bos.start();
  while (bos.elapsed() < 150)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  return ms;
}

double _medyan(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir ev;
  bench::evKur(ev);
  QApplication uygulama(argc, argv);
  bench::tamamla(AppL10n::dilDegistir(AppDil::fromKod(QStringLiteral("tr")).value()));

  // 400 fresh records of five devices; every record's details name items of the database.
  const QString resim = ev.path() + QStringLiteral("/k.jpg");
  QImage(640, 480, QImage::Format_RGB32).save(resim);
  Veritabani db(ev.path() + QStringLiteral("/kavilo.sqlite"));
  std::vector<OgelerCompanion> ogeler;
  QList<IletisimLogKaydi> kayitlar;
  const qint64 simdi = QDateTime::currentMSecsSinceEpoch();
  const QStringList cihazlar{QStringLiteral("Salon"), QStringLiteral("Ofis"), QStringLiteral("Telefon"),
                             QStringLiteral("Tablet"), QStringLiteral("Dizüstü")};
  QStringList basliklar;
  for (int i = 0; i < kKayit; ++i) {
    IletisimLogKaydi k;
    k.id = QStringLiteral("k%1").arg(i);
    k.cihazAd = cihazlar[i % cihazlar.size()];
    k.tur = LogTur(i % kLogTurSayisi);
    k.yon = i % 2 ? LogYon::gonder : LogYon::indir;
    k.tarihMs = simdi - qint64(i) * 60'000;
    k.ogeSayisi = i % 6;
    k.boyut = qint64(i) * 123'457;
    k.dosyaTuru = QStringLiteral("jpg");
    for (int d = 0; d < i % 6; ++d) {
      const QString uuid = QStringLiteral("u%1_%2").arg(i).arg(d);
      k.detaylar << ErisimDetay{QStringLiteral("IMG_%1_%2.jpg").arg(i).arg(d), QStringLiteral("yedeklendi"), 4096,
                                uuid};
      OgelerCompanion o =
          OgelerCompanion::insert(uuid, QStringLiteral("/f"), uuid + QStringLiteral(".jpg"), QStringLiteral("foto"),
                                  QDateTime::currentDateTime(), QDateTime::currentDateTime());
      o.thumbnailYolu = resim;
      ogeler.push_back(o);
    }
    kayitlar << k;
    basliklar << k.cihazAd + QStringLiteral(" · ") + logTurEtiketi(k.tur, k.yon);
  }
  bench::tamamla(db.ogeler().ogeleriTopluKaydet(std::move(ogeler)));
  const QString logYolu = ev.path() + QStringLiteral("/iletisim_loglari.json");
  {
    QFile f(logYolu);
    if (!f.open(QIODevice::WriteOnly) || f.write(IletisimLogServisi::dosyaMetni(0, 0, kayitlar)) <= 0)
      qFatal("günlük dosyası yazılamadı");
  }
  IletisimLogServisi log(logYolu);
  bench::tamamla(log.yukle());
  if (log.kayitlar().deger().size() != kKayit)
    qFatal("günlük %lld kayıt okudu", static_cast<long long>(log.kayitlar().deger().size()));
  AktarimKuyrugu kuyruk(nullptr);
  QStringListModel duzModel(basliklar);

  std::vector<double> gecmis, duz;
  for (int i = 0; i < kTekrar; ++i) {
    gecmis.push_back(
        _olc([&]() -> QWidget * { return new ErisimGecmisiEkrani(&db, nullptr, &log, &kuyruk); },
             [](QWidget *w) { return static_cast<ErisimGecmisiEkrani *>(w)->liste(); },
             [](QWidget *w) { return static_cast<ErisimGecmisiEkrani *>(w)->model()->rowCount() == kKayit; }));
    duz.push_back(_olc(
        [&]() -> QWidget * {
          auto *v = new QListView;
          v->setModel(&duzModel);
          return v;
        },
        [](QWidget *w) { return static_cast<QListView *>(w); },
        [](QWidget *w) { return static_cast<QListView *>(w)->model()->rowCount() == kKayit; }));
  }
  const double g = _medyan(gecmis), d = _medyan(duz);
  std::printf("erişim geçmişi ilk kare (%d kayıt): %.2f ms; düz QListView (%d başlık): %.2f ms; oran %.2f× "
              "(hedef ≤ 3×)\n",
              kKayit, g, kKayit, d, g / d);
  return 0;
}
