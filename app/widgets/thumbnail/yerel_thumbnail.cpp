/*
 * Chooses, makes and paints the thumbnail of a local file. A state first takes the stored path,
 * then a recorded failure, and only then joins or starts a job in a process-wide table keyed by
 * the item's uuid, so several cells showing one item share one job. The job checks the file, calls
 * the generator, queues the database write and completes the shared result, which makes the states
 * waiting on it emit degisti. Painting then asks the image loader for the pixmap, and a file that
 * does not decode sends control back to the state for one repair.
 */
#include "widgets/thumbnail/yerel_thumbnail.h"

#include "cekirdek/gorev.h"
#include "turev/kucuk_resim_servisi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/turev_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/thumbnail/medya_bos_hucre.h"

#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QTimer>

namespace kavilo {

namespace {

// Finished results stay here too, including an empty one from a generator that made nothing, so
// later states reuse them until unut or onbellegiBosalt. Jobs that found no file or threw remove
// their own entry.
QHash<QString, TekSeferlikSonucPtr> &_onbellek() {
  static QHash<QString, TekSeferlikSonucPtr> tablo;
  return tablo;
}

KucukResimUretici &varsayilanUretici() {
  static KucukResimServisi s;
  return s;
}

// Drops the table entry of `uuid` when it is still `sonuc`.
void kaydiAt(const QString &uuid, const TekSeferlikSonucPtr &sonuc) {
  auto it = _onbellek().find(uuid);
  // The pointer is compared because a repair may have put a newer job under the same uuid, and an
  // older job that fails late must not remove it.
  if (it != _onbellek().end() && it.value() == sonuc)
    _onbellek().erase(it);
}

struct UretimIsi {
  QString uuid, tur, eskiThumb;
  qint64 boyut = 0;
};

// The arguments are taken by value because the coroutine outlives the call that starts it. The
// database may be gone after an await, hence the QPointer; the generator is a raw pointer and must
// outlive the job. A missing file and a std::exception complete the result as well, so the cells
// do not stay pending.
QCoro::Task<void> uretVeKaydet(TekSeferlikSonucPtr sonuc, UretimIsi is, QString yol, bool yenile,
                               QPointer<Veritabani> vt, KucukResimUretici *uretici) {
  QString cikti;
  try {
    auto varMi = isciyeVer([yol] { return QFileInfo::exists(yol); });
    const bool var = co_await std::move(varMi);
    if (!var) {
      // A missing file is not recorded as a failure and leaves the table, so a state made later
      // looks for it again.
      kaydiAt(is.uuid, sonuc);
      sonuc->tamamla(QString());
      co_return;
    }
    auto g = uretici->uret(yol, is.tur, is.uuid, yenile);
    cikti = co_await std::move(g);
    // An unchanged path needs no write, except after a remake, where the file is new even if its
    // path is the same.
    if (!cikti.isEmpty() && (cikti != is.eskiThumb || yenile)) {
      if (vt)
        vt->turevler().thumbnailErtelenmisAta(is.uuid, cikti);
    } else if (cikti.isEmpty() && vt) {
      vt->turevler().thumbnailHatasiErtelenmisIsaretle(is.uuid, is.boyut);
    }
  } catch (const std::exception &e) {
    qWarning().noquote() << "YerelThumbnail:" << is.uuid << e.what();
    kaydiAt(is.uuid, sonuc);
    cikti.clear();
  }
  if (!cikti.isEmpty())
    GoruntuYukleyici::ornek().unut(cikti); // a new or remade file: decode it afresh
  // Completed after the loader has forgotten the path: a cell that repaints on this result asks
  // the loader at once and would otherwise get what it kept of the old file.
  sonuc->tamamla(cikti);
}

} // namespace

// A failure counts only for the size it was recorded with: recorded at 5000 bytes, it holds while
// the file has 5000 and lapses at 5200. A negative value means no failure is recorded.
bool thumbnailHatasiKayitli(const Oge &oge) { return oge.thumbHataBoyut >= 0 && oge.thumbHataBoyut == oge.boyut; }

YerelThumbnailState::YerelThumbnailState(Oge oge, Veritabani *vt, KucukResimUretici *uretici, QObject *ust)
    : QObject(ust), oge_(std::move(oge)), vt_(vt), uretici_(uretici ? uretici : &varsayilanUretici()) {
  uretimiBaslat();
}

void YerelThumbnailState::uretimiBaslat() {
  // Without this a job of the previous item that finishes late would still emit degisti.
  QObject::disconnect(baglanti_);
  future_ = yeniSonuc();
  // The stored path is taken without looking at the file; if the file turns out bad, painting
  // finds out and calls bozukOnar.
  if (!oge_.thumbnailYolu.isEmpty()) {
    future_->tamamla(oge_.thumbnailYolu);
    return;
  }
  if (thumbnailHatasiKayitli(oge_)) {
    future_->tamamla(QString());
    return;
  }
  // Only a path this device may open: a remote row's folder is the other device's.
  const std::optional<QString> tam = OgeSorgulari::yerelDosyaYolu(oge_);
  if (!tam || tam->isEmpty()) {
    future_->tamamla(QString());
    return;
  }
  auto it = _onbellek().constFind(oge_.uuid);
  if (it != _onbellek().constEnd())
    future_ = it.value();
  else
    future_ = uretipKaydet(*tam, false);
  bagla();
}

void YerelThumbnailState::bagla() {
  // A finished result is read directly by durum and yol, so there is nothing to wait for.
  if (future_->hazir())
    return;
  baglanti_ = connect(future_.get(), &TekSeferlikSonuc::tamamlandi, this, &YerelThumbnailState::degisti);
}

TekSeferlikSonucPtr YerelThumbnailState::uretipKaydet(const QString &yol, bool yenile) {
  auto sonuc = yeniSonuc();
  // Entered before the job starts, so that other states can join it and a job that fails early
  // finds its own entry to remove.
  _onbellek().insert(oge_.uuid, sonuc);
  UretimIsi is{oge_.uuid, oge_.tur, oge_.thumbnailYolu, oge_.boyut};
  arkaPlandaBaslat(uretVeKaydet(sonuc, std::move(is), yol, yenile, vt_, uretici_), QStringLiteral("YerelThumbnail"));
  return sonuc;
}

void YerelThumbnailState::ogeAyarla(const Oge &oge) {
  // The row is still replaced, since other columns such as the file name may differ, but the
  // running job and the picture are kept.
  if (oge.uuid == oge_.uuid && oge.thumbnailYolu == oge_.thumbnailYolu && oge.boyut == oge_.boyut) {
    oge_ = oge;
    return;
  }
  oge_ = oge;
  onarimBasladi_ = false;
  uretimiBaslat();
  emit degisti();
}

YerelThumbnailState::Durum YerelThumbnailState::durum() const {
  if (!future_->hazir())
    return Durum::Bekliyor;
  return future_->deger().isEmpty() ? Durum::Yok : Durum::Var;
}

QString YerelThumbnailState::yol() const { return future_->hazir() ? future_->deger() : QString(); }

void YerelThumbnailState::bozukOnar() {
  if (onarimBasladi_)
    return;
  // Set before the path is checked, because a broken file brings every repaint back here; an
  // attempt without a usable path counts as the one repair.
  onarimBasladi_ = true;
  const std::optional<QString> tam = OgeSorgulari::yerelDosyaYolu(oge_);
  if (!tam || tam->isEmpty())
    return;
  // After the current paint: the repair changes what the cell shows.
  QPointer<YerelThumbnailState> ben(this);
  const QString yol = *tam;
  QTimer::singleShot(0, this, [ben, yol] {
    if (!ben)
      return;
    _onbellek().remove(ben->oge_.uuid);
    QObject::disconnect(ben->baglanti_);
    // Replaces the shared entry, so states made from now on join the repair. The true asks the
    // generator for a new file and has its path written even if it is unchanged.
    ben->future_ = ben->uretipKaydet(yol, true);
    ben->bagla();
    emit ben->degisti();
  });
}

// Running jobs keep their own reference to their result and still complete it for the states that
// wait.
void YerelThumbnailState::onbellegiBosalt() { _onbellek().clear(); }
void YerelThumbnailState::unut(const QString &uuid) { _onbellek().remove(uuid); }
int YerelThumbnailState::onbellekBoyutu() { return static_cast<int>(_onbellek().size()); }

void bekleyenThumbnailCiz(QPainter &p, const QRectF &alan) {
  p.save();
  p.fillRect(alan, QColor(0xE0, 0xE0, 0xE0));
  p.setRenderHint(QPainter::Antialiasing);
  // The radius is 9 at most and a quarter of the shorter side in small cells: 6 for a 24 by 24
  // area.
  const qreal r = std::min<qreal>(9, std::min(alan.width(), alan.height()) / 4);
  const QRectF halka(alan.center().x() - r, alan.center().y() - r, 2 * r, 2 * r);
  p.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 2, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arcs in sixteenths of a degree, anticlockwise when positive: this starts at twelve
  // o'clock and runs 270 degrees clockwise.
  p.drawArc(halka, 90 * 16, -270 * 16);
  p.restore();
}

void kaplayarakCiz(QPainter &p, const QRectF &alan, const QPixmap &resim, bool uste) {
  if (resim.isNull() || alan.isEmpty())
    return;
  const QSizeF kaynak = resim.deviceIndependentSize();
  // The larger ratio fills both directions. A 400 by 200 picture in a 100 by 100 area gives
  // max(0.25, 0.5) = 0.5, so a 200 by 200 part is visible, cut from x = 100.
  const qreal olcek = std::max(alan.width() / kaynak.width(), alan.height() / kaynak.height());
  const QSizeF gorunen(alan.width() / olcek, alan.height() / olcek);
  const qreal dpr = resim.devicePixelRatio();
  QRectF kesit((kaynak.width() - gorunen.width()) / 2, uste ? 0 : (kaynak.height() - gorunen.height()) / 2,
               gorunen.width(), gorunen.height());
  // The source rectangle of drawPixmap counts the pixmap's real pixels, so the cut made in logical
  // units is scaled by the pixel ratio.
  kesit = QRectF(kesit.topLeft() * dpr, kesit.size() * dpr);
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawPixmap(alan, resim, kesit);
  p.restore();
}

YerelThumbnail::YerelThumbnail(Oge oge, Veritabani *vt, bool adGoster, QWidget *ust)
    : QWidget(ust), durum_(new YerelThumbnailState(std::move(oge), vt, nullptr, this)), adGoster_(adGoster) {
  connect(durum_, &YerelThumbnailState::degisti, this, qOverload<>(&QWidget::update));
  connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, this, [this](const QString &yol) {
    // The loader serves the whole process and reports other cells' files too.
    if (yol == durum_->yol())
      update();
  });
}

void YerelThumbnail::ogeAyarla(const Oge &oge) { durum_->ogeAyarla(oge); }

void YerelThumbnail::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRectF alan = rect();
  const Oge &o = durum_->oge();
  switch (durum_->durum()) {
  case YerelThumbnailState::Durum::Bekliyor:
    bekleyenThumbnailCiz(p, alan);
    return;
  case YerelThumbnailState::Durum::Yok:
    medyaBosHucreCiz(p, alan, o.tur, o.dosyaAdi, adGoster_);
    return;
  case YerelThumbnailState::Durum::Var:
    break;
  }
  auto &y = GoruntuYukleyici::ornek();
  QPixmap resim;
  switch (y.durum(durum_->yol(), 0, &resim)) {
  case GoruntuYukleyici::Durum::Hazir:
    kaplayarakCiz(p, alan, resim);
    return;
  case GoruntuYukleyici::Durum::Bozuk:
    // Called on each paint while the file is broken; the state acts on the first call only, so a
    // remake that is broken too leaves the placeholder standing.
    durum_->bozukOnar();
    medyaBosHucreCiz(p, alan, o.tur, o.dosyaAdi, adGoster_);
    return;
  case GoruntuYukleyici::Durum::Yok:
    // The request is made once the loader knows nothing of the path; the pending box stands until
    // yuklendi brings a repaint.
    y.iste(durum_->yol(), 0);
    [[fallthrough]];
  case GoruntuYukleyici::Durum::Yukleniyor:
    bekleyenThumbnailCiz(p, alan);
    return;
  }
}

} // namespace kavilo
