/*
 * Lets the user walk the folders and hands the chosen path to a waiting coroutine.
 * klasorSeciciAc() shows the screen and resumes once it is destroyed, reading a result that
 * onayla() wrote before closing. Navigation changes `mevcut_` or `suruculerKipi_`, calls goster()
 * to redraw from the fields, and starts a read on a worker; when that ends, yukle() or
 * suruculeriYukle() stores the outcome and calls goster() again. Widgets and fields are touched
 * only outside the worker lambdas, and each coroutine checks a QPointer after its wait, as the
 * screen may be gone by then.
 */
#include "ekranlar/gezgin/klasor_secici_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/ekran_cubugu.h"
#include "ekranlar/ekran_kancalari.h"
#include "l10n/app_l10n.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/gezgin/klasor_secici.h"
#include "widgets/tema_renkleri.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace secici {

// Without a slash lastIndexOf gives -1, so the whole text is taken as the name.
bool gizliMi(const QString &yol) {
  const qsizetype i = yol.lastIndexOf(u'/');
  return yol.mid(i + 1).startsWith(u'.');
}

// Drops hidden entries and sorts the rest by lower-cased path, computing each key once instead of
// at every comparison. The sort is stable: "Foto" and "foto" have equal keys and keep their
// incoming order. The pointers refer to `girdiler`, which must stay unchanged until the copies are
// made.
std::vector<DiskGirdi> gorunenler(const std::vector<DiskGirdi> &girdiler) {
  std::vector<std::pair<QString, const DiskGirdi *>> anahtarli;
  anahtarli.reserve(girdiler.size());
  for (const DiskGirdi &g : girdiler)
    if (!gizliMi(g.yol))
      anahtarli.emplace_back(g.yol.toLower(), &g);
  std::stable_sort(anahtarli.begin(), anahtarli.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<DiskGirdi> sonuc;
  sonuc.reserve(anahtarli.size());
  for (const auto &[anahtar, g] : anahtarli)
    sonuc.push_back(*g);
  return sonuc;
}

// Gives the translated reason a name is refused, or none when it may be tried. An empty name
// passes here, so klasorOlustur() rejects it beforehand.
std::optional<QString> klasorAdiReddi(const QString &ad) {
  if (ad.contains(u'/'))
    return AppL10n::t(u"klasor_ad_bolu"_s);
  // Control characters include line breaks and NUL; a NUL would also cut short the C string passed
  // to mkdir.
  for (const QChar c : ad)
    if (c.category() == QChar::Other_Control)
      return AppL10n::t(u"klasor_ad_denetim"_s);
  if (ad == u"." || ad == u"..")
    return AppL10n::t(u"klasor_ad_nokta"_s);
  // The limit counts encoded bytes, not characters: 130 letters "ş" are 260 bytes in UTF-8 and are
  // refused.
  if (QFile::encodeName(ad).size() > 255)
    return AppL10n::t(u"klasor_ad_uzun"_s);
  return std::nullopt;
}

} // namespace secici

namespace {
// With the threshold at info, the qCDebug lines of this category stay silent unless logging rules
// enable them.
Q_LOGGING_CATEGORY(seciciKayitlari, "kavilo.gezgin", QtInfoMsg)
} // namespace

namespace {

void _kaydet(const QString &m) { qInfo().noquote() << u"KlasorSecici: "_s + m; }

enum Rol {
  turRolu = Qt::UserRole + 1,
  yolRolu
};
// Stored as an int under `turRolu` in every row; the click handler chooses its action by it, and
// `yolRolu` carries the path as native bytes.
enum SatirTuru {
  ustSatir,
  surucuSatiri,
  klasorSatiri,
  dosyaSatiri
};

// The up row's arrow: the left arrow turned a quarter.
QIcon _yukariOk(const QColor &renk) {
  QPixmap pm(22, 22);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Moves the origin to the middle of the 22-pixel image (22 / 2 = 11) for the turn and back
  // again, so the arrow rotates in place.
  p.translate(11, 11);
  p.rotate(90);
  p.translate(-11, -11);
  simgeCiz(p, Simge::solOk, QRectF(1, 1, 20, 20), renk);
  return QIcon(pm);
}

// The new-folder button: a folder with a plus at its lower right.
QIcon _yeniKlasorIkonu(const QColor &renk) {
  QPixmap pm(22, 22);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  simgeCiz(p, Simge::klasor, QRectF(0, 0, 18, 18), renk);
  p.setPen(QPen(renk, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(17, 12), QPointF(17, 21));
  p.drawLine(QPointF(12.5, 16.5), QPointF(21.5, 16.5));
  return QIcon(pm);
}

// Adds a slash only where one is lacking: "/" and "a" give "/a", "/home" and "a" give "/home/a".
// The folder's bytes are taken over as they are, without a trip through text.
QByteArray _birlestir(const QByteArray &klasor, const QString &ad) {
  QByteArray y = klasor;
  if (!y.endsWith('/'))
    y += '/';
  return y + QFile::encodeName(ad);
}

} // namespace

KlasorSeciciEkrani::KlasorSeciciEkrani(Parametreler p, QWidget *ust) : QWidget(ust), p_(std::move(p)) {
  setObjectName(u"klasor_secici"_s);
  // The current folder is held as native bytes, and an empty start means the root.
  mevcut_ = kanonikYerel(QFile::encodeName(p_.baslangic.isEmpty() ? u"/"_s : p_.baslangic));
  auto *dikey = new QVBoxLayout(this);
  dikey->setContentsMargins(0, 0, 0, 0);
  dikey->setSpacing(0);

  // Leaving by this button closes the screen without writing `*sonuc_`; only onayla() does that.
  const auto [cubuk, yatay, geri] = ustCubukYap(this, u"secici_geri"_s, [this] { ekraniKapat(this); });
  baslik_ = new QLabel(cubuk);
  baslik_->setObjectName(u"secici_baslik"_s);
  baslik_->setTextFormat(Qt::PlainText);
  QFont bf = baslik_->font();
  bf.setPixelSize(15);
  baslik_->setFont(bf);
  baslik_->setMinimumWidth(40);
  yeniDugme_ = new QToolButton(cubuk);
  yeniDugme_->setObjectName(u"secici_yeni_klasor"_s);
  yeniDugme_->setAutoRaise(true);
  temaliIkon(yeniDugme_, _yeniKlasorIkonu, temaRengi(&RenkSemasi::onSurface));
  yeniDugme_->setIconSize(QSize(22, 22));
  yeniDugme_->setToolTip(AppL10n::t(u"klasor_yeni_olustur"_s));
  connect(yeniDugme_, &QToolButton::clicked, this, [this] { yeniKlasorSor(); });
  auto *surucuDugme = new QToolButton(cubuk);
  surucuDugme->setObjectName(u"secici_suruculer"_s);
  surucuDugme->setAutoRaise(true);
  temaliSimge(surucuDugme, Simge::depolama, 22, temaRengi(&RenkSemasi::onSurface));
  surucuDugme->setIconSize(QSize(22, 22));
  surucuDugme->setToolTip(AppL10n::t(u"klasor_suruculer"_s));
  connect(surucuDugme, &QToolButton::clicked, this, [this] { suruculeriGoster(); });
  yatay->addWidget(geri);
  yatay->addWidget(baslik_, 1);
  yatay->addWidget(yeniDugme_);
  yatay->addWidget(surucuDugme);
  dikey->addWidget(cubuk);

  hataEtiketi_ = new QLabel(this);
  hataEtiketi_->setObjectName(u"secici_hata"_s);
  hataEtiketi_->setTextFormat(Qt::PlainText);
  hataEtiketi_->setWordWrap(true);
  hataEtiketi_->setContentsMargins(16, 16, 16, 16);
  temaliStil(hataEtiketi_, [] {
    const RenkSemasi &renk = widgets::tema().renkler;
    return u"color: %1;"_s.arg(renk.error.name());
  });
  hataEtiketi_->hide();
  dikey->addWidget(hataEtiketi_);

  liste_ = new QListWidget(this);
  liste_->setObjectName(u"secici_listesi"_s);
  liste_->setFrameShape(QFrame::NoFrame);
  liste_->setUniformItemSizes(true);
  liste_->setIconSize(QSize(22, 22));
  liste_->setSelectionMode(QAbstractItemView::NoSelection);
  liste_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  liste_->setSpacing(2);
  liste_->setStyleSheet(u"QListWidget::item { padding: 10px 16px; }"_s);
  // The up row leads to the parent, drives and folders are entered by the path stored in the row,
  // and file rows fall to the default and do nothing.
  connect(liste_, &QListWidget::itemClicked, this, [this](QListWidgetItem *o) {
    switch (o->data(turRolu).toInt()) {
    case ustSatir:
      geriGit();
      break;
    case surucuSatiri:
    case klasorSatiri:
      icineGir(QFile::decodeName(o->data(yolRolu).toByteArray()));
      break;
    default:
      break;
    }
  });
  dikey->addWidget(liste_, 1);

  auto *alt = new QWidget(this);
  auto *altDuzen = new QHBoxLayout(alt);
  altDuzen->setContentsMargins(16, 8, 16, 16);
  onay_ = new QPushButton(alt);
  onay_->setObjectName(u"secici_onay"_s);
  temaliSimge(onay_, Simge::onay, 18, temaRengi(&RenkSemasi::onPrimary));
  onay_->setText(p_.dugmeEtiketi.isEmpty() ? AppL10n::t(u"klasor_bu_klasoru_sec"_s) : p_.dugmeEtiketi);
  onay_->setDefault(true);
  onay_->setMinimumHeight(44);
  temaliStil(onay_, [] {
    const RenkSemasi &renk = widgets::tema().renkler;
    return u"QPushButton { background: %1; color: %2; border: none; border-radius: 22px; padding: 0 20px; }"
           u"QPushButton:disabled { background: %3; }"_s.arg(renk.primary.name(), renk.onPrimary.name(),
                                                             renk.outline.name());
  });
  connect(onay_, &QPushButton::clicked, this, [this] { onayla(); });
  altDuzen->addWidget(onay_, 1);
  dikey->addWidget(alt);

  // Draws the title and buttons at once; the rows arrive when the read started next has finished.
  goster();
  arkaPlandaBaslat(yukle(), u"KlasorSecici"_s);
}

KlasorSeciciEkrani::~KlasorSeciciEkrani() { qCDebug(seciciKayitlari).noquote() << u"Secici: kapandi"_s; }

QStringList KlasorSeciciEkrani::klasorler() const {
  QStringList s;
  for (const DiskGirdi &g : klasorler_)
    s << g.yol;
  return s;
}

QStringList KlasorSeciciEkrani::dosyaAdlari() const {
  QStringList s;
  for (const DiskGirdi &g : dosyalar_)
    s << g.yol.mid(g.yol.lastIndexOf(u'/') + 1);
  return s;
}

QStringList KlasorSeciciEkrani::suruculer() const {
  QStringList s;
  // Until the volume query has answered, the list is empty, the same as when it found no drive.
  for (const Surucu &d : suruculer_.value_or(QList<Surucu>{}))
    s << d.kok;
  return s;
}

// The full title, never the shortened one the label may show; the tooltip and the shortening both
// start from it.
QString KlasorSeciciEkrani::baslik() const {
  return suruculerKipi_ ? AppL10n::t(u"klasor_suruculer"_s) : QFile::decodeName(mevcut_);
}

std::optional<QString> KlasorSeciciEkrani::ustSatiri() const {
  if (suruculerKipi_)
    return std::nullopt;
  // Only "/" is its own parent.
  return AppL10n::t(ustKlasor(mevcut()) == mevcut() ? u"klasor_suruculer"_s : u"klasor_ust"_s);
}

// The enabled state is the one goster() last set for `mevcut_`, so this answer is right only after
// a redraw.
bool KlasorSeciciEkrani::onayVar() const { return !suruculerKipi_ && onay_->isEnabled(); }

void KlasorSeciciEkrani::icineGir(const QString &klasor) {
  mevcut_ = kanonikYerel(QFile::encodeName(klasor));
  suruculerKipi_ = false;
  goster();
  arkaPlandaBaslat(yukle(), u"KlasorSecici"_s);
}

// Climbs one level per call: "/home/a" to "/home", then "/", then the list of drives, where a
// further call does nothing.
void KlasorSeciciEkrani::geriGit() {
  if (suruculerKipi_)
    return;
  const QString simdi = mevcut();
  const QString ust = ustKlasor(simdi);
  if (ust == simdi) {
    suruculeriGoster();
    return;
  }
  if (ust.isEmpty())
    return;
  // The parent of the native bytes, so that a name that is not valid text survives.
  const qsizetype i = mevcut_.lastIndexOf('/');
  // For "/home/a" the last slash is at 5 and left(5) gives "/home". For "/home" it is at 0, where
  // left(0) would be empty, so the root is set explicitly.
  mevcut_ = i <= 0 ? QByteArray("/") : mevcut_.left(i);
  goster();
  arkaPlandaBaslat(yukle(), u"KlasorSecici"_s);
}

void KlasorSeciciEkrani::suruculeriGoster() {
  suruculerKipi_ = true;
  goster();
  // `suruculer_` without a value means not yet queried. Once filled it is kept, even if empty, and
  // later visits show it without a new query.
  if (!suruculer_)
    arkaPlandaBaslat(suruculeriYukle(), u"KlasorSecici"_s);
}

// The check is repeated here for calls that do not come from the button. The result must be
// written before closing, because the waiting caller reads it once the screen is gone.
void KlasorSeciciEkrani::onayla() {
  if (!onayVar())
    return;
  *sonuc_ = mevcut();
  ekraniKapat(this);
}

// Reads `mevcut_` on a worker and shows the outcome only if no newer read has begun. Entering A
// and then B numbers the reads 1 and 2; if A finishes last, 1 differs from 2 and its rows are
// dropped. The path and the file option are copied first, so the worker never touches the screen.
QCoro::Task<void> KlasorSeciciEkrani::yukle() {
  QPointer<KlasorSeciciEkrani> ben(this);
  const quint64 nesil = ++nesil_;
  const QByteArray yerel = mevcut_;
  const bool dosyalar = p_.dosyalar;
  ++okunan_;
  struct Sonuc {
    std::vector<DiskGirdi> klasorler, dosyalar;
    std::optional<QString> hata;
  };
  // Hidden names are judged here, by the one rule of this screen.
  QFuture<Sonuc> is = QtConcurrent::run([yerel, dosyalar] {
    KlasorOkumasi o = klasorOku(yerel, true);
    Sonuc s;
    s.hata = o.hata;
    if (!s.hata) {
      s.klasorler = secici::gorunenler(o.klasorlar);
      if (dosyalar)
        s.dosyalar = secici::gorunenler(o.dosyalar);
    }
    return s;
  });
  Sonuc s = co_await is;
  if (!ben)
    co_return;
  // Lowered before the check for staleness, and the signal is sent for a stale read too, so the
  // count of running reads always comes back down and listeners hear of each end.
  --okunan_;
  if (nesil != nesil_) {
    emit listelendi();
    co_return;
  }
  // Emptying both lists keeps the previous folder's rows from standing under the new title. The
  // log receives the exact reason, the user a general text, and the up row still offers a way out.
  if (s.hata) {
    _kaydet(u"%1 okunamadı: %2"_s.arg(QFile::decodeName(yerel), *s.hata));
    klasorler_.clear();
    dosyalar_.clear();
    hata_ = AppL10n::t(u"klasor_erisilemiyor"_s);
  } else {
    klasorler_ = std::move(s.klasorler);
    dosyalar_ = std::move(s.dosyalar);
    hata_.reset();
  }
  goster();
  // For walks that drive the program from outside.
  qCDebug(seciciKayitlari).noquote() << u"Secici: listelendi [%1]"_s.arg(baslik());
  emit listelendi();
}

QCoro::Task<void> KlasorSeciciEkrani::suruculeriYukle() {
  QPointer<KlasorSeciciEkrani> ben(this);
  ++okunan_;
  // A dead network mount can hold the volume query: never on the UI thread.
  SurucuKaynagi *kaynak = &surucuKaynagi();
  // Captures only the source pointer, not the screen, which may close while the query is still
  // running.
  QFuture<QList<Surucu>> is = QtConcurrent::run([kaynak] { return suruculeriSec(kaynak->birimler()); });
  QList<Surucu> d = co_await is;
  if (!ben)
    co_return;
  --okunan_;
  // No generation check as in yukle(): the list does not depend on the current folder, and if the
  // user has entered one meanwhile, goster() simply draws that folder again.
  suruculer_ = std::move(d);
  goster();
  emit listelendi();
}

// Rebuilds the whole view from the fields and starts no read, so it must follow every change to
// the folder, the mode, the lists or the error.
void KlasorSeciciEkrani::goster() {
  const RenkSemasi &renk = widgets::tema().renkler;
  baslik_->setText(baslik());
  baslik_->setToolTip(baslik());
  // Called without an event merely to shorten the title just set to the label's present width.
  resizeEvent(nullptr);
  yeniDugme_->setVisible(!suruculerKipi_);
  hataEtiketi_->setText(hata_.value_or(QString()));
  hataEtiketi_->setVisible(hata_.has_value());
  onay_->setVisible(!suruculerKipi_);
  // A folder whose name bytes are not text cannot be handed back as a path.
  onay_->setEnabled(adMetneSadik(mevcut_));

  // Deletes the old items, so no pointer to a row may be kept across a redraw.
  liste_->clear();
  // An item constructed with the list as parent appends itself, so the order of these calls is the
  // order of the rows.
  auto satir = [&](const QIcon &ikon, const QString &metin, SatirTuru tur, const QByteArray &yol) {
    auto *o = new QListWidgetItem(ikon, metin, liste_);
    o->setData(turRolu, int(tur));
    o->setData(yolRolu, yol);
    o->setSizeHint(QSize(0, tur == dosyaSatiri ? 36 : 48));
    if (tur == dosyaSatiri)
      o->setFlags(Qt::NoItemFlags);
    return o;
  };
  if (suruculerKipi_) {
    const QIcon ikon = simgeIkonu(Simge::depolama, 22, renk.onSurface);
    for (const Surucu &s : suruculer_.value_or(QList<Surucu>{})) {
      QListWidgetItem *o = satir(ikon, s.kok, surucuSatiri, QFile::encodeName(s.kok));
      o->setToolTip(s.baslik);
    }
    // The drive list is the top level and gets no up row.
    return;
  }
  satir(_yukariOk(renk.onSurface), ustSatiri().value_or(QString()), ustSatir, {});
  const QIcon klasorIkonu = simgeIkonu(Simge::klasor, 22, renk.primary);
  for (const DiskGirdi &g : klasorler_)
    satir(klasorIkonu, g.yol.mid(g.yol.lastIndexOf(u'/') + 1), klasorSatiri, g.yerel);
  const QIcon dosyaIkonu = simgeIkonu(Simge::belge, 18, renk.onSurfaceVariant);
  for (const DiskGirdi &g : dosyalar_)
    satir(dosyaIkonu, g.yol.mid(g.yol.lastIndexOf(u'/') + 1), dosyaSatiri, g.yerel);
}

// A null event comes from goster() and must not reach the base class. The text is cut from the
// full title each time, not from what the label holds, so widening the window brings the hidden
// part back.
void KlasorSeciciEkrani::resizeEvent(QResizeEvent *olay) {
  if (olay)
    QWidget::resizeEvent(olay);
  const QString b = baslik();
  baslik_->setText(baslik_->fontMetrics().elidedText(b, Qt::ElideMiddle, std::max(40, baslik_->width())));
}

// Returns true only when the folder exists and has been entered. The name is taken by value, as
// the coroutine outlives the call, and is trimmed before the checks. A refused name or a failed
// mkdir is reported on screen; an empty name or the drive list ends it silently.
QCoro::Task<bool> KlasorSeciciEkrani::klasorOlustur(QString ad) {
  QPointer<KlasorSeciciEkrani> ben(this);
  ad = ad.trimmed();
  if (ad.isEmpty() || suruculerKipi_)
    co_return false;
  auto bildir = [this](const QString &neden) {
    KisaBildirim::goster(this, AppL10n::t(u"klasor_olusturulamadi"_s) + u": "_s + neden);
  };
  if (const std::optional<QString> red = secici::klasorAdiReddi(ad)) {
    bildir(*red);
    co_return false;
  }
  // Built before the wait, so moving to another folder meanwhile does not change where the new one
  // is made.
  const QByteArray yol = _birlestir(mevcut_, ad);
  // Only the last level is made; a folder already there is entered.
  QFuture<int> is = QtConcurrent::run([yol] {
    if (::mkdir(yol.constData(), 0755) == 0)
      return 0;
    // Saved at once, since the stat below may overwrite errno. If a plain file holds the name,
    // EEXIST is returned and shown as the reason.
    const int e = errno;
    struct stat st {};
    if (e == EEXIST && ::stat(yol.constData(), &st) == 0 && S_ISDIR(st.st_mode))
      return 0;
    return e;
  });
  const int hata = co_await is;
  if (!ben)
    co_return false;
  if (hata != 0) {
    _kaydet(u"%1 oluşturulamadı: %2"_s.arg(QFile::decodeName(yol), QString::fromLocal8Bit(std::strerror(hata))));
    bildir(QString::fromLocal8Bit(std::strerror(hata)));
    co_return false;
  }
  icineGir(QFile::decodeName(yol));
  co_return true;
}

void KlasorSeciciEkrani::yeniKlasorSor() {
  if (suruculerKipi_)
    return;
  // The screen is passed as a parameter, not captured: parameters are copied into the coroutine's
  // frame, while captures would vanish with this temporary lambda at the first suspension.
  arkaPlandaBaslat(
      [](QPointer<KlasorSeciciEkrani> ben) -> QCoro::Task<void> {
        MetinSorusu soru;
        soru.ad = u"secici_yeni_klasor_dialogu"_s;
        soru.baslik = AppL10n::t(u"klasor_yeni_olustur"_s);
        soru.alanAdi = u"klasor_adi"_s;
        soru.ipucu = AppL10n::t(u"klasor_adi"_s);
        soru.iptal = u"kurulum_geri"_s;
        soru.onay = u"klasor_olustur"_s;
        const std::optional<QString> metin = co_await metinSor(ben, std::move(soru));
        const QString ad = metin ? metin->trimmed() : QString();
        // The screen may have closed while the question was open; cancelling and entering only
        // blanks both end here as well.
        if (!ben || ad.isEmpty())
          co_return;
        co_await ben->klasorOlustur(ad);
      }(this),
      u"KlasorSecici"_s);
}

// Asks for one line of text. Cancelling or a null parent gives none, whereas confirming an empty
// field gives an empty string, so callers can tell the two apart. `soru.baslik` and `soru.ipucu`
// are shown as given, but `soru.iptal` and `soru.onay` are translation keys that also serve as
// object names.
QCoro::Task<std::optional<QString>> metinSor(QWidget *baglam, MetinSorusu soru) {
  if (!baglam)
    co_return std::nullopt;
  QPointer<QDialog> d = new QDialog(baglam);
  d->setObjectName(soru.ad);
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setWindowTitle(soru.baslik);
  auto *v = new QVBoxLayout(d);
  auto *baslik = new QLabel(soru.baslik, d);
  QFont f = baslik->font();
  f.setPixelSize(18);
  f.setWeight(QFont::DemiBold);
  baslik->setFont(f);
  v->addWidget(baslik);
  auto *alan = new QLineEdit(d);
  alan->setObjectName(soru.alanAdi);
  alan->setPlaceholderText(soru.ipucu);
  alan->setMinimumWidth(300);
  if (soru.gizli) {
    alan->setEchoMode(QLineEdit::Password);
    alan->setStyleSheet(u"lineedit-password-character: 8226;"_s);
  }
  v->addWidget(alan);
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  auto *iptal = new QPushButton(AppL10n::t(soru.iptal), d);
  iptal->setObjectName(soru.iptal);
  auto *onay = new QPushButton(AppL10n::t(soru.onay), d);
  onay->setObjectName(soru.onay);
  onay->setDefault(true);
  h->addWidget(iptal);
  h->addWidget(onay);
  v->addLayout(h);
  QObject::connect(iptal, &QPushButton::clicked, d, &QDialog::reject);
  QObject::connect(onay, &QPushButton::clicked, d, &QDialog::accept);
  QObject::connect(alan, &QLineEdit::returnPressed, d, &QDialog::accept);
  // The text is taken as it closes: the dialog deletes itself after.
  auto metin = std::make_shared<QString>();
  // The shared string is held by both this connection and the coroutine, so it remains readable
  // after the dialog and its field are deleted.
  QObject::connect(d, &QDialog::accepted, d, [metin, alan] { *metin = alan->text(); });
  alan->setFocus();
  const int sonuc = co_await dialogBekle(d);
  if (sonuc != QDialog::Accepted)
    co_return std::nullopt;
  co_return *metin;
}

// Shows the picker and waits for its end. The result is none when the hook is not set or the
// screen closes without confirmation.
QCoro::Task<std::optional<QString>> klasorSeciciAc(KlasorSeciciEkrani::Parametreler p) {
  auto &it = ekranKancalari().it;
  if (!it) {
    birKezYaz(u"KlasorSecici: gezgin yok → klasör seçici açılmadı"_s);
    co_return std::nullopt;
  }
  auto *ekran = new KlasorSeciciEkrani(std::move(p));
  // Shared ownership keeps the result alive after the screen, which no longer exists when it is
  // read.
  const std::shared_ptr<std::optional<QString>> sonuc = ekran->sonuc();
  // Created before the screen is handed over, so that even an immediate close is noticed.
  QCoro::Task<void> kapanis = yokOluncaBekle(ekran);
  it(ekran);
  co_await std::move(kapanis);
  co_return *sonuc;
}

// Registers the picker as the program's folder chooser; only the start folder is passed on, and
// the widget argument is ignored.
void klasorSeciciEkraniniKur() {
  ekranKlasorSeciciAyarla([](QWidget *, QString baslangic) -> QCoro::Task<std::optional<QString>> {
    KlasorSeciciEkrani::Parametreler p;
    p.baslangic = std::move(baslangic);
    co_return co_await klasorSeciciAc(std::move(p));
  });
}

} // namespace kavilo
