// The setup wizard's account page (17): sign in to an existing account or register one
// on the signalling server, store the answers, fetch the account's photo, and settle
// which device identity this installation takes on an existing account.
//
// The page's state lives in `hesap_`; typing updates it, and the page is built anew
// from it when the mode, the identity kind, the photo, the language or the look
// change. Errors and the busy state are shown in place, so the focus stays where it is.

#include "ekranlar/kurulum/kurulum_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/kurulum/kurulum_cihaz_dialoglari.h"
#include "ekranlar/kurulum/kurulum_ekrani_p.h"
#include "l10n/app_l10n.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/eslesme/eslesme_ayar_yedek_servisi.h"
#include "servisler/internet/google_hesap_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"
#include "tema/sakin_yuzey.h"
#include "widgets/avatar_gorseli.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/kurulum/ulke_kodu_secici.h"

#include <QApplication>
#include <QDebug>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace kavilo {

using namespace kurulum_detay;
using namespace kurulum_hesap;

namespace {

// Keys given here must be plain literals. Keys that arrive at run time as QString, such as those
// in `hesap_.alanHatalari`, go to AppL10n::t directly.
QString _t(const char *anahtar) { return AppL10n::t(QString::fromLatin1(anahtar)); }

// Without noquote() qInfo would print the QString in quotation marks and with escapes.
void _kaydet(const QString &m) { qInfo().noquote() << QStringLiteral("Kurulum: ") + m; }

const QString kYeniCihazHatasi = QStringLiteral("Yeni cihaz kaydedilemedi, tekrar deneyin.");

// A field under its label, with its error line below; `deger` follows the typing.
QLineEdit *_alan(QVBoxLayout *v, QWidget *ust, const QString &ad, const char *etiket, const QString &deger,
                 bool gizli = false, const QString &onEk = {}) {
  // `ad` names both the input (`kurulum_hesap_` + ad) and its error label (`kurulum_hata_` + ad).
  // hesapDurumunuGoster cuts the prefix off the label's name and uses the rest as the key into
  // `hesap_.alanHatalari`, so `ad` must be spelled exactly like the key the checks insert.
  QLabel *l = _metin(_t(etiket), 12, ust, 600);
  v->addWidget(l);
  auto *kutu = new QWidget(ust);
  // The border and background come from the `QWidget#kurulum_kutu` rule that hesapSayfasiniKur
  // sets on the page content, so renaming this object drops the styling of the box and of the
  // QLineEdit inside it.
  kutu->setObjectName(QStringLiteral("kurulum_kutu"));
  kutu->setAttribute(Qt::WA_StyledBackground);
  auto *h = new QHBoxLayout(kutu);
  h->setContentsMargins(10, 2, 10, 2);
  if (!onEk.isEmpty())
    h->addWidget(_metin(onEk, 14, kutu, 600, Qt::AlignLeft | Qt::AlignVCenter));
  auto *e = new QLineEdit(deger, kutu);
  e->setObjectName(QStringLiteral("kurulum_hesap_") + ad);
  e->setAccessibleName(_t(etiket));
  if (gizli)
    e->setEchoMode(QLineEdit::Password);
  h->addWidget(e, 1);
  v->addWidget(kutu);
  QLabel *hata = _metin(QString(), 12, ust);
  hata->setObjectName(QStringLiteral("kurulum_hata_") + ad);
  temaliStil(hata, [] { return QStringLiteral("color: %1;").arg(SakinYuzey::gecerli().renkler.error.name()); });
  // The label starts empty and hidden, so it takes no room in the column until hesapDurumunuGoster
  // finds an error under its key.
  hata->hide();
  v->addWidget(hata);
  return e;
}

// A row of checkable segments; `secili` is the index pressed.
QWidget *_segmentler(QWidget *ust, const QList<std::pair<QString, QString>> &parcalar, int secili,
                     std::function<void(int)> secildi) {
  auto *w = new QWidget(ust);
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  for (int i = 0; i < parcalar.size(); ++i) {
    auto *b = new QPushButton(parcalar.at(i).second, w);
    b->setObjectName(parcalar.at(i).first);
    b->setCheckable(true);
    b->setChecked(i == secili);
    b->setCursor(Qt::PointingHandCursor);
    temaliStil(b, [] {
      const Tema &tema = SakinYuzey::gecerli();
      return QStringLiteral("QPushButton { border: 1px solid %1; padding: 7px 10px; background: transparent;"
                            " color: %2; }"
                            " QPushButton:checked { background: %3; color: %4; font-weight: 600; }")
          .arg(tema.renkler.outline.name(), tema.renkler.onSurface.name(), tema.renkler.secondaryContainer.name(),
               tema.renkler.onSecondaryContainer.name());
    });
    // The index is captured by value because the loop variable is gone when the click comes. The
    // row itself is the context object, so the connection ends with the row when the page is
    // rebuilt.
    QObject::connect(b, &QPushButton::clicked, w, [secildi, i] { secildi(i); });
    h->addWidget(b, 1);
  }
  return w;
}

} // namespace

QWidget *KurulumEkrani::hesapSayfa() {
  // The scroll area has to exist first: hesapSayfasiniKur returns at once while `hesapAlani_` is
  // null, and the page would stay empty.
  hesapAlani_ = _kaydirma(nullptr);
  hesapAlani_->setObjectName(QStringLiteral("kurulum_hesap_alani"));
  QWidget *w = panelSarici(hesapAlani_);
  hesapSayfasiniKur();
  return w;
}

void KurulumEkrani::hesapModuAyarla(bool giris) {
  if (hesap_.giris == giris)
    return;
  hesap_.giris = giris;
  // Both kinds of error belong to the mode being left, whose fields and rules differ. The typed
  // answers stay in `hesap_`, so a user name entered while registering is still there after
  // switching to sign-in.
  hesap_.hata.reset();
  hesap_.alanHatalari.clear();
  // The rebuild replaces the content that holds the very button whose click is being handled. The
  // zero timer lets that handler return first, and the timer is dropped if the screen is destroyed
  // in between.
  QTimer::singleShot(0, this, [this] { hesapSayfasiniKur(); });
}

void KurulumEkrani::hesapSayfasiniKur() {
  if (!hesapAlani_)
    return;
  const bool google = GoogleHesapServisi::kullanilabilirMi();
  if (!google)
    birKezYaz(QStringLiteral("Kurulum/google"),
              QStringLiteral("Kurulum: kimlik sağlayıcı ayarlanmamış → Google düğmeleri gösterilmiyor."));
  // Read before the old content is swapped out and set again after it, so that a rebuild caused by
  // a small change, such as a new country, does not throw the user back to the top.
  const int kaydirma = hesapAlani_->verticalScrollBar()->value();
  QWidget *ic = _icerik();
  temaliStil(ic, [] {
    const Tema &tema = SakinYuzey::gecerli();
    const bool koyu = tema.koyu();
    return QStringLiteral("QWidget#kurulum_kutu { border: 1px solid %1; border-radius: 16px; background: %2; }"
                          " QWidget#kurulum_kutu QLineEdit { border: none; background: transparent;"
                          " padding: 8px 0; font-size: 14px; }")
        .arg(tema.renkler.outlineVariant.name(), koyu ? QStringLiteral("black") : QStringLiteral("white"));
  });
  auto *dis = new QHBoxLayout(ic);
  dis->setContentsMargins(4, 4, 4, 4);
  auto *sutun = new QWidget(ic);
  sutun->setMaximumWidth(460);
  dis->addWidget(sutun);
  auto *v = new QVBoxLayout(sutun);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  // The fields both modes share: the user name (checked while typed by `kural`), the
  // e-mail and the phone with its country button.
  const auto kullaniciAlani = [&](std::optional<QString> (*kural)(const QString &)) {
    // `kural` differs by mode: registration passes kullaniciAdiHata, sign-in
    // girisKullaniciAdiHata. The stored text goes in through the constructor, before textChanged
    // is connected, so building the page does not run the rule or alter the stored errors.
    QLineEdit *e = _alan(v, sutun, QStringLiteral("kullanici_adi"), "kurulum_kullanici_adi", hesap_.kullaniciAdi,
                         false, QStringLiteral("@"));
    connect(e, &QLineEdit::textChanged, this, [this, kural](const QString &m) {
      hesap_.kullaniciAdi = m;
      if (const auto h = kural(m))
        hesap_.alanHatalari.insert(QStringLiteral("kullanici_adi"), *h);
      else
        hesap_.alanHatalari.remove(QStringLiteral("kullanici_adi"));
      // Only the labels are refreshed here. A full rebuild on each keystroke would replace the
      // field being typed in and lose its focus and cursor.
      hesapDurumunuGoster();
    });
  };
  const auto epostaAlani = [&] {
    // Typing only stores the e-mail; its rule runs in hesapFormuGecerli when the form is
    // submitted.
    QLineEdit *e = _alan(v, sutun, QStringLiteral("eposta"), "kurulum_eposta", hesap_.eposta);
    e->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    connect(e, &QLineEdit::textChanged, this, [this](const QString &m) { hesap_.eposta = m; });
  };
  const auto telefonAlani = [&] {
    auto *telefon = new TelefonAlani(
        hesap_.ulke,
        [this](const UlkeKodu &u) {
          hesap_.ulke = u;
          // The page is rebuilt so that the field is made anew with the chosen country. The digits
          // typed so far come back from `hesap_.telefon`. It is deferred because the callback
          // comes from a widget inside the content being replaced.
          QTimer::singleShot(0, this, [this] { hesapSayfasiniKur(); });
        },
        sutun);
    // Filled before the connection below is made; otherwise setText would call hesapDurumunuGoster
    // while the new page is only half built and the old one still in place.
    telefon->alan()->setText(hesap_.telefon);
    connect(telefon->alan(), &QLineEdit::textChanged, this, [this](const QString &m) {
      hesap_.telefon = m;
      hesapDurumunuGoster();
    });
    v->addWidget(telefon);
  };

  // 1. The logo and the name.
  const QIcon simge = qApp->windowIcon();
  if (!simge.isNull()) {
    auto *logo = new QLabel(sutun);
    logo->setPixmap(simge.pixmap(72, 72));
    logo->setAlignment(Qt::AlignHCenter);
    v->addWidget(logo);
  }
  QLabel *ad = _metin(QStringLiteral("KAVILO"), 22, sutun, 900, Qt::AlignHCenter);
  QFont f = ad->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  ad->setFont(f);
  v->addWidget(ad);
  // 2. Register or sign in.
  v->addWidget(_segmentler(sutun,
                           {{QStringLiteral("kurulum_mod_kayit"), _t("kurulum_yeni_hesap")},
                            {QStringLiteral("kurulum_mod_giris"), _t("kurulum_giris_yap")}},
                           hesap_.giris ? 1 : 0, [this](int i) { hesapModuAyarla(i == 1); }));
  if (!hesap_.giris) {
    if (google)
      v->addWidget(googleDugmesi(_t("kurulum_google_kaydol"), sutun));
    // 3. The device name; its initials stand in the avatar.
    QLineEdit *cihaz = _alan(v, sutun, QStringLiteral("cihaz_adi"), "kurulum_cihaz_adi", hesap_.cihazAdi);
    connect(cihaz, &QLineEdit::textChanged, this, [this](const QString &m) {
      hesap_.cihazAdi = m;
      if (avatar_) {
        auto *yeni = new AvatarGorseli(hesap_.fotoYolu.value_or(QString()), m, 78, avatar_->parentWidget());
        yeni->setObjectName(avatar_->objectName());
        yeni->setAttribute(Qt::WA_TransparentForMouseEvents);
        yeni->setGeometry(avatar_->geometry());
        yeni->show();
        avatar_->deleteLater();
        avatar_ = yeni;
      }
    });
    // 4. The avatar with its edit badge, which opens the photo menu.
    auto *avatarDugmesi = new QPushButton(sutun);
    avatarDugmesi->setObjectName(QStringLiteral("kurulum_avatar_dugmesi"));
    avatarDugmesi->setFixedSize(84, 84);
    avatarDugmesi->setFlat(true);
    avatarDugmesi->setCursor(Qt::PointingHandCursor);
    avatarDugmesi->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    avatar_ = new AvatarGorseli(hesap_.fotoYolu.value_or(QString()), hesap_.cihazAdi, 78, avatarDugmesi);
    avatar_->setObjectName(QStringLiteral("kurulum_avatar"));
    // The avatar and the badge lie on top of the button and would take the clicks themselves; with
    // this attribute the mouse events reach the button underneath.
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The 84-pixel button leaves 3 pixels around the 78-pixel picture. The badge ends at 58 + 26 =
    // 84, flush with the lower right corner, and its radius of 13 is half its side, which makes it
    // a circle.
    avatar_->setGeometry(3, 3, 78, 78);
    auto *rozet = new QLabel(QStringLiteral("✎"), avatarDugmesi);
    rozet->setAlignment(Qt::AlignCenter);
    rozet->setGeometry(58, 58, 26, 26);
    rozet->setAttribute(Qt::WA_TransparentForMouseEvents);
    temaliStil(rozet, [] {
      const Tema &tema = SakinYuzey::gecerli();
      return QStringLiteral("background: %1; color: %2; border-radius: 13px; font-size: 13px;")
          .arg(tema.renkler.primary.name(), tema.renkler.onPrimary.name());
    });
    connect(avatarDugmesi, &QPushButton::clicked, this, [this] { avatarSecMenu(); });
    v->addWidget(avatarDugmesi, 0, Qt::AlignHCenter);
    v->addWidget(_metin(_t("kurulum_profil_foto_ipucu"), 12, sutun, 400, Qt::AlignHCenter));
    // The same user name field as in sign-in mode, but under the registration rule.
    kullaniciAlani(&kullaniciAdiHata);
    v->addWidget(_metin(_t("kurulum_kullanici_adi_ipucu"), 11, sutun));
    epostaAlani();
    v->addWidget(_metin(_t("kurulum_telefon"), 12, sutun, 600));
    telefonAlani();
    QLabel *durum = _metin(QString(), 11, sutun);
    // This status line is built in registration mode only; when signing in, hesapDurumunuGoster
    // finds no such label and skips it.
    durum->setObjectName(QStringLiteral("kurulum_telefon_durumu"));
    v->addWidget(durum);
  } else {
    if (google)
      v->addWidget(googleDugmesi(_t("kurulum_google_giris"), sutun));
    // The identity kind and its field.
    v->addWidget(_segmentler(sutun,
                             {{QStringLiteral("kurulum_tur_0"), _t("kurulum_kullanici_adi")},
                              {QStringLiteral("kurulum_tur_1"), _t("kurulum_eposta")},
                              {QStringLiteral("kurulum_tur_2"), _t("kurulum_telefon")}},
                             int(hesap_.tur), [this](int i) {
                               // The segment index is cast straight to KimlikTuru, and
                               // int(hesap_.tur) chooses the pressed segment above, so the order
                               // of the three labels must match the enum's values. The errors are
                               // cleared because they may belong to a field that is about to
                               // disappear.
                               hesap_.tur = KimlikTuru(i);
                               hesap_.alanHatalari.clear();
                               QTimer::singleShot(0, this, [this] { hesapSayfasiniKur(); });
                             }));
    if (hesap_.tur == KimlikTuru::kullaniciAdi)
      kullaniciAlani(&girisKullaniciAdiHata);
    else if (hesap_.tur == KimlikTuru::eposta)
      epostaAlani();
    else
      telefonAlani();
  }
  // 5-6. The password, with its rule and repeat when registering.
  QLineEdit *sifre = _alan(v, sutun, QStringLiteral("sifre"), "kurulum_sifre", hesap_.sifre, true);
  // The password is kept in `hesap_` like the other answers, so it survives a rebuild; the form
  // check and the account requests read it from there, not from the widget.
  connect(sifre, &QLineEdit::textChanged, this, [this](const QString &m) { hesap_.sifre = m; });
  if (!hesap_.giris) {
    v->addWidget(_metin(_t("kurulum_sifre_kural"), 11, sutun));
    QLineEdit *tekrar = _alan(v, sutun, QStringLiteral("sifre_tekrar"), "kurulum_sifre_tekrar", hesap_.sifreTekrar, true);
    connect(tekrar, &QLineEdit::textChanged, this, [this](const QString &m) { hesap_.sifreTekrar = m; });
  }
  // 7-9. The page error, the busy bar and the primary button.
  QLabel *hata = _metin(QString(), 13, sutun);
  hata->setObjectName(QStringLiteral("kurulum_hesap_hatasi"));
  temaliStil(hata, [] {
    const Tema &tema = SakinYuzey::gecerli();
    return QStringLiteral("color: %1;").arg(tema.renkler.error.name());
  });
  v->addWidget(hata);
  auto *mesgul = new QProgressBar(sutun);
  mesgul->setObjectName(QStringLiteral("kurulum_hesap_mesgul"));
  // An empty range, 0 to 0, makes QProgressBar show a moving busy indicator instead of a
  // percentage, as the length of a server call is not known.
  mesgul->setRange(0, 0);
  mesgul->setTextVisible(false);
  mesgul->setFixedHeight(4);
  v->addWidget(mesgul);
  QPushButton *ileriD = _dugme(_t(hesap_.giris ? "kurulum_giris_yap" : "kurulum_ileri"), "kurulum_hesap_ileri", sutun);
  ileriD->setFixedHeight(52);
  temaliStil(ileriD, [] {
    const Tema &tema = SakinYuzey::gecerli();
    return QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 16px; font-weight: 600;"
                          " font-size: 15px; } QPushButton:disabled { background: %3; }")
        .arg(tema.renkler.primary.name(), tema.renkler.onPrimary.name(), tema.renkler.surfaceContainerHighest.name());
  });
  connect(ileriD, &QPushButton::clicked, this, [this] { arkaPlandaBaslat(ileri(), QStringLiteral("Kurulum")); });
  // Return in the password field goes through the button rather than calling ileri() directly.
  // click() does nothing on a disabled button, so Return is ignored while a request is running.
  connect(sifre, &QLineEdit::returnPressed, ileriD, &QPushButton::click);
  v->addWidget(ileriD);
  v->addStretch(1);

  _icerigiDegistir(hesapAlani_, ic);
  hesapAlani_->verticalScrollBar()->setValue(kaydirma);
  // Must come after the swap, because it looks the widgets up through `hesapAlani_->widget()`. It
  // also hides the error line and the busy bar, which are created visible, and brings back the
  // errors still held in `hesap_`.
  hesapDurumunuGoster();
}

// Copies the errors, the phone status and the busy flag from `hesap_` into the widgets already on
// the page. They are found by object name, and those the current mode did not build are skipped,
// so this can be called after any change of state.
void KurulumEkrani::hesapDurumunuGoster() {
  if (!hesapAlani_ || !hesapAlani_->widget())
    return;
  QWidget *ic = hesapAlani_->widget();
  for (QLabel *l : ic->findChildren<QLabel *>()) {
    if (!l->objectName().startsWith(QLatin1String("kurulum_hata_")))
      continue;
    // 13 is the length of `kurulum_hata_`: from `kurulum_hata_eposta` the rest is `eposta`, the
    // key under which hesapFormuGecerli stores that error. A missing key gives an empty string,
    // which hides the label.
    const QString anahtar = hesap_.alanHatalari.value(l->objectName().mid(13));
    l->setText(anahtar.isEmpty() ? QString() : AppL10n::t(anahtar));
    l->setVisible(!anahtar.isEmpty());
  }
  if (auto *hata = ic->findChild<QLabel *>(QStringLiteral("kurulum_hesap_hatasi"))) {
    hata->setText(hesap_.hata ? AppL10n::t(*hesap_.hata) : QString());
    hata->setVisible(hesap_.hata.has_value());
  }
  if (auto *durum = ic->findChild<QLabel *>(QStringLiteral("kurulum_telefon_durumu"))) {
    const TelefonDurumu d = telefonDurumu(hesap_.ulke, hesap_.telefon);
    // For a valid number `metin` is shown as it is; for an invalid one it is a translation key. An
    // empty text is passed through without a lookup.
    durum->setText(d.gecerli || d.metin.isEmpty() ? d.metin : AppL10n::t(d.metin));
    temaliStil(durum, [dogru = d.gecerli] {
      const Tema &tema = SakinYuzey::gecerli();
      return QStringLiteral("color: %1;").arg((dogru ? tema.renkler.onSurface : tema.renkler.error).name());
    });
    durum->setProperty("gecerli", d.gecerli);
  }
  if (auto *bar = ic->findChild<QProgressBar *>(QStringLiteral("kurulum_hesap_mesgul")))
    bar->setVisible(hesap_.mesgul);
  // Only the buttons are locked while busy. The fields stay editable, which is why girisHazirla
  // and kayitHazirla copy the credentials before their first await.
  if (auto *b = ic->findChild<QPushButton *>(QStringLiteral("kurulum_hesap_ileri")))
    b->setEnabled(!hesap_.mesgul);
  if (auto *b = ic->findChild<QPushButton *>(QStringLiteral("kurulum_google")))
    b->setEnabled(!hesap_.mesgul);
}

void KurulumEkrani::avatarSecMenu() {
  birKezYaz(QStringLiteral("Kurulum/kamera"), QStringLiteral("Kurulum: kamera yok → fotoğraf menüsünde çekim yok."));
  auto *menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("kurulum_foto_menusu"));
  // popup() returns at once, so the menu cannot live on the stack; it deletes itself when it
  // closes. The action's slot belongs to the screen and does not need the menu afterwards.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction *galeri = menu->addAction(QStringLiteral("🖼  ") + _t("ayarlar_profil_foto_sec"));
  connect(galeri, &QAction::triggered, this, [this] { arkaPlandaBaslat(fotoSec(), QStringLiteral("Kurulum")); });
  QWidget *dugme = hesapAlani_ ? hesapAlani_->findChild<QWidget *>(QStringLiteral("kurulum_avatar_dugmesi")) : nullptr;
  // Opens just below the avatar button, or at the mouse pointer if the button is not on the page.
  menu->popup(dugme ? dugme->mapToGlobal(QPoint(0, dugme->height())) : QCursor::pos());
}

QCoro::Task<void> KurulumEkrani::fotoSec() {
  QPointer<KurulumEkrani> ben(this);
  std::optional<QString> yol;
  // When `fotoSecici` is set it takes the place of the file dialog, and an empty answer from it
  // counts as a cancelled choice.
  if (fotoSecici) {
    yol = fotoSecici(this);
  } else {
    const QString klasor = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString secilen = QFileDialog::getOpenFileName(
        this, _t("ayarlar_profil_foto_sec"), klasor,
        QStringLiteral("Resimler (*.jpg *.jpeg *.png *.webp *.bmp *.gif *.heic *.heif *.tif *.tiff)"));
    if (!secilen.isEmpty())
      yol = secilen;
  }
  // The file dialog runs its own event loop, so the screen may be gone when it returns. `ben`
  // turns null in that case and no member may be touched.
  if (!ben || !yol)
    co_return;
  auto ayar = ProfilFotoServisi::ornek.ayarla(*yol);
  const std::optional<QByteArray> kucuk = co_await ayar;
  // No value means the picture was not taken over; the earlier photo and any error on the page
  // then stay as they were.
  if (!ben || !kucuk)
    co_return;
  // Cleared first, so the avatar drops the old picture, then set anew.
  hesap_.fotoYolu.reset();
  hesap_.fotoYolu = ProfilFotoServisi::ornek.benimTamYolu();
  // The error that asked for a photo goes with its cause.
  if (hesap_.hata == QLatin1String("kurulum_foto_gerekli"))
    hesap_.hata.reset();
  // Called directly, without a timer: the menu that led here is a child of the screen and not part
  // of the content being replaced.
  hesapSayfasiniKur();
}

// Collects every error in one pass so that all faulty fields are marked together, then replaces
// the stored map, which also clears errors that no longer apply. Neither mode checks the phone
// number here, so it never holds the form back.
bool KurulumEkrani::hesapFormuGecerli() {
  QHash<QString, QString> h;
  const auto koy = [&h](const char *alan, const std::optional<QString> &hata) {
    if (hata)
      h.insert(QString::fromLatin1(alan), *hata);
  };
  if (hesap_.giris) {
    if (hesap_.tur == KimlikTuru::kullaniciAdi)
      koy("kullanici_adi", girisKullaniciAdiHata(hesap_.kullaniciAdi));
    else if (hesap_.tur == KimlikTuru::eposta)
      koy("eposta", girisEpostaHata(hesap_.eposta));
    // The sign-in password has its own rule, separate from the sifreHata rule that registration
    // applies to a new one.
    koy("sifre", girisSifreHata(hesap_.sifre));
  } else {
    koy("cihaz_adi", cihazAdiHata(hesap_.cihazAdi));
    koy("kullanici_adi", kullaniciAdiHata(hesap_.kullaniciAdi));
    koy("eposta", epostaHata(hesap_.eposta));
    koy("sifre", sifreHata(hesap_.sifre));
    koy("sifre_tekrar", tekrarHata(hesap_.sifre, hesap_.sifreTekrar));
  }
  hesap_.alanHatalari = h;
  hesapDurumunuGoster();
  return h.isEmpty();
}

QCoro::Task<void> KurulumEkrani::hesapIleri() {
  QPointer<KurulumEkrani> ben(this);
  // `mesgul` is tested first, so a second call during a running request neither starts another one
  // nor redraws the errors.
  if (hesap_.mesgul || !hesapFormuGecerli())
    co_return;
  // A photo is demanded only for a new account; at sign-in the account may have one, which
  // girisHazirla downloads. The check comes after the form check, so the field errors are dealt
  // with first.
  if (!hesap_.giris && !hesap_.fotoYolu) {
    hesap_.hata = QStringLiteral("kurulum_foto_gerekli");
    hesapDurumunuGoster();
    co_return;
  }
  auto hazirlik = hesabiHazirla();
  const bool hazir = co_await hazirlik;
  if (!ben || !hazir)
    co_return;
  // Reported only once the account is ready. A missing client skips the report but does not stop
  // the step to the next page.
  if (internetEslesme)
    internetEslesme->sozlesmeKabulBildir();
  _kaydet(QStringLiteral("hesap hazır → uygulama kilidi sayfası."));
  gec(kKilitSayfasi);
}

// Frames the work of girisHazirla and kayitHazirla with the busy state. Each path on which the
// screen still exists must set `mesgul` back to false, or the button would stay disabled and
// hesapIleri would return at once from then on.
QCoro::Task<bool> KurulumEkrani::hesabiHazirla() {
  QPointer<KurulumEkrani> ben(this);
  hesap_.mesgul = true;
  hesap_.hata.reset();
  hesapDurumunuGoster();
  bool sonuc = false;
  if (!internetEslesme) {
    birKezYaz(QStringLiteral("Kurulum/sinyal"), QStringLiteral("Kurulum: sinyal istemcisi yok → hesap hazırlanamaz."));
    hesap_.hata = hesap_.giris ? QStringLiteral("kurulum_giris_hatali") : QStringLiteral("kurulum_baglanti_yok");
  } else {
    internetEslesme->platformAyarla(QStringLiteral("pc"));
    // Given to the client before the account call below. Sign-in mode has no field for the device
    // name, so there it is whatever `hesap_` already holds.
    internetEslesme->cihazAdiAyarla(cihazAdiTemizle(hesap_.cihazAdi));
    try {
      if (hesap_.giris) {
        auto giris = girisHazirla();
        sonuc = co_await giris;
      } else {
        auto kayit = kayitHazirla();
        sonuc = co_await kayit;
      }
    } catch (...) {
      // The exception may arrive after the screen is destroyed, hence the test before touching
      // `hesap_`. It is thrown on, so the caller does not mistake the failure for a plain false.
      if (ben) {
        hesap_.mesgul = false;
        hesapDurumunuGoster();
      }
      throw;
    }
  }
  if (!ben)
    co_return false;
  hesap_.mesgul = false;
  hesapDurumunuGoster();
  co_return sonuc;
}

// Signs in, checks the answer, stores the account, fetches its photo and then settles the device
// identity. Each await may outlive the screen, so `ben` is tested before members are used again.
// False keeps the user on the page, and the next press starts from the sign-in again.
QCoro::Task<bool> KurulumEkrani::girisHazirla() {
  QPointer<KurulumEkrani> ben(this);
  InternetEslesmeServisi *istemci = internetEslesme;
  const QString kimlik = girisKimligi(hesap_.tur, hesap_.kullaniciAdi, hesap_.eposta, hesap_.ulke, hesap_.telefon);
  // Copied before the first await, so the password that is stored later is the one the server
  // accepted, even if the field is edited meanwhile.
  const QString sifre = hesap_.sifre;
  auto giris = istemci->hesapGiris(kimlik, sifre);
  const HesapGirisSonuc g = co_await giris;
  if (!ben)
    co_return false;
  if (!g.ok) {
    hesap_.hata = girisHataAnahtari(g.hata);
    co_return false;
  }
  if (!girisHesabiTam(g)) {
    // An account this installation could not keep: setup would come back at every start.
    _kaydet(QStringLiteral("giriş cevabında hesap alanları eksik → reddedildi, hiçbir şey saklanmadı."));
    hesap_.hata = QStringLiteral("kurulum_giris_hatali");
    co_return false;
  }
  // Marked before the account is written; the scope follows at the end through geriYuklemeKapsami,
  // once cihazKimligiCoz has told which identity this installation has.
  EslesmeAyarYedekServisi::geriYuklemeGerekliIsaretle();
  // The account's own fields, not what was typed.
  const QString cihazAdi = cihazAdiTemizle(hesap_.cihazAdi);
  // The dereferences of the id, the e-mail and the user name rely on girisHesabiTam having passed.
  // The phone is optional and is stored as an empty string when absent.
  const QString kullaniciId = *g.kullaniciId;
  auto kayit = ayarlar_.kurulumuKaydet(cihazAdi, *g.eposta, *g.kullaniciAdi, kullaniciId, sifre,
                                       g.telefon.value_or(QString()));
  co_await kayit;
  if (!ben)
    co_return false;
  if (g.profilFotoVar) {
    auto indir = ProfilFotoServisi::ornek.benimIndir(kullaniciId);
    const std::optional<QString> foto = co_await indir;
    if (!ben)
      co_return false;
    // A photo that cannot be fetched does not fail the sign-in: the flag and the path are left
    // alone and the work goes on.
    if (foto) {
      auto bayrak = ayarlar_.profilFotoVarAyarla(true);
      co_await bayrak;
      if (!ben)
        co_return false;
      hesap_.fotoYolu = *foto;
    }
  }
  // The result has three states: no value means the identity could not be settled, while true or
  // false is a valid answer that is handed on as the restore scope. Testing the optional must not
  // be confused with testing the bool in it.
  auto coz = cihazKimligiCoz(g, kimlik, sifre);
  const std::optional<bool> sadeceKendi = co_await coz;
  if (!ben)
    co_return false;
  if (!sadeceKendi) {
    hesap_.hata = kYeniCihazHatasi;
    co_return false;
  }
  EslesmeAyarYedekServisi::geriYuklemeKapsami(*sadeceKendi);
  // The Google path's identity, unless it is linked already: not awaited.
  if (hesap_.googleBelirteci && !hesap_.googleBagli && internetEslesme)
    arkaPlandaBaslat(
        [](QPointer<InternetEslesmeServisi> i, QString belirtec) -> QCoro::Task<void> {
          // The lambda captures nothing; the client and the token are parameters, which the
          // coroutine frame keeps. It can therefore go on after girisHazirla has returned, and the
          // QPointer tells whether the client still exists.
          if (!i)
            co_return;
          auto bagla = i->googleBagla(belirtec);
          const KisaSonuc s = co_await bagla;
          _kaydet(QStringLiteral("Google hesabı bağlama: ") + (s.ok ? QStringLiteral("tamam") : s.hata.value_or(QString())));
        }(internetEslesme, *hesap_.googleBelirteci),
        QStringLiteral("Kurulum"));
  hesap_.eslesmeler = g.eslesmeler;
  // Filled only after the identity is settled, because the comparison uses the client's id at this
  // moment; a device taken over in cihazKimligiCoz is then not listed as another device.
  hesap_.digerCihazlar.clear();
  for (const HesapCihaz &c : g.hesapCihazlari)
    if (internetEslesme && c.cihazId != internetEslesme->cihazId())
      hesap_.digerCihazlar.append(c);
  co_return true;
}

QCoro::Task<bool> KurulumEkrani::kayitHazirla() {
  QPointer<KurulumEkrani> ben(this);
  InternetEslesmeServisi *istemci = internetEslesme;
  // The values are normalised once and the same copies are sent to the server and stored, so both
  // sides agree. A user name typed as `Ev_PC ` becomes `ev_pc` in both places.
  const QString telefon = kayitTelefonu(hesap_.ulke, hesap_.telefon);
  const QString eposta = hesap_.eposta.trimmed();
  const QString kullaniciAdi = hesap_.kullaniciAdi.trimmed().toLower();
  const QString sifre = hesap_.sifre;
  auto olustur = istemci->hesapOlustur(eposta, kullaniciAdi, sifre, telefon);
  const HesapOlusturSonuc s = co_await olustur;
  if (!ben)
    co_return false;
  if (!s.ok) {
    hesap_.hata = kayitHataAnahtari(s.hata);
    co_return false;
  }
  const QString cihazAdi = cihazAdiTemizle(hesap_.cihazAdi);
  const QString kullaniciId = s.kullaniciId.value_or(QString());
  auto kayit = ayarlar_.kurulumuKaydet(cihazAdi, eposta, kullaniciAdi, kullaniciId, sifre, telefon);
  co_await kayit;
  if (!ben)
    co_return false;
  // Can be set without looking, since hesapIleri lets a registration through only when
  // `hesap_.fotoYolu` has a value.
  auto bayrak = ayarlar_.profilFotoVarAyarla(true);
  co_await bayrak;
  // A registration through the Google path links that identity; the answer is not examined.
  if (hesap_.googleBelirteci && internetEslesme) {
    auto bagla = internetEslesme->googleBagla(*hesap_.googleBelirteci);
    const KisaSonuc b = co_await bagla;
    if (!ben)
      co_return false;
    _kaydet(QStringLiteral("Google hesabı bağlama: ") + (b.ok ? QStringLiteral("tamam") : b.hata.value_or(QString())));
  }
  // The new account's photo goes up while the connection is open, so the account's
  // other devices find it.
  if (internetEslesme)
    if (const std::optional<QByteArray> kucuk = ProfilFotoServisi::ornek.benimSdBaytlari())
      internetEslesme->profilFotoYukle(*kucuk);
  co_return true;
}

// Returns the restore scope, or no value when the client is lost or the registration as a new
// device fails. The arguments are taken by value because the coroutine is suspended several times
// and references might not last that long.
QCoro::Task<std::optional<bool>> KurulumEkrani::cihazKimligiCoz(HesapGirisSonuc giris, QString kimlik, QString sifre) {
  QPointer<KurulumEkrani> ben(this);
  QPointer<InternetEslesmeServisi> istemci(internetEslesme);
  if (!istemci)
    co_return std::nullopt;
  // 1. A device the server tells this installation to take over: only a well-formed id.
  const QString benimsenecek = giris.benimsenecekCihazId.value_or(QString());
  if (!benimsenecek.isEmpty()) {
    if (!cihazIdGecerli(benimsenecek)) {
      _kaydet(QStringLiteral("benimsenecek cihaz kimliği geçersiz → yok sayıldı."));
    } else {
      // Written to the settings before the client switches, so that a restart in between comes
      // back with the id the server asked for.
      auto yaz = ayarlar_.cihazIdAyarla(benimsenecek);
      co_await yaz;
      if (!istemci)
        co_return std::nullopt;
      // Adopted through the server, so that the connection gets that device's key.
      auto benimse = istemci->cihazBenimse(benimsenecek);
      co_await benimse;
      if (!ben || !istemci)
        co_return std::nullopt;
    }
  }
  // 2-4. The own id and, when needed, the user's choice.
  const QString kendi = istemci->cihazId();
  const KimlikDurumu durum = kimlikDurumu(kendi, giris.hesapCihazlari);
  std::optional<QString> secilen = hesap_.onSecim;
  if (secimDiyaloguGerekli(secilen, giris.hesapCihazlari)) {
    // With no other device on the account there is nothing to choose, so the dialog and the steps
    // after it are skipped. An own id already known to the account gives false, an unknown one
    // true.
    if (!durum.digerCihazVar)
      co_return !durum.ayniCihazBilinen;
    auto *d = new CihazSecimDialog(hesap_.cihazAdi, giris.hesapCihazlari, giris.cihazLimiti, kendi,
                                   durum.ayniCihazBilinen, istemci, this);
    // The dialog is a child of the screen and may be destroyed with it during the wait, so its
    // answer is read only if the pointer still holds.
    QPointer<CihazSecimDialog> dp(d);
    co_await d->sor();
    if (dp) {
      secilen = dp->cevap();
      dp->deleteLater();
    }
    if (!ben || !istemci)
      co_return !durum.ayniCihazBilinen;
  }
  // 5. Devices marked for removal before the sign-in, except the chosen one.
  bool silindi = false;
  // The list is moved out and left empty, and the earlier choice is reset below, so a second
  // sign-in does not repeat removals or reuse an old choice.
  const QStringList silinecekler = std::exchange(hesap_.silinecekler, {});
  hesap_.onSecim.reset();
  for (const QString &id : silinecekler) {
    // An id is removed only if the account really lists it and it was not chosen. With A, B and C
    // marked, B chosen and only A and B on the account, just A is removed. Without a choice the
    // first comparison is false for each id.
    if (id == secilen || std::none_of(giris.hesapCihazlari.begin(), giris.hesapCihazlari.end(),
                                      [&](const HesapCihaz &c) { return c.cihazId == id; }))
      continue;
    auto sil = istemci->cihazSil(id);
    const KisaSonuc s = co_await sil;
    if (!ben || !istemci)
      co_return std::nullopt;
    // One successful removal is enough to set the flag; a failed one does not stop the loop.
    // kimlikKarari receives it together with the limit flag from the sign-in, which was answered
    // before the removals.
    silindi = silindi || s.ok;
  }
  // 6. The outcome.
  const KimlikKarari karar = kimlikKarari(secilen, kendi, durum.ayniCihazBilinen, silindi, giris.cihazLimitiAsildi);
  switch (karar.eylem) {
  case KimlikEylemi::hicbiri:
    break;
  case KimlikEylemi::benimse: {
    // Reading `*secilen` relies on kimlikKarari giving `benimse` only when there is a choice. A
    // malformed id is neither stored nor adopted, and the current identity is kept.
    if (!cihazIdGecerli(*secilen)) {
      _kaydet(QStringLiteral("seçilen cihaz kimliği geçersiz → benimsenmedi."));
      break;
    }
    auto yaz = ayarlar_.cihazIdAyarla(*secilen);
    co_await yaz;
    if (!istemci)
      co_return std::nullopt;
    auto benimse = istemci->cihazBenimse(*secilen);
    co_await benimse;
    break;
  }
  case KimlikEylemi::yeniKayit: {
    auto kayit = yeniCihazOlarakKaydol(kimlik, sifre);
    const bool tamam = co_await kayit;
    // A refusal becomes an empty result, which girisHazirla shows as an error instead of moving
    // on.
    if (!tamam)
      co_return std::nullopt;
    break;
  }
  case KimlikEylemi::adSor: {
    auto sor = yeniCihazAdiSor();
    co_await sor;
    break;
  }
  }
  co_return karar.sadeceKendi;
}

// Gives this installation a new id and name, then signs in again. The sequence matters: the client
// must carry the new name and id before the second sign-in, because the first one was made under
// the old id.
QCoro::Task<bool> KurulumEkrani::yeniCihazOlarakKaydol(QString kimlik, QString sifre) {
  QPointer<KurulumEkrani> ben(this);
  auto adSorusu = cihazAdiDialogu(this, hesap_.cihazAdi);
  const std::optional<QString> ad = co_await adSorusu;
  if (!ben)
    co_return false;
  // Cancelling the question or leaving it empty does not stop the registration; the current name,
  // cleaned, is used instead.
  const QString yeniAd = ad && !ad->isEmpty() ? *ad : cihazAdiTemizle(hesap_.cihazAdi);
  // Each change is stored before the signalling client uses it.
  auto idGorevi = ayarlar_.cihazIdYenile();
  const QString yeniId = co_await idGorevi;
  auto adGorevi = ayarlar_.cihazAdiGuncelle(yeniAd);
  co_await adGorevi;
  if (!ben)
    co_return false;
  hesap_.cihazAdi = yeniAd;
  QPointer<InternetEslesmeServisi> istemci(internetEslesme);
  if (!istemci)
    co_return false;
  istemci->cihazAdiAyarla(yeniAd);
  auto degistir = istemci->cihazIdDegistir(yeniId);
  co_await degistir;
  if (!istemci)
    co_return false;
  auto giris = istemci->hesapGiris(kimlik, sifre, true);
  const HesapGirisSonuc s = co_await giris;
  if (!ben)
    co_return false;
  // An answer at the device limit means no entry was made for the new id.
  if (!s.ok || s.cihazLimitiAsildi) {
    _kaydet(QStringLiteral("yeni cihaz olarak kayıt reddedildi (") +
            (s.ok ? QStringLiteral("cihaz sınırı") : s.hata.value_or(QStringLiteral("?"))) + u')');
    // Shown at once as a notice; the empty result of cihazKimligiCoz then also makes girisHazirla
    // put the error on the page.
    uyar(kYeniCihazHatasi);
    co_return false;
  }
  co_return true;
}

// Here the device already has its identity and only the name is in question, so a cancelled or
// empty answer leaves the old name untouched, unlike in yeniCihazOlarakKaydol.
QCoro::Task<void> KurulumEkrani::yeniCihazAdiSor() {
  QPointer<KurulumEkrani> ben(this);
  auto adSorusu = cihazAdiDialogu(this, hesap_.cihazAdi);
  const std::optional<QString> ad = co_await adSorusu;
  if (!ben || !ad || ad->isEmpty())
    co_return;
  const QString yeniAd = *ad;
  auto yaz = ayarlar_.cihazAdiGuncelle(yeniAd);
  co_await yaz;
  if (!ben)
    co_return;
  hesap_.cihazAdi = yeniAd;
  // Reported last, after the name is stored. Without a client only the report is skipped; the new
  // name is kept on this device.
  if (internetEslesme)
    internetEslesme->adGuncelleBildir(yeniAd);
}

} // namespace kavilo
