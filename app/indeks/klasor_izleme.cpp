// The folder watchers and the watchdog of the indexer.

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/indeksleyici_servisi.h"
#include "platform/klasor_izleyici.h"
#include "servisler/hazirlik_iptal.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace kavilo {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kErtelemeMs = 8'000;
constexpr qint64 kBekciAraligiMs = 60'000;
constexpr qint64 kBekciSiniriMs = 300'000;

} // namespace

QCoro::Task<void> IndeksleyiciServisi::_izlemeSenkronla() {
  // One update at a time; a call during one makes it look again when it is done.
  if (izlemeSenkronCalisiyor_) {
    izlemeSenkronTekrar_ = true;
    co_return;
  }
  izlemeSenkronCalisiyor_ = true;
  do {
    izlemeSenkronTekrar_ = false;
    auto guncelleme = _izlemeleriGuncelle();
    co_await guncelleme;
  } while (izlemeSenkronTekrar_);
  izlemeSenkronCalisiyor_ = false;
}

QCoro::Task<void> IndeksleyiciServisi::_izlemeleriGuncelle() {
  QSet<QString> yeni;
  try {
    auto klasorGorevi = db_.aktifKlasorler();
    const std::vector<Klasor> klasorler = co_await klasorGorevi;
    for (const Klasor &k : klasorler)
      if (QFileInfo(k.yol).isDir())
        yeni.insert(k.yol);
  } catch (...) {
    co_return; // the old set stays, so the next update tries again
  }
  if (yeni == izlenenKlasorler_)
    co_return;
  izlemeAbonelikleri_.clear();
  auto eskiler = std::move(izlemeler_);
  izlemeler_.clear();
  for (auto &e : eskiler) {
    auto iptal = e->iptal();
    co_await iptal;
  }
  eskiler.clear();
  for (const QString &yol : std::as_const(yeni)) {
    QString hata;
    std::unique_ptr<KlasorIzleyici> izleyici = KlasorIzleyici::baslat(yol, &hata);
    if (!izleyici)
      continue; // left unwatched; the next full scan still covers it
    izlemeAbonelikleri_.push_back(izleyici->olaylar().dinle(
        this, [this](const KlasorOlayi &olay) { _izlemeOlayi(olay); }, [](std::exception_ptr) {}));
    izlemeler_.push_back(std::move(izleyici));
  }
  izlenenKlasorler_ = yeni;
}

void IndeksleyiciServisi::_izlemeOlayi(const KlasorOlayi &olay) {
  if (olay.tur == KlasorOlayTuru::yenidenTaramaGerekli)
    qInfo().noquote() << u"İndeksleyici: izleyici değişiklik kaçırmış olabilir, tam tarama planlandı: "_s + olay.yol;
  else if (gizliDosyaOlayiMi(olay))
    return;
  if (!izlemeZamanlayici_)
    izlemeZamanlayici_ = saat().zamanlayiciYap();
  izlemeZamanlayici_->durdur();
  izlemeZamanlayici_->baslat(kErtelemeMs, false, [this] {
    if (taraniyor_) {
      // The running scan may already have passed the changed files: one more follows it.
      tamTaramaBekliyor_ = true;
      return;
    }
    arkaPlandaBaslat(tumunuTara(), u"İndeksleyici"_s);
  });
}

void IndeksleyiciServisi::_bekciyiBaslat() {
  if (bekci_)
    return;
  bekci_ = saat().zamanlayiciYap();
  bekci_->baslat(kBekciAraligiMs, true, [this] { _bekciTiki(); });
}

void IndeksleyiciServisi::_bekciTiki() {
  if (!mesgul()) {
    HazirlikIptal::nabiz();
    return;
  }
  const qint64 gecen = HazirlikIptal::sonIlerleme().msecsTo(saat().simdi());
  if (gecen <= kBekciSiniriMs)
    return;
  HazirlikIptal::nabiz();
  const QString neden = u"bekçi: "_s + QString::number(gecen / 60'000) + u" dk ilerleme yok"_s;
  arkaPlandaBaslat(zorlaDurdurVeYenidenBaslat(neden), u"İndeksleyici"_s);
}

} // namespace kavilo
