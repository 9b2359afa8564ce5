/*
 * Asks the user the questions that pairing devices needs (a choice from a list, a layer, a pairing
 * password, the app password) and carries out what follows from the answers. The asking functions
 * are coroutines that build a QDialog as a child of the caller's page, await it through
 * `_bekleVeBirak`, and give an empty optional or false when it is rejected or goes with its page.
 * A lost pairing runs from `eslesmeKoptuKontrolEtVeUyar` through `tekrarEslesmeUyarisi`, which
 * either starts pairing again or, after the app password, calls `cihaziKaldir`. Widgets can die
 * during a `co_await`, so they are held in QPointers and tested again after it. The program-wide
 * services may be absent; the steps that need them are then skipped or answered with a default.
 */
#include "ekranlar/cihazlar/eslesme_diyaloglari.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/cihazlar/cihazlar_kurallari.h"
#include "l10n/app_l10n.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/eslesme/kendi_cihazlar_oto_eslesme.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/lan_ag/lan_eslesme_istemcisi.h"
#include "servisler/yedek/uzak_indeks_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavilo {

namespace {

// Plain text format keeps markup characters in a title from being rendered as rich text.
QLabel *_baslikEtiketi(const QString &metin, QWidget *ust) {
  auto *b = new QLabel(metin, ust);
  QFont kalin = b->font();
  kalin.setBold(true);
  kalin.setPointSizeF(kalin.pointSizeF() * 1.15);
  b->setFont(kalin);
  b->setTextFormat(Qt::PlainText);
  b->setWordWrap(true);
  return b;
}

QPushButton *_dugme(const QString &ad, const QString &metin, QWidget *ust) {
  auto *d = new QPushButton(metin, ust);
  d->setObjectName(ad);
  d->setAccessibleName(metin);
  return d;
}

QDialog *_yeniDialog(QWidget *baglam, const QString &ad, const QString &baslik) {
  // A child of the page: it goes with it, answering no choice.
  auto *d = new QDialog(baglam);
  d->setObjectName(ad);
  d->setWindowTitle(baslik);
  // Closing must not free the dialog, because callers read its widgets after it has closed;
  // `_bekleVeBirak` schedules the deletion instead.
  d->setAttribute(Qt::WA_DeleteOnClose, false);
  return d;
}

// The dialog's answer, or Rejected when it went with its page; the dialog is deleted later.
QCoro::Task<int> _bekleVeBirak(QPointer<QDialog> d) {
  QDialog *ham = d;
  const int sonuc = co_await dialogBekle(ham);
  // The page may have destroyed the dialog during the wait, which clears `d`. Otherwise
  // `deleteLater` leaves the widgets alive until control is back in the event loop, so the
  // awaiting function can still read them.
  if (d)
    d->deleteLater();
  co_return sonuc;
}

// Shows a notice over the top-level window of `baglam`; without a page nothing is shown.
void _mesaj(QWidget *baglam, const QString &metin, int sureMs = KisaBildirim::kSureMs) {
  if (baglam)
    KisaBildirim::goster(baglam->window(), metin, sureMs);
}

} // namespace

// Shows one button per option and returns the index of the clicked one in `s.secenekler`. Cancel,
// closing the dialog, a null page or a page that goes away give an empty optional.
QCoro::Task<std::optional<int>> secimDialogu(QWidget *baglam, SecimDialogu s) {
  if (!baglam)
    co_return std::nullopt;
  QPointer<QDialog> d = _yeniDialog(baglam, s.ad, s.baslik);
  auto *v = new QVBoxLayout(d);
  v->addWidget(_baslikEtiketi(s.baslik, d));
  // Shared between the click handlers and this coroutine, so the index can be read even after the
  // dialog and its connections are gone. -1 means that no option was clicked.
  auto secilen = std::make_shared<int>(-1);
  for (int i = 0; i < s.secenekler.size(); ++i) {
    const SecimDialogu::Secenek &e = s.secenekler[i];
    auto *b = _dugme(e.ad, e.alt.isEmpty() ? e.baslik : e.baslik + u'\n' + e.alt, d);
    // `_dugme` made the whole button text the accessible name; for an option with a second line
    // this narrows it to the title.
    b->setAccessibleName(e.baslik);
    b->setStyleSheet(QStringLiteral("text-align:left;padding:8px 12px;"));
    v->addWidget(b);
    // `i` is captured by value, so each button keeps its own index after the loop has moved on.
    QObject::connect(b, &QPushButton::clicked, d, [d, secilen, i] {
      *secilen = i;
      d->accept();
    });
  }
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  auto *iptal = _dugme(QStringLiteral("iptal"), AppL10n::t(QStringLiteral("iptal")), d);
  h->addWidget(iptal);
  v->addLayout(h);
  QObject::connect(iptal, &QPushButton::clicked, d, &QDialog::reject);
  const int sonuc = co_await _bekleVeBirak(d);
  if (sonuc != QDialog::Accepted || *secilen < 0)
    co_return std::nullopt;
  co_return *secilen;
}

// Returns the layer as a number: 0 own device, 1 family, 2 friends. Without `iptalVar` there is no
// cancel button, but the dialog can still be closed, so callers must handle an empty answer in
// both cases.
QCoro::Task<std::optional<int>> katmanDialogu(QWidget *baglam, QString baslik, QString ust, bool iptalVar) {
  if (!baglam)
    co_return std::nullopt;
  QPointer<QDialog> d = _yeniDialog(baglam, QStringLiteral("katmanDialogu"), baslik);
  auto *v = new QVBoxLayout(d);
  v->addWidget(_baslikEtiketi(baslik, d));
  if (!ust.isEmpty()) {
    auto *u = new QLabel(ust, d);
    u->setTextFormat(Qt::PlainText);
    v->addWidget(u);
  }
  // The segmented picker: exactly the chosen layer's segment is checked.
  auto *grup = new QButtonGroup(d);
  grup->setExclusive(true);
  auto *seritler = new QHBoxLayout;
  seritler->setSpacing(0);
  // Each key serves both as the translation key and as the button's object name. The position in
  // the array is the layer number, so reordering the keys changes what is returned.
  const char *anahtarlar[] = {"cihazlar_kendi_cihazim", "cihazlar_ailem", "cihazlar_arkadaslarim"};
  for (int k = 0; k < 3; ++k) {
    auto *b = _dugme(QString::fromLatin1(anahtarlar[k]), AppL10n::t(QString::fromLatin1(anahtarlar[k])), d);
    b->setCheckable(true);
    // The first segment starts checked and the group is exclusive, so `checkedId` gives 0 to 2 and
    // not -1, even if the user confirms without touching the picker.
    b->setChecked(k == 0);
    grup->addButton(b, k);
    seritler->addWidget(b);
  }
  v->addLayout(seritler);
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  if (iptalVar) {
    auto *iptal = _dugme(QStringLiteral("iptal"), AppL10n::t(QStringLiteral("iptal")), d);
    h->addWidget(iptal);
    QObject::connect(iptal, &QPushButton::clicked, d, &QDialog::reject);
  }
  auto *esle = _dugme(QStringLiteral("eslestir"), AppL10n::t(QStringLiteral("cihazlar_eslestir")), d);
  esle->setDefault(true);
  h->addWidget(esle);
  v->addLayout(h);
  QObject::connect(esle, &QPushButton::clicked, d, &QDialog::accept);
  const int sonuc = co_await _bekleVeBirak(d);
  // `grup` is a child of the dialog, so it may be read only while `d` is still set.
  if (sonuc != QDialog::Accepted || !d)
    co_return std::nullopt;
  co_return grup->checkedId();
}

// Asks for the same layer numbers as `katmanDialogu`, but as a list with an explanation under each
// entry, where one click both chooses and confirms.
QCoro::Task<std::optional<int>> katmanListeDialogu(QWidget *baglam, QString baslik) {
  SecimDialogu s;
  s.ad = QStringLiteral("katmanListeDialogu");
  s.baslik = baslik;
  // The order of these entries is tied to the `2 - *i` below; moving an entry means changing that
  // mapping too.
  s.secenekler = {{QStringLiteral("katman_arkadas"), AppL10n::t(QStringLiteral("katman_arkadas")),
                   AppL10n::t(QStringLiteral("katman_arkadas_alt"))},
                  {QStringLiteral("katman_ailem"), AppL10n::t(QStringLiteral("katman_ailem")),
                   AppL10n::t(QStringLiteral("katman_ailem_alt"))},
                  {QStringLiteral("katman_kendi"), AppL10n::t(QStringLiteral("katman_kendi")),
                   AppL10n::t(QStringLiteral("katman_ailem_alt"))}};
  QCoro::Task<std::optional<int>> secim = secimDialogu(baglam, std::move(s));
  const std::optional<int> i = co_await std::move(secim);
  if (!i)
    co_return std::nullopt;
  // The list runs opposite to the layer numbers: index 0 becomes 2, index 1 stays 1 and index 2
  // becomes 0.
  co_return 2 - *i; // friend, family, own device
}

// Asks for the password that the other side must enter to accept the request. `eslesmeSifresi`
// decides what is valid, both for enabling the send button and for the value returned, so the two
// cannot disagree.
QCoro::Task<std::optional<QString>> eslesmeSifresiSor(QWidget *baglam) {
  if (!baglam)
    co_return std::nullopt;
  const QString baslik = QStringLiteral("Eşleşme şifresi");
  QPointer<QDialog> d = _yeniDialog(baglam, QStringLiteral("eslesmeSifresiDialogu"), baslik);
  auto *v = new QVBoxLayout(d);
  v->addWidget(_baslikEtiketi(baslik, d));
  auto *m = new QLabel(QStringLiteral("Bir şifre belirleyin ve karşı cihazdaki kişiye iletin — isteği kabul ederken bu "
                                      "şifreyi girmesi gerekecek."),
                       d);
  m->setWordWrap(true);
  m->setTextFormat(Qt::PlainText);
  m->setMinimumWidth(340);
  v->addWidget(m);
  auto *etiket = new QLabel(QStringLiteral("Şifre (en az 4 karakter)"), d);
  v->addWidget(etiket);
  auto *satir = new QHBoxLayout;
  auto *alan = new QLineEdit(d);
  alan->setObjectName(QStringLiteral("sifre"));
  alan->setAccessibleName(etiket->text());
  alan->setEchoMode(QLineEdit::Password);
  etiket->setBuddy(alan);
  satir->addWidget(alan, 1);
  auto *goz = new QToolButton(d);
  goz->setObjectName(QStringLiteral("goster"));
  goz->setCheckable(true);
  goz->setText(QStringLiteral("👁"));
  goz->setAccessibleName(QStringLiteral("Şifreyi göster"));
  satir->addWidget(goz);
  v->addLayout(satir);
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  auto *vazgec = _dugme(QStringLiteral("vazgec"), QStringLiteral("Vazgeç"), d);
  auto *gonder = _dugme(QStringLiteral("gonder"), QStringLiteral("İstek gönder"), d);
  gonder->setDefault(true);
  // The field starts empty and `textChanged` has not fired yet, so the button is disabled by hand
  // until the first valid text.
  gonder->setEnabled(false);
  h->addWidget(vazgec);
  h->addWidget(gonder);
  v->addLayout(h);
  QObject::connect(goz, &QToolButton::toggled, d, [alan, goz](bool acik) {
    alan->setEchoMode(acik ? QLineEdit::Normal : QLineEdit::Password);
    goz->setText(acik ? QStringLiteral("🙈") : QStringLiteral("👁"));
  });
  QObject::connect(alan, &QLineEdit::textChanged, d,
                   [gonder](const QString &t) { gonder->setEnabled(eslesmeSifresi(t).has_value()); });
  QObject::connect(alan, &QLineEdit::returnPressed, d, [d, gonder] {
    // Enter follows the same rule as the button: with an invalid password it does not accept the
    // dialog.
    if (gonder->isEnabled())
      d->accept();
  });
  QObject::connect(vazgec, &QPushButton::clicked, d, &QDialog::reject);
  QObject::connect(gonder, &QPushButton::clicked, d, &QDialog::accept);
  alan->setFocus();
  // The field is a child of the dialog and may go with it, so its text is read through this
  // pointer, after the wait.
  QPointer<QLineEdit> alanP(alan);
  const int sonuc = co_await _bekleVeBirak(d);
  if (sonuc != QDialog::Accepted || !alanP)
    co_return std::nullopt;
  co_return eslesmeSifresi(alanP->text());
}

namespace {

// Makes one attempt with the typed password and accepts the dialog if it was right; otherwise it
// clears the field and shows the reason. The caller must have checked that `ayarlar` is set.
QCoro::Task<void> _sifreyiDene(QPointer<QDialog> d, QPointer<QLineEdit> alan, QPointer<QLabel> hata,
                               QPointer<QPushButton> onay, QPointer<QPushButton> iptal) {
  // The disabled confirm button also marks an attempt as running: `baslat` tests it, so neither a
  // click nor Enter can start a second one before this one ends.
  onay->setEnabled(false);
  iptal->setEnabled(false);
  // Through the settings store's throttle: a wait shows its seconds instead.
  QCoro::Task<AyarlarServisi::SifreDenemesi> dogrulama = ayarlar->sifreDene(alan->text());
  const AyarlarServisi::SifreDenemesi sonuc = co_await std::move(dogrulama);
  // The dialog may have been destroyed while the check ran; then there is nothing left to update.
  if (!d || !alan || !hata || !onay || !iptal)
    co_return;
  if (sonuc.dogruMu()) {
    d->accept();
    co_return;
  }
  // Enabled again only on refusal, so that the user can retry; after a right password the dialog
  // closes with its buttons still disabled.
  onay->setEnabled(true);
  iptal->setEnabled(true);
  alan->clear();
  alan->setFocus();
  hata->setText(AyarlarServisi::sifreRetMetni(sonuc, QStringLiteral("uygulama_sifresi_yanlis")));
  hata->show();
}

} // namespace

// Returns true only when the settings store accepted the password. A null page, no settings
// service, cancel and a page that goes away all give false, so a caller may treat false as "do not
// go on".
QCoro::Task<bool> uygulamaSifresiDogrula(QWidget *baglam, QString sebep) {
  if (!baglam)
    co_return false;
  if (!ayarlar) {
    birKezYaz(QStringLiteral("EslesmeDiyaloglari: ayarlar servisi yok → uygulama şifresi doğrulanamadı."));
    co_return false;
  }
  const QString baslik = AppL10n::t(QStringLiteral("uygulama_sifresi_baslik"));
  QPointer<QDialog> d = _yeniDialog(baglam, QStringLiteral("uygulamaSifresiDialogu"), baslik);
  auto *v = new QVBoxLayout(d);
  v->addWidget(_baslikEtiketi(baslik, d));
  auto *m = new QLabel(sebep, d);
  m->setWordWrap(true);
  m->setTextFormat(Qt::PlainText);
  v->addWidget(m);
  auto *alan = new QLineEdit(d);
  alan->setObjectName(QStringLiteral("sifre"));
  alan->setAccessibleName(baslik);
  alan->setEchoMode(QLineEdit::Password);
  alan->setMinimumWidth(320);
  v->addWidget(alan);
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  auto *iptal = _dugme(QStringLiteral("iptal"), AppL10n::t(QStringLiteral("iptal")), d);
  auto *onay = _dugme(QStringLiteral("onay"), AppL10n::t(QStringLiteral("uygulama_sifresi_onay")), d);
  h->addWidget(iptal);
  h->addWidget(onay);
  v->addLayout(h);
  auto *hata = new QLabel(d);
  hata->setObjectName(QStringLiteral("hata"));
  hata->setTextFormat(Qt::PlainText);
  hata->setStyleSheet(QStringLiteral("QLabel{color:#B3261E;}"));
  hata->hide();
  // The error label goes directly under the password field, although it is created after the
  // button row.
  v->insertWidget(v->indexOf(alan) + 1, hata);
  QObject::connect(iptal, &QPushButton::clicked, d, &QDialog::reject);
  // A wrong password keeps the dialog open with its error; the text is never logged.
  auto baslat = [d, alan, hata, onay, iptal] {
    if (onay->isEnabled())
      arkaPlandaBaslat(_sifreyiDene(d, alan, hata, onay, iptal), QStringLiteral("EslesmeDiyaloglari"));
  };
  QObject::connect(onay, &QPushButton::clicked, d, baslat);
  QObject::connect(alan, &QLineEdit::returnPressed, d, baslat);
  // Enter in the field already starts the check through `returnPressed`. With auto-default left
  // on, the dialog would also press one of its buttons on the same key.
  onay->setAutoDefault(false);
  iptal->setAutoDefault(false);
  alan->setFocus();
  const int sonuc = co_await _bekleVeBirak(d);
  co_return sonuc == QDialog::Accepted;
}

// The hooks used where the caller sets none: the LAN service for the state query, the app password
// dialog, and the short notice.
KoptuBaglantilari varsayilanKoptuBaglantilari() {
  KoptuBaglantilari b;
  // The lambda captures nothing and takes the id by value, so the coroutine does not depend on the
  // lambda object or the caller's string after it suspends. An empty result means that there was
  // no service to ask.
  b.durumSorgula = [](QString cihazId) -> QCoro::Task<std::optional<bool>> {
    if (!lanAg)
      co_return std::nullopt;
    QCoro::Task<std::optional<bool>> sorgu = lanAg->eslesmeDurumSorgula(std::move(cihazId));
    const std::optional<bool> cevap = co_await std::move(sorgu);
    co_return cevap;
  };
  b.sifreDogrula = uygulamaSifresiDogrula;
  b.mesaj = [](QWidget *baglam, QString metin) { _mesaj(baglam, metin); };
  return b;
}

namespace {

// Fills only the unset hooks and keeps the caller's own. Running it again on a completed set
// changes nothing, which happens when the check hands its hooks on to the warning.
KoptuBaglantilari _tamamla(KoptuBaglantilari b) {
  const KoptuBaglantilari v = varsayilanKoptuBaglantilari();
  if (!b.durumSorgula)
    b.durumSorgula = v.durumSorgula;
  if (!b.sifreDogrula)
    b.sifreDogrula = v.sifreDogrula;
  if (!b.mesaj)
    b.mesaj = v.mesaj;
  return b;
}

} // namespace

// Asks whether the pairing still stands. Yes shows a notice that it was repaired; no opens the
// warning dialog with its choices.
QCoro::Task<void> eslesmeKoptuKontrolEtVeUyar(Cihaz cihaz, QWidget *baglam, KoptuBaglantilari b) {
  b = _tamamla(std::move(b));
  QPointer<QWidget> bag(baglam);
  QCoro::Task<std::optional<bool>> sorgu = b.durumSorgula(cihaz.cihazId);
  const std::optional<bool> duruyor = co_await std::move(sorgu);
  // The query can outlast the page; without it there is nowhere to show a result.
  if (!bag)
    co_return;
  // An empty answer counts as no, so an unanswered query also leads to the warning.
  if (duruyor.value_or(false)) {
    b.mesaj(bag, cihaz.ad + QStringLiteral(" ile eşleşme otomatik onarıldı."));
    co_return;
  }
  QCoro::Task<void> uyari = tekrarEslesmeUyarisi(std::move(cihaz), bag, std::move(b));
  co_await std::move(uyari);
}

// Offers three ways out: remove the pairing, close, or pair again. Closing changes nothing.
QCoro::Task<void> tekrarEslesmeUyarisi(Cihaz cihaz, QWidget *baglam, KoptuBaglantilari b) {
  if (!baglam)
    co_return;
  b = _tamamla(std::move(b));
  QPointer<QWidget> bag(baglam);
  const QString baslik = QStringLiteral("Eşleşme kaldırıldı");
  QPointer<QDialog> d = _yeniDialog(baglam, QStringLiteral("tekrarEslesmeUyarisi"), baslik);
  auto *v = new QVBoxLayout(d);
  auto *ikon = new QLabel(QStringLiteral("⛓"), d);
  ikon->setStyleSheet(QStringLiteral("color:#B3261E;font-size:28px;"));
  ikon->setAlignment(Qt::AlignHCenter);
  v->addWidget(ikon);
  v->addWidget(_baslikEtiketi(baslik, d));
  auto *m =
      new QLabel(cihaz.ad + QStringLiteral(" ile eşleşme karşı cihazdan kaldırıldı. Bu cihazla senkron durdu."), d);
  m->setObjectName(QStringLiteral("metin"));
  m->setWordWrap(true);
  m->setTextFormat(Qt::PlainText);
  m->setMinimumWidth(340);
  v->addWidget(m);
  auto *h = new QHBoxLayout;
  auto *kaldir = _dugme(QStringLiteral("kaldir"), QStringLiteral("Eşleşmeyi Kaldır"), d);
  kaldir->setStyleSheet(QStringLiteral("color:#B3261E;"));
  auto *kapat = _dugme(QStringLiteral("kapat"), QStringLiteral("Kapat"), d);
  auto *tekrar = _dugme(QStringLiteral("tekrar"), QStringLiteral("Tekrar Eşleş"), d);
  tekrar->setDefault(true);
  h->addWidget(kaldir);
  h->addStretch(1);
  h->addWidget(kapat);
  h->addWidget(tekrar);
  v->addLayout(h);
  // Holds the clicked choice and stays empty on close or when the page goes away. It tells the two
  // accepting buttons apart, so the dialog's result code is not needed.
  auto secim = std::make_shared<QString>();
  QObject::connect(kaldir, &QPushButton::clicked, d, [d, secim] {
    *secim = QStringLiteral("kaldir");
    d->accept();
  });
  QObject::connect(tekrar, &QPushButton::clicked, d, [d, secim] {
    *secim = QStringLiteral("tekrar");
    d->accept();
  });
  QObject::connect(kapat, &QPushButton::clicked, d, &QDialog::reject);
  co_await _bekleVeBirak(d);
  // Handled before the page is tested, because pairing again runs in the background and needs no
  // window.
  if (*secim == u"tekrar") {
    if (lanAg)
      arkaPlandaBaslat(lanAg->tekrarEslesmeBaslat(cihaz), QStringLiteral("EslesmeDiyaloglari"));
    else
      birKezYaz(QStringLiteral("EslesmeDiyaloglari: LAN servisi yok → tekrar eşleşme başlatılmadı."));
    co_return;
  }
  // Removal does need the page, as the password dialog is opened over it.
  if (*secim != u"kaldir" || !bag)
    co_return;
  QCoro::Task<bool> dogrulama = b.sifreDogrula(bag, QStringLiteral("Eşleşmeyi kaldırmak için şifre gerekli"));
  const bool onay = co_await std::move(dogrulama);
  if (!onay || !db)
    co_return;
  // The result is not used here; `cihaziKaldir` logs a failed deletion of the sync settings or the
  // device row itself.
  QCoro::Task<bool> silme = cihaziKaldir(*db, std::move(cihaz));
  co_await std::move(silme);
}

// Removes a peer on this device: it tells the other side, then deletes the sync settings, the
// profile photo, the remote items and last the device row. A failed step does not stop the later
// ones; it only turns the result to false. An empty id is refused at the start.
QCoro::Task<bool> cihaziKaldir(Veritabani &vt, Cihaz cihaz) {
  const QString id = cihaz.cihazId;
  KAVILO_ASSERT(!id.isEmpty(), co_return false);
  bool tamam = true;
  // Sent in the background and not counted in the result, so an unreachable peer does not hold up
  // the removal. It needs the peer's last address and, from the settings, this device's own id.
  if (!cihaz.sonIp.isEmpty() && ayarlar)
    arkaPlandaBaslat(LanEslesmeIstemcisi::unpairBildir(ayarlar->cihazId(), cihaz.sonIp),
                     QStringLiteral("EslesmeDiyaloglari"));
  // The notice over the internet goes out besides the LAN one, not instead of it, since either
  // path may be missing.
  if (InternetSenkronYolu *i = internetSenkronYolu())
    i->eslesmeKoptuBildir(id);
  else
    birKezYaz(
        QStringLiteral("EslesmeDiyaloglari: internet senkronu yok → eşleşmenin kaldırıldığı sunucudan bildirilmedi."));
  try {
    QCoro::Task<qint64> ayarSilme = vt.cihazlar().senkronAyarlariTemizle(id);
    co_await std::move(ayarSilme);
  } catch (const std::exception &e) {
    qWarning().noquote() << "EslesmeDiyaloglari: senkron ayarları silinemedi: " + QString::fromUtf8(e.what());
    tamam = false;
  }
  ProfilFotoServisi::ornek.kaldirPeer(id);
  // Records the id as removed in the settings store while the device row still exists; the outcome
  // does not affect the result.
  if (ayarlar) {
    QCoro::Task<bool> isaret = KendiCihazlarOtoEslesme::cikarildiIsaretle(ayarlar->depo(), id);
    co_await std::move(isaret);
  }
  // The gallery would still show its items and thumbnails.
  QCoro::Task<bool> ogeler = uzakCihazVerileriniSil(vt, id);
  const bool ogelerSilindi = co_await std::move(ogeler);
  if (!ogelerSilindi)
    tamam = false;
  // The device row goes after the data that belongs to it, and is deleted even if an earlier step
  // failed.
  try {
    QCoro::Task<void> satir = vt.cihazlar().cihazSil(id);
    co_await std::move(satir);
  } catch (const std::exception &e) {
    qWarning().noquote() << "EslesmeDiyaloglari: cihaz silinemedi: " + QString::fromUtf8(e.what());
    tamam = false;
  }
  // Comes after the row deletion, so the sync server is refreshed against the list without this
  // device.
  if (lanAg) {
    QCoro::Task<void> yenile = lanAg->senkronSunucusuYenile();
    co_await std::move(yenile);
  }
  if (tamam)
    qInfo().noquote() << "EslesmeDiyaloglari: " + id + " eşleşmesi kaldırıldı.";
  co_return tamam;
}

// Records an outgoing pairing request in the chat, in the background. Without the chat service it
// logs that once and does nothing else.
void gidenEslesmeyiSohbeteYaz(const QString &cihazId, const QString &ad, int katman) {
  IletisimServisi *s = IletisimServisi::ornek();
  if (!s) {
    birKezYaz(QStringLiteral("EslesmeDiyaloglari: sohbet servisi yok → giden eşleşme isteği sohbete yazılmadı."));
    return;
  }
  // Layer 1 becomes "aile" and 2 becomes "arkadas"; 0 and any other number fall to "kendim".
  const QString kategori = katman == 1   ? QStringLiteral("aile")
                           : katman == 2 ? QStringLiteral("arkadas")
                                         : QStringLiteral("kendim");
  arkaPlandaBaslat(s->gidenEslesmeKaydet(cihazId, ad, kategori), QStringLiteral("EslesmeDiyaloglari"));
}

// Sends a pairing request to a user over the internet and then notes it in the chat. The user id
// is passed where the chat record takes a device id.
void kullaniciyaEslesmeIste(InternetEslesmeServisi &internet, const QString &kullaniciId, const QString &ad,
                            int katman, const std::optional<QString> &sifre) {
  internet.eslesmeIsteGonderKullanici(kullaniciId, katman, sifre);
  gidenEslesmeyiSohbeteYaz(kullaniciId, ad, katman);
}

} // namespace kavilo
