#include "servisler/lan/lan_senkron_sunucusu_ic.h"

#include "cekirdek/denetim.h"
#include "servisler/lan/lan_sunucu_erisimi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/gun_etiketi_anahtari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"

#include <algorithm>

namespace kavilo {

// ---- notices

namespace {

// The first active folder whose last path component is `ad`.
std::optional<Klasor> adIleKlasor(const std::vector<Klasor> &klasorler, const QString &ad) {
  for (const Klasor &k : klasorler)
    if (klasorSonAd(k.yol) == ad)
      return k;
  return std::nullopt;
}

// A direction word seen from the peer, as this device's direction.
SenkronTuru aynala(const QString &yon) {
  if (yon == kod(SenkronTuru::sadeceGiden))
    return SenkronTuru::sadeceGelen;
  if (yon == kod(SenkronTuru::sadeceGelen))
    return SenkronTuru::sadeceGiden;
  if (yon == kod(SenkronTuru::hicbiri))
    return SenkronTuru::hicbiri;
  return SenkronTuru::ciftYonlu;
}

// Only sends or only receives.
bool tekYonluMu(SenkronTuru t) { return t == SenkronTuru::sadeceGiden || t == SenkronTuru::sadeceGelen; }

// The permission a notice gives a setting it creates.
IzinTuru yeniAyarIzni(const Cihaz &c) { return c.katman == 0 ? IzinTuru::tumu : IzinTuru::yok; }

// May the device delete the item: own devices all, family where its folder's setting
// is "tumu", friends nothing.
bool ogeTamIzinliMi(const IzinBaglami &b, const Oge &o) {
  if (b.katman() == 0)
    return true;
  if (b.katman() == 2)
    return false;
  const std::optional<Klasor> k = lan_kural::ogeninKlasoru(b.klasorler, o.klasorYolu);
  if (!k)
    return false;
  const auto a = b.klasorAyari.constFind(k->id);
  return a != b.klasorAyari.constEnd() && izinTuruOku(a->izinTuru) == IzinTuru::tumu;
}

// Is the item's folder a one-way archive for the device (its direction for it only
// sends or only receives).
bool tekYonluArsivMi(const IzinBaglami &b, const Oge &o) {
  const std::optional<Klasor> k = lan_kural::ogeninKlasoru(b.klasorler, o.klasorYolu);
  if (!k)
    return false;
  const auto a = b.klasorAyari.constFind(k->id);
  if (a == b.klasorAyari.constEnd())
    return false;
  return tekYonluMu(senkronTuruOku(a->senkronTuru));
}

} // namespace

QCoro::Task<SenkronAyari> LanSenkronSunucusu::Ic::klasorAyariniDegistir(Cihaz cihaz, Klasor klasor,
                                                                        SenkronAyarlariServisi::KlasorAyari ayar) {
  const std::shared_ptr<Ic> ben = shared_from_this();
  const std::pair<QString, qint64> anahtar{cihaz.cihazId, klasor.id};
  // Replacements of one device and folder run one after another, in arrival order.
  const std::shared_ptr<TekSeferlikBitis> onceki = sonAyarDegisimi.value(anahtar);
  const auto bu = std::make_shared<TekSeferlikBitis>();
  sonAyarDegisimi.insert(anahtar, bu);
  struct Birak {
    Ic &ic;
    std::pair<QString, qint64> anahtar;
    std::shared_ptr<TekSeferlikBitis> bu;
    ~Birak() {
      bu->tamamla();
      if (ic.sonAyarDegisimi.value(anahtar) == bu)
        ic.sonAyarDegisimi.remove(anahtar);
    }
  } birak{*this, anahtar, bu};
  if (onceki) {
    QCoro::Task<void> sira = onceki->bekle();
    co_await std::move(sira);
  }
  QCoro::Task<std::vector<SenkronAyari>> okuma = db().cihazlar().senkronAyarlariGetir({cihaz.cihazId, klasor.id, {}});
  const std::vector<SenkronAyari> satirlar = co_await std::move(okuma);
  // The row the replacement starts from: the oldest one, as SenkronAyarlariServisi reads it.
  const auto ilk = std::min_element(satirlar.begin(), satirlar.end(),
                                    [](const SenkronAyari &a, const SenkronAyari &b) { return a.id < b.id; });
  const std::optional<SenkronAyari> eski = ilk == satirlar.end() ? std::nullopt : std::optional<SenkronAyari>(*ilk);
  if (!eski && !ayar.izinTuru)
    ayar.izinTuru = yeniAyarIzni(cihaz);
  if (cihaz.katman != 0) {
    const QString onEk = QStringLiteral("LanSenkronSunucusu: ") + cihaz.ad + QStringLiteral(" → \"") +
                         klasorSonAd(klasor.yol) + QStringLiteral("\" ");
    if (ayar.senkronTuru == SenkronTuru::ciftYonlu && eski && tekYonluMu(senkronTuruOku(eski->senkronTuru))) {
      ayar.senkronTuru.reset();
      qInfo().noquote() << onEk + QStringLiteral("tek yönlü ayar çift yönlüye çevrilmedi, ") + eski->senkronTuru +
                               QStringLiteral(" kaldı");
    }
    if (ayar.otomatikYedek.value_or(false) && !(eski && eski->otomatikYedek)) {
      ayar.otomatikYedek.reset();
      qInfo().noquote() << onEk + QStringLiteral("otomatik yedek açılmadı");
    }
  }
  SenkronAyarlariServisi servis(db());
  QCoro::Task<SenkronAyari> yazma = servis.klasorAyariniKaydet(cihaz.cihazId, klasor.id, ayar);
  co_return co_await std::move(yazma);
}

QCoro::Task<void> LanSenkronSunucusu::Ic::senkronTetikleAlindi(QString token, ls::SenkronTetigi tetik) {
  QCoro::Task<std::optional<Cihaz>> okuma = db().cihazlar().cihazGetirByToken(token);
  const std::optional<Cihaz> cihaz = co_await std::move(okuma);
  sahipDenetle();
  QStringList otoKabul;
  if (cihaz) {
    for (const QString &k : std::as_const(tetik.otoKabulKlasorler))
      if (!k.isEmpty())
        otoKabul << k;
    if (cihaz->katman == 0 && !otoKabul.isEmpty()) {
      if (kancalar.otoKabulKaydet)
        kanca(kancalar.otoKabulKaydet, cihaz->cihazId, otoKabul);
      else
        birKezYaz(QStringLiteral("LanSenkronSunucusu: otomatik yedek kabulü bu sürümde yok, liste kaydedilmedi"));
    }
  }
  kanca(kancalar.senkronTetikle, token, tetik.klasorAdi, otoKabul);
}

QCoro::Task<void> LanSenkronSunucusu::Ic::klasorYonAlindi(QString token, ls::KlasorYonBildirimi bildirim) {
  if (bildirim.klasorAdi.isEmpty())
    co_return;
  const IzinBaglami b = co_await baglamOku(token, false);
  if (!b.cihaz)
    co_return;
  const bool kendi = b.cihaz->katman == 0;
  if (bildirim.otoKabul && kendi) {
    const bool kabul = *bildirim.otoKabul &&
                       (bildirim.yon == kod(SenkronTuru::sadeceGiden) || bildirim.yon == kod(SenkronTuru::ciftYonlu));
    if (kancalar.gelenYedekKabul)
      kanca(kancalar.gelenYedekKabul, b.cihaz->cihazId, bildirim.klasorAdi, kabul);
    else
      birKezYaz(QStringLiteral("LanSenkronSunucusu: gelen yedek kabulü bu sürümde yok, bildirim kaydedilmedi"));
  }
  const std::optional<Klasor> klasor = adIleKlasor(b.klasorler, bildirim.klasorAdi);
  if (!klasor)
    co_return;
  const SenkronTuru yon = aynala(bildirim.yon);
  SenkronAyarlariServisi::KlasorAyari ayar;
  ayar.senkronTuru = yon;
  if (bildirim.otoKabul.value_or(false) && kendi)
    ayar.otomatikYedek = true;
  QCoro::Task<SenkronAyari> degisim = klasorAyariniDegistir(*b.cihaz, *klasor, ayar);
  const SenkronAyari yazilan = co_await std::move(degisim);
  qInfo().noquote() << "LanSenkronSunucusu: " + b.cihaz->ad + " → \"" + bildirim.klasorAdi + "\" yönü " + bildirim.yon +
                           " bildirildi, yerelde " + yazilan.senkronTuru + " olarak uygulandı";
}

QCoro::Task<void> LanSenkronSunucusu::Ic::karsiKlasorYonAyarla(QString token, ls::KarsiKlasorYonu ayar) {
  if (ayar.klasorAdi.isEmpty())
    co_return;
  const IzinBaglami b = co_await baglamOku(token, false);
  if (!b.cihaz || b.cihaz->katman == 2)
    co_return;
  const std::optional<Klasor> klasor = adIleKlasor(b.klasorler, ayar.klasorAdi);
  if (!klasor)
    co_return;
  SenkronAyarlariServisi::KlasorAyari yeni;
  // The word comes as seen from this device: not mirrored.
  if (ayar.yon && !ayar.yon->isEmpty())
    yeni.senkronTuru = senkronTuruOku(*ayar.yon);
  yeni.otomatikYedek = ayar.otomatikYedek;
  yeni.sadeceWifi = ayar.sadeceWifi;
  QCoro::Task<SenkronAyari> degisim = klasorAyariniDegistir(*b.cihaz, *klasor, yeni);
  co_await std::move(degisim);
}

QCoro::Task<void> LanSenkronSunucusu::Ic::ogeSilAlindi(QString token, QString uuid) {
  if (!ls::ogeAnahtariMi(uuid))
    co_return;
  const IzinBaglami b = co_await baglamOku(token, false);
  if (!b.cihaz || b.cihaz->katman == 2)
    co_return;
  const QString cihazId = b.cihaz->cihazId;
  QList<Oge> silinecek;
  QCoro::Task<std::optional<Oge>> okuma = db().ogeler().ogeGetir(uuid);
  const std::optional<Oge> o = co_await std::move(okuma);
  // Only this device's own rows: a row it keeps of another device's index (the asker's
  // or a third device's) is that device's to delete, never the asker's.
  if (o && o->cihazId.isEmpty()) {
    if (o->silindi)
      co_return;
    if (!ogeTamIzinliMi(b, *o)) {
      qInfo().noquote() << "oge_sil reddedildi: " + cihazId + " tam izinli değil.";
      co_return;
    }
    if (tekYonluArsivMi(b, *o)) {
      qInfo().noquote() << "oge_sil atlandı: klasör tek yönlü arşiv (" + cihazId + ").";
      co_return;
    }
    silinecek << *o;
  }
  QCoro::Task<std::vector<Oge>> yedekOkuma = db().ogeler().yedeklenmisOgeler(cihazId);
  const std::vector<Oge> yedekler = co_await std::move(yedekOkuma);
  sahipDenetle();
  // A backup copy is a local row; a row of the asker's index that is being backed up
  // carries the same marks and stays.
  const auto kopya = std::find_if(yedekler.begin(), yedekler.end(),
                                  [&](const Oge &y) { return y.cihazId.isEmpty() && y.kaynakUuid == uuid; });
  if (kopya != yedekler.end())
    silinecek << *kopya;
  if (silinecek.isEmpty())
    co_return;
  if (!kancalar.gelenSilme) {
    birKezYaz(QStringLiteral("LanSenkronSunucusu: gelen silmeleri uygulayan yok, oge_sil uygulanmadı"));
    co_return;
  }
  for (const Oge &s : std::as_const(silinecek))
    kanca(kancalar.gelenSilme, cihazId, s);
}

} // namespace kavilo
