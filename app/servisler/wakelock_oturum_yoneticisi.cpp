/*
 * Keeps one display hold per registered screen and a single inactivity timer for all of them, in
 * one process-wide state. Registration, pointer activity and the application becoming active all
 * end in `etkilesimKaydet`, which takes or renews the holds and arms the timer. When the timer
 * fires, it either releases the holds or arms itself again for the time still left. Leaving the
 * foreground releases the holds but keeps the registrations, so activation can take them up again.
 */
#include "servisler/wakelock_oturum_yoneticisi.h"

#include "cekirdek/saat.h"
#include "platform/ekran_uyanik_tutucu.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

#include <map>
#include <memory>
#include <optional>

namespace kavilo {

namespace {

struct WakelockDurum {
  // the registered screens' keys and reasons; each reason's address is that screen's
  // holder with EkranUyanikTutucu (a map node stays where it is)
  std::map<QString, QString> aktifEkranlar;
  // The first is the last activity and decides when to give up; the second is the last renewal and
  // limits how often the holds are renewed.
  std::optional<qint64> sonEtkilesim, sonAcma; // monotonic ms
  std::unique_ptr<Zamanlayici> zamanlayici;
  bool acik = false;
  int yenileme = 0;
  bool yasamBagli = false;
};

WakelockDurum &wakelockDurum() {
  static WakelockDurum d;
  return d;
}

void wakelockAc() {
  WakelockDurum &d = wakelockDurum();
  if (!d.acik) {
    d.acik = true;
    // The binding must stay a reference: the address of the reason inside the map node identifies
    // the hold, and a copy's address would not match at release.
    for (const auto &[anahtar, sebep] : d.aktifEkranlar)
      EkranUyanikTutucu::ayarla(&sebep, true, sebep);
  } else {
    EkranUyanikTutucu::yenile(); // a refused ask is tried again at this renewal
  }
}

void wakelockKapat() {
  WakelockDurum &d = wakelockDurum();
  if (!d.acik)
    return;
  for (const auto &[anahtar, sebep] : d.aktifEkranlar)
    EkranUyanikTutucu::ayarla(&sebep, false);
  d.acik = false;
}

void zamanlayiciKur(qint64 ms);

void etkilesimsizlikSuresiDoldu() {
  WakelockDurum &d = wakelockDurum();
  if (!d.aktifEkranlar.empty() && d.sonEtkilesim) {
    // Activity between renewals moves only the time stamp, so the timer can fire early. Renewed at
    // 0 ms with a last movement at 1,500 ms, it fires at 600,000 ms, finds 598,500 ms elapsed and
    // is armed again for the remaining 1,500 ms.
    const qint64 gecen = saat().monotonMs() - *d.sonEtkilesim;
    if (gecen < WakelockOturumYoneticisi::kEtkilesimsizlikMs) {
      zamanlayiciKur(WakelockOturumYoneticisi::kEtkilesimsizlikMs - gecen);
      return;
    }
  }
  wakelockKapat();
}

void zamanlayiciKur(qint64 ms) {
  WakelockDurum &d = wakelockDurum();
  d.zamanlayici = saat().zamanlayiciYap();
  // the callback may replace this timer: both clocks allow that while it fires
  d.zamanlayici->baslat(ms, false, &etkilesimsizlikSuresiDoldu);
}

void yasamDongusuneBaglan() {
  WakelockDurum &d = wakelockDurum();
  auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
  // The flag is set only once an application object exists, so a registration made before that
  // leaves the connection to a later one, and repeated registrations do not connect twice.
  if (d.yasamBagli || app == nullptr)
    return;
  d.yasamBagli = true;
  QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                   &WakelockOturumYoneticisi::uygulamaYasamDongusu);
}

} // namespace

void WakelockOturumYoneticisi::baslat(const QString &anahtar, const QString &sebep) {
  yasamDongusuneBaglan();
  WakelockDurum &d = wakelockDurum();
  // A key registered again keeps its first reason and its single hold, so one `durdur` ends it
  // however often it was opened.
  const auto [yer, yeni] = d.aktifEkranlar.try_emplace(anahtar, sebep);
  if (yeni && d.acik) // held already: this screen holds it too, so the first to close keeps it
    EkranUyanikTutucu::ayarla(&yer->second, true, yer->second);
  etkilesimKaydet();
}

void WakelockOturumYoneticisi::durdur(const QString &anahtar) {
  WakelockDurum &d = wakelockDurum();
  if (const auto yer = d.aktifEkranlar.find(anahtar); yer != d.aktifEkranlar.end()) {
    // The release comes before the erase because the hold's address dies with the map node.
    if (d.acik)
      EkranUyanikTutucu::ayarla(&yer->second, false);
    d.aktifEkranlar.erase(yer);
  }
  if (!d.aktifEkranlar.empty()) {
    // Closing one screen counts as activity for those still open.
    etkilesimKaydet();
    return;
  }
  d.zamanlayici.reset();
  d.sonEtkilesim.reset();
  d.sonAcma.reset();
  // The last screen's hold was released above and the map is empty, so this only clears the flag.
  wakelockKapat();
}

void WakelockOturumYoneticisi::etkilesimKaydet() {
  WakelockDurum &d = wakelockDurum();
  if (d.aktifEkranlar.empty())
    return;
  const qint64 simdi = saat().monotonMs();
  // Renews on the first activity, once 2,000 ms have passed since the last renewal, or whenever
  // the holds were given up. In between, a stream of mouse moves costs one time stamp each and
  // leaves the timer alone.
  if (!d.sonAcma || simdi - *d.sonAcma >= kYenilemeAraligiMs || !d.acik) {
    d.sonAcma = simdi;
    d.sonEtkilesim = simdi;
    ++d.yenileme;
    wakelockAc();
    zamanlayiciKur(kEtkilesimsizlikMs);
    return;
  }
  d.sonEtkilesim = simdi;
}

void WakelockOturumYoneticisi::uygulamaYasamDongusu(Qt::ApplicationState durum) {
  WakelockDurum &d = wakelockDurum();
  if (durum == Qt::ApplicationActive) {
    if (!d.aktifEkranlar.empty())
      etkilesimKaydet();
    return;
  }
  d.zamanlayici.reset();
  wakelockKapat();
}

bool WakelockOturumYoneticisi::acikMi() { return wakelockDurum().acik; }

int WakelockOturumYoneticisi::yenilemeSayisi() { return wakelockDurum().yenileme; }

bool WakelockOturumYoneticisi::zamanlayiciVar() {
  const WakelockDurum &d = wakelockDurum();
  return d.zamanlayici && d.zamanlayici->aktifMi();
}

// Being a child of the target, the filter ends with it. It is installed on the application because
// a filter on the target alone would not see events delivered to its children.
WakelockEtkilesimSarici::WakelockEtkilesimSarici(QObject *hedef) : QObject(hedef), hedef_(hedef) {
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->installEventFilter(this);
}

WakelockEtkilesimSarici::~WakelockEtkilesimSarici() {
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->removeEventFilter(this);
}

bool WakelockEtkilesimSarici::eventFilter(QObject *nesne, QEvent *olay) {
  switch (olay->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseMove:
  case QEvent::Wheel:
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TabletPress:
  case QEvent::TabletMove:
    // Walks up the parents, so an event on a nested child counts and one in another window does
    // not.
    for (QObject *o = nesne; o != nullptr; o = o->parent())
      if (o == hedef_) {
        WakelockOturumYoneticisi::etkilesimKaydet();
        break;
      }
    break;
  default:
    break;
  }
  return false;
}

} // namespace kavilo
