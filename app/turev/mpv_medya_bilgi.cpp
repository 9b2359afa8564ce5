#include "turev/mpv_medya_bilgi.h"

#include "cekirdek/saat.h"
#include "platform/mpv_oynatici.h"

#include <QDebug>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// A one-shot completion on the UI thread: tamamla() marks it done once; bekle() returns
// at once when done, else when it becomes done. Waiters resume from the event loop,
// never inside tamamla()'s caller.
class TekSeferlik final : public QObject {
  Q_OBJECT
public:
  bool bittiMi() const { return bitti_; }
  void tamamla() {
    if (bitti_)
      return;
    bitti_ = true;
    QMetaObject::invokeMethod(this, &TekSeferlik::tamamlandi, Qt::QueuedConnection);
  }
  // The object must outlive the wait (callers hold it by shared_ptr).
  QCoro::Task<void> bekle() {
    if (bitti_)
      co_return;
    co_await qCoro(this, &TekSeferlik::tamamlandi);
  }

signals:
  void tamamlandi();

private:
  bool bitti_ = false;
};

// Completes its one-shot when it goes out of scope: at the end of an operation, on its
// error and when the caller's task is dropped while suspended.
struct BitinceTamamla {
  std::shared_ptr<TekSeferlik> s;
  ~BitinceTamamla() { s->tamamla(); }
};

// The tail of the probe chain, for the whole process; starts out completed.
std::shared_ptr<TekSeferlik> &_sira() {
  static std::shared_ptr<TekSeferlik> sira = [] {
    auto s = std::make_shared<TekSeferlik>();
    s->tamamla();
    return s;
  }();
  return sira;
}

// The player's options: no window, no video or audio output, no playback until asked;
// nothing of the user's configuration, no scripts, no URL downloaders, no key bindings,
// no terminal, and nothing loaded beside the file itself. The probe reads only what it
// needs: no cache, and a packet queue of a few MiB whatever the file claims.
const std::vector<std::pair<QByteArray, QByteArray>> &_secenekler() {
  static const std::vector<std::pair<QByteArray, QByteArray>> s = [] {
    auto v = MpvOynatici::yalitimSecenekleri();
    v.insert(v.end(), {
      {"vo", "null"},
      {"ao", "null"},
      {"pause", "yes"},
      {"idle", "yes"},
      {"cache", "no"},
      {"demuxer-max-bytes", "4MiB"},
      {"demuxer-max-back-bytes", "0"},
    });
    return v;
  }();
  return s;
}

void _kaydet(const QString &yol, const QString &hata) {
  qInfo().noquote() << u"MpvMedyaBilgi.oku("_s + yol + u"): "_s + hata;
}

// Microseconds divided by 1000, toward zero; seconds as libmpv gives them.
qint64 _milisaniye(double saniye) {
  if (!(saniye > 0) || !std::isfinite(saniye))
    return 0;
  return std::llround(saniye * 1e6) / 1000;
}

} // namespace

QCoro::Task<MpvMedyaBilgiSonucu> MpvMedyaBilgi::sirala(std::function<QCoro::Task<MpvMedyaBilgiSonucu>()> islem) {
  auto onceki = _sira();
  auto benim = std::make_shared<TekSeferlik>();
  _sira() = benim;
  BitinceTamamla bitince{benim};
  auto sira = onceki->bekle();
  co_await std::move(sira);
  onceki.reset();
  auto g = islem();
  MpvMedyaBilgiSonucu sonuc = co_await std::move(g);
  co_return sonuc;
}

QCoro::Task<MpvMedyaBilgiSonucu> MpvMedyaBilgi::oku(QString yol) {
  return sirala([yol] { return yokla(yol); });
}

QCoro::Task<MpvMedyaBilgiSonucu> MpvMedyaBilgi::yokla(QString yol) {
  MpvMedyaBilgiSonucu sonuc;
  auto oynatici = std::make_unique<MpvOynatici>();

  // What the player has said so far; the first error wins.
  struct Durum {
    QString hata;
    double sure = 0;
  };
  auto durum = std::make_shared<Durum>();
  auto boyut = std::make_shared<TekSeferlik>();
  auto sureGeldi = std::make_shared<TekSeferlik>();
  auto hataVer = [durum, boyut, sureGeldi](QString hata) {
    if (durum->hata.isEmpty())
      durum->hata = std::move(hata);
    boyut->tamamla();
    sureGeldi->tamamla();
  };

  QString hata;
  bool basladi = oynatici->olustur(_secenekler(), &hata);
  if (basladi) {
    QObject::connect(oynatici.get(), &MpvOynatici::dosyaBitti, oynatici.get(), [hataVer](int neden, int kod) {
      if (kod != 0)
        hataVer(u"açılamadı: "_s + MpvOynatici::hataMetni(kod));
      else
        hataVer(u"dosya oynatıcıda açık kalmadı (neden %1)"_s.arg(neden));
    });
    QObject::connect(oynatici.get(), &MpvOynatici::yuklemeReddedildi, oynatici.get(),
                     [hataVer](const QString &k) { hataVer(u"yerel dosya dışında bir kaynak reddedildi: "_s + k); });
    QObject::connect(oynatici.get(), &MpvOynatici::kapaniyor, oynatici.get(),
                     [hataVer] { hataVer(u"oynatıcı kapandı"_s); });
    QObject::connect(oynatici.get(), &MpvOynatici::ozellikDegisti, oynatici.get(),
                     [durum, sureGeldi](const QByteArray &ad, const QVariant &deger) {
                       if (ad == "duration" && deger.toDouble() > 0) {
                         durum->sure = deger.toDouble();
                         sureGeldi->tamamla();
                       }
                     });
    // The video size: the first width above 0 (an absent one counts as 0).
    const QMetaObject::Connection genislik =
        QObject::connect(oynatici.get(), &MpvOynatici::ozellikDegisti, oynatici.get(),
                         [boyut](const QByteArray &ad, const QVariant &deger) {
                           if (ad == "width" && deger.toLongLong() > 0)
                             boyut->tamamla();
                         });
    basladi = oynatici->ozellikGozle("width", MpvOynatici::Bicim::tamsayi) &&
              oynatici->ozellikGozle("duration", MpvOynatici::Bicim::ondalik);
    if (!basladi)
      hata = u"özellikler gözlenemedi"_s;
    else
      basladi = oynatici->dosyaYukle(yol, &hata);

    if (basladi) {
      auto boyutSayaci = saat().zamanlayiciYap();
      boyutSayaci->baslat(boyutBeklemeMs, false, [boyut] { boyut->tamamla(); });
      auto b = boyut->bekle();
      co_await std::move(b);
      boyutSayaci->durdur();
      QObject::disconnect(genislik);

      if (durum->hata.isEmpty()) {
        durum->sure = std::max(durum->sure, oynatici->ondalikOzellik("duration").value_or(0.0));
        if (!(durum->sure > 0)) {
          auto sureSayaci = saat().zamanlayiciYap();
          sureSayaci->baslat(sureBeklemeMs, false, [sureGeldi] { sureGeldi->tamamla(); });
          auto s = sureGeldi->bekle();
          co_await std::move(s);
          sureSayaci->durdur();
        }
      }
      if (durum->hata.isEmpty())
        sonuc.sureMs = _milisaniye(durum->sure);
      else
        hata = durum->hata;
    }
  }

  QObject::disconnect(oynatici.get(), nullptr, nullptr, nullptr);
  auto k = oynatici->kapat();
  co_await std::move(k);
  oynatici.reset();
  if (!hata.isEmpty()) {
    _kaydet(yol, hata);
    sonuc.sureMs = 0;
  }
  co_return sonuc;
}

} // namespace kavilo

#include "mpv_medya_bilgi.moc"
