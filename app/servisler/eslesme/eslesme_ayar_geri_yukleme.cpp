// The restore half of EslesmeAyarYedekServisi: the stored snapshot taken back after a
// sign-in, the folders matched with this computer's, the devices asked to pair again and
// their settings written once they are paired.

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/eslesme/eslesme_ayar_yedek_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "servisler/senkron/senkron_zamanlama_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/kodlar.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace kavilo {

namespace {

// Only writes a log line; the member kaydet() is the one that persists state.
void _kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("EslesmeAyarYedek: ") + metin; }

// Runs a save in the background. The task is handed over as a parameter, so the coroutine's frame
// owns it until the write has ended.
void _yaz(QCoro::Task<bool> yazim) {
  arkaPlandaBaslat([](QCoro::Task<bool> y) -> QCoro::Task<void> { co_await std::move(y); }(std::move(yazim)),
                   QStringLiteral("EslesmeAyarYedek"));
}

// The folder entries of a snapshot entry: the objects of "klasorler".
QList<QJsonObject> _klasorListesi(const QJsonObject &giris) {
  QList<QJsonObject> l;
  const QJsonValue k = giris.value(QStringLiteral("klasorler"));
  if (!k.isArray())
    return l;
  for (const QJsonValue &v : k.toArray())
    if (v.isObject())
      l << v.toObject();
  return l;
}

// A layer 0–2 given as a whole number; none otherwise.
std::optional<int> _katman(const QJsonObject &giris) {
  const QJsonValue v = giris.value(QStringLiteral("katman"));
  if (!v.isDouble())
    return std::nullopt;
  const double d = v.toDouble();
  // 1.5 fails the floor test and 3 the range test, while 2.0 passes and becomes 2.
  if (d != std::floor(d) || d < 0 || d > 2)
    return std::nullopt;
  return int(d);
}

// A backslash anywhere or a leading drive letter is enough: "C:/Foto" and "a\b" both count.
bool _windowsBicimi(const QString &yol) {
  static const QRegularExpression surucu(QStringLiteral("^[A-Za-z]:"));
  return yol.contains(u'\\') || surucu.match(yol).hasMatch();
}

// Stops at one character, so "/" stays "/" and does not become empty.
QString _sonEgikleriAt(QString y) {
  while (y.size() > 1 && y.endsWith(u'/'))
    y.chop(1);
  return y;
}

} // namespace

// ---- Paths -------------------------------------------------------------------------------

bool EslesmeAyarYedekServisi::yolEsit(const QString &a, const QString &b) {
  if (_windowsBicimi(a) && _windowsBicimi(b)) {
    // Case and slash direction are ignored only when both paths look like Windows ones: "C:\Foto\"
    // becomes "c:/foto" and equals "c:/Foto". Otherwise only trailing slashes are ignored, so
    // "/a/Foto/" equals "/a/Foto" but not "/a/foto".
    const auto normal = [](QString y) { return _sonEgikleriAt(y.replace(u'\\', u'/')).toLower(); };
    return normal(a) == normal(b);
  }
  return _sonEgikleriAt(a) == _sonEgikleriAt(b);
}

bool EslesmeAyarYedekServisi::yolKabulEdilir(const QString &yol) {
  if (yol.isEmpty() || _windowsBicimi(yol) || !QDir::isAbsolutePath(yol))
    return false;
  // Cleaned first, so "/home/.." is refused as the root just like "/".
  return QDir::cleanPath(yol) != QStringLiteral("/");
}

// ---- Persisted state ---------------------------------------------------------------------

void EslesmeAyarYedekServisi::bekleyenKoy(const QString &cihazId, const QJsonObject &giris) {
  // The order list takes an id only once, so a replaced entry keeps its old place. The hash and
  // the list must hold the same ids: the loops walk the list and look each id up in the hash.
  if (!bekleyenler_.contains(cihazId))
    bekleyenSirasi_ << cihazId;
  bekleyenler_.insert(cihazId, giris);
}

void EslesmeAyarYedekServisi::bekleyenCikar(const QString &cihazId) {
  bekleyenler_.remove(cihazId);
  bekleyenSirasi_.removeAll(cihazId);
}

// Rewrites both preferences whole, in the background, so callers go on before anything is on disk.
// QJsonObject keeps its keys sorted, so the pending order is not part of what is stored; the
// declined paths are stored as a list and keep theirs.
void EslesmeAyarYedekServisi::kaydet() {
  if (!ayarlar)
    return;
  QJsonObject o;
  for (auto it = bekleyenler_.begin(); it != bekleyenler_.end(); ++it)
    o.insert(it.key(), it.value());
  TercihDeposu &depo = ayarlar->depo();
  _yaz(depo.metinYaz(QStringLiteral("eslesme_geri_yukleme_bekleyen"),
                     QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))));
  _yaz(depo.metinListesiYaz(QStringLiteral("eslesme_geri_yukleme_reddedilen"), reddedilenSirasi_));
}

// ---- Restore -----------------------------------------------------------------------------

QCoro::Task<std::optional<bool>> EslesmeAyarYedekServisi::geriYuklemeBaslat() {
  // One restore at a time: a call during a running one gets no result at once. The flag is cleared
  // on the exception path too, since a flag left set would turn away every later restore.
  if (geriYuklemeSuruyor_)
    co_return std::nullopt;
  geriYuklemeSuruyor_ = true;
  std::optional<bool> sonuc;
  try {
    auto yukle = geriYukle();
    sonuc = co_await yukle;
  } catch (...) {
    geriYuklemeSuruyor_ = false;
    throw;
  }
  geriYuklemeSuruyor_ = false;
  co_return sonuc;
}

// Applies just the fields that can be read, each on its own: an unknown frequency name or a time
// that is no number leaves the present setting alone.
QCoro::Task<void> EslesmeAyarYedekServisi::zamanlamaUygula(QJsonValue zamanlama) {
  if (!zamanlama.isObject())
    co_return;
  using namespace senkron_zamanlama_bicim;
  const QJsonObject z = zamanlama.toObject();
  const QStringList adlar{QStringLiteral("anlik"), QStringLiteral("saatlik"), QStringLiteral("gundeBir"),
                          QStringLiteral("belirliSaat")};
  const auto siklik = [&](const char *anahtar) -> std::optional<SenkronZamanlamaSikligi> {
    const QString ad = z.value(QLatin1String(anahtar)).toString();
    // Checked against the list first, so an unknown name counts as absent and never reaches
    // siklikAdindan.
    if (!adlar.contains(ad))
      return std::nullopt;
    return siklikAdindan(ad);
  };
  // Minutes after midnight, taken whole; the hour and minute by mathematical modulo.
  const auto saatOku = [&](const char *anahtar) -> std::optional<QTime> {
    const QJsonValue v = z.value(QLatin1String(anahtar));
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
      return std::nullopt;
    const qint64 m = qint64(std::trunc(v.toDouble()));
    // The C++ remainder keeps the sign, so a day is added before the second one: -30 gives 1410,
    // which is 23:30, and 1500 gives 60, which is 01:00.
    const qint64 gunDakika = ((m % 1440) + 1440) % 1440;
    return QTime(int(gunDakika / 60), int(gunDakika % 60));
  };
  const std::optional<SenkronZamanlamaSikligi> wifi = siklik("wifi"), mobil = siklik("mobil");
  const std::optional<QTime> wifiSaat = saatOku("wifiSaat"), mobilSaat = saatOku("mobilSaat");
  if (wifi) {
    auto d = SenkronZamanlamaServisi::wifiSikligiDegistir(*wifi);
    co_await d;
  }
  if (mobil) {
    auto d = SenkronZamanlamaServisi::mobilSikligiDegistir(*mobil);
    co_await d;
  }
  if (wifiSaat) {
    auto d = SenkronZamanlamaServisi::wifiSaatDegistir(*wifiSaat);
    co_await d;
  }
  if (mobilSaat) {
    auto d = SenkronZamanlamaServisi::mobilSaatDegistir(*mobilSaat);
    co_await d;
  }
}

// Gives no value when the snapshot could not be fetched or this object went away meanwhile, false
// when it names no device, and true once its entries were gone through. The schedule is applied in
// the false case as well.
QCoro::Task<std::optional<bool>> EslesmeAyarYedekServisi::geriYukle() {
  if (!sinyal_ || !db_)
    co_return std::nullopt;
  // The flag is shared, so this copy can still be read when the object is gone. It is checked
  // after each wait, before a member is touched again.
  const std::shared_ptr<bool> canli = canli_;
  auto sor = sinyal_->eslesmeAyarSorgu();
  const std::optional<QJsonObject> cevap = co_await sor;
  if (!*canli || !cevap)
    co_return std::nullopt;
  gerekliKaldir();
  const QJsonValue eslerDegeri = cevap->value(QStringLiteral("esler"));
  const QJsonObject esler = eslerDegeri.isObject() ? eslerDegeri.toObject() : QJsonObject{};
  auto zamanla = zamanlamaUygula(cevap->value(QStringLiteral("zamanlama")));
  co_await zamanla;
  if (!*canli)
    co_return std::nullopt;
  if (esler.isEmpty()) {
    _kaydet(QStringLiteral("geri yükleme: sunucudaki yedekte cihaz yok."));
    yedekPlanla();
    co_return false;
  }
  auto oku = db_->cihazlar().tumCihazlar();
  const std::vector<Cihaz> satirlar = co_await oku;
  if (!*canli)
    co_return std::nullopt;
  // The map points into `satirlar`, so that vector must stay unchanged for as long as the map is
  // used.
  QHash<QString, const Cihaz *> yerel;
  for (const Cihaz &c : satirlar)
    yerel.insert(c.cihazId, &c);
  const QString benimId = sinyal_->cihazId();
  const QString benimHesap = sinyal_->kullaniciId();
  for (auto it = esler.begin(); it != esler.end(); ++it) {
    if (!it->isObject() || it.key().isEmpty() || it.key() == benimId)
      continue;
    const QJsonObject giris = it->toObject();
    const std::optional<int> katman = _katman(giris);
    if (!katman || (sadeceKendi() && *katman != 0))
      continue;
    // An own-device entry only for a device of this account: another account's device
    // is never made one of ours from a snapshot.
    if (*katman == 0 && (benimHesap.isEmpty() || giris.value(QStringLiteral("kullaniciId")).toString() != benimHesap)) {
      _kaydet(QStringLiteral("başka hesabın cihazı kendi cihazı olarak geri yüklenmedi: ") + it.key());
      continue;
    }
    const Cihaz *c = yerel.value(it.key());
    // A device with a token and an unbroken pairing needs no restoring. An unknown one, or one
    // whose token is empty or whose pairing broke, is queued.
    if (c && !c->guvenToken.isEmpty() && !c->eslesmeKoptu)
      continue;
    bekleyenKoy(it.key(), giris);
  }
  // One line saying what was taken: a scope of own devices takes no family or friend.
  _kaydet(QStringLiteral("geri yükleme: yedekte %1 cihaz, %2 bekliyor (%3).")
              .arg(esler.size())
              .arg(bekleyenler_.size())
              .arg(sadeceKendi() ? QStringLiteral("yalnız kendi cihazları") : QStringLiteral("tüm eşleşmeler")));
  // Set before the call, because klasorleriCoz returns at once without it. It stays set when
  // nobody could be asked, and bekleyenleriDene then tries again.
  klasorCozumuGerekli_ = true;
  auto coz = klasorleriCoz();
  co_await coz;
  if (!*canli)
    co_return std::nullopt;
  kaydet();
  yedekPlanla();
  if (ozetGoster && !bekleyenler_.isEmpty())
    ozetGoster(int(bekleyenler_.size()));
  // Detached, so the caller gets its result without waiting for the spaced-out requests.
  arkaPlandaBaslat(bekleyenleriDene(), QStringLiteral("EslesmeAyarYedek"));
  co_return true;
}

// Turns the folders of all pending entries into one question to the user, adds the chosen ones and
// strikes the declined ones from the entries. Folders already tracked here are not asked about;
// esAyariniUygula gives them their settings once the device is paired.
QCoro::Task<void> EslesmeAyarYedekServisi::klasorleriCoz() {
  if (!db_ || !klasorCozumuGerekli_)
    co_return;
  const std::shared_ptr<bool> canli = canli_;
  auto oku = db_->klasorler().tumKlasorler();
  const std::vector<Klasor> izlenen = co_await oku;
  if (!*canli)
    co_return;
  QList<GeriYuklemeKlasoru> adaylar;
  // Maps a path to its place in `adaylar`, so a folder named by several devices is offered once:
  // "/foto" from devices A and B gives one candidate with both names in `esler`.
  QHash<QString, qsizetype> sira;
  bool reddedildi = false;
  for (const QString &id : std::as_const(bekleyenSirasi_)) {
    const QJsonObject giris = bekleyenler_.value(id);
    const QString ad = giris.value(QStringLiteral("ad")).toString().trimmed();
    for (const QJsonObject &k : _klasorListesi(giris)) {
      const QString yol = k.value(QStringLiteral("yol")).toString();
      if (yol.isEmpty() || reddedilenler_.contains(yol))
        continue;
      if (std::any_of(izlenen.begin(), izlenen.end(), [&](const Klasor &x) { return yolEsit(x.yol, yol); }))
        continue;
      if (!yolKabulEdilir(yol)) {
        _kaydet(QStringLiteral("bu sistemde kullanılamayan klasör reddedildi: ") + yol);
        // The set answers lookups and the list is what gets stored and sent, so both are filled
        // together. From here on the path is no longer offered.
        reddedilenler_.insert(yol);
        reddedilenSirasi_ << yol;
        reddedildi = true;
        continue;
      }
      const QString tur = k.value(QStringLiteral("tur")).toString(QStringLiteral("medya"));
      auto bulunan = sira.constFind(yol);
      if (bulunan == sira.constEnd()) {
        sira.insert(yol, adaylar.size());
        adaylar << GeriYuklemeKlasoru{yol, {}, tur, QFileInfo(yol).isDir()};
        bulunan = sira.constFind(yol);
      }
      GeriYuklemeKlasoru &a = adaylar[*bulunan];
      // With several entries for one path the last one decides the kind; an entry without one
      // counts as "medya".
      a.tur = tur;
      if (!ad.isEmpty() && !a.esler.contains(ad))
        a.esler << ad;
    }
  }
  bool eklendi = false;
  if (!adaylar.isEmpty()) {
    // Nothing is added before the user has seen the list.
    std::optional<QSet<QString>> cevap;
    if (klasorSor) {
      auto sorgu = klasorSor(adaylar);
      cevap = co_await sorgu;
      if (!*canli)
        co_return;
    }
    // No answer is not the same as an empty set. Without an answer klasorCozumuGerekli_ stays set
    // and the question comes again later, and only fresh refusals are saved; an empty set declines
    // every candidate.
    if (!cevap) {
      birKezYaz(QStringLiteral("EslesmeAyarYedek/klasorSor"),
                QStringLiteral("EslesmeAyarYedek: ana görünüm yok → geri yükleme klasörleri sonra sorulacak."));
      if (reddedildi)
        kaydet();
      co_return;
    }
    const QSet<QString> secilen = *cevap;
    for (const GeriYuklemeKlasoru &a : std::as_const(adaylar)) {
      bool alindi = secilen.contains(a.yol);
      if (alindi) {
        QString hata;
        // A chosen folder that is missing on this computer is made first, with its parents, so
        // that only an existing one is recorded.
        if (!QFileInfo(a.yol).isDir() && !QDir().mkpath(a.yol))
          hata = QStringLiteral("dizin yapılamadı");
        if (hata.isEmpty()) {
          try {
            KlasorlerCompanion kayit = KlasorlerCompanion::insert(a.yol);
            kayit.tur = a.tur;
            auto ekle = db_->klasorler().klasorEkle(kayit);
            co_await ekle;
            if (!*canli)
              co_return;
          } catch (const std::exception &e) {
            hata = QString::fromUtf8(e.what());
          }
        }
        if (!hata.isEmpty()) {
          _kaydet(QStringLiteral("klasör oluşturulamadı ") + a.yol + QStringLiteral(": ") + hata);
          // A folder that could not be made or recorded is handled like a declined one below, so
          // it is not offered again.
          alindi = false;
        } else {
          eklendi = true;
        }
      }
      if (!alindi && !reddedilenler_.contains(a.yol)) {
        reddedilenler_.insert(a.yol);
        reddedilenSirasi_ << a.yol;
      }
    }
  }
  klasorCozumuGerekli_ = false;
  // Declined folders leave every pending entry.
  for (const QString &id : std::as_const(bekleyenSirasi_)) {
    QJsonObject giris = bekleyenler_.value(id);
    QJsonArray kalan;
    for (const QJsonObject &k : _klasorListesi(giris))
      if (!reddedilenler_.contains(k.value(QStringLiteral("yol")).toString()))
        kalan.append(k);
    // An entry without the field stays without it. Where it exists it is rebuilt from its objects,
    // so a value that is no array becomes an empty one.
    if (giris.contains(QStringLiteral("klasorler"))) {
      giris.insert(QStringLiteral("klasorler"), kalan);
      bekleyenler_.insert(id, giris);
    }
  }
  kaydet();
  // Called once after the whole list, not for each folder, and not at all when none was added.
  if (eklendi && klasorEklendi_)
    klasorEklendi_();
}

QCoro::Task<void> EslesmeAyarYedekServisi::bekleyenleriDene() {
  const std::shared_ptr<bool> canli = canli_;
  // Folders that could not be asked about earlier are settled first, as soon as the question hook
  // is there. Without the hook the requests below still go out.
  if (klasorCozumuGerekli_ && klasorSor) {
    auto coz = klasorleriCoz();
    co_await coz;
    if (!*canli)
      co_return;
  }
  if (!sinyal_ || bekleyenler_.isEmpty())
    co_return;
  // Copies, since the loop waits between devices and eslesmeKuruldu may take entries out
  // meanwhile, which would upset a walk over the members.
  const QStringList sirali = bekleyenSirasi_;
  const QHash<QString, QJsonObject> kopya = bekleyenler_;
  bool ilk = true;
  for (const QString &id : sirali) {
    // The pause falls between devices and not after the last: three devices take two pauses.
    if (!ilk) {
      auto ara = bekle(kIstekAraligiMs);
      co_await ara;
      if (!*canli || !sinyal_)
        co_return;
    }
    ilk = false;
    const int katman = _katman(kopya.value(id)).value_or(0);
    if (katman == 0) {
      // Silent: the other side takes an account-recovery request of its own account.
      sessizler_.insert(id);
      sinyal_->hesapKurtarmaEsleCihaz(id, 0);
    } else if (!siradanIstenenler_.contains(id) && sinyal_->bagli()) {
      // Family and friends decide themselves: an ordinary request, once per process.
      siradanIstenenler_.insert(id);
      // The id is marked only when the signal connection is up, so a try while offline does not
      // use up the one request.
      sinyal_->eslesmeIsteGonder(id, katman);
    }
  }
}

bool EslesmeAyarYedekServisi::sessizMi(const QString &cihazId, const std::optional<QString> &kullaniciId) const {
  // Either id may carry the mark; an empty account id is not looked up.
  return sessizler_.contains(cihazId) || (kullaniciId && !kullaniciId->isEmpty() && sessizler_.contains(*kullaniciId));
}

// Without a pending entry the result is just the silent mark. With one it is true, even when its
// settings could not be applied.
QCoro::Task<bool> EslesmeAyarYedekServisi::eslesmeKuruldu(QString cihazId, std::optional<QString> kullaniciId) {
  // Read before the removals below, which would wipe the mark; it serves for one pairing only.
  const bool sessiz = sessizMi(cihazId, kullaniciId);
  sessizler_.remove(cihazId);
  if (kullaniciId)
    sessizler_.remove(*kullaniciId);
  if (!bekleyenler_.contains(cihazId))
    co_return sessiz;
  const QJsonObject giris = bekleyenler_.value(cihazId);
  // Taken out before the wait, so a second call for the same device during it does not apply the
  // entry twice. A failure is logged and does not put it back.
  bekleyenCikar(cihazId);
  try {
    auto uygula = esAyariniUygula(cihazId, giris);
    co_await uygula;
  } catch (const std::exception &e) {
    _kaydet(QStringLiteral("[") + cihazId + QStringLiteral("]: ayar uygulanamadı: ") + QString::fromUtf8(e.what()));
  }
  kaydet();
  yedekPlanla();
  co_return true;
}

QCoro::Task<void> EslesmeAyarYedekServisi::esAyariniUygula(QString cihazId, QJsonObject giris) {
  if (!db_)
    co_return;
  // Only a JSON true turns `otomatikOnay` on; a missing field or a value of another kind counts as
  // false.
  auto alanlar =
      db_->cihazlar().cihazYedekAlanlariYaz(cihazId, giris.value(QStringLiteral("otomatikOnay")) == QJsonValue(true),
                                            giris.value(QStringLiteral("kategoriler")).toString());
  co_await alanlar;
  auto oku = db_->klasorler().tumKlasorler();
  const std::vector<Klasor> izlenen = co_await oku;
  QStringList kaldirilan;
  // This local hides the global `ayarlar` that kaydet() uses.
  SenkronAyarlariServisi ayarlar(*db_);
  for (const QJsonObject &k : _klasorListesi(giris)) {
    const QString yol = k.value(QStringLiteral("yol")).toString();
    if (yol.isEmpty())
      continue;
    if (reddedilenler_.contains(yol)) {
      kaldirilan << yol;
      continue;
    }
    const auto bulunan =
        std::find_if(izlenen.begin(), izlenen.end(), [&](const Klasor &x) { return yolEsit(x.yol, yol); });
    // Neither declined nor tracked here: the folder is passed over, and the message below does not
    // name it.
    if (bulunan == izlenen.end())
      continue;
    SenkronAyarlariServisi::KlasorAyari a;
    a.senkronTuru = senkronTuruOku(k.value(QStringLiteral("senkronTuru")).toString());
    a.izinTuru = izinTuruOku(k.value(QStringLiteral("izinTuru")).toString());
    a.otomatikYedek = k.value(QStringLiteral("otomatikYedek")) == QJsonValue(true);
    // The two flags default in opposite ways: otomatikYedek needs an explicit true, while
    // sadeceWifi is dropped only by an explicit false. With both fields missing they end up false
    // and true.
    a.sadeceWifi = k.value(QStringLiteral("sadeceWifi")) != QJsonValue(false);
    auto kaydetme = ayarlar.klasorAyariniKaydet(cihazId, bulunan->id, a);
    co_await kaydetme;
  }
  // The device is told every declined path, not only those of its own entry, which come first; the
  // rest follow without repeats. With `kaldirilan` [/b] and reddedilenSirasi_ [/a, /b] the message
  // carries [/b, /a].
  if ((!reddedilenler_.isEmpty() || !kaldirilan.isEmpty()) && sinyal_) {
    QJsonArray yollar;
    for (const QString &y : std::as_const(kaldirilan))
      yollar.append(y);
    for (const QString &y : std::as_const(reddedilenSirasi_))
      if (!kaldirilan.contains(y))
        yollar.append(y);
    sinyal_->webrtcSinyalGonder(cihazId, {{QStringLiteral("asama"), QStringLiteral("klasor_eslesme_kaldir")},
                                          {QStringLiteral("yollar"), yollar}});
  }
}

QCoro::Task<bool> EslesmeAyarYedekServisi::klasorKaldirmaAlindi(Veritabani &db, QString cihazId,
                                                                std::function<void(QString, QString)> yenile) {
  auto oku = db.cihazlar().cihazGetir(cihazId);
  const std::optional<Cihaz> c = co_await oku;
  // Only a device with a token and an unbroken pairing gets further; for others nothing is
  // changed.
  if (!c || c->guvenToken.isEmpty() || c->eslesmeKoptu)
    co_return false;
  // Straight to 0: the raise-only stamp update would leave it as it was.
  auto sifirla = db.cihazlar().cihazIndeksDamgasiSifirla(cihazId);
  co_await sifirla;
  // Runs after the reset has been waited for, so whatever it starts finds the stamp already at 0.
  if (yenile)
    yenile(cihazId, c->guvenToken);
  co_return true;
}

} // namespace kavilo
