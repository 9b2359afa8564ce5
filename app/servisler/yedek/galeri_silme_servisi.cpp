#include "servisler/yedek/galeri_silme_servisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "servisler/aktarim_olaylari.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "servisler/senkron/senkron_hedef_servisi.h"
#include "servisler/yedek/yedek_uzlastirma_servisi.h"
#include "veritabani/kayitlar.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

int &_suren() {
  static int n = 0;
  return n;
}

// Lets go of `ogeler` on the worker pool: releasing thousands of records (each a
// handful of strings) costs the UI thread a frame.
void _iscideBirak(std::vector<Oge> ogeler) {
  (void)QtConcurrent::run([o = std::move(ogeler)] {});
}

} // namespace

int GaleriSilmeServisi::surenSayisi() { return _suren(); }

QCoro::Task<QStringList> GaleriSilmeServisi::sil(Veritabani &db, std::vector<Oge> ogeler, QString metin) {
  struct Sayac {
    Sayac() { ++_suren(); }
    ~Sayac() { --_suren(); }
  } sayac;
  auto gecikme = bekle(kGecikmeMs);
  co_await gecikme;
  const int toplam = static_cast<int>(ogeler.size());
  const bool buyuk = toplam > kIlerlemeEsigi;
  if (buyuk)
    aktarim::islem().ayarla(AktarimIslemi{metin, 0, toplam});
  OgeSilmeSecenekleri secenek;
  if (buyuk)
    secenek.ilerleme = [metin](qint64 tamam, qint64 hepsi) {
      if (tamam == hepsi || tamam % 10 == 0)
        aktarim::islem().ayarla(AktarimIslemi{metin, static_cast<int>(tamam), static_cast<int>(hepsi)});
    };
  QStringList kalanlar;
  try {
    auto silme = ogeleriSilDosyayla(db, ogeler, std::move(secenek));
    kalanlar = co_await silme;
  } catch (const std::exception &e) {
    qWarning().noquote() << u"Toplu silme hata: "_s + QString::fromUtf8(e.what());
  } catch (...) {
    qWarning().noquote() << u"Toplu silme hata: bilinmeyen"_s;
  }
  if (buyuk)
    aktarim::islem().ayarla(std::nullopt);

  // What stayed on disk is live again: it is neither logged nor spread. Sorting
  // thousands of records, and letting go of them, is done on a worker: on the UI thread
  // it took more than a frame.
  struct Ayrim {
    QStringList anahtarlar;     // deleted, in the given order
    std::vector<Oge> yayilacak; // deleted and this device's own
    qint64 boyut = 0;
    qsizetype kalanSayisi = 0;
  };
  auto ayirma = isciyeVer([ogeler = std::move(ogeler), kalanlar = std::move(kalanlar)]() mutable {
    const QSet<QString> kalan(kalanlar.begin(), kalanlar.end());
    Ayrim a;
    a.kalanSayisi = kalan.size();
    a.anahtarlar.reserve(qsizetype(ogeler.size()));
    for (Oge &o : ogeler) {
      if (kalan.contains(o.uuid))
        continue;
      a.boyut += o.boyut;
      a.anahtarlar << o.uuid;
      // A paired device's rows index the owner's files: their owner is never told.
      if (o.cihazId.isEmpty())
        a.yayilacak.push_back(std::move(o));
    }
    return a;
  });
  Ayrim ayrim = co_await ayirma;
  if (ayrim.kalanSayisi > 0)
    aktarim::olay(QString::number(ayrim.kalanSayisi) + u'/' + QString::number(toplam) + u" — "_s +
                      AppL10n::t(u"galeri_silme_kalan"_s),
                  true);
  QStringList anahtarlar = std::move(ayrim.anahtarlar);
  if (anahtarlar.isEmpty())
    co_return anahtarlar;

  arkaPlandaBaslat(IletisimLogServisi::instance.ekle(
                       u"KAVILO"_s, LogTur::silme, LogYon::gonder,
                       {.boyut = ayrim.boyut, .ogeSayisi = static_cast<qint64>(anahtarlar.size()), .sayacaYaz = false}),
                   u"GaleriSilme"_s);
  if (auto *uzlastirma = YedekUzlastirmaServisi::ornek(); uzlastirma && !ayrim.yayilacak.empty())
    arkaPlandaBaslat(uzlastirma->silmeyiYayToplu(std::move(ayrim.yayilacak)), u"GaleriSilme"_s);
  else
    _iscideBirak(std::move(ayrim.yayilacak));
  co_return anahtarlar;
}

void GaleriSilmeServisi::baslat(Veritabani &db, std::vector<Oge> ogeler, QString metin,
                                std::function<void(const QStringList &)> bitti) {
  if (ogeler.empty())
    return;
  arkaPlandaBaslat(
      [](Veritabani &db, std::vector<Oge> ogeler, QString metin,
         std::function<void(const QStringList &)> bitti) -> QCoro::Task<void> {
        auto is = sil(db, std::move(ogeler), std::move(metin));
        const QStringList silinen = co_await is;
        if (bitti)
          bitti(silinen);
      }(db, std::move(ogeler), std::move(metin), std::move(bitti)),
      u"GaleriSilme"_s);
}

QCoro::Task<void> GaleriSilmeServisi::bitisiBekle() {
  while (_suren() > 0) {
    auto an = QCoro::sleepFor(std::chrono::milliseconds(5));
    co_await an;
  }
}

} // namespace kavilo
