/*
 * Runs the changes a user makes on the settings and security screens as coroutines. A typical flow
 * opens a dialog, awaits its result, copies the input out before releasing the dialog, and passes
 * it to a service. Where the server has a say, it is asked first and the local settings follow
 * only after its consent, so a refusal leaves the stored value alone. The factory reset and the
 * account deletion differ: their check runs inside the dialog, and both end in the same local
 * wipe. The services are process-wide pointers, tested before use.
 */
#include "ekranlar/ayarlar/ayarlar_akislari.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/ayarlar/ayarlar_dialoglari.h"
#include "ekranlar/ayarlar/ayarlar_kurallari.h"
#include "ekranlar/ayarlar/guvenlik_ekrani.h"
#include "ekranlar/ayarlar/secilen_klasorler_ekrani.h"
#include "ekranlar/ekran_kancalari.h"
#include "indeks/indeksleyici_servisi.h"
#include "l10n/app_l10n.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/lan_ag/lan_eslesme_istemcisi.h"
#include "servisler/senkron/profil_senkron_servisi.h"
#include "servisler/yerel_temizlik.h"
#include "turev/goruntu_onbellegi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/kurulum/ulke_kodu_secici.h"
#include "widgets/thumbnail/yerel_thumbnail.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <memory>
#include <type_traits>

namespace kavilo::ayarlar_akislari {

namespace {

QString t(const char *k) { return AppL10n::t(QString::fromLatin1(k)); }

// Returns `var` unchanged, so it can stand directly in an early-return test. Where two calls are
// joined with ||, a missing first service ends the test and the second one is not reported.
bool hazir(const char *ne, bool var) {
  if (!var)
    birKezYaz(QStringLiteral("Ayarlar: %1 yok → akış atlandı.").arg(QString::fromLatin1(ne)));
  return var;
}

// Stores a new app password; true when it reached the disk. Works with a store whose
// write reports its success and with one that does not (then the write is trusted).
template <typename A>
QCoro::Task<bool> sifreKaydet(A &ayar, QString yeni) {
  // Picks the branch at compile time from the return type of `sifreYaz`. The call inside decltype
  // is never executed, so nothing is written here; only the call in the chosen branch stores the
  // password.
  if constexpr (std::is_same_v<decltype(ayar.sifreYaz(QString())), QCoro::Task<bool>>) {
    auto g = ayar.sifreYaz(yeni);
    const bool tamam = co_await g;
    co_return tamam;
  } else {
    auto g = ayar.sifreYaz(yeni);
    co_await g;
    co_return true;
  }
}

// The error line of a refused password: none when it was right, the wait text while the
// throttle holds, an empty text while another check runs (nothing to say), else the text
// of `yanlisAnahtari`.
std::optional<QString> sifreRetHatasi(const AyarlarServisi::SifreDenemesi &d, const QString &yanlisAnahtari) {
  using D = AyarlarServisi::SifreDenemesi::Durum;
  if (d.durum == D::dogru)
    return std::nullopt;
  // An empty text is not the same as no value. `AlanDialogu::gonder` closes the dialog on nullopt,
  // but on an empty text it stays open with its error line hidden, so the user can simply try
  // again.
  if (d.durum == D::mesgul)
    return QString();
  return AyarlarServisi::sifreRetMetni(d, yanlisAnahtari);
}

} // namespace

// Takes a localisation key, not finished text. A null `baglam` shows nothing, which lets callers
// pass a QPointer whose screen may already be gone.
void mesaj(QWidget *baglam, const QString &anahtar) {
  if (baglam)
    KisaBildirim::goster(baglam, AppL10n::t(anahtar));
}

QCoro::Task<AyarlarServisi::SifreDenemesi> sifreDenetle(QString sifre) {
  if (!hazir("ayarlar", ayarlar))
    co_return AyarlarServisi::SifreDenemesi{};
  auto g = ayarlar->sifreDene(sifre);
  const AyarlarServisi::SifreDenemesi d = co_await g;
  co_return d;
}

QCoro::Task<bool> sifreDogrula(QWidget *baglam, QString baslik) {
  auto g = GuvenlikEkrani::girisSifresiSor(baglam, baslik);
  const bool dogru = co_await g;
  co_return dogru;
}

// The security screen with its rows' flows: each runs with the screen as its context.
QWidget *guvenlikEkraniOlustur() {
  auto *e = new GuvenlikEkrani();
  // Ties one signal of the screen to one flow. The screen is also the connection's context object,
  // so the connection ends with it and no flow can start on a destroyed screen.
  const auto bagla = [e](auto sinyal, auto akis) {
    QObject::connect(e, sinyal, e, [e, akis] { arkaPlandaBaslat(akis(e), QStringLiteral("Ayarlar")); });
  };
  bagla(&GuvenlikEkrani::sifreDegistirIstendi, sifreDegistir);
  bagla(&GuvenlikEkrani::onbellekTemizleIstendi, onbellegiTemizle);
  bagla(&GuvenlikEkrani::fabrikaAyarlariIstendi, fabrikaAyarlarinaSifirlaOnayla);
  bagla(&GuvenlikEkrani::hesapSilIstendi, hesabiSilOnayla);
  QObject::connect(e, &GuvenlikEkrani::secilenKlasorlerIstendi, e, [e] { secilenKlasorleriAc(e); });
  return e;
}

QCoro::Task<void> guvenlikeGit(QWidget *baglam) {
  // The user can leave the screen while the password dialog is open. The QPointer turns null in
  // that case, and the flow ends without pushing anything.
  QPointer<QWidget> b(baglam);
  auto g = sifreDogrula(baglam, t("ayarlar_guvenlik"));
  const bool dogru = co_await g;
  if (!dogru || !b)
    co_return;
  // The screen is created only once a navigator exists to receive it; otherwise a widget without a
  // parent would be left over.
  if (auto &it = ekranKancalari().it)
    it(guvenlikEkraniYap ? guvenlikEkraniYap() : guvenlikEkraniOlustur());
  else
    birKezYaz(QStringLiteral("Ayarlar: gezgin yok → güvenlik ekranı açılmadı."));
}

// ---- Profile and device ----

QCoro::Task<bool> profilFotoDuzenle(QWidget *baglam) {
  if (!hazir("ayarlar", ayarlar))
    co_return false;
  QPointer<QWidget> b(baglam);
  auto *sayfa = new QDialog(baglam);
  sayfa->setObjectName(QStringLiteral("ayar_profil_foto_sayfasi"));
  auto *v = new QVBoxLayout(sayfa);
  auto *sec = new QPushButton(t("ayarlar_profil_foto_sec"), sayfa);
  sec->setObjectName(QStringLiteral("ayar_profil_foto_sec"));
  v->addWidget(sec);
  // The result code carries the choice: 1 picks a new photo, 2 removes the current one. Dismissing
  // the dialog gives 0 (QDialog::Rejected), which the test after the await turns into false.
  QObject::connect(sec, &QPushButton::clicked, sayfa, [sayfa] { sayfa->done(1); });
  if (ayarlar->profilFotoVar()) {
    auto *kaldir = new QPushButton(t("ayarlar_profil_foto_kaldir"), sayfa);
    kaldir->setObjectName(QStringLiteral("ayar_profil_foto_kaldir"));
    v->addWidget(kaldir);
    QObject::connect(kaldir, &QPushButton::clicked, sayfa, [sayfa] { sayfa->done(2); });
  }
  auto g = dialogBekle(sayfa);
  const int secim = co_await g;
  sayfa->deleteLater();
  if (!b || (secim != 1 && secim != 2))
    co_return false;
  if (secim == 2) {
    // The photo goes first and the flag that one exists follows, so the flag is not cleared while
    // the service still holds the photo.
    ProfilFotoServisi::ornek.kaldir();
    auto y = ayarlar->profilFotoVarAyarla(false);
    co_await y;
    co_return bool(b);
  }
  std::optional<QString> yol;
  if (fotoSecici) {
    yol = fotoSecici(baglam);
  } else {
    // A cancelled file dialog returns an empty string. `yol` then stays unset, so cancelling here
    // ends the same way as a `fotoSecici` that returns no value.
    const QString secilen = QFileDialog::getOpenFileName(
        baglam, t("ayarlar_profil_foto_sec"), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
        QStringLiteral("Resimler (*.jpg *.jpeg *.png *.webp *.bmp *.gif *.heic *.heif *.tif *.tiff)"));
    if (!secilen.isEmpty())
      yol = secilen;
  }
  if (!yol || !b)
    co_return false;
  auto a = ProfilFotoServisi::ornek.ayarla(*yol);
  // No value means the photo was not taken over: the flag stays as it was and nothing is uploaded.
  // On success the returned bytes, not the picked file, go to the server.
  const std::optional<QByteArray> kucuk = co_await a;
  if (!kucuk)
    co_return false;
  auto y = ayarlar->profilFotoVarAyarla(true);
  co_await y;
  if (internetEslesme)
    internetEslesme->profilFotoYukle(*kucuk);
  co_return bool(b);
}

QCoro::Task<bool> kullaniciAdiDuzenle(QWidget *baglam) {
  if (!hazir("ayarlar", ayarlar))
    co_return false;
  QPointer<QWidget> b(baglam);
  AlanDialogu::Secenekler s;
  s.ad = QStringLiteral("ayar_kullanici_adi_dialogu");
  s.baslik = t("ayarlar_kullanici_adi");
  s.onEk = QStringLiteral("@");
  s.metin = ayarlar->kullaniciAdi();
  s.ipucu = t("kurulum_kullanici_adi_ipucu");
  s.iptalMetni = t("kurulum_geri");
  s.tamamMetni = t("kurulum_kaydet_kelime");
  auto *d = new AlanDialogu(baglam, s);
  auto g = dialogBekle(d);
  const int sonuc = co_await g;
  // Read before `deleteLater`, because the text belongs to the dialog's field. The formatted name,
  // not the raw input, is what gets checked, sent and stored.
  const QString ad = ayarlar_kurallari::kullaniciAdiBicimle(d->alan()->text());
  d->deleteLater();
  if (!b || sonuc != QDialog::Accepted || ad.isEmpty())
    co_return false;
  // The local rules run before the server is asked, so a malformed name costs no request. The
  // error is a localisation key, as `mesaj` expects.
  if (const auto hata = ayarlar_kurallari::kullaniciAdiHatasi(ad)) {
    mesaj(b, *hata);
    co_return false;
  }
  if (!internetEslesme) {
    mesaj(b, QStringLiteral("kurulum_baglanti_yok"));
    co_return false;
  }
  auto istek = internetEslesme->kullaniciAdiAyarla(ad);
  const KisaSonuc cevap = co_await istek;
  if (!b)
    co_return false;
  // The name is stored only after the server accepted it. Paired devices are told after the store
  // has finished, in the background, so the result message does not wait for them.
  if (cevap.ok) {
    auto kayit = ayarlar->kullaniciAdiGuncelle(ad);
    co_await kayit;
    if (db)
      arkaPlandaBaslat(tumEslesmisleriProfilDegistiBildir(*db), QStringLiteral("Ayarlar"));
  }
  mesaj(b, ayarlar_kurallari::kullaniciAdiSonucu(cevap));
  co_return cevap.ok;
}

// Stores the name first, then spreads it: LAN announcement, signalling client, then each known
// device. The counts tell notices started, not notices received. With three devices, two of them
// with a last address, and a live connection, the result is lan 2 and sunucu 3; without the
// connection it is lan 2 and sunucu 0.
QCoro::Task<AdYayimi> cihazAdiYay(QString ad) {
  AdYayimi y;
  if (!hazir("ayarlar", ayarlar))
    co_return y;
  auto kayit = ayarlar->cihazAdiGuncelle(ad);
  // A failed write is only logged. The name still holds for this run, so the announcements below
  // go out regardless.
  if (!co_await kayit)
    qWarning().noquote() << QStringLiteral("Ayarlar: cihaz adı kaydedilemedi (bu çalışmada geçerli).");
  const QString kendiId = ayarlar->cihazId();
  if (lanAg)
    lanAg->adiYenidenYayinla(kendiId, ad);
  else
    birKezYaz(QStringLiteral("Ayarlar: LAN servisi yok → ad yayını atlandı."));
  if (internetEslesme)
    internetEslesme->adGuncelleBildir(ad);
  // Without a database there is no device list, so both counts stay 0 even though the
  // announcements above have already gone out.
  if (!db)
    co_return y;
  auto liste = db->cihazlar().tumCihazlar();
  const std::vector<Cihaz> cihazlar = co_await liste;
  for (const Cihaz &c : cihazlar) {
    if (!c.sonIp.isEmpty()) {
      ++y.lan;
      if (lanAdBildir)
        arkaPlandaBaslat(lanAdBildir(kendiId, c.sonIp, ad), QStringLiteral("Ayarlar"));
      else
        arkaPlandaBaslat(LanEslesmeIstemcisi::adBildir(kendiId, c.sonIp, ad), QStringLiteral("Ayarlar"));
    }
    // Independent of the address test above: a device with a last address gets both notices, one
    // without an address only this one.
    if (internetEslesme) {
      // Without a connection the notice waits for the next registration.
      if (internetEslesme->bagli())
        ++y.sunucu;
      // Called with or without a connection; only the count above depends on `bagli()`.
      internetEslesme->adBildir(c.cihazId, ad);
    }
  }
  co_return y;
}

QCoro::Task<bool> cihazAdiDuzenle(QWidget *baglam) {
  if (!hazir("ayarlar", ayarlar))
    co_return false;
  QPointer<QWidget> b(baglam);
  AlanDialogu::Secenekler s;
  s.ad = QStringLiteral("ayar_cihaz_adi_dialogu");
  s.baslik = t("ayar_cihaz_adi");
  s.etiket = t("ayar_gorunen_ad");
  s.metin = ayarlar->cihazAdi();
  s.iptalMetni = t("iptal");
  s.tamamMetni = t("Kaydet");
  auto *d = new AlanDialogu(baglam, s);
  auto g = dialogBekle(d);
  const int sonuc = co_await g;
  const QString yazilan = d->alan()->text();
  d->deleteLater();
  if (!b || sonuc != QDialog::Accepted)
    co_return false;
  // The rule gets the typed text and the current name. No value means there is nothing to change:
  // the flow ends silently, with no store and no notices.
  const std::optional<QString> ad = ayarlar_kurallari::yeniCihazAdi(yazilan, ayarlar->cihazAdi());
  if (!ad)
    co_return false;
  auto yay = cihazAdiYay(*ad);
  co_await yay;
  co_return bool(b);
}

QCoro::Task<bool> telefonDuzenle(QWidget *baglam) {
  if (!hazir("ayarlar", ayarlar))
    co_return false;
  QPointer<QWidget> b(baglam);
  auto *d = new TelefonDialogu(baglam, varsayilanUlke());
  auto g = dialogBekle(d);
  const int sonuc = co_await g;
  const UlkeKodu ulke = d->ulke();
  const QString yazilan = d->metin();
  d->deleteLater();
  if (!b || sonuc != QDialog::Accepted)
    co_return false;
  // Turns the country and the typed digits into one number, or no value when they do not form one.
  // The server and the settings both receive this form, so they cannot differ in notation.
  const std::optional<QString> numara = ayarlar_kurallari::telefonBicimle(ulke, yazilan);
  if (!numara) {
    mesaj(b, QStringLiteral("kurulum_telefon_gecersiz"));
    co_return false;
  }
  if (!internetEslesme) {
    mesaj(b, QStringLiteral("kurulum_baglanti_yok"));
    co_return false;
  }
  auto istek = internetEslesme->telefonDegistir(*numara);
  const KisaSonuc cevap = co_await istek;
  if (!b)
    co_return false;
  if (cevap.ok) {
    auto kayit = ayarlar->telefonGuncelle(*numara);
    co_await kayit;
  }
  mesaj(b, ayarlar_kurallari::telefonSonucu(cevap));
  co_return cevap.ok;
}

// ---- Security actions ----

QCoro::Task<void> sifreDegistir(QWidget *baglam) {
  if (!hazir("ayarlar", ayarlar))
    co_return;
  QPointer<QWidget> b(baglam);
  // The dialog tests the current password through `sifreDenetle`, so attempts made here count
  // against the same throttle as the other local prompts. The server is contacted only after the
  // dialog has accepted.
  auto *d = new SifreDegistirDialogu(baglam, [](QString s) { return sifreDenetle(std::move(s)); });
  auto g = dialogBekle(d);
  const int sonuc = co_await g;
  const QString eski = d->eski();
  const QString yeni = d->yeni();
  d->deleteLater();
  if (!b || sonuc != QDialog::Accepted)
    co_return;
  if (!internetEslesme) {
    mesaj(b, QStringLiteral("kurulum_baglanti_yok"));
    co_return;
  }
  auto istek = internetEslesme->sifreDegistir(eski, yeni);
  const KisaSonuc cevap = co_await istek;
  if (!b)
    co_return;
  // A refusal by the server ends the flow before the local write, so the old password stays valid
  // on both sides.
  if (!cevap.ok) {
    mesaj(b, ayarlar_kurallari::sifreDegisimSonucu(cevap.hata));
    co_return;
  }
  auto kayit = sifreKaydet(*ayarlar, yeni);
  const bool kaydedildi = co_await kayit;
  if (!b)
    co_return;
  if (!kaydedildi) {
    // The server holds the new password; this device still checks the old one.
    mesaj(b, QStringLiteral("ayarlar_sifre_kaydedilemedi"));
    co_return;
  }
  // This notice closes itself after a delay, so the await below ends even if the user does
  // nothing.
  QDialog *not_ = sifreDegistiDialoguYap(b);
  auto n = dialogBekle(not_);
  co_await n;
  if (not_)
    not_->deleteLater();
}

QCoro::Task<void> onbellegiTemizle(QWidget *baglam) {
  if (!hazir("veritabanı", db))
    co_return;
  QPointer<QWidget> b(baglam);
  QDialog *d = onayDialoguYap(baglam, QStringLiteral("ayar_onbellek_dialogu"), t("ayar_onbellek_temizle"),
                              t("ayar_onbellek_soru"), t("iptal"), t("Temizle"));
  auto g = dialogBekle(d);
  const int sonuc = co_await g;
  d->deleteLater();
  if (!b || sonuc != QDialog::Accepted)
    co_return;
  // The stored cache goes first and the in-memory ones after it. Emptied earlier, they could be
  // filled again from old files while this coroutine is suspended.
  auto temizle = yerel_temizlik::onbellegiTemizle(*db, klasorler::destek());
  co_await temizle;
  goruntu_onbellegi::temizle();
  YerelThumbnailState::onbellegiBosalt();
  if (indeksleyici)
    indeksleyici->yedekThumbUretiminiSifirla();
  // The clearing above runs to its end even when the screen has gone. Only the message and the
  // full rescan depend on the screen still being there.
  if (!b)
    co_return;
  mesaj(b, QStringLiteral("ayar_onbellek_temizlendi"));
  if (indeksleyici)
    arkaPlandaBaslat(indeksleyici->tumunuTara(), QStringLiteral("İndeksleyici"));
}

// The shared end of the factory reset and the account deletion. It takes no screen, so closing one
// cannot stop it halfway. `sifirlandi` must come last, since it restarts the program and the wipe
// has to be complete by then.
QCoro::Task<void> yereliSilVeYenidenBaslat() {
  if (!hazir("ayarlar", ayarlar) || !hazir("veritabanı", db))
    co_return;
  auto sil = yerel_temizlik::yerelVeriyiSil(*ayarlar, *db);
  co_await sil;
  // The next account's header must not show this one's photo.
  ProfilFotoServisi::ornek.kaldir();
  if (sifirlandi)
    sifirlandi();
  else
    birKezYaz(QStringLiteral("Ayarlar: yeniden başlatma kancası yok → program açık kalıyor."));
}

QCoro::Task<void> fabrikaAyarlarinaSifirlaOnayla(QWidget *baglam) {
  AlanDialogu::Secenekler s;
  s.ad = QStringLiteral("ayar_fabrika_dialogu");
  s.baslik = t("ayar_fabrika");
  s.aciklama = t("ayar_fabrika_aciklama");
  s.aciklamaKirmizi = true;
  s.etiket = t("ayar_uygulama_sifresi");
  s.gizli = true;
  s.iptalMetni = t("iptal");
  s.tamamMetni = t("genel_sifirla");
  s.tamamKirmizi = true;
  // Runs inside the dialog while it is open, so Accepted already means the password was right. The
  // lambda is a coroutine without captures and takes `sifre` by value: the text lives in the
  // coroutine frame and survives the suspension.
  auto *d = new AlanDialogu(baglam, s, [](QString sifre) -> QCoro::Task<std::optional<QString>> {
    auto g = sifreDenetle(sifre);
    const AyarlarServisi::SifreDenemesi sonuc = co_await g;
    co_return sifreRetHatasi(sonuc, QStringLiteral("genel_sifre_yanlis"));
  });
  auto g = dialogBekle(d);
  const int sonuc = co_await g;
  d->deleteLater();
  if (sonuc != QDialog::Accepted)
    co_return;
  auto sil = yereliSilVeYenidenBaslat();
  co_await sil;
}

QCoro::Task<void> hesabiSilOnayla(QWidget *baglam) {
  AlanDialogu::Secenekler s;
  s.ad = QStringLiteral("ayar_hesap_sil_dialogu");
  s.baslik = t("ayar_hesabimi_sil");
  s.aciklama = t("ayar_hesap_sil_aciklama");
  s.aciklamaKirmizi = true;
  s.etiket = t("ayar_hesap_sifresi");
  s.gizli = true;
  s.iptalMetni = t("iptal");
  s.tamamMetni = t("ayar_hesabi_sil");
  s.tamamKirmizi = true;
  // Blocks Escape and closing the window. The cancel button still works, because it ends the
  // dialog through `done` and not through `reject`.
  s.zorunlu = true;
  // The deletion on the server happens in this check, before the dialog closes. Accepted therefore
  // means the account no longer exists and the local wipe has to follow. On a refusal or without a
  // connection the error appears in the dialog, and nothing local is touched.
  auto *d = new AlanDialogu(baglam, s, [](QString sifre) -> QCoro::Task<std::optional<QString>> {
    if (!internetEslesme)
      co_return t("hesap_sil_baglanti");
    auto g = internetEslesme->hesapSil(sifre);
    const KisaSonuc cevap = co_await g;
    if (cevap.ok)
      co_return std::nullopt;
    co_return AppL10n::t(ayarlar_kurallari::hesapSilHatasi(cevap.hata));
  });
  auto g = dialogBekle(d);
  const int sonuc = co_await g;
  d->deleteLater();
  if (sonuc != QDialog::Accepted)
    co_return;
  auto sil = yereliSilVeYenidenBaslat();
  co_await sil;
}

void secilenKlasorleriAc(QWidget *baglam) {
  Q_UNUSED(baglam);
  if (!hazir("ayarlar", ayarlar) || !hazir("veritabanı", db))
    return;
  // `baglam` plays no part here, because the navigator receives the new screen. As with the
  // security screen, it is created only when there is a navigator.
  if (auto &it = ekranKancalari().it)
    it(new SecilenKlasorlerEkrani(*ayarlar, *db, indeksleyici));
  else
    birKezYaz(QStringLiteral("Ayarlar: gezgin yok → seçilen klasörler açılmadı."));
}

} // namespace kavilo::ayarlar_akislari
