/*
 * Runs the refresh as one coroutine that awaits its steps in sequence, with a static flag that
 * turns away a second run. Steps owned by other services are static hooks, tested just before use.
 * The screen can be destroyed while the coroutine is suspended, so its pointer is checked again
 * before later steps. A separate helper builds an item straight from a file's status.
 */
#include "indeks/tam_yenileme_servisi.h"

#include "indeks/indeksleyici_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QFileInfo>
#include <QSet>

namespace kavilo {

using namespace Qt::StringLiterals;

std::function<QCoro::Task<void>()> TamYenilemeServisi::baglantilariSorgula;
std::function<QCoro::Task<void>(Cihaz, QPointer<QObject>)> TamYenilemeServisi::manuelYedekle;
std::function<QCoro::Task<void>()> TamYenilemeServisi::uzakIndeksleriTazele;

namespace {

void _yokBirKez(const QString &ne) {
  // Shared by all calls without a lock, so calls must not run concurrently.
  static QSet<QString> yazilan;
  if (yazilan.contains(ne))
    return;
  yazilan.insert(ne);
  qInfo().noquote() << u"TamYenileme: "_s + ne + u" yok; bu adım atlanıyor."_s;
}

// Resets the running flag however the refresh ends.
struct CalisiyorBayragi {
  ~CalisiyorBayragi() { TamYenilemeServisi::calisiyor().ayarla(false); }
};

} // namespace

Gozlenebilir<bool> &TamYenilemeServisi::calisiyor() {
  static Gozlenebilir<bool> deger(false);
  return deger;
}

QCoro::Task<void> TamYenilemeServisi::calistir(QPointer<QObject> ekran, Veritabani &db,
                                               IndeksleyiciServisi &indeksleyici) {
  if (calisiyor().deger())
    co_return;
  calisiyor().ayarla(true);
  // Created after the early return above, so a call that is turned away cannot clear the flag of
  // the run in progress.
  CalisiyorBayragi bayrak;
  if (baglantilariSorgula) {
    auto sorgu = baglantilariSorgula();
    co_await sorgu;
  } else {
    _yokBirKez(u"bağlantı sorgusu"_s);
  }
  auto tarama = indeksleyici.tumunuTara();
  co_await tarama;
  if (!ekran)
    co_return;
  auto cihazGorevi = db.cihazlar().tumCihazlar();
  const std::vector<Cihaz> cihazlar = co_await cihazGorevi;
  for (const Cihaz &c : cihazlar) {
    if (c.eslesmeKoptu || c.katman == 2) // friends get no backups
      continue;
    if (!ekran)
      co_return;
    if (!manuelYedekle) {
      _yokBirKez(u"elle yedekleme"_s);
      // An unset hook is unset for every device, so the loop ends but the remote-index step still
      // runs.
      break;
    }
    auto yedek = manuelYedekle(c, ekran);
    co_await yedek;
  }
  if (!ekran)
    co_return;
  if (uzakIndeksleriTazele) {
    auto tazele = uzakIndeksleriTazele();
    co_await tazele;
  } else {
    _yokBirKez(u"uzak indeks tazeleme"_s);
  }
}

Oge sentetikOge(const QString &yol, const QString &tur) {
  const QFileInfo bilgi(yol);
  Oge o;
  o.uuid = u"gezgin:"_s + yol;
  o.klasorYolu = bilgi.absolutePath();
  o.dosyaAdi = bilgi.fileName();
  o.tur = tur;
  o.boyut = bilgi.exists() ? bilgi.size() : 0;
  o.tarih = bilgi.lastModified();
  o.orijinalYerelMi = true;
  o.guncelleme = o.tarih;
  o.silindi = false;
  // The scan plans skip a missing thumbnail when this field equals the file's size; -1 matches no
  // real size.
  o.thumbHataBoyut = -1;
  o.faststart = -1;
  return o;
}

} // namespace kavilo
