/*
 * Lists the target folders for received files and lets the user change one, moving old content if
 * wanted. `kur` builds the rows from what `satirlar` reads from the settings, and a row's button
 * starts the coroutine `degistir`. That picks, checks, asks, stores and moves, in this order.
 * `tasiniyor_` locks out a second change during a move. The panel may be destroyed while the
 * coroutine waits, so it tests a guarded pointer before touching the panel again.
 */
#include "widgets/cihazlar/hedef_klasorler_paneli.h"

#include "cekirdek/gorev.h"
#include "l10n/app_l10n.h"
#include "servisler/ayarlar_servisi.h"
#include "turev/dosya_islem_servisi.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/gezgin/klasor_secici.h"

#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavilo {

HedefKlasorlerPaneli::HedefKlasorlerPaneli(AyarlarServisi &ayarlar, Veritabani &db, QWidget *ust, bool tasimaTeklif)
    : QWidget(ust), ayarlar_(ayarlar), db_(db), tasimaTeklif_(tasimaTeklif) {
  setObjectName(QStringLiteral("hedef_klasorler_paneli"));
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  auto *baslik = new QLabel(AppL10n::t(QStringLiteral("hedef_baslik")), this);
  baslik->setStyleSheet(QStringLiteral("font-weight: bold;"));
  v->addWidget(baslik);
  auto *aciklama = new QLabel(AppL10n::t(QStringLiteral("hedef_aciklama")), this);
  aciklama->setWordWrap(true);
  aciklama->setStyleSheet(QStringLiteral("font-size: 12px; color: palette(placeholder-text);"));
  v->addWidget(aciklama);
  auto *ilerleme = new QProgressBar(this);
  ilerleme->setObjectName(QStringLiteral("hedef_tasiniyor"));
  // An empty range makes the bar a busy indicator; the move reports no progress to this panel.
  ilerleme->setRange(0, 0);
  ilerleme->setTextVisible(false);
  ilerleme->setMaximumHeight(4);
  ilerleme->hide();
  ilerleme_ = ilerleme;
  v->addWidget(ilerleme);
  satirKutusu_ = new QVBoxLayout;
  satirKutusu_->setSpacing(6);
  v->addLayout(satirKutusu_);
  // Needs the row layout created just above, which it empties and fills.
  kur();
}

// In the photo row the chosen folder and the moved folder differ: for "/a/Photos" the picker opens
// there, but only the content of its "KAVILO" subfolder moves. In the other rows both are the same
// folder.
QList<HedefKlasorlerPaneli::Satir> HedefKlasorlerPaneli::satirlar() const {
  const QString ana = ayarlar_.anaFotoKlasoru();
  const QString dokuman = ayarlar_.dokumanHedefKlasoru(), ses = ayarlar_.sesHedefKlasoru(),
                diger = ayarlar_.digerHedefKlasoru();
  return {
      {QStringLiteral("ana_foto"), QStringLiteral("hedef_foto_video"), ana,
       QDir::toNativeSeparators(ana) + QStringLiteral("  →  …/KAVILO"),
       AyarlarServisi::yolBirlestir(ana, QStringLiteral("KAVILO"))},
      {QStringLiteral("dokuman"), QStringLiteral("hedef_dokumanlar"), dokuman, QDir::toNativeSeparators(dokuman),
       dokuman},
      {QStringLiteral("ses"), QStringLiteral("hedef_ses"), ses, QDir::toNativeSeparators(ses), ses},
      {QStringLiteral("diger"), QStringLiteral("hedef_diger"), diger, QDir::toNativeSeparators(diger), diger},
  };
}

void HedefKlasorlerPaneli::kur() {
  // `takeAt` hands over the layout item but not its widget, so both are disposed of separately.
  // The widget is deleted later because a rebuild can start from the click of a button inside that
  // very row; hiding it at once keeps old and new rows from showing together.
  while (QLayoutItem *o = satirKutusu_->takeAt(0)) {
    if (QWidget *w = o->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete o;
  }
  for (const Satir &s : satirlar()) {
    auto *kart = new QWidget(this);
    kart->setObjectName(QStringLiteral("hedef_") + s.tur);
    kart->setAttribute(Qt::WA_StyledBackground);
    // The selector names the card's own object, so the border does not spread to the labels inside
    // it.
    kart->setStyleSheet(
        QStringLiteral("QWidget#hedef_%1 { border: 1px solid palette(mid); border-radius: 12px; }").arg(s.tur));
    auto *h = new QHBoxLayout(kart);
    h->setContentsMargins(12, 8, 8, 8);
    auto *metinler = new QVBoxLayout;
    metinler->setSpacing(2);
    auto *baslik = new QLabel(AppL10n::t(s.baslik), kart);
    baslik->setStyleSheet(QStringLiteral("font-weight: 600;"));
    auto *klasor = new QLabel(s.gorunen, kart);
    klasor->setObjectName(QStringLiteral("hedef_klasor"));
    klasor->setWordWrap(true);
    klasor->setStyleSheet(QStringLiteral("font-size: 11px;"));
    metinler->addWidget(baslik);
    metinler->addWidget(klasor);
    h->addLayout(metinler, 1);
    auto *dugme = new QPushButton(AppL10n::t(QStringLiteral("hedef_degistir")), kart);
    dugme->setObjectName(QStringLiteral("hedef_degistir"));
    dugme->setFlat(true);
    // A row built during a move must start disabled, since `tasimaAyarla` reaches only the buttons
    // that exist when it is called.
    dugme->setEnabled(!tasiniyor_);
    // A copy for the click handler: `s` refers into a temporary list that is gone after the loop.
    const QString tur = s.tur;
    connect(dugme, &QPushButton::clicked, this,
            [this, tur] { arkaPlandaBaslat(degistir(tur), QStringLiteral("HedefKlasorler")); });
    h->addWidget(dugme);
    satirKutusu_->addWidget(kart);
  }
}

// The flag, the bar and the buttons change together; the flag also stops calls to `degistir` that
// do not come from a button.
void HedefKlasorlerPaneli::tasimaAyarla(bool t) {
  tasiniyor_ = t;
  ilerleme_->setVisible(t);
  for (QPushButton *b : findChildren<QPushButton *>(QStringLiteral("hedef_degistir")))
    b->setEnabled(!t);
}

namespace {

// The question before a move: the folder-move icon, "hedef_tasima_baslik", the text with
// the old folder, "iptal" and "uygula". True only for "uygula".
QCoro::Task<bool> tasimaSor(QWidget *ust, QString eski) {
  // The dialog can be destroyed along with its parent during the wait; the guarded pointer then
  // turns null and the cleanup below is skipped.
  QPointer<QDialog> d = new QDialog(ust);
  d->setObjectName(QStringLiteral("hedef_tasima_dialogu"));
  d->setWindowTitle(AppL10n::t(QStringLiteral("hedef_tasima_baslik")));
  auto *v = new QVBoxLayout(d);
  auto *ust1 = new QHBoxLayout;
  auto *ikon = new QLabel(d);
  temaliSimge(ikon, Simge::klasor, 28, paletRengi(QPalette::WindowText));
  ust1->addWidget(ikon);
  auto *baslik = new QLabel(AppL10n::t(QStringLiteral("hedef_tasima_baslik")), d);
  baslik->setStyleSheet(QStringLiteral("font-weight: 600;"));
  ust1->addWidget(baslik, 1);
  v->addLayout(ust1);
  auto *metin = new QLabel(
      AppL10n::t(QStringLiteral("hedef_tasima_aciklama"), {{QStringLiteral("eski"), QDir::toNativeSeparators(eski)}}),
      d);
  // A folder name may contain "<" or "&"; plain text shows it as it is instead of reading it as
  // markup.
  metin->setTextFormat(Qt::PlainText);
  metin->setWordWrap(true);
  v->addWidget(metin);
  auto *h = new QHBoxLayout;
  auto *iptal = new QPushButton(AppL10n::t(QStringLiteral("iptal")), d);
  iptal->setObjectName(QStringLiteral("iptal"));
  auto *uygula = new QPushButton(AppL10n::t(QStringLiteral("uygula")), d);
  uygula->setObjectName(QStringLiteral("uygula"));
  uygula->setDefault(true);
  h->addStretch(1);
  h->addWidget(iptal);
  h->addWidget(uygula);
  v->addLayout(h);
  QObject::connect(iptal, &QPushButton::clicked, d, &QDialog::reject);
  QObject::connect(uygula, &QPushButton::clicked, d, &QDialog::accept);
  QCoro::Task<int> bekleme = dialogBekle(d);
  const int cevap = co_await std::move(bekleme);
  if (d)
    d->deleteLater();
  // Anything but an explicit acceptance counts as no.
  co_return cevap == QDialog::Accepted;
}

// Stops at the first entry, so a large folder costs little. Hidden and system entries count as
// content; a missing folder counts as empty.
bool _icerikVar(const QString &klasor) {
  return QDirIterator(klasor, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).hasNext();
}

} // namespace

// `tur` is taken by value because the coroutine outlives the caller's string once it suspends.
QCoro::Task<void> HedefKlasorlerPaneli::degistir(QString tur) {
  if (tasiniyor_)
    co_return;
  // The row is copied, as the list it comes from is temporary. An unknown kind ends the call
  // without any effect.
  std::optional<Satir> satir;
  for (const Satir &s : satirlar())
    if (s.tur == tur)
      satir = s;
  if (!satir)
    co_return;
  QPointer<HedefKlasorlerPaneli> ben(this);
  const std::optional<QString> secilen = klasorSec(this, satir->klasor);
  // Paths are compared in cleaned form, so "/a/b/" and "/a/b" count as no change.
  if (!secilen || secilen->trimmed().isEmpty() || QDir::cleanPath(*secilen) == QDir::cleanPath(satir->klasor) || !ben)
    co_return;
  // The rest may run after the panel is gone, when its members can no longer be reached. These
  // references point to objects outside the panel, which must outlive the move.
  AyarlarServisi &a = ayarlar_;
  Veritabani &db = db_;
  const QString yeni = QDir::cleanPath(*secilen);
  const QString eski = QDir::cleanPath(satir->tasinan);
  // Decided before the new target is stored, from the row read at the start, which still names the
  // old folder.
  const bool tasi = tasimaTeklif_ && _icerikVar(eski);
  // For photos a choice of "/d/New" moves content into "/d/New/KAVILO"; for the other kinds the
  // chosen folder itself is the destination.
  const QString hedef =
      tur == QStringLiteral("ana_foto") ? AyarlarServisi::yolBirlestir(yeni, QStringLiteral("KAVILO")) : yeni;
  // With the old content in "/p/KAVILO", choosing "/p/KAVILO/x" would give "/p/KAVILO/x/KAVILO", a
  // folder inside the one being moved.
  if (tasi) {
    // Into itself nothing can move: refused before the target changes.
    if (dosya_islem::icinde(dosya_islem::gercekYol(eski), dosya_islem::gercekYol(hedef))) {
      qInfo().noquote() << QStringLiteral("HedefKlasorler: yeni hedef taşınan klasörün içinde, değiştirilmedi: ") + tur;
      KisaBildirim::goster(this, AppL10n::t(QStringLiteral("hedef_tasima_reddedildi")));
      co_return;
    }
    QCoro::Task<bool> soru = tasimaSor(this, eski);
    const bool evet = co_await std::move(soru);
    // A no cancels the whole change, not just the move: the old target stays stored.
    if (!evet || !ben)
      co_return;
  }
  QCoro::Task<bool> yazma = a.hedefKlasorAyarla(tur, yeni);
  const bool yazildi = co_await std::move(yazma);
  if (!yazildi)
    qWarning().noquote() << QStringLiteral("HedefKlasorler: hedef klasör yazılamadı: ") + tur;
  // With nothing to move, the change ends once the rows are rebuilt.
  if (!tasi) {
    if (ben)
      ben->kur();
    co_return;
  }
  if (ben) {
    ben->kur();
    ben->tasimaAyarla(true);
  }
  // Stays 0 if the move throws.
  int tasinan = 0;
  try {
    // The service lives in the coroutine's frame, so it lasts until the awaited move ends even if
    // the panel is closed meanwhile.
    DosyaIslemServisi islem(db);
    QCoro::Task<int> tasima = islem.klasorIceriginiTasi(eski, hedef);
    tasinan = co_await std::move(tasima);
  } catch (const std::exception &e) {
    // The exception must stop here: if it left the coroutine, the lines below would not run, and
    // the bar would keep going with the change buttons off.
    qWarning().noquote() << QStringLiteral("HedefKlasorler: içerik taşınamadı: ") + QString::fromUtf8(e.what());
  }
  if (!ben)
    co_return;
  ben->tasimaAyarla(false);
  KisaBildirim::goster(ben,
                       AppL10n::t(QStringLiteral("hedef_tasindi"), {{QStringLiteral("n"), QString::number(tasinan)}}));
}

} // namespace kavilo
