// The account page's Google path: sign in with the identity provider through the
// browser (GoogleHesapServisi), ask the server whether an account belongs to that
// identity, and either turn the page into that account's sign-in (device choice, then
// its password) or into a registration filled from the identity, finished in the
// completion dialog. The ID token stays on the page; the account preparation links it.
//
// Every step that waits checks that the page is still there before it touches it.

#include "ekranlar/kurulum/kurulum_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/kurulum/kurulum_cihaz_dialoglari.h"
#include "ekranlar/kurulum/kurulum_ekrani_p.h"
#include "ekranlar/kurulum/kurulum_hesap_kurallari.h"
#include "l10n/app_l10n.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet/google_hesap_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"
#include "tema/sakin_yuzey.h"
#include "widgets/avatar_gorseli.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/kurulum/google_logosu.h"
#include "widgets/kurulum/ulke_kodu_secici.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavilo {

using namespace kurulum_detay;
using namespace kurulum_hesap;

namespace {

QString _t(const char *anahtar) { return AppL10n::t(QString::fromLatin1(anahtar)); }

void _kaydet(const QString &m) { qInfo().noquote() << QStringLiteral("Kurulum: ") + m; }

// A dialog that a tap outside does not close and Escape leaves open.
class KurulumDialogu final : public QDialog {
public:
  using QDialog::QDialog;
  // QDialog sends Escape, and the window's close request while it is visible, through reject(), so
  // holding it back here covers both. accept() is untouched and still closes the dialog at once.
  void reject() override {
    if (kapatilabilir)
      QDialog::reject();
  }
  // A cancel button sets this just before it calls reject(). A dialog that leaves it false can be
  // left only by its accepting button.
  bool kapatilabilir = false;
};

QPushButton *_dialogDugmesi(const QString &metin, const char *ad, QWidget *ust, bool dolgulu) {
  auto *b = new QPushButton(metin, ust);
  b->setObjectName(QString::fromLatin1(ad));
  b->setCursor(Qt::PointingHandCursor);
  if (dolgulu)
    temaliStil(b, [] {
      // The theme is read inside the function, not captured outside it, so each run builds the
      // sheet from the colours in force at that moment.
      const Tema &tema = SakinYuzey::gecerli();
      return QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 14px; padding: 8px 16px;"
                            " font-weight: 600; } QPushButton:disabled { background: %3; }")
          .arg(tema.renkler.primary.name(), tema.renkler.onPrimary.name(), tema.renkler.surfaceContainerHighest.name());
    });
  return b;
}

// A field with its label and error line, in a dialog's form.
QLineEdit *_formAlani(QVBoxLayout *v, QWidget *ust, const char *ad, const char *etiket, const QString &deger,
                      bool gizli = false, const QString &onEk = {}) {
  v->addWidget(_metin(_t(etiket), 12, ust, 600));
  auto *satir = new QWidget(ust);
  auto *h = new QHBoxLayout(satir);
  h->setContentsMargins(0, 0, 0, 0);
  // The prefix is a label beside the field, so text() gives the value without it: with "@" shown
  // in front, a typed "ayse" is read back as "ayse".
  if (!onEk.isEmpty())
    h->addWidget(_metin(onEk, 14, satir, 600, Qt::AlignLeft | Qt::AlignVCenter));
  auto *e = new QLineEdit(deger, satir);
  e->setObjectName(QString::fromLatin1(ad));
  e->setAccessibleName(_t(etiket));
  if (gizli)
    e->setEchoMode(QLineEdit::Password);
  h->addWidget(e, 1);
  v->addWidget(satir);
  QLabel *hata = _metin(QString(), 12, ust);
  // The name is the link to _hataGoster, which finds the line by it: the field "tamamla_sifre" has
  // the error line "tamamla_sifre_hata". A change of the ending must be made in both places.
  hata->setObjectName(QString::fromLatin1(ad) + QStringLiteral("_hata"));
  temaliStil(hata, [] { return QStringLiteral("color: %1;").arg(SakinYuzey::gecerli().renkler.error.name()); });
  // A hidden label takes no room in the layout, so the form is compact until an error is shown.
  hata->hide();
  v->addWidget(hata);
  return e;
}

// `anahtar` is a translation key, not the text itself. None empties and hides the line, so passing
// the result of each check also clears the message of an earlier attempt.
void _hataGoster(QWidget *d, const char *ad, const std::optional<QString> &anahtar) {
  if (auto *l = d->findChild<QLabel *>(QString::fromLatin1(ad) + QStringLiteral("_hata"))) {
    l->setText(anahtar ? AppL10n::t(*anahtar) : QString());
    l->setVisible(anahtar.has_value());
  }
}

} // namespace

QPushButton *KurulumEkrani::googleDugmesi(const QString &etiket, QWidget *ust) {
  auto *b = new QPushButton(ust);
  b->setObjectName(QStringLiteral("kurulum_google"));
  // The button itself has no text, its caption being a child label, so the name for assistive
  // tools has to be set separately.
  b->setAccessibleName(etiket);
  b->setCursor(Qt::PointingHandCursor);
  b->setFixedHeight(50);
  temaliStil(b, [] {
    const Tema &tema = SakinYuzey::gecerli();
    return QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 25px; background: transparent; }"
                          " QPushButton:disabled { border-color: %2; }")
        .arg(tema.renkler.outline.name(), tema.renkler.outlineVariant.name());
  });
  auto *h = new QHBoxLayout(b);
  h->setContentsMargins(18, 0, 18, 0);
  auto *logo = new GoogleLogosu(b);
  // The mark and the caption lie on top of the button. They let the mouse through, otherwise a
  // click on either would not reach it.
  logo->setAttribute(Qt::WA_TransparentForMouseEvents);
  h->addWidget(logo, 0, Qt::AlignVCenter);
  QLabel *yazi = _metin(etiket, 14, b, 700, Qt::AlignCenter);
  yazi->setAttribute(Qt::WA_TransparentForMouseEvents);
  h->addWidget(yazi, 1);
  // The label stays centred on the button: a space as wide as the mark on the right.
  h->addSpacing(22);
  // This takes the busy state at the time of building; a button built during the server query
  // starts disabled.
  b->setEnabled(!hesap_.mesgul);
  connect(b, &QPushButton::clicked, this, [this] { arkaPlandaBaslat(googleIleDevam(), QStringLiteral("Kurulum")); });
  return b;
}

QCoro::Task<void> KurulumEkrani::googleIleDevam() {
  QPointer<KurulumEkrani> ben(this);
  if (hesap_.mesgul)
    co_return;
  // 1. The sign-in through the browser; nothing is shown when it gives nothing.
  auto giris = GoogleHesapServisi::girisYap();
  const std::optional<GoogleGirisSonucu> g = co_await giris;
  // The busy mark is not set yet and nothing in `hesap_` has changed, so an abandoned browser
  // sign-in needs no undoing.
  if (!ben || !g)
    co_return;
  // 2-4. The server's answer about that identity.
  hesap_.mesgul = true;
  hesap_.hata.reset();
  hesapDurumunuGoster();
  // The mode is remembered before the answer changes it. It decides later whether the user is told
  // that the account exists already, and whether a typed user name is kept.
  const bool kayittaydi = !hesap_.giris;
  GoogleHesapSonuc cevap;
  // The error is set beforehand so that a missing signalling client counts as a failed connection;
  // a real answer replaces the whole structure.
  cevap.hata = QStringLiteral("baglanti");
  if (internetEslesme) {
    auto sorgu = internetEslesme->googleHesapSorgu(g->idToken);
    cevap = co_await sorgu;
  } else {
    birKezYaz(QStringLiteral("Kurulum/sinyal"), QStringLiteral("Kurulum: sinyal istemcisi yok → hesap hazırlanamaz."));
  }
  if (!ben)
    co_return;
  // The query is over, so the busy mark goes before either branch starts its own dialogs and
  // steps.
  hesap_.mesgul = false;
  // Kept in both branches, since a sign-in and a registration can each link the identity
  // afterwards.
  hesap_.googleBelirteci = g->idToken;
  // 5. An account belongs to it: its sign-in.
  if (cevap.ok && cevap.var && !cevap.kullaniciAdi.isEmpty()) {
    _kaydet(QStringLiteral("Google kimliğinin hesabı var → giriş (") +
            (cevap.bagli ? QStringLiteral("bağlı") : QStringLiteral("e-postasıyla")) + u')');
    hesap_.giris = true;
    // The server names the account by its user name, so the page must read the entry as one, even
    // if the user had chosen e-mail or telephone before.
    hesap_.tur = KimlikTuru::kullaniciAdi;
    hesap_.kullaniciAdi = cevap.kullaniciAdi;
    hesap_.googleBagli = cevap.bagli;
    // A password typed before this answer may have been meant for another account, so it is not
    // carried over.
    hesap_.sifre.clear();
    hesap_.alanHatalari.clear();
    hesapSayfasiniKur();
    // Somebody who was registering is told first why the page has turned into a sign-in; somebody
    // already signing in goes straight on.
    if (kayittaydi) {
      auto bilgi = googleKayitliBilgisi(g->email, cevap.kullaniciAdi);
      co_await bilgi;
      if (!ben)
        co_return;
    }
    auto akis = googleVarAkisi(cevap);
    co_await akis;
    co_return;
  }
  // 6. None (or the query failed): a registration filled from the identity.
  _kaydet(QStringLiteral("Google kimliğinin hesabı yok → kayıt (") + cevap.hata.value_or(QStringLiteral("-")) + u')');
  // A connection failure raises no warning of its own here; other error codes do.
  if (!cevap.ok && cevap.hata && *cevap.hata != QLatin1String("baglanti"))
    uyar(_t("kurulum_google_hata"));
  // This has to come before the mode is switched below, as it asks which mode the user was in.
  if (hesap_.giris)
    uyar(_t("kurulum_google_hesap_yok"));
  hesap_.giris = false;
  hesap_.googleBagli = false;
  hesap_.eposta = g->email;
  // A typed name survives only if it was typed for a registration. While registering, "ayse" stays
  // and "  " is replaced by the suggestion; coming from the sign-in, "ayse" is replaced too,
  // because it named an existing account.
  if (hesap_.kullaniciAdi.trimmed().isEmpty() || !kayittaydi)
    hesap_.kullaniciAdi = GoogleHesapServisi::kullaniciAdiOnerisi(g->email);
  hesap_.alanHatalari.clear();
  hesapSayfasiniKur();
  // A photo the user has already chosen is not overwritten. The page was rebuilt just before, so
  // the filled form is there while the picture is being fetched.
  if (!hesap_.fotoYolu && g->picture) {
    auto indir = GoogleHesapServisi::fotoIndir(*g->picture);
    const std::optional<QString> dosya = co_await indir;
    if (!ben)
      co_return;
    if (dosya) {
      auto ayarla = ProfilFotoServisi::ornek.ayarla(*dosya);
      const std::optional<QByteArray> kucuk = co_await ayarla;
      if (!ben)
        co_return;
      // Either failure, of the download or of taking the file as own photo, just leaves the page
      // without a photo; the completion dialog follows all the same.
      if (kucuk) {
        hesap_.fotoYolu.reset();
        // The path comes from the photo service, not from the downloaded file, whose path is used
        // only as its input.
        hesap_.fotoYolu = ProfilFotoServisi::ornek.benimTamYolu();
        hesapSayfasiniKur();
      }
    }
  }
  auto tamamla = googleHesapTamamla();
  co_await tamamla;
}

QCoro::Task<void> KurulumEkrani::googleKayitliBilgisi(QString eposta, QString kullaniciAdi) {
  auto *d = new KurulumDialogu(this);
  d->setObjectName(QStringLiteral("kurulum_google_kayitli"));
  d->setWindowTitle(_t("kurulum_google_kayitli_baslik"));
  d->setFixedWidth(380);
  auto *v = new QVBoxLayout(d);
  v->setContentsMargins(22, 18, 22, 14);
  auto *simge = new QLabel(d);
  simge->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  simge->setAlignment(Qt::AlignHCenter);
  v->addWidget(simge);
  v->addWidget(_metin(_t("kurulum_google_kayitli_baslik"), 17, d, 700, Qt::AlignHCenter));
  v->addWidget(_metin(AppL10n::t(QStringLiteral("kurulum_google_kayitli_govde"),
                                 {{QStringLiteral("eposta"), eposta}, {QStringLiteral("ad"), kullaniciAdi}}),
                      13, d, 400, Qt::AlignHCenter));
  QPushButton *tamam = _dialogDugmesi(_t("kurulum_giris_yap"), "kurulum_google_kayitli_tamam", d, true);
  // The sole way out of this dialog: `kapatilabilir` stays false, so reject() does nothing.
  connect(tamam, &QPushButton::clicked, d, &QDialog::accept);
  v->addWidget(tamam, 0, Qt::AlignRight);
  // The dialog is a child of the wizard and goes with it, so after the wait it may be gone
  // already.
  QPointer<QDialog> p(d);
  auto g = dialogBekle(d);
  co_await g;
  if (p)
    p->deleteLater();
}

QCoro::Task<void> KurulumEkrani::googleVarAkisi(GoogleHesapSonuc cevap) {
  QPointer<KurulumEkrani> ben(this);
  // 1. A second Google attempt starts afresh.
  hesap_.onSecim.reset();
  // Marks left from an earlier attempt could belong to a different account's devices.
  hesap_.silinecekler.clear();
  // 2. The account's photo, not awaited.
  if (cevap.profilFotoVar && !cevap.kullaniciId.isEmpty())
    arkaPlandaBaslat(
        [](QPointer<KurulumEkrani> ben, QString kullaniciId) -> QCoro::Task<void> {
          // The lambda captures nothing and takes the page and the id as parameters. A coroutine's
          // parameters live in its frame, whereas captures would go with the temporary lambda
          // object while the download is still waiting.
          auto indir = ProfilFotoServisi::ornek.benimIndir(kullaniciId);
          const std::optional<QString> yol = co_await indir;
          if (ben && yol) {
            ben->hesap_.fotoYolu.reset();
            // The page is not rebuilt here. The photo shows with whatever is built next: the
            // password dialog if the download is done by then, else the rebuild after it.
            ben->hesap_.fotoYolu = ProfilFotoServisi::ornek.benimTamYolu();
          }
        }(ben, cevap.kullaniciId),
        QStringLiteral("Kurulum"));
  // 3. Which of the account's devices this installation is, before the sign-in.
  if (!cevap.cihazlar.isEmpty()) {
    auto *d = new GirisCihazSecimDialog(cevap.cihazlar, cevap.cihazLimiti, hesap_.cihazAdi, this);
    QPointer<GirisCihazSecimDialog> dp(d);
    co_await d->sor();
    std::optional<CihazOnSecim> secim;
    if (dp) {
      // The answer is read before the dialog is given up for deletion. If the dialog is already
      // gone, `secim` stays empty and counts as no choice.
      secim = dp->cevap();
      dp->deleteLater();
    }
    // Without a choice the flow ends here, leaving the page as a sign-in with the user name filled
    // in and no device chosen.
    if (!ben || !secim)
      co_return;
    hesap_.onSecim = secim->cihazId;
    // Each id is entered once, even if the answer repeats it: a, b, a gives a, b.
    for (const QString &id : secim->silinecekler)
      if (!hesap_.silinecekler.contains(id))
        hesap_.silinecekler.append(id);
  }
  // 4-5. The account's password, then the sign-in.
  auto sor = uygulamaSifresiSor(cevap.kullaniciAdi);
  const std::optional<QString> sifre = co_await sor;
  if (!ben)
    co_return;
  // After a cancel the device choice is kept and the cursor goes to the page's own password field,
  // so the sign-in can be finished there.
  if (!sifre) {
    if (QLineEdit *e = hesapAlani_ ? hesapAlani_->findChild<QLineEdit *>(QStringLiteral("kurulum_hesap_sifre")) : nullptr)
      e->setFocus();
    co_return;
  }
  // The password must be in the page's state before the rebuild and the forward step that follow.
  hesap_.sifre = *sifre;
  hesapSayfasiniKur();
  // The local task hides the member function of the same name; what runs is ileri(), with its
  // guard against a second step. If another step is under way, it returns without doing anything.
  auto ileriAdimi = ileri();
  co_await ileriAdimi;
}

QCoro::Task<std::optional<QString>> KurulumEkrani::uygulamaSifresiSor(QString kullaniciAdi) {
  QPointer<KurulumEkrani> ben(this);
  auto *d = new KurulumDialogu(this);
  d->setObjectName(QStringLiteral("kurulum_sifre_dialogu"));
  d->setWindowTitle(_t("kurulum_sifre_dialog_baslik"));
  d->setFixedWidth(380);
  auto *v = new QVBoxLayout(d);
  v->setContentsMargins(22, 18, 22, 14);
  v->addWidget(_metin(_t("kurulum_sifre_dialog_baslik"), 17, d, 700, Qt::AlignHCenter));
  // The picture is the one known at this moment; a download that ends while the dialog is open
  // does not change it.
  v->addWidget(new AvatarGorseli(hesap_.fotoYolu.value_or(QString()), kullaniciAdi, 64, d), 0, Qt::AlignHCenter);
  v->addWidget(_metin(u'@' + kullaniciAdi, 15, d, 700, Qt::AlignHCenter));
  v->addWidget(_metin(_t("kurulum_sifre_dialog_govde"), 13, d, 400, Qt::AlignHCenter));
  v->addWidget(_metin(_t("kurulum_sifre_dialog_alan"), 12, d, 600));
  auto *satir = new QWidget(d);
  auto *h = new QHBoxLayout(satir);
  h->setContentsMargins(0, 0, 0, 0);
  auto *alan = new QLineEdit(satir);
  alan->setObjectName(QStringLiteral("kurulum_sifre_dialog_alan"));
  alan->setAccessibleName(_t("kurulum_sifre_dialog_alan"));
  alan->setEchoMode(QLineEdit::Password);
  h->addWidget(alan, 1);
  auto *goz = new QToolButton(satir);
  goz->setObjectName(QStringLiteral("kurulum_sifre_goster"));
  goz->setText(QStringLiteral("👁"));
  goz->setCheckable(true);
  connect(goz, &QToolButton::toggled, alan, [alan, goz](bool acik) {
    alan->setEchoMode(acik ? QLineEdit::Normal : QLineEdit::Password);
    goz->setText(acik ? QStringLiteral("🙈") : QStringLiteral("👁"));
  });
  h->addWidget(goz);
  v->addWidget(satir);
  auto *dugmeler = new QHBoxLayout;
  dugmeler->addStretch(1);
  QPushButton *iptal = _dialogDugmesi(_t("iptal"), "kurulum_sifre_iptal", d, false);
  QPushButton *devam = _dialogDugmesi(_t("kurulum_cihaz_devam"), "kurulum_sifre_devam", d, true);
  devam->setEnabled(false);
  dugmeler->addWidget(iptal);
  dugmeler->addWidget(devam);
  v->addLayout(dugmeler);
  // The text is not trimmed, so a single space already enables the button: spaces are part of a
  // password.
  connect(alan, &QLineEdit::textChanged, devam, [devam](const QString &m) { devam->setEnabled(!m.isEmpty()); });
  connect(alan, &QLineEdit::returnPressed, devam, [devam] {
    if (devam->isEnabled())
      devam->click();
  });
  connect(iptal, &QPushButton::clicked, d, [d] {
    // The order matters: with the flag still false, reject() would be ignored and the dialog would
    // stay open.
    d->kapatilabilir = true;
    d->reject();
  });
  connect(devam, &QPushButton::clicked, d, &QDialog::accept);
  alan->setFocus();
  QPointer<KurulumDialogu> p(d);
  auto g = dialogBekle(d);
  const int sonuc = co_await g;
  std::optional<QString> sifre;
  if (p) {
    // Only an accepted dialog yields a password; after a cancel or the loss of the dialog the
    // result stays none, which callers take as cancelled.
    if (sonuc == QDialog::Accepted)
      sifre = p->findChild<QLineEdit *>(QStringLiteral("kurulum_sifre_dialog_alan"))->text();
    p->deleteLater();
  }
  if (!ben)
    co_return std::nullopt;
  co_return sifre;
}

QCoro::Task<void> KurulumEkrani::googleHesapTamamla() {
  QPointer<KurulumEkrani> ben(this);
  // The photo download before this can take a while. If the user has meanwhile left the page or
  // switched to the sign-in, or the wizard is hidden, the dialog must not appear.
  if (sayfa_ != kHesapSayfasi || hesap_.giris || !isVisible())
    co_return;
  // A working copy in the coroutine's frame, which lives on during the wait. The country picker
  // writes into it by reference, so a cancel leaves `hesap_.ulke` as it was.
  UlkeKodu ulke = hesap_.ulke;
  auto *d = new KurulumDialogu(this);
  d->setObjectName(QStringLiteral("kurulum_google_tamamla"));
  d->setWindowTitle(_t("kurulum_google_tamamla_baslik"));
  auto *dis = new QVBoxLayout(d);
  dis->setContentsMargins(18, 16, 18, 12);
  dis->addWidget(_metin(_t("kurulum_google_tamamla_baslik"), 17, d, 700));
  auto *kaydirma = _kaydirma(d);
  auto *form = _icerik();
  form->setFixedWidth(420);
  auto *v = new QVBoxLayout(form);
  v->setContentsMargins(0, 0, 8, 0);
  v->addWidget(_metin(AppL10n::t(QStringLiteral("kurulum_google_tamamla_govde"), {{QStringLiteral("eposta"), hesap_.eposta}}),
                      13, form));
  QLineEdit *ad = _formAlani(v, form, "tamamla_kullanici_adi", "kurulum_kullanici_adi", hesap_.kullaniciAdi, false,
                             QStringLiteral("@"));
  QLineEdit *cihaz = _formAlani(v, form, "tamamla_cihaz_adi", "kurulum_cihaz_adi", hesap_.cihazAdi);
  v->addWidget(_metin(_t("kurulum_telefon"), 12, form, 600));
  auto *telefon = new TelefonAlani(ulke, [&ulke](const UlkeKodu &u) { ulke = u; }, form);
  telefon->setObjectName(QStringLiteral("tamamla_telefon"));
  telefon->alan()->setText(hesap_.telefon);
  v->addWidget(telefon);
  // Both password fields start empty, not from the page's state, so the password is typed afresh
  // for this registration.
  QLineEdit *sifre = _formAlani(v, form, "tamamla_sifre", "kurulum_sifre", QString(), true);
  v->addWidget(_metin(_t("kurulum_sifre_kural"), 11, form));
  QLineEdit *tekrar = _formAlani(v, form, "tamamla_sifre_tekrar", "kurulum_sifre_tekrar", QString(), true);
  kaydirma->setWidget(form);
  // The form's 420 and the scroll bar beside it.
  kaydirma->setFixedWidth(420 + kaydirma->verticalScrollBar()->sizeHint().width() + 6);
  // Measured once all fields are in the form. A form of 400 gives a minimum of 404, one of 700 is
  // held at 460 and scrolls.
  kaydirma->setMinimumHeight(qMin(form->sizeHint().height() + 4, 460));
  dis->addWidget(kaydirma, 1);
  // The user-name rule while typing.
  connect(ad, &QLineEdit::textChanged, d, [d](const QString &m) { _hataGoster(d, "tamamla_kullanici_adi", kullaniciAdiHata(m)); });
  auto *dugmeler = new QHBoxLayout;
  dugmeler->addStretch(1);
  QPushButton *iptal = _dialogDugmesi(_t("iptal"), "kurulum_google_tamamla_iptal", d, false);
  QPushButton *kaydet = _dialogDugmesi(_t("kurulum_google_tamamla_kaydet"), "kurulum_google_tamamla_kaydet", d, true);
  dugmeler->addWidget(iptal);
  dugmeler->addWidget(kaydet);
  dis->addLayout(dugmeler);
  connect(iptal, &QPushButton::clicked, d, [d] {
    d->kapatilabilir = true;
    d->reject();
  });
  connect(kaydet, &QPushButton::clicked, d, [=] {
    // All four checks run and show their result before any of them decides, so the user sees every
    // error at once and corrected fields lose theirs. The telephone number is not checked here.
    const std::optional<QString> adHata = kullaniciAdiHata(ad->text());
    const std::optional<QString> cihazHata =
        cihaz->text().trimmed().isEmpty() ? std::optional<QString>(QStringLiteral("kurulum_cihaz_adi_gerekli")) : std::nullopt;
    const std::optional<QString> sifreHatasi =
        AyarlarServisi::sifreGucluMu(sifre->text()) ? std::nullopt : std::optional<QString>(QStringLiteral("kurulum_sifre_kural"));
    const std::optional<QString> tekrarHatasi = tekrar->text() == sifre->text()
                                                    ? std::nullopt
                                                    : std::optional<QString>(QStringLiteral("kurulum_sifre_uyumsuz"));
    _hataGoster(d, "tamamla_kullanici_adi", adHata);
    _hataGoster(d, "tamamla_cihaz_adi", cihazHata);
    _hataGoster(d, "tamamla_sifre", sifreHatasi);
    _hataGoster(d, "tamamla_sifre_tekrar", tekrarHatasi);
    if (!adHata && !cihazHata && !sifreHatasi && !tekrarHatasi)
      d->accept();
  });
  QPointer<KurulumDialogu> p(d);
  auto g = dialogBekle(d);
  const int sonuc = co_await g;
  // The field pointers used below are children of the dialog, so without it there is nothing left
  // to read.
  if (!p)
    co_return;
  // Values are copied out first, then the dialog is deleted, and only then is the result judged;
  // nothing reaches `hesap_` unless it was accepted.
  const QString yeniAd = ad->text().trimmed(), yeniCihaz = cihaz->text().trimmed(), yeniTelefon = telefon->alan()->text(),
                yeniSifre = sifre->text();
  const UlkeKodu secilenUlke = ulke;
  p->deleteLater();
  if (!ben || sonuc != QDialog::Accepted)
    co_return;
  hesap_.kullaniciAdi = yeniAd;
  if (!yeniCihaz.isEmpty())
    hesap_.cihazAdi = yeniCihaz;
  hesap_.telefon = yeniTelefon;
  hesap_.ulke = secilenUlke;
  hesap_.sifre = yeniSifre;
  // The dialog has already compared the two entries, so one value fills both and the page's pair
  // agrees.
  hesap_.sifreTekrar = yeniSifre;
  hesapSayfasiniKur();
  // Accepting the dialog also takes the account page's forward step, with no further press needed.
  // The state is complete and the page rebuilt by then.
  auto ileriAdimi = ileri();
  co_await ileriAdimi;
}

} // namespace kavilo
