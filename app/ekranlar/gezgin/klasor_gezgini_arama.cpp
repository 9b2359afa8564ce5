// The file browser's search: the search bar, the 350 ms pause after typing, the index's
// answer first and then a live walk of the disk for what the index does not know yet,
// and the index refreshed when it is old. Every search supersedes the one before (a
// generation drops late answers); nothing is applied to a closed screen.

#include "ekranlar/gezgin/klasor_gezgini_ekrani.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/gezgin/klasor_gezgini_fs.h"
#include "indeks/dosya_turleri.h"
#include "l10n/app_l10n.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/tema_renkleri.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {
void _kaydet(const QString &m) { qInfo().noquote() << u"KlasorGezgini: "_s + m; }
} // namespace

void KlasorGezginiEkrani::aramaCubuguKur() {
  aramaCubugu_ = new QWidget(this);
  aramaCubugu_->setObjectName(u"gezgin_arama_cubugu"_s);
  aramaCubugu_->setFixedHeight(56);
  auto *d = new QHBoxLayout(aramaCubugu_);
  d->setContentsMargins(8, 0, 8, 0);
  auto *geri = new QToolButton(aramaCubugu_);
  geri->setObjectName(u"gezgin_arama_geri"_s);
  geri->setAutoRaise(true);
  temaliSimge(geri, Simge::solOk, 22, temaRengi(&RenkSemasi::onSurface));
  geri->setIconSize(QSize(22, 22));
  connect(geri, &QToolButton::clicked, this, [this] { aramaKapat(); });
  aramaAlani_ = new QLineEdit(aramaCubugu_);
  aramaAlani_->setObjectName(u"gezgin_arama_alani"_s);
  aramaAlani_->setFrame(false);
  // textEdited fires only for the user's typing, not for clear() or setText(). So aramaKapat and
  // aramaTemizle can empty the field without starting a search, and must hide the clear button and
  // drop the results themselves.
  connect(aramaAlani_, &QLineEdit::textEdited, this, [this](const QString &m) {
    temizleDugme_->setVisible(!m.isEmpty());
    aramaDegisti(m);
  });
  connect(aramaAlani_, &QLineEdit::returnPressed, this, [this] {
    // Enter searches at once; the pending pause is dropped first, or the same text would be
    // searched a second time when it ran out.
    aramaZamanlayici_.reset();
    arkaPlandaBaslat(aramaYap(aramaAlani_->text()), u"KlasorGezgini"_s);
  });
  temizleDugme_ = new QToolButton(aramaCubugu_);
  temizleDugme_->setObjectName(u"gezgin_arama_temizle"_s);
  temizleDugme_->setAutoRaise(true);
  temaliSimge(temizleDugme_, Simge::temizle, 20, temaRengi(&RenkSemasi::onSurface));
  temizleDugme_->setToolTip(AppL10n::t(u"temizle"_s));
  temizleDugme_->hide();
  connect(temizleDugme_, &QToolButton::clicked, this, [this] { aramaTemizle(); });
  d->addWidget(geri);
  d->addWidget(aramaAlani_, 1);
  d->addWidget(temizleDugme_);
  aramaCubugu_->hide();
}

void KlasorGezginiEkrani::aramaAc() {
  if (aramaAcik_)
    return;
  aramaAcik_ = true;
  secimiKapat();
  const std::optional<Dizin> d = mevcutDizin();
  aramaAlani_->setPlaceholderText(d ? AppL10n::t(u"gezgin_klasorde_ara"_s, {{u"klasor"_s, gezgin::sonParca(d->yol)}})
                                    : AppL10n::t(u"gezgin_tum_dosyalarda_ara"_s));
  ustCubukSec();
  aramaCubugu_->show();
  aramaAlani_->setFocus();
  // The refresh starts when the bar opens, before anything is typed; fsDegisti repeats a search
  // that was made in the meantime.
  eskiyseTazele();
  yerleriYazIste();
}

void KlasorGezginiEkrani::aramaKapat() {
  aramaZamanlayici_.reset();
  canliAramayiDurdur();
  // A search still waiting in aramaYap holds the old number, so its answer cannot refill the
  // results after the close.
  ++aramaNesli_;
  aramaAcik_ = false;
  araniyor_ = false;
  aramaSonuclari_.reset();
  aramaAlani_->clear();
  temizleDugme_->hide();
  aramaCubugu_->hide();
  secimiKapat();
  yenidenKur();
}

// Does what closing does, except that the bar stays open and the selection is left alone.
void KlasorGezginiEkrani::aramaTemizle() {
  aramaZamanlayici_.reset();
  canliAramayiDurdur();
  ++aramaNesli_;
  araniyor_ = false;
  aramaAlani_->clear();
  temizleDugme_->hide();
  aramaSonuclari_.reset();
  yenidenKur();
}

void KlasorGezginiEkrani::aramaDegisti(const QString &metin) {
  // Each edit restarts the pause: keys at 0, 200 and 400 ms give one search, at 750 ms. The search
  // already running is not superseded until the new one starts.
  aramaZamanlayici_.reset();
  const QString t = metin.trimmed();
  if (t.isEmpty()) {
    canliAramayiDurdur();
    ++aramaNesli_;
    araniyor_ = false;
    aramaSonuclari_.reset();
    yenidenKur();
    return;
  }
  aramaZamanlayici_ = saat().zamanlayiciYap();
  aramaZamanlayici_->baslat(350, false, [this, t] { arkaPlandaBaslat(aramaYap(t), u"KlasorGezgini"_s); });
}

void KlasorGezginiEkrani::eskiyseTazele() {
  const std::optional<QDateTime> son = gezgin::fsSonTarama();
  // An index that was never scanned counts as old; otherwise the limit is 600,000 ms, and a scan
  // exactly that old still passes as fresh.
  const bool eski = !son || son->msecsTo(saat().simdi()) > 10 * 60 * 1000;
  if (!eski || gezgin::fsTaraniyor() || volumKokleri_.isEmpty())
    return;
  // Set before the scan is started, so that a change notice arriving early already finds it.
  tazelemeBekliyor_ = true;
  arkaPlandaBaslat(gezgin::fsTara(volumKokleri_), u"KlasorGezgini"_s);
}

void KlasorGezginiEkrani::fsDegisti() {
  // A search made while the refresh ran is repeated on the fresh index.
  if (tazelemeBekliyor_ && !gezgin::fsTaraniyor()) {
    // Cleared before the repeat, so one refresh repeats the search once; notices that come while
    // the scan still runs only rebuild the view.
    tazelemeBekliyor_ = false;
    if (aramaAcik_ && !aramaAlani_->text().trimmed().isEmpty())
      arkaPlandaBaslat(aramaYap(aramaAlani_->text()), u"KlasorGezgini"_s);
  }
  yenidenKur();
}

// Runs one search from text to results. The screen can be destroyed at each co_await, so `ben` is
// tested before any member is touched again. The generation is compared only once the index has
// answered: a superseded search still waits out the scan and asks, but its answer is thrown away.
QCoro::Task<void> KlasorGezginiEkrani::aramaYap(QString metin) {
  QPointer<KlasorGezginiEkrani> ben(this);
  const QString t = metin.trimmed();
  // Stopped before the new generation begins, since a walk for the old text would go on adding its
  // finds to the new results.
  canliAramayiDurdur();
  const quint64 nesil = ++aramaNesli_;
  if (t.isEmpty()) {
    araniyor_ = false;
    // No value means that no search is in effect; an empty list, as in the error branch below,
    // means a search that ended with nothing.
    aramaSonuclari_.reset();
    yenidenKur();
    co_return;
  }
  const std::optional<Dizin> d = mevcutDizin();
  const std::optional<QString> klasor = d ? std::optional<QString>(d->yol) : std::nullopt;
  araniyor_ = true;
  secimiKapat();
  yenidenKur();
  try {
    // With no files in the index the search runs the scan itself and waits for it, instead of
    // answering from nothing. Without volume roots there is nothing to scan, and it goes straight
    // on to the query.
    if (gezgin::fsDosyaYok() && !gezgin::fsTaraniyor() && !volumKokleri_.isEmpty()) {
      QCoro::Task<void> tarama = gezgin::fsTara(volumKokleri_);
      co_await std::move(tarama);
      if (!ben)
        co_return;
    }
    // A search during a scan waits for the scan and searches what it found.
    while (gezgin::fsTaraniyor()) {
      QCoro::Task<void> bekleme = bekle(200);
      co_await std::move(bekleme);
      if (!ben)
        co_return;
    }
    QCoro::Task<std::vector<gezgin::DosyaGirdi>> is = gezgin::fsAra(klasor, t);
    std::vector<gezgin::DosyaGirdi> sonuc = co_await std::move(is);
    if (!ben || nesil != aramaNesli_)
      co_return;
    // The paths are collected before `sonuc` is moved into the member; the live walk uses them to
    // skip what is already listed.
    QSet<QString> gosterilen;
    for (const gezgin::DosyaGirdi &g : sonuc)
      gosterilen.insert(g.yol);
    araniyor_ = false;
    aramaSonuclari_ = std::move(sonuc);
    yenidenKur();
    canliAramayiBaslat(t, klasor, std::move(gosterilen));
  } catch (const std::exception &e) {
    qInfo().noquote() << u"KlasorGezgini arama hata: "_s + QString::fromUtf8(e.what());
    // A failure of a superseded search is logged but must not wipe the results of the newer one.
    if (ben && nesil == aramaNesli_) {
      araniyor_ = false;
      aramaSonuclari_ = std::vector<gezgin::DosyaGirdi>{};
      yenidenKur();
    }
  }
}

void KlasorGezginiEkrani::canliAramayiBaslat(QString sorgu, std::optional<QString> klasor, QSet<QString> gosterilen) {
  canliAramayiDurdur();
  // Inside a folder only that folder is walked; on the start page, every volume root.
  const QStringList kokler = klasor ? QStringList{*klasor} : volumKokleri_;
  if (kokler.isEmpty())
    return;
  canliYeni_.clear();
  canliAraniyor_ = true;
  auto paylasilan = std::make_shared<QSet<QString>>(std::move(gosterilen));
  // The callbacks must know their own session, but it exists only after fsCanliAra returns. They
  // capture this empty holder, which is filled right after the call. It is weak so that the
  // callbacks do not keep the session alive.
  auto oturum = std::make_shared<std::weak_ptr<gezgin::CanliArama>>();
  canliOturum_ = gezgin::fsCanliAra(
      this, kokler, sorgu,
      [this, paylasilan, oturum](std::vector<gezgin::DosyaGirdi> parti) {
        // A walk that is still alive but no longer the one held here fails this comparison, and
        // its late batch is dropped.
        if (canliOturum_ != oturum->lock())
          return;
        std::vector<gezgin::DosyaGirdi> yeni;
        for (gezgin::DosyaGirdi &g : parti)
          if (!paylasilan->contains(g.yol)) {
            // Recording the path at once also drops a repeat of it later in this batch or in a
            // following one.
            paylasilan->insert(g.yol);
            yeni.push_back(std::move(g));
          }
        if (yeni.empty())
          return;
        if (!aramaSonuclari_)
          aramaSonuclari_ = std::vector<gezgin::DosyaGirdi>{};
        for (const gezgin::DosyaGirdi &g : yeni) {
          aramaSonuclari_->push_back(g);
          // Kept apart from the shown results: only what the index did not answer is handed to it
          // when the walk ends.
          canliYeni_.push_back(g);
        }
        yenidenKur();
      },
      [this, oturum] {
        // The null test is needed because after a stop both sides can be null and would compare
        // equal.
        if (!canliOturum_ || canliOturum_ != oturum->lock())
          return;
        // This runs inside the walk's own notice: the walk is let go after it returns.
        QMetaObject::invokeMethod(
            this, [biten = std::move(canliOturum_)] {}, Qt::QueuedConnection);
        canliOturum_.reset();
        gezgin::fsCanliEkle(canliYeni_);
        canliYeni_.clear();
        canliAraniyor_ = false;
        yenidenKur();
      });
  *oturum = canliOturum_;
  _kaydet(u"canlı arama: "_s + kokler.join(u", "_s));
}

// Harmless when no walk runs, so each path that starts, clears or closes a search calls it first.
// The finds gathered so far are discarded without going to the index; only a walk that reaches its
// end adds them.
void KlasorGezginiEkrani::canliAramayiDurdur() {
  if (canliOturum_)
    gezgin::fsCanliKapat(*canliOturum_);
  canliOturum_.reset();
  canliYeni_.clear();
  canliAraniyor_ = false;
}

} // namespace kavilo
