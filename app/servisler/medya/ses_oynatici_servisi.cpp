#include "servisler/medya/ses_oynatici_servisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "l10n/app_l10n.h"
#include "platform/mpv_oynatici.h"
#include "platform/ses_oturumu.h"
#include "servisler/medya/medya_tuslari_servisi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

QByteArray &_sesCikisi() {
  static QByteArray ao;
  return ao;
}

// An audio-only player: no video track, no window, nothing of the user's configuration,
// no scripts, no URL downloaders, no key bindings, no terminal, and nothing loaded from
// beside the file (subtitles, audio or cover files, references of the container).
// Paused until asked to play; idle, not ended, when its playlist runs out.
std::vector<std::pair<QByteArray, QByteArray>> _secenekler() {
  std::vector<std::pair<QByteArray, QByteArray>> s = MpvOynatici::yalitimSecenekleri();
  s.insert(s.end(), {
      {"vid", "no"},
      {"vo", "null"},
      {"audio-display", "no"},
      {"idle", "yes"},
      {"pause", "yes"},
      {"audio-client-name", "kavilo"},
  });
  // The output tests gave, else the process's (KAVILO_MPV_AO, as the other players).
  const QByteArray ao = _sesCikisi().isEmpty() ? qgetenv("KAVILO_MPV_AO") : _sesCikisi();
  if (!ao.isEmpty())
    s.emplace_back("ao", ao);
  return s;
}

// Seconds as libmpv gives them, in whole milliseconds (0 for what is not a time).
qint64 _ms(double saniye) {
  if (!std::isfinite(saniye) || saniye <= 0)
    return 0;
  return std::llround(saniye * 1000);
}

QByteArray _saniye(qint64 ms) { return QByteArray::number(double(ms) / 1000.0, 'f', 3); }

// Leaves the chain of player requests when the request ends, whichever way it does.
struct SiraCikisi {
  std::function<void()> cik;
  ~SiraCikisi() { cik(); }
};

} // namespace

SesOynaticiServisi &SesOynaticiServisi::ornek() {
  // Destroyed with the application object, before the other statics of the process.
  static SesOynaticiServisi *o = new SesOynaticiServisi(QCoreApplication::instance());
  return *o;
}

Gozlenebilir<std::optional<QString>> &SesOynaticiServisi::sesHatasi() {
  static Gozlenebilir<std::optional<QString>> h;
  return h;
}

qint64 SesOynaticiServisi::saklanacakKonum(qint64 konumMs, std::optional<qint64> sureMs) {
  if (sureMs && *sureMs > 0 && *sureMs - konumMs < kSonaYakinMs)
    return 0;
  return std::max<qint64>(0, konumMs);
}

void SesOynaticiServisi::sesCikisiAyarla(QByteArray ao) { _sesCikisi() = std::move(ao); }

SesOynaticiServisi::SesOynaticiServisi(QObject *ust) : QObject(ust) {}

SesOynaticiServisi::~SesOynaticiServisi() {
  MedyaTuslariServisi::ornek().birak(this);
  oynatici_.reset();
}

void SesOynaticiServisi::baslat() {
  if (std::exchange(basladi_, true))
    return;
  // The media keys belong to the service exactly while it plays.
  medyaTusuAboneligi_ = oynuyor_.dinle(this, [this](const bool &calar) {
    if (calar) {
      MedyaTuslariServisi::ornek().kaydol(this, [this](const QString &tus) { medyaTusu(tus); });
      MedyaTuslariServisi::ornek().durumBildir(this, true);
    } else
      MedyaTuslariServisi::ornek().birak(this);
  });
  // The audio session: a missing one says so itself; playback works without it.
  SesOturumu &oturum = SesOturumu::ornek();
  oturum.muzikIcinYapilandir();
  kesintiAboneligi_ = oturum.kesintiler().dinle(this, [this](const SesOturumu::Kesinti &k) {
    if (k == SesOturumu::Kesinti::basladi && oynuyor_.deger())
      oynatDuraklat();
  });
  cikisAboneligi_ = oturum.cikisGitti().dinle(this, [this](const SesOturumu::CikisGitti &) {
    if (oynatici_)
      duraklat(true);
  });
}

MpvOynatici *SesOynaticiServisi::oynaticiSagla() {
  if (oynatici_)
    return oynatici_.get();
  auto o = std::make_unique<MpvOynatici>();
  QString hata;
  if (!o->olustur(_secenekler(), &hata)) {
    qWarning().noquote() << u"SesOynaticiServisi: oynatıcı oluşturulamadı: "_s + hata;
    return nullptr;
  }
  MpvOynatici *p = o.get();
  connect(p, &MpvOynatici::ozellikDegisti, this, &SesOynaticiServisi::ozellikDegisti);
  // The opened file's path is read at once: its change notice may come after this event.
  connect(p, &MpvOynatici::dosyaYuklendi, this, [this, p] {
    yuklenenYol_ = p->metinOzellik("path").value_or(QString());
    // The same file again after a stop may change no property: the entry and its
    // length are taken from the opened file as well.
    if (!yuklenenYol_.isEmpty())
      girisDegisti(yuklenenYol_);
    if (const std::optional<double> sure = p->ondalikOzellik("duration"); sure && _ms(*sure) > 0) {
      sonSure_ = _ms(*sure);
      sure_.ayarla(sonSure_);
      tampon_.ayarla(*sonSure_);
    }
    uyandir();
  });
  connect(p, &MpvOynatici::dosyaBitti, this, [this](int, int kod) {
    if (kod != 0)
      hataMetni_ = u"açılamadı: "_s + MpvOynatici::hataMetni(kod);
    uyandir();
  });
  connect(p, &MpvOynatici::yuklemeReddedildi, this, [this](const QString &kaynak) {
    hataMetni_ = u"yerel dosya dışında bir kaynak reddedildi: "_s + kaynak;
    qWarning().noquote() << u"SesOynaticiServisi: "_s + hataMetni_;
    uyandir();
  });
  connect(p, &MpvOynatici::kapaniyor, this, [this] {
    hataMetni_ = u"oynatıcı kapandı"_s;
    uyandir();
  });
  // The path first: in one batch of changes the new entry comes before its position.
  p->ozellikGozle("path", MpvOynatici::Bicim::metin);
  p->ozellikGozle("playlist-count", MpvOynatici::Bicim::tamsayi);
  p->ozellikGozle("pause", MpvOynatici::Bicim::bayrak);
  p->ozellikGozle("idle-active", MpvOynatici::Bicim::bayrak);
  p->ozellikGozle("time-pos", MpvOynatici::Bicim::ondalik);
  p->ozellikGozle("duration", MpvOynatici::Bicim::ondalik);
  p->ozellikGozle("volume", MpvOynatici::Bicim::ondalik);
  p->ozellikGozle("loop-file", MpvOynatici::Bicim::metin);
  p->ozellikGozle("loop-playlist", MpvOynatici::Bicim::metin);
  p->ozellikAyarla("volume", istenenSes_ * 100.0);
  const TekrarModu m = tekrarModu_.deger();
  p->ozellikAyarla("loop-playlist", m == TekrarModu::tumu ? u"inf"_s : u"no"_s);
  p->ozellikAyarla("loop-file", m == TekrarModu::tek ? u"inf"_s : u"no"_s);
  oynatici_ = std::move(o);
  return p;
}

void SesOynaticiServisi::ozellikDegisti(const QByteArray &ad, const QVariant &deger) {
  if (ad == "playlist-count") {
    uyandir();
  } else if (ad == "path") {
    // Unavailable between entries and while idle: the entry left is handled when the
    // next one comes or the player goes idle.
    if (deger.isValid())
      girisDegisti(deger.toString());
  } else if (ad == "pause") {
    if (deger.isValid())
      duraklatildi_ = deger.toBool();
    oynuyorGuncelle();
  } else if (ad == "idle-active") {
    if (deger.isValid())
      bosta_ = deger.toBool();
    oynuyorGuncelle();
    // The playlist ran out: the entry it ended on is saved (at its end, so as 0).
    if (bosta_ && !guncelUuid_.deger().isEmpty()) {
      konumuKaydet(guncelUuid_.deger(), sonKonum_, sonSure_);
      sonYol_.clear();
      guncelUuid_.ayarla(QString());
    }
  } else if (ad == "time-pos") {
    if (deger.isValid() && !sonYol_.isEmpty()) {
      sonKonum_ = _ms(deger.toDouble());
      konum_.ayarla(sonKonum_);
    }
  } else if (ad == "duration") {
    if (deger.isValid() && _ms(deger.toDouble()) > 0) {
      sonSure_ = _ms(deger.toDouble());
      sure_.ayarla(sonSure_);
      // Local files are wholly there: the buffered part is all of it.
      tampon_.ayarla(*sonSure_);
    }
  } else if (ad == "volume") {
    if (deger.isValid())
      ses_.ayarla(std::clamp(deger.toDouble() / 100.0, 0.0, 1.0));
  } else if (ad == "loop-file" || ad == "loop-playlist") {
    if (deger.isValid())
      (ad == "loop-file" ? dosyaTekrari_ : listeTekrari_) = deger.toString();
    tekrarGuncelle();
  }
}

void SesOynaticiServisi::duraklat(bool evet) {
  if (!oynatici_)
    return;
  // Every pause is ours, so the copy is exact even when libmpv folds a quick change
  // back and forth into no report at all.
  oynatici_->ozellikAyarla("pause", evet);
  duraklatildi_ = evet;
  oynuyorGuncelle();
}

void SesOynaticiServisi::oynuyorGuncelle() { oynuyor_.ayarla(oynatici_ && !duraklatildi_ && !bosta_); }

void SesOynaticiServisi::tekrarGuncelle() {
  const bool tek = !dosyaTekrari_.isEmpty() && dosyaTekrari_ != u"no"_s;
  const bool tumu = !listeTekrari_.isEmpty() && listeTekrari_ != u"no"_s;
  tekrarModu_.ayarla(tek ? TekrarModu::tek : tumu ? TekrarModu::tumu : TekrarModu::kapali);
}

QString SesOynaticiServisi::yoldakiUuid(const QString &yol) const {
  const qsizetype i = calinanYollar_.indexOf(yol);
  return i >= 0 && i < static_cast<qsizetype>(calinanOgeler_.size()) ? calinanOgeler_[i].uuid : QString();
}

void SesOynaticiServisi::girisDegisti(const QString &yol) {
  if (yol == sonYol_)
    return;
  // The entry left, at the last position the player reported for it.
  if (!guncelUuid_.deger().isEmpty())
    konumuKaydet(guncelUuid_.deger(), sonKonum_, sonSure_);
  sonYol_ = yol;
  sonKonum_ = 0;
  sonSure_.reset();
  konum_.ayarla(0);
  sure_.ayarla(std::nullopt);
  tampon_.ayarla(0);
  guncelUuid_.ayarla(yoldakiUuid(yol));
}

void SesOynaticiServisi::konumuKaydet(const QString &uuid, qint64 konumMs, std::optional<qint64> sureMs) {
  if (konumVeritabani_ == nullptr || uuid.isEmpty())
    return;
  const qint64 deger = saklanacakKonum(konumMs, sureMs);
  kaydedilenler_.insert(uuid, deger);
  auto yaz = [](Veritabani *db, QString uuid, qint64 deger) -> QCoro::Task<void> {
    OgeSorgulari::OgeAlanlari a;
    a.sonKonumMs = deger;
    auto g = db->ogeler().ogeGuncelle(std::move(uuid), a);
    co_await std::move(g);
  };
  arkaPlandaBaslat(yaz(konumVeritabani_, uuid, deger), u"SesOynaticiServisi"_s);
}

std::optional<QString> SesOynaticiServisi::oynaticiYolu() const {
  return oynatici_ ? oynatici_->metinOzellik("path") : std::nullopt;
}

int SesOynaticiServisi::listedekiYeri(const QString &yol) const {
  if (!oynatici_)
    return -1;
  const qint64 n = oynatici_->tamsayiOzellik("playlist-count").value_or(0);
  for (qint64 i = 0; i < n; ++i) {
    const QByteArray ad = "playlist/" + QByteArray::number(i) + "/filename";
    if (oynatici_->metinOzellik(ad.constData()) == yol)
      return static_cast<int>(i);
  }
  return -1;
}

qint64 SesOynaticiServisi::baslangicKonumu(const Oge &oge) const {
  return std::max<qint64>(0, kaydedilenler_.value(oge.uuid, oge.sonKonumMs));
}

bool SesOynaticiServisi::uzakAkisAktifMi(const QString &uuid) const {
  return calinanUuidler_.size() == 1 && calinanUuidler_.front() == uuid;
}

// ---- Waits and the chain of player requests ----

void SesOynaticiServisi::uyandir() {
  for (const std::weak_ptr<QObject> &z : std::exchange(bekleyenler_, std::vector<std::weak_ptr<QObject>>{}))
    if (const std::shared_ptr<QObject> b = z.lock())
      static_cast<TekSeferlikBitis *>(b.get())->tamamla();
}

QCoro::Task<void> SesOynaticiServisi::olayBekle(qint64 ms) {
  auto b = std::make_shared<TekSeferlikBitis>();
  bekleyenler_.push_back(b);
  if (ms >= 0)
    QTimer::singleShot(std::chrono::milliseconds(ms), b.get(), [k = b.get()] { k->tamamla(); });
  if (!b->bittiMi())
    co_await b->bekle();
}

QCoro::Task<void> SesOynaticiServisi::siradaBekle(quint64 bilet) {
  while (bitenBilet_ + 1 < bilet) {
    auto b = olayBekle(-1);
    co_await std::move(b);
  }
}

void SesOynaticiServisi::siradanCik(quint64 bilet) {
  bitenBilet_ = std::max(bitenBilet_, bilet);
  uyandir();
}

QCoro::Task<bool> SesOynaticiServisi::yuklenmesiniBekle(QString yol, quint64 istek) {
  QElapsedTimer gecen;
  gecen.start();
  while (true) {
    if (istekNo_ != istek)
      co_return false;
    if (!oynatici_)
      throw std::runtime_error("oynatıcı yok");
    if (!hataMetni_.isEmpty())
      throw std::runtime_error(hataMetni_.toStdString());
    if (yuklenenYol_ == yol)
      co_return true;
    const qint64 kalan = kYuklemeSuresiMs - gecen.elapsed();
    if (kalan <= 0)
      // A stream's URL carries a secret or a token: only a local path is named.
      throw std::runtime_error(u"%1 ms içinde açılmadı%2"_s.arg(kYuklemeSuresiMs)
                                   .arg(yol.startsWith(u'/') ? u": "_s + yol : QString())
                                   .toStdString());
    auto b = olayBekle(kalan);
    co_await std::move(b);
  }
}

MpvOynatici *SesOynaticiServisi::yuklemeyeHazirla() {
  MpvOynatici *o = oynaticiSagla();
  if (o == nullptr)
    throw std::runtime_error("libmpv oynatıcısı yok");
  hataMetni_.clear();
  yuklenenYol_.clear();
  duraklat(true);
  return o;
}

QCoro::Task<void> SesOynaticiServisi::yeniListeyiCal(QStringList yollar, int baslangic, qint64 konumMs, quint64 istek) {
  MpvOynatici *o = yuklemeyeHazirla();
  QString hata;
  if (!o->dosyalarYukle(yollar, &hata))
    throw std::runtime_error(hata.toStdString());
  // The entries are added by queued commands: the start entry is chosen once all are in.
  if (baslangic > 0) {
    QElapsedTimer gecen;
    gecen.start();
    while (o->tamsayiOzellik("playlist-count").value_or(0) < yollar.size()) {
      if (istekNo_ != istek || oynatici_.get() != o)
        co_return;
      const qint64 kalan = kYuklemeSuresiMs - gecen.elapsed();
      if (kalan <= 0)
        throw std::runtime_error("çalma listesi dolmadı");
      auto b = olayBekle(kalan);
      co_await std::move(b);
    }
    if (!o->komut({"playlist-play-index", QByteArray::number(baslangic)}))
      throw std::runtime_error("başlangıç girdisine geçilemedi");
  }
  auto b = yuklenmesiniBekle(yollar[baslangic], istek);
  const bool acildi = co_await std::move(b);
  if (!acildi || oynatici_.get() != o)
    co_return;
  // A stored position at or past the real end opens from the start.
  const std::optional<double> sure = o->ondalikOzellik("duration");
  if (konumMs > 0 && !(sure && _ms(*sure) > 0 && konumMs >= _ms(*sure)))
    o->komut({"seek", _saniye(konumMs), "absolute+exact"});
  if (karisik_.deger())
    o->komut({"playlist-shuffle"});
  duraklat(false);
}

QCoro::Task<void> SesOynaticiServisi::ayniListedeGit(QString yol, qint64 konumMs, quint64 istek) {
  MpvOynatici *o = oynaticiSagla();
  if (o == nullptr)
    throw std::runtime_error("libmpv oynatıcısı yok");
  if (oynaticiYolu() != yol) {
    const int yer = listedekiYeri(yol);
    if (yer < 0)
      throw std::runtime_error(u"çalma listesinde yok: %1"_s.arg(yol).toStdString());
    hataMetni_.clear();
    yuklenenYol_.clear();
    duraklat(true);
    if (!o->komut({"playlist-play-index", QByteArray::number(yer)}))
      throw std::runtime_error("girdiye geçilemedi");
    auto b = yuklenmesiniBekle(yol, istek);
    const bool acildi = co_await std::move(b);
    if (!acildi || oynatici_.get() != o)
      co_return;
    if (konumMs >= 1)
      o->komut({"seek", _saniye(konumMs), "absolute+exact"});
  }
  if (!oynuyor_.deger())
    duraklat(false);
}

QCoro::Task<void> SesOynaticiServisi::calmaListesiAc(std::vector<Oge> ogeler, QString baslangicUuid, Veritabani *db) {
  // 1. The audio items whose own file exists, in order.
  std::vector<Oge> calinacak;
  QStringList yollar, uuidler;
  for (Oge &o : ogeler) {
    if (o.tur != u"ses"_s)
      continue;
    const std::optional<QString> y = OgeSorgulari::yerelDosyaYolu(o);
    if (!y)
      continue;
    const QFileInfo bilgi(*y);
    if (!bilgi.isFile())
      continue;
    yollar.push_back(QDir::cleanPath(bilgi.absoluteFilePath()));
    uuidler.push_back(o.uuid);
    calinacak.push_back(std::move(o));
  }
  if (calinacak.empty())
    co_return;
  // 2. Background playback needs no preparation on this platform.
  // 3. The start item.
  const int bas = std::max<int>(0, static_cast<int>(uuidler.indexOf(baslangicUuid)));
  const qint64 konumMs = baslangicKonumu(calinacak[bas]);
  const QString basYolu = yollar[bas];

  // 4. The same playlist: only to the start item, and play.
  if (uuidler == calinanUuidler_) {
    konumVeritabani_ = db;
    calinanOgeler_ = std::move(calinacak);
    calinanYollar_ = yollar;
    const quint64 bilet = ++sonBilet_;
    SiraCikisi cikis{[this, bilet] { siradanCik(bilet); }};
    const quint64 istek = istekNo_;
    auto s = siradaBekle(bilet);
    co_await std::move(s);
    auto g = ayniListedeGit(basYolu, konumMs, istek);
    co_await std::move(g);
    co_return;
  }

  // 5. A new playlist; it overtakes what an older open still waits for.
  konumVeritabani_ = db;
  calinanOgeler_ = std::move(calinacak);
  calinanUuidler_ = uuidler;
  calinanYollar_ = yollar;
  const quint64 istek = ++istekNo_;
  uyandir();
  const quint64 bilet = ++sonBilet_;
  SiraCikisi cikis{[this, bilet] { siradanCik(bilet); }};
  try {
    auto s = siradaBekle(bilet);
    co_await std::move(s);
    auto g = yeniListeyiCal(yollar, bas, konumMs, istek);
    co_await std::move(g);
    sesHatasi().ayarla(std::nullopt);
  } catch (const std::exception &e) {
    qWarning().noquote() << u"SesOynaticiServisi.calmaListesiAc hata: "_s + QString::fromStdString(e.what());
    sesHatasi().ayarla(AppL10n::t(u"ses_oynatici_baslatilamadi"_s));
  }
}

QCoro::Task<bool> SesOynaticiServisi::uzakAkisAc(Oge oge, QString url, Veritabani *db, QString lanAdresi) {
  if (oge.tur != u"ses"_s)
    co_return false;
  const quint64 istek = ++istekNo_;
  uyandir();
  const qint64 konumMs = baslangicKonumu(oge);
  calinanUuidler_ = QStringList{oge.uuid};
  konumVeritabani_ = db;
  calinanOgeler_ = std::vector<Oge>{std::move(oge)};
  calinanYollar_ = QStringList{url};
  const quint64 bilet = ++sonBilet_;
  SiraCikisi cikis{[this, bilet] { siradanCik(bilet); }};
  try {
    auto s = siradaBekle(bilet);
    co_await std::move(s);
    if (istekNo_ != istek)
      co_return true;
    MpvOynatici *o = yuklemeyeHazirla();
    QString hata;
    if (!o->akisAc(url, &hata, lanAdresi))
      throw std::runtime_error(hata.toStdString());
    auto b = yuklenmesiniBekle(url, istek);
    const bool acildi = co_await std::move(b);
    if (!acildi || oynatici_.get() != o)
      co_return true;
    const std::optional<double> sure = o->ondalikOzellik("duration");
    if (konumMs > 0 && !(sure && _ms(*sure) > 0 && konumMs >= _ms(*sure)))
      o->komut({"seek", _saniye(konumMs), "absolute+exact"});
    duraklat(false);
    co_return true;
  } catch (const std::exception &e) {
    if (istekNo_ != istek)
      co_return true;
    qWarning().noquote() << u"SesOynaticiServisi.uzakAkisAc hata: "_s + QString::fromStdString(e.what());
    calinanUuidler_.clear();
    calinanOgeler_.clear();
    calinanYollar_.clear();
    co_return false;
  }
}

void SesOynaticiServisi::durdur() {
  // 1. The entry the player is on, at its position now.
  if (oynatici_ && !guncelUuid_.deger().isEmpty()) {
    qint64 konum = sonKonum_;
    if (oynaticiYolu() == sonYol_)
      if (const std::optional<double> t = oynatici_->ondalikOzellik("time-pos"))
        konum = _ms(*t);
    konumuKaydet(guncelUuid_.deger(), konum, sonSure_);
  }
  // 2. Nothing is loaded any more; a waiting open gives up.
  ++istekNo_;
  calinanUuidler_.clear();
  calinanOgeler_.clear();
  calinanYollar_.clear();
  konumVeritabani_ = nullptr;
  sonYol_.clear();
  sonKonum_ = 0;
  sonSure_.reset();
  yuklenenYol_.clear();
  guncelUuid_.ayarla(QString());
  konum_.ayarla(0);
  sure_.ayarla(std::nullopt);
  tampon_.ayarla(0);
  uyandir();
  // 3. Stop (this also empties the player's playlist); a failure is ignored. Paused
  //    first, so that the playing flag is false at once: the idle state may pass
  //    unreported when a new load follows right away.
  if (oynatici_) {
    duraklat(true);
    oynatici_->komut({"stop"});
  }
  oynuyorGuncelle();
}

void SesOynaticiServisi::oynatDuraklat() {
  if (!oynatici_)
    return;
  if (oynuyor_.deger()) {
    duraklat(true);
    return;
  }
  // The playlist ran out: from its first entry again.
  if (bosta_ && !calinanYollar_.isEmpty())
    oynatici_->komut({"playlist-play-index", "0"});
  duraklat(false);
}

void SesOynaticiServisi::onceki() {
  if (!oynatici_ || bosta_)
    return;
  if (tekrarModu_.deger() == TekrarModu::tek)
    oynatici_->komut({"seek", "0", "absolute"});
  else
    oynatici_->komut({"playlist-prev", "weak"});
}

void SesOynaticiServisi::sonraki() {
  if (!oynatici_ || bosta_)
    return;
  if (tekrarModu_.deger() == TekrarModu::tek)
    oynatici_->komut({"seek", "0", "absolute"});
  else
    oynatici_->komut({"playlist-next", "weak"});
}

void SesOynaticiServisi::sesAyarla(double deger) {
  if (std::isnan(deger))
    return;
  istenenSes_ = std::clamp(deger, 0.0, 1.0);
  ses_.ayarla(istenenSes_);
  if (oynatici_)
    oynatici_->ozellikAyarla("volume", istenenSes_ * 100.0);
}

void SesOynaticiServisi::ara(qint64 ms) {
  if (!oynatici_ || bosta_)
    return;
  ms = std::max<qint64>(0, ms);
  if (sonSure_)
    ms = std::min(ms, *sonSure_);
  oynatici_->komut({"seek", _saniye(ms), "absolute+exact"});
}

void SesOynaticiServisi::karistirDegistir() {
  const bool acik = !karisik_.deger();
  if (oynatici_ && !calinanYollar_.isEmpty())
    oynatici_->komut({acik ? QByteArray("playlist-shuffle") : QByteArray("playlist-unshuffle")});
  karisik_.ayarla(acik);
}

void SesOynaticiServisi::tekrarModuDegistir() {
  // The mode the player holds now (read back, not the last reported one).
  if (oynatici_) {
    dosyaTekrari_ = oynatici_->metinOzellik("loop-file").value_or(u"no"_s);
    listeTekrari_ = oynatici_->metinOzellik("loop-playlist").value_or(u"no"_s);
    tekrarGuncelle();
  }
  const TekrarModu simdiki = tekrarModu_.deger();
  const TekrarModu yeni = simdiki == TekrarModu::kapali ? TekrarModu::tumu
                          : simdiki == TekrarModu::tumu ? TekrarModu::tek
                                                        : TekrarModu::kapali;
  if (!oynatici_) {
    tekrarModu_.ayarla(yeni);
    return;
  }
  oynatici_->ozellikAyarla("loop-playlist", yeni == TekrarModu::tumu ? u"inf"_s : u"no"_s);
  oynatici_->ozellikAyarla("loop-file", yeni == TekrarModu::tek ? u"inf"_s : u"no"_s);
  dosyaTekrari_ = oynatici_->metinOzellik("loop-file").value_or(u"no"_s);
  listeTekrari_ = oynatici_->metinOzellik("loop-playlist").value_or(u"no"_s);
  tekrarGuncelle();
}

void SesOynaticiServisi::medyaTusu(const QString &ad) {
  if (ad == u"oynatDuraklat"_s)
    oynatDuraklat();
  else if (ad == u"durdur"_s)
    durdur();
  else if (ad == u"sonraki"_s)
    sonraki();
  else if (ad == u"onceki"_s)
    onceki();
}

void SesOynaticiServisi::testIcinSifirla() {
  durdur();
  oynatici_.reset();
  ++istekNo_;
  uyandir();
  duraklatildi_ = true;
  bosta_ = true;
  dosyaTekrari_ = listeTekrari_ = u"no"_s;
  hataMetni_.clear();
  kaydedilenler_.clear();
  istenenSes_ = 1;
  oynuyor_.ayarla(false);
  ses_.ayarla(1.0);
  tekrarModu_.ayarla(TekrarModu::kapali);
  karisik_.ayarla(false);
  sesHatasi().ayarla(std::nullopt);
  MedyaTuslariServisi::ornek().birak(this);
}

} // namespace kavilo
