// The viewer's pages of a paired device's image or document with no copy here (members of
// MedyaGoruntuleyiciEkrani):
// - an image: a neighbour waits under a ring; the current page looks its device up once,
//   then over the LAN downloads the file at once, else shows the SD copy (fetched over
//   the internet sync's data channel into resim_sd_indirilen, once per item) with
//   pull-to-refresh, or the SD error card, and the HD/SD pill; HD downloads the file over
//   the SD copy; once the file is here the page is the local image page;
// - a document: a confirmation above 10 MiB, then the download, then the local page;
// - a failed download waits in a retry block until tapped.
// Pending results are kept per key before they complete, so a page built again, left or
// come back to never starts the same work twice; a result whose key was let go (a retry)
// since is dropped, as is every result once the viewer is gone.

#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"

#include "ekranlar/goruntuleyici/goruntuleyici_resim.h"
#include "ekranlar/goruntuleyici/goruntuleyici_video.h"
#include "ekranlar/goruntuleyici/uzak_sayfa_parcalari.h"
#include "ekranlar/goruntuleyici/uzak_tam_indirme.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/yedek/uzak_onbellek_yoneticisi.h"
#include "turev/goruntu_cozucu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/goruntuleyici/sayfa_gezici.h"
#include "widgets/goruntuleyici/yakinlastirilabilir_resim.h"
#include "widgets/ilerleme_halkasi.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

QColor uzakSaydam(QColor c, qreal a) {
  c.setAlphaF(a);
  return c;
}

// The SD copy as a zoomable picture, decoded on a worker at the width of local images;
// never at full resolution. A file that does not decode reports `bozuk`.
class SdResimGorunumu : public YakinlastirilabilirResim {
public:
  SdResimGorunumu(QString uuid, QString yol, int genislik, QColor arka, QColor on, std::function<void()> bozuk,
                  QWidget *ust)
      : YakinlastirilabilirResim(ust) {
    setObjectName(u"sdResim"_s);
    setFocusPolicy(Qt::NoFocus);
    renkAyarla(arka, on);
    QPointer<SdResimGorunumu> ben(this);
    auto is = [](QPointer<SdResimGorunumu> ben, QString uuid, QString yol, int genislik,
                 std::function<void()> bozuk) -> QCoro::Task<void> {
      auto g = isciyeVer([yol, genislik] {
        QString hata;
        QImage r = GoruntuCozucu::coz(yol, genislik, &hata);
        return std::pair{std::move(r), std::move(hata)};
      });
      auto [resim, hata] = co_await std::move(g);
      if (!ben)
        co_return;
      if (resim.isNull()) {
        qWarning().noquote() << u"HD[%1]: FileImage decode HATASI — %2 (%3 bayt): %4"_s.arg(uuid, yol)
                                    .arg(QFileInfo(yol).exists() ? QFileInfo(yol).size() : -1)
                                    .arg(hata);
        if (bozuk)
          bozuk();
        co_return;
      }
      ben->resimAyarla(std::move(resim));
    };
    arkaPlandaBaslat(is(ben, std::move(uuid), std::move(yol), genislik, std::move(bozuk)), u"MedyaGoruntuleyici"_s);
  }
};

} // namespace

bool MedyaGoruntuleyiciEkrani::resimHdIstenir(const QString &uuid) const { return video_->hdMi(uuid); }

void MedyaGoruntuleyiciEkrani::resimHdAyarla(const QString &uuid, bool hd) {
  if (video_->hdMi(uuid) == hd)
    return;
  video_->hdIsaretle(uuid, hd);
  uzakSayfalariYenile(uuid);
}

std::optional<double> MedyaGoruntuleyiciEkrani::uzakIndirmeYuzdesi(const QString &uuid) const {
  const auto it = indirmeler_.constFind(uuid);
  if (it == indirmeler_.cend() || it->bitti)
    return std::nullopt;
  return uzakIndirmeYuzdesi_.value(uuid, 0.0);
}

void MedyaGoruntuleyiciEkrani::uzakSayfalariYenile(const QString &uuid, const QString &cihazId) {
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  // After the current event: the tap that asked for it may come from the page itself.
  QTimer::singleShot(0, this, [ben, uuid, cihazId] {
    if (!ben)
      return;
    for (int i : ben->gezici_->kurulanlar()) {
      const Oge &o = ben->oge(i);
      // A device's answer concerns only the pages that wait for it (no playing video
      // or audio page of that device is built again).
      const QWidget *s = ben->gezici_->sayfa(i);
      const bool cihazBekliyor =
          !cihazId.isEmpty() && o.cihazId == cihazId && s && s->objectName() == QLatin1String("cihazBekleniyor");
      if ((!uuid.isEmpty() && o.uuid == uuid) || cihazBekliyor)
        ben->gezici_->yenidenKur(i);
    }
  });
}

// ---- Page elements ----

QWidget *MedyaGoruntuleyiciEkrani::halkaSayfasi(qreal alfa, const QString &ad, QWidget *ust) {
  auto *s = new UzakSayfa(arkaPlanRengi_, ust);
  s->setObjectName(ad);
  s->ortaEkle(new IlerlemeHalkasi(36, 3, uzakSaydam(onPlanRengi_, alfa)));
  return s;
}

QWidget *MedyaGoruntuleyiciEkrani::komsuSayfaBeklemede(QWidget *ust) {
  return halkaSayfasi(0.25, u"komsuBekleme"_s, ust);
}

QWidget *MedyaGoruntuleyiciEkrani::indirmeGostergesi(const QString &uuid, QWidget *ust) {
  auto *g = new IndirmeGostergesi(onPlanRengi_, uzakIndirmeYuzdesi_.value(uuid, 0.0), ust);
  g->setProperty("uuid", uuid);
  return g;
}

QWidget *MedyaGoruntuleyiciEkrani::hdSdDugmesi(const QString &uuid, QWidget *ust) {
  auto *d = new HdSdDugmesi(video_->hdMi(uuid), ust);
  connect(d, &HdSdDugmesi::tiklandi, this, [this, uuid] { resimHdAyarla(uuid, !video_->hdMi(uuid)); });
  return d;
}

QWidget *MedyaGoruntuleyiciEkrani::sdHataKarti(const Oge &o, QWidget *ust) {
  auto *k = new SdHataKarti(ust);
  connect(k, &SdHataKarti::tekrarDene, this, [this, o] { sdYenile(o); });
  connect(k, &SdHataKarti::hdIndir, this, [this, uuid = o.uuid] { resimHdAyarla(uuid, true); });
  return k;
}

// ---- The remote image page ----

MedyaGoruntuleyiciEkrani::CihazGelecegi MedyaGoruntuleyiciEkrani::cihazAl(const QString &cihazId) {
  if (const auto it = cihazGelecekleri_.constFind(cihazId); it != cihazGelecekleri_.cend())
    return *it;
  cihazGelecekleri_.insert(cihazId, {});
  auto is = [](QPointer<MedyaGoruntuleyiciEkrani> ben, Veritabani *db, QString cihazId) -> QCoro::Task<void> {
    std::optional<Cihaz> c;
    try {
      auto g = db->cihazlar().cihazGetir(cihazId);
      c = co_await std::move(g);
    } catch (const std::exception &h) { // an unreadable row is no device
      qWarning().noquote() << u"MedyaGoruntuleyici: cihaz okunamadı (%1): %2"_s.arg(cihazId, QString::fromUtf8(h.what()));
    }
    if (!ben)
      co_return;
    ben->cihazGelecekleri_[cihazId] = CihazGelecegi{true, std::move(c)};
    ben->uzakSayfalariYenile({}, cihazId);
  };
  arkaPlandaBaslat(is(QPointer<MedyaGoruntuleyiciEkrani>(this), &db_, cihazId), u"MedyaGoruntuleyici"_s);
  return {};
}

QWidget *MedyaGoruntuleyiciEkrani::uzakResimGoster(int indeks, QWidget *ust) {
  const Oge o = oge(indeks);
  // 1. Only the current page fetches anything.
  if (indeks != guncelIndex_)
    return komsuSayfaBeklemede(ust);
  // 2, 3. The owning device, looked up once.
  const CihazGelecegi c = cihazAl(o.cihazId);
  if (!c.bitti)
    return halkaSayfasi(0.55, u"cihazBekleniyor"_s, ust);
  if (!c.cihaz || c.cihaz->guvenToken.isEmpty())
    return bulunamadi(ust);
  // 4, 5. Over the LAN the file comes at once: no SD stage, no pill.
  if (uzak_indirme::lanUygunMu(o, *c.cihaz))
    return uzakOgeBekleniyor(indeks, ust);
  // 6. The SD copy (under the download when HD is wanted) and the pill.
  auto *s = new UzakSayfa(arkaPlanRengi_, ust);
  s->setObjectName(u"uzakResim"_s);
  if (video_->hdMi(o.uuid)) {
    s->dolguEkle(sdArkaPlan(o, s));
    QWidget *bekleme = uzakOgeBekleniyor(indeks, s);
    if (auto *u = qobject_cast<UzakSayfa *>(bekleme))
      u->arkaAyarla(Qt::transparent); // over the SD copy
    s->dolguEkle(bekleme);
  } else {
    s->dolguEkle(sdOnizlemeGoster(o, s));
  }
  s->yerlesikEkle(hdSdDugmesi(o.uuid, s), [](QSize sayfa, QSize p) {
    return QRect(sayfa.width() - 12 - p.width(), 8 + 40 + 8, p.width(), p.height());
  });
  return s;
}

QWidget *MedyaGoruntuleyiciEkrani::sdOnizlemeGoster(const Oge &o, QWidget *ust) {
  const SdGelecegi sd = sdAl(o);
  auto *s = new UzakSayfa(arkaPlanRengi_, ust);
  s->setObjectName(u"sdOnizleme"_s);
  if (sd.bitti && sd.dosya && QFileInfo::exists(*sd.dosya)) {
    QPointer<UzakSayfa> sayfa(s);
    const QColor on = onPlanRengi_;
    const QString uuid = o.uuid;
    const QScreen *e = screen();
    const int genislik = hedefGenislik(e ? e->geometry().width() : width(), e ? e->devicePixelRatio() : 1.0);
    auto *r = new SdResimGorunumu(
        uuid, *sd.dosya, genislik, arkaPlanRengi_, onPlanRengi_,
        [this, sayfa, on, uuid] {
          // A copy that does not decode shows the download indicator.
          if (!sayfa)
            return;
          for (QWidget *w : sayfa->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            w->hide();
          sayfa->ortaEkle(indirmeGostergesi(uuid, sayfa));
        },
        s);
    connect(r, &YakinlastirilabilirResim::dokunuldu, this, [this] { tamEkranAyarla(!tamEkran_); });
    const int indeks = guncelIndex_;
    connect(r, &YakinlastirilabilirResim::yakinlastirmaDegisti, this, [this, indeks](bool yakin) {
      if (indeks == guncelIndex_)
        yakinlastirmaKilidiAyarla(yakin);
    });
    connect(r, &YakinlastirilabilirResim::boyandi, this, [this, indeks] { sayfaBoyandi(indeks); });
    // The page is a list that cannot scroll: pulling it down fetches the copy again,
    // except while zoomed in or touched by more than one finger.
    new CekYenile(
        r, uzakSaydam(onPlanRengi_, 0.8), [this] { return yakinlastirmaKilidi_ || cokluDokunma_; },
        [this, o] { sdYenile(o); });
    s->dolguEkle(r);
    return s;
  }
  s->dolguEkle(new DuzResim(QFileInfo::exists(o.thumbnailYolu) ? o.thumbnailYolu : QString(), false, true, s));
  if (!sd.bitti) {
    s->ortaEkle(indirmeGostergesi(o.uuid, s));
  } else {
    s->yerlesikEkle(sdHataKarti(o, s), [](QSize sayfa, QSize p) {
      const int w = sayfa.width() - 32;
      const int h = p.height();
      return QRect(16, sayfa.height() - 140 - h, w, h);
    });
  }
  return s;
}

QWidget *MedyaGoruntuleyiciEkrani::sdArkaPlan(const Oge &o, QWidget *ust) {
  const SdGelecegi sd = sdAl(o);
  const bool var = sd.bitti && sd.dosya && QFileInfo::exists(*sd.dosya);
  auto *r = new DuzResim(var ? *sd.dosya : QString(), false, false, ust);
  r->setObjectName(u"sdArkaPlan"_s);
  return r;
}

// ---- The SD fetch ----

MedyaGoruntuleyiciEkrani::SdGelecegi MedyaGoruntuleyiciEkrani::sdAl(const Oge &o) {
  // A failure older than 30 s is forgotten: this build fetches again.
  if (const auto h = sdHataZamani_.constFind(o.uuid);
      h != sdHataZamani_.cend() && saat().simdiMs() - *h > kSdTekrarMs) {
    sdHataZamani_.remove(o.uuid);
    sdGelecekleri_.remove(o.uuid);
  }
  if (const auto it = sdGelecekleri_.constFind(o.uuid); it != sdGelecekleri_.cend())
    return *it;
  SdGelecegi yeni;
  yeni.nesil = ++uzakNesil_;
  sdGelecekleri_.insert(o.uuid, yeni);
  arkaPlandaBaslat(sdIndir(o, yeni.nesil), u"MedyaGoruntuleyici"_s);
  return yeni;
}

void MedyaGoruntuleyiciEkrani::sdYenile(const Oge &o) {
  if (const std::optional<QString> s = UzakOnbellekYoneticisi::sdDosyaYolu(o.cihazId, o.uuid))
    QFile::remove(*s); // a failed delete is ignored
  sdHataZamani_.remove(o.uuid);
  SdGelecegi yeni;
  yeni.nesil = ++uzakNesil_;
  sdGelecekleri_.insert(o.uuid, yeni);
  arkaPlandaBaslat(sdIndir(o, yeni.nesil), u"MedyaGoruntuleyici"_s);
}

QCoro::Task<void> MedyaGoruntuleyiciEkrani::sdIndir(Oge o, quint64 nesil) {
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  Veritabani *db = &db_;
  const QString uuid = o.uuid;
  std::optional<QString> dosya;
  // Ends the fetch, however it ends: the result stored (unless a newer fetch took its
  // place), a failure's time noted, the pages built again.
  auto bitir = [ben, uuid, nesil](std::optional<QString> dosya) {
    if (!ben)
      return;
    auto it = ben->sdGelecekleri_.find(uuid);
    if (it == ben->sdGelecekleri_.end() || it->nesil != nesil)
      return;
    it->bitti = true;
    it->dosya = dosya;
    if (!dosya)
      ben->sdHataZamani_[uuid] = saat().simdiMs();
    ben->uzakSayfalariYenile(uuid);
    // The prefetch that waited for the current page's fetch goes on (whatever it gave).
    if (ben->onCekBekleyen_ && *ben->onCekBekleyen_ == ben->guncelIndex_ &&
        ben->oge(ben->guncelIndex_).uuid == uuid) {
      ben->onCekBekleyen_.reset();
      arkaPlandaBaslat(ben->uzakOnCekDevam(ben->guncelIndex_), u"MedyaGoruntuleyici"_s);
    }
  };
  // 1. The device and its token.
  std::optional<Cihaz> c;
  try {
    auto g = db->cihazlar().cihazGetir(o.cihazId);
    c = co_await std::move(g);
  } catch (const std::exception &) { // an unreadable row is no device
  }
  if (!ben || !c || c->guvenToken.isEmpty()) {
    bitir(std::nullopt);
    co_return;
  }
  // 2. The SD copy's path.
  QCoro::Task<void> hazirlik = UzakOnbellekYoneticisi::hazirla();
  co_await std::move(hazirlik);
  const std::optional<QString> s = UzakOnbellekYoneticisi::sdDosyaYolu(o.cihazId, uuid);
  if (!ben || !s) {
    bitir(std::nullopt);
    co_return;
  }
  // 3. A copy already here: no transfer.
  if (QFileInfo f(*s); f.isFile() && f.size() > 0) {
    bitir(*s);
    co_return;
  }
  // 4. Over the internet sync's data channel only.
  if (!internetSenkron) {
    birKezYaz(u"MedyaGoruntuleyici: internet senkronu yok; SD önizleme alınamıyor"_s);
    bitir(std::nullopt);
    co_return;
  }
  QCoro::Task<bool> g = internetSenkron->ortaIndir(o.cihazId, c->guvenToken, uuid, *s);
  const bool tamam = co_await std::move(g);
  if (tamam && QFileInfo(*s).isFile())
    dosya = *s;
  bitir(dosya);
}

// ---- The next page's SD copy ----

void MedyaGoruntuleyiciEkrani::uzakOnCek(int indeks) {
  if (!onCekZamanlayici_)
    onCekZamanlayici_ = saat().zamanlayiciYap();
  onCekBekleyen_.reset();
  onCekZamanlayici_->baslat(400, false, [this, indeks] {
    if (indeks != guncelIndex_)
      return;
    if (const auto it = sdGelecekleri_.constFind(oge(indeks).uuid); it != sdGelecekleri_.cend() && !it->bitti) {
      onCekBekleyen_ = indeks;
      return;
    }
    arkaPlandaBaslat(uzakOnCekDevam(indeks), u"MedyaGoruntuleyici"_s);
  });
}

QCoro::Task<void> MedyaGoruntuleyiciEkrani::uzakOnCekDevam(int indeks) {
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  if (indeks + 1 >= sayi_)
    co_return;
  // The next item only: a remote image with neither a cache copy nor a file at its path.
  const Oge sonraki = oge(indeks + 1);
  if (sonraki.cihazId.isEmpty() || sonraki.tur != QLatin1String("resim") || !sonraki.yerelOnbellekYolu.isEmpty() ||
      (yerelYol(sonraki) && QFileInfo::exists(*yerelYol(sonraki))))
    co_return;
  std::optional<Cihaz> c;
  try {
    auto g = db_.cihazlar().cihazGetir(sonraki.cihazId);
    c = co_await std::move(g);
  } catch (const std::exception &) { // an unreadable row is no device
  }
  if (!ben || ben->guncelIndex_ != indeks || !c || c->guvenToken.isEmpty() || uzak_indirme::lanUygunMu(sonraki, *c))
    co_return;
  ben->sdAl(sonraki);
}

// ---- The full download ----

MedyaGoruntuleyiciEkrani::IndirmeGelecegi MedyaGoruntuleyiciEkrani::uzakOgeyiIndir(const Oge &o) {
  if (const auto it = indirmeler_.constFind(o.uuid); it != indirmeler_.cend())
    return *it;
  IndirmeGelecegi yeni;
  yeni.nesil = ++uzakNesil_;
  indirmeler_.insert(o.uuid, yeni);
  uzakIndirmeYuzdesi_.remove(o.uuid);
  arkaPlandaBaslat(tamIndir(o, yeni.nesil), u"MedyaGoruntuleyici"_s);
  return yeni;
}

QCoro::Task<void> MedyaGoruntuleyiciEkrani::tamIndir(Oge o, quint64 nesil) {
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  Veritabani *db = &db_;
  const QString uuid = o.uuid;
  const QString log = u"HD[%1]: "_s.arg(uuid);
  uzak_indirme::Secenekler secenek;
  // Images download silently: the transfer services' own full-size progress stays still.
  secenek.sessiz = o.tur == QLatin1String("resim");
  secenek.ilerleme = [ben, uuid](qint64 alinan, qint64 toplam) {
    if (ben)
      ben->uzakYuzdeGuncelle(uuid, alinan, toplam);
  };
  secenek.suruyor = [ben] { return !ben.isNull(); };
  std::optional<QString> dosya;
  try {
    QCoro::Task<std::optional<QString>> g = uzak_indirme::indir(*db, o, std::move(secenek));
    dosya = co_await std::move(g);
  } catch (const std::exception &h) {
    qWarning().noquote() << log + u"_uzakOgeyiIndir İSTİSNA: "_s + QString::fromUtf8(h.what());
  }
  if (!ben)
    co_return;
  // The refreshed row first: the page built again is the local page.
  std::optional<Oge> yeni;
  if (dosya) {
    try {
      auto g = db->ogeler().ogeGetir(uuid);
      yeni = co_await std::move(g);
    } catch (const std::exception &h) {
      qWarning().noquote() << log + u"_uzakOgeyiIndir İSTİSNA: "_s + QString::fromUtf8(h.what());
    }
    if (!ben)
      co_return;
  }
  auto it = ben->indirmeler_.find(uuid);
  if (it == ben->indirmeler_.end() || it->nesil != nesil)
    co_return;
  it->bitti = true;
  it->tamam = dosya && yeni;
  ben->uzakIndirmeYuzdesi_.remove(uuid);
  if (!it->tamam) {
    ben->uzakSayfalariYenile(uuid);
    co_return;
  }
  qInfo().noquote() << log + u"indirme OK — sayfa yenileniyor (yerel dal render edilecek)"_s;
  // The copy is the page's file even where the row's path is not the cache's (a backed-up
  // copy here).
  ben->indirilenYollar_.insert(uuid, *dosya);
  // The page is built again from the refreshed row, which names the copy now.
  ben->ogeyiUuidIleGuncelle(*yeni);
}

void MedyaGoruntuleyiciEkrani::uzakYuzdeGuncelle(const QString &uuid, qint64 alinan, qint64 toplam) {
  if (toplam <= 0)
    return;
  const double pay = std::clamp(double(alinan) / double(toplam), 0.0, 1.0);
  uzakIndirmeYuzdesi_[uuid] = pay;
  const qint64 simdi = saat().simdiMs();
  if (pay >= 1 || simdi - sonUzakYuzdeCizimi_ > 200) {
    sonUzakYuzdeCizimi_ = simdi;
    for (auto *g : gezici_->findChildren<IndirmeGostergesi *>())
      if (g->property("uuid").toString() == uuid)
        g->payAyarla(pay);
  }
  emit uzakIndirmeIlerledi(uuid, pay);
}

void MedyaGoruntuleyiciEkrani::indirmeyiYenidenDene(const Oge &o) {
  indirmeler_.remove(o.uuid);
  sdGelecekleri_.remove(o.uuid);
  sdHataZamani_.remove(o.uuid);
  if (o.tur != QLatin1String("resim"))
    video_->hdIsaretle(o.uuid, false);
  uzakSayfalariYenile(o.uuid);
}

QWidget *MedyaGoruntuleyiciEkrani::uzakOgeBekleniyor(int indeks, QWidget *ust) {
  const Oge o = oge(indeks);
  const IndirmeGelecegi d = uzakOgeyiIndir(o);
  auto *s = new UzakSayfa(arkaPlanRengi_, ust);
  s->setObjectName(u"uzakIndirme"_s);
  if (!d.bitti) {
    s->ortaEkle(indirmeGostergesi(o.uuid, s));
  } else if (d.tamam) {
    // The item's row names the copy now; the page is built again from it.
    s->ortaEkle(new IlerlemeHalkasi(36, 3, uzakSaydam(onPlanRengi_, 0.55)));
  } else {
    const bool resim = o.tur == QLatin1String("resim");
    auto *b = new YenidenDeneBlogu(resim ? u"HD alınamadı — tekrar denemek için dokun"_s
                                         : u"İndirilemedi — tekrar denemek için dokun"_s,
                                   onPlanRengi_, s);
    connect(b, &YenidenDeneBlogu::tiklandi, this, [this, o] { indirmeyiYenidenDene(o); });
    s->ortaEkle(b);
  }
  return s;
}

// ---- A remote document with no copy here ----

void MedyaGoruntuleyiciEkrani::buyukBelgeOnayla(const QString &uuid) {
  buyukOnaylanan_.insert(uuid);
  uzakSayfalariYenile(uuid);
}

QWidget *MedyaGoruntuleyiciEkrani::dosyaYoksaGoster(int indeks, QWidget *ust) {
  const Oge &o = oge(indeks);
  if (o.cihazId.isEmpty())
    return bulunamadi(ust);
  if (indeks != guncelIndex_)
    return komsuSayfaBeklemede(ust);
  if (o.boyut > kBuyukBelge && !buyukOnaylanan_.contains(o.uuid))
    return buyukDosyaOnayiGoster(o, ust);
  return uzakOgeBekleniyor(indeks, ust);
}

QWidget *MedyaGoruntuleyiciEkrani::buyukDosyaOnayiGoster(const Oge &o, QWidget *ust) {
  auto *s = new UzakSayfa(arkaPlanRengi_, ust);
  s->setObjectName(u"buyukBelgeOnayi"_s);
  auto *kutu = new QWidget(s);
  auto *l = new QVBoxLayout(kutu);
  l->setContentsMargins(24, 0, 24, 0);
  l->setSpacing(14);
  auto *simge = new QLabel(kutu);
  {
    const qreal dpr = devicePixelRatioF();
    QPixmap pm(QSize(48, 48) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    buluttanIndirCiz(p, QRectF(0, 0, 48, 48), uzakSaydam(onPlanRengi_, 0.85));
    p.end();
    simge->setPixmap(pm);
  }
  simge->setAlignment(Qt::AlignCenter);
  l->addWidget(simge);
  auto *metin = new QLabel(AppL10n::t(u"uzak_tam_indir_sor"_s).replace(u"{boyut}"_s, boyutFormatla(o.boyut)), kutu);
  metin->setObjectName(u"buyukBelgeMetni"_s);
  metin->setTextFormat(Qt::PlainText);
  metin->setWordWrap(true);
  metin->setAlignment(Qt::AlignCenter);
  metin->setStyleSheet(u"color:%1;"_s.arg(onPlanRengi_.name()));
  l->addWidget(metin);
  auto *indir = new QPushButton(AppL10n::t(u"indir"_s), kutu);
  indir->setObjectName(u"buyukBelgeIndir"_s);
  {
    const qreal dpr = devicePixelRatioF();
    QPixmap pm(QSize(18, 18) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    buluttanIndirCiz(p, QRectF(0, 0, 18, 18), Qt::white);
    p.end();
    indir->setIcon(QIcon(pm));
  }
  indir->setCursor(Qt::PointingHandCursor);
  indir->setStyleSheet(u"QPushButton{color:white;background:#3F6FD8;border:none;border-radius:18px;"
                       "padding:9px 22px;font-weight:600;}QPushButton:hover{background:#5A86E6;}"_s);
  connect(indir, &QPushButton::clicked, this, [this, uuid = o.uuid] { buyukBelgeOnayla(uuid); });
  l->addWidget(indir, 0, Qt::AlignHCenter);
  s->yerlesikEkle(kutu, [](QSize sayfa, QSize p) {
    const int w = std::min(sayfa.width(), 420);
    return QRect((sayfa.width() - w) / 2, (sayfa.height() - p.height()) / 2, w, p.height());
  });
  return s;
}

} // namespace kavilo
