/*
 * Runs an editing session over a set of pictures, one of them active at a time. Edits change
 * members at once and emit degisti, while decoding, rendering and writing go to isciyeVer with
 * copies; a coroutine that touches the session after a wait first checks a QPointer, since the
 * session may be gone. aktifIndex_ selects the same entry in the sources, work files and views.
 * Leaving a picture bakes its drawings, unfiltered, into a PNG in the work folder; views stay
 * separate and are applied only for the preview and when saving.
 */
#include "turev/duzenleme/resim_duzenle_oturumu.h"

#include "cekirdek/gorev.h"
#include "l10n/app_l10n.h"
#include "platform/atomik_dosya.h"
#include "turev/duzenleme/calisma_klasoru.h"
#include "turev/duzenleme/resim_kaydetme.h"
#include "turev/dosya_agaci.h"
#include "turev/okuma_sinirlari.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kavilo {

namespace {

// Wall-clock microseconds since the epoch. They go into the names of work files, so that a new
// file does not reuse the name of an earlier one.
qint64 simdiUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

qint64 simdiMsGercek() { return simdiUs() / 1000; }

// max(alt, min(v, ust)): where a side is shorter than the minimum the lower bound wins,
// so such a side spans itself instead of leaving a bound below another.
double sinirla(double v, double alt, double ust) { return std::max(alt, std::min(v, ust)); }

// A null resim is the sign of failure: hataAnahtari is then the message key and neden the detail.
// On success both strings stay empty.
struct Cozum {
  QImage resim;
  QString hataAnahtari; // "duzenle_resim_acilamadi" or "duzenle_resim_cok_buyuk"
  QString neden;
};

// The editor's one decode: bounded by the file limits of its kind, upright, refused above
// 64 megapixels, in a format the filters and painters take.
Cozum duzenlemeIcinCoz(const QString &yol) {
  const QString acilamadi = QStringLiteral("duzenle_resim_acilamadi");
  if (!QFileInfo::exists(yol))
    return {{}, acilamadi, QStringLiteral("dosya yok")};
  if (!okuma_sinirlari::resimDosyasiUygun(yol))
    return {{}, acilamadi, QStringLiteral("boş, okunamayan ya da sınırı aşan dosya")};
  QImageReader okuyucu(yol);
  okuyucu.setAutoTransform(true);
  // Qt counts this limit in MiB. The pixel limit is taken at four bytes a pixel, and the extra 1
  // makes up for the fraction cut off by the conversion.
  okuyucu.setAllocationLimit(int(ResimDuzenleOturumu::kEnFazlaPiksel * 4 / okuma_sinirlari::MiB) + 1);
  // Read without decoding, so an oversized picture is refused before its pixels take memory. Not
  // every format reports a size up front, hence the second check on the decoded image. A quarter
  // turn swaps the sides but leaves the product the same.
  const QSize boyut = okuyucu.size();
  if (boyut.isValid() && qint64(boyut.width()) * boyut.height() > ResimDuzenleOturumu::kEnFazlaPiksel)
    return {{}, QStringLiteral("duzenle_resim_cok_buyuk"),
            QStringLiteral("%1×%2").arg(boyut.width()).arg(boyut.height())};
  QImage r = okuyucu.read();
  if (r.isNull())
    return {{}, acilamadi, okuyucu.errorString()};
  if (qint64(r.width()) * r.height() > ResimDuzenleOturumu::kEnFazlaPiksel)
    return {{}, QStringLiteral("duzenle_resim_cok_buyuk"), QStringLiteral("%1×%2").arg(r.width()).arg(r.height())};
  const QImage::Format bicim = r.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
  if (r.format() != bicim)
    r = r.convertToFormat(bicim);
  return {std::move(r), {}, {}};
}

QString adi(const QString &yol) { return QFileInfo(yol).fileName(); }

// The arguments are taken by value so that the coroutine frame owns them; the caller's own may be
// gone before the write ends.
QCoro::Task<bool> pngYaz(QString yol, QImage resim) {
  auto is = isciyeVer([yol, resim] {
    const QByteArray png = resim_kaydetme::kodla(resim, resim_kaydetme::Bicim::png);
    // An empty result from the encoder counts as a failure, and then no file is written.
    return !png.isEmpty() && atomikYaz(yol, png, true);
  });
  co_return co_await std::move(is);
}

// Tasks are awaited by name: a temporary inside a co_await expression is destroyed twice
// by this compiler.
QCoro::Task<void> klasoruSil(QString klasor) {
  auto is = isciyeVer([klasor] { return dosya_agaci::agaciSil(klasor); });
  co_await std::move(is);
}

} // namespace

// Makes the work folder ahead of need and drops the result. If it fails, nothing is stored and the
// next calisma() tries again.
QCoro::Task<void> ResimDuzenleOturumu::klasorHazirla(QPointer<ResimDuzenleOturumu> ben) {
  if (!ben)
    co_return;
  auto is = ben->calisma();
  co_await std::move(is);
}

ResimDuzenleOturumu::ResimDuzenleOturumu(Ayarlar ayarlar, QObject *ebeveyn)
    : QObject(ebeveyn), yollariDondur_(ayarlar.yollariDondur) {
  // The single path is used only when the list is empty. isler_ starts as the sources themselves
  // and gorunumler_ gets one entry for each, so an index valid for one of the three lists is valid
  // for all.
  kaynaklar_ = ayarlar.resimYollari.isEmpty() ? QStringList{ayarlar.resimYolu} : ayarlar.resimYollari;
  isler_ = kaynaklar_;
  for (qsizetype i = 0; i < kaynaklar_.size(); ++i)
    gorunumler_.append(GorunumDurumu{});
  aktifPath_ = kaynaklar_.value(0);
}

// The folder is released in both cases, but deleted only when its files were not handed to the
// caller. The deletion outlives this object, so it gets the path by value and no pointer to the
// session.
ResimDuzenleOturumu::~ResimDuzenleOturumu() {
  if (!calismaKlasoru_)
    return;
  calisma_klasoru::birak(*calismaKlasoru_);
  if (yollariDondur_)
    return; // its files are the caller's now; the 24-hour cleanup of a later opening takes the folder
  const QString klasor = *calismaKlasoru_;
  arkaPlandaBaslat(klasoruSil(klasor), QStringLiteral("ResimDuzenleOturumu"));
}

// The three tasks do not wait for each other. A crop that comes before the folder is ready calls
// calisma() itself, which settles on one folder.
void ResimDuzenleOturumu::ac() {
  arkaPlandaBaslat(resimYukle(), QStringLiteral("ResimDuzenleOturumu"));
  arkaPlandaBaslat(klasorHazirla(this), QStringLiteral("ResimDuzenleOturumu"));
  arkaPlandaBaslat(eskiCalismalariTemizle(), QStringLiteral("ResimDuzenleOturumu"));
}

// ---- loading ----

QCoro::Task<void> ResimDuzenleOturumu::resimYukle() {
  QPointer<ResimDuzenleOturumu> ben(this);
  // The path is fixed before the wait and compared afterwards, so a decode that belongs to another
  // picture is not taken for the active one.
  const QString yol = aktifPath_;
  yukleniyor_ = true;
  auto is = isciyeVer([yol] { return duzenlemeIcinCoz(yol); });
  Cozum c = co_await std::move(is);
  if (!ben)
    co_return;
  yukleniyor_ = false;
  if (yol != aktifPath_)
    co_return; // overtaken by a switch
  if (c.resim.isNull()) {
    // the source's own name: a baked work file's means nothing to the user
    const QString ad = adi(kaynaklar_.value(aktifIndex_));
    // This also tells a failed load from one under way: resmeGec and kaydet refuse a null resim_
    // unless acmaHatasi_ is set.
    acmaHatasi_ = AppL10n::t(c.hataAnahtari, {{QStringLiteral("ad"), ad}});
    qWarning().noquote() << "ResimDuzenleOturumu:" << yol << "açılamadı:" << c.neden;
    emit bildirim(*acmaHatasi_);
  } else {
    acmaHatasi_.reset();
    resim_ = std::move(c.resim);
    resimBoyutu_ = QSizeF(resim_.size());
  }
  emit degisti();
}

// ---- tools and drawing ----

void ResimDuzenleOturumu::aracDegistir(AracTip arac) {
  arac_ = arac;
  // The mode follows the tool, and choosing crop again puts the frame back to its starting inset.
  kirpmaModu_ = arac == AracTip::kirpma;
  if (kirpmaModu_)
    kirpmaBaslat();
  emit degisti();
}

void ResimDuzenleOturumu::cizimRengiAyarla(QRgb renk) {
  cizimRengi_ = renk;
  emit degisti();
}

void ResimDuzenleOturumu::cizimKalinligiAyarla(double k) {
  // Rounded first, then bounded: 7.6 becomes 8, 0.4 becomes 0 and then 1, and 25 becomes 20.
  cizimKalinligi_ = std::clamp(std::round(k), 1.0, 20.0);
  emit degisti();
}

// Every tool but the pen is handled as a shape here, and cizimBitir stores whichever tool is
// active at the end.
void ResimDuzenleOturumu::cizimBaslat(QPointF p) {
  if (arac_ == AracTip::kalem)
    aktifNoktalar_ = {p};
  else
    sekilBaslangic_ = p;
  emit degisti();
}

void ResimDuzenleOturumu::cizimGuncelle(QPointF p) {
  if (arac_ == AracTip::kalem)
    aktifNoktalar_.append(p);
  else
    sekilBitis_ = p;
  emit degisti();
}

void ResimDuzenleOturumu::cizimBitir() {
  // A tap makes no drawing: a single pen point, or a shape start with no update after it, falls
  // through to the return without a signal.
  if (arac_ == AracTip::kalem && aktifNoktalar_.size() > 1) {
    cizimler_.append({AracTip::kalem, aktifNoktalar_, std::nullopt, std::nullopt, cizimRengi_, cizimKalinligi_});
    // A new drawing begins a new line of history, so drawings undone earlier can no longer be
    // redone.
    geriAlinanCizimler_.clear();
    aktifNoktalar_.clear();
  } else if (sekilBaslangic_ && sekilBitis_) {
    cizimler_.append({arac_, {}, sekilBaslangic_, sekilBitis_, cizimRengi_, cizimKalinligi_});
    geriAlinanCizimler_.clear();
    sekilBaslangic_.reset();
    sekilBitis_.reset();
  } else {
    return;
  }
  emit degisti();
}

// Drops the stroke, shape or crop grab in progress without storing it; finished drawings and the
// crop frame stay.
void ResimDuzenleOturumu::cizimDuraklat() {
  aktifNoktalar_.clear();
  sekilBaslangic_.reset();
  sekilBitis_.reset();
  kirpmaHandle_.reset();
  emit degisti();
}

// ---- text boxes ----

void ResimDuzenleOturumu::metinGeriAlKaydet() {
  // Has to run before the text boxes change, because it stores the whole list as it is now.
  // Drawings need no such copy: undo moves single actions between two lists.
  metinGeriYigini_.append(MetinKutuYardimcisi::listeKopyala(metinKutulari_));
  metinIleriYigini_.clear();
}

void ResimDuzenleOturumu::metinKutusuEkle(const DraggedTextBox &kutu) {
  metinGeriAlKaydet();
  metinKutulari_.append(MetinKutuYardimcisi::kopyala(kutu));
  emit degisti();
}

void ResimDuzenleOturumu::metinKutusuSil(const QString &id) {
  const auto it = std::find_if(metinKutulari_.begin(), metinKutulari_.end(),
                               [&id](const DraggedTextBox &k) { return k.id == id; });
  // An unknown id returns before the snapshot, so it leaves no undo step that would change
  // nothing.
  if (it == metinKutulari_.end())
    return;
  metinGeriAlKaydet();
  // Searched again rather than reusing the first iterator: if the snapshot shares the list's data,
  // the non-const begin() detaches and older iterators would point into the other block.
  metinKutulari_.erase(std::find_if(metinKutulari_.begin(), metinKutulari_.end(),
                                    [&id](const DraggedTextBox &k) { return k.id == id; }));
  emit degisti();
}

void ResimDuzenleOturumu::metinKutusuGuncelle(const DraggedTextBox &kutu) {
  // Replaces the box in place and records no undo step; an unknown id is ignored without a signal.
  for (DraggedTextBox &k : metinKutulari_)
    if (k.id == kutu.id) {
      k = MetinKutuYardimcisi::kopyala(kutu);
      emit degisti();
      return;
    }
}

// Text steps go first, whatever the order of editing: after adding a box and then drawing a line,
// the first undo removes the box and the second the line. ileriAl keeps the same priority.
void ResimDuzenleOturumu::geriAl() {
  if (!metinGeriYigini_.isEmpty()) {
    metinIleriYigini_.append(MetinKutuYardimcisi::listeKopyala(metinKutulari_));
    metinKutulari_ = metinGeriYigini_.takeLast();
  } else if (!cizimler_.isEmpty()) {
    geriAlinanCizimler_.append(cizimler_.takeLast());
  } else {
    return;
  }
  emit degisti();
}

void ResimDuzenleOturumu::ileriAl() {
  if (!metinIleriYigini_.isEmpty()) {
    metinGeriYigini_.append(MetinKutuYardimcisi::listeKopyala(metinKutulari_));
    metinKutulari_ = metinIleriYigini_.takeLast();
  } else if (!geriAlinanCizimler_.isEmpty()) {
    cizimler_.append(geriAlinanCizimler_.takeLast());
  } else {
    return;
  }
  emit degisti();
}

// ---- crop and rotation ----

void ResimDuzenleOturumu::olcekAyarla(double z) {
  olcek_ = std::clamp(z, 0.2, 5.0);
  emit degisti();
}

double ResimDuzenleOturumu::sigdirmaOlcegi(QSizeF alan, QSizeF resim) {
  if (resim.width() <= 0 || resim.height() <= 0)
    return 1.0;
  // Leaves 32 units spare on each axis and takes the tighter fit: 4000×2000 in an area of 1032×832
  // gives min(0.25, 0.4) = 0.25. The inner 1.0 keeps the scale positive in a tiny area. Below the
  // 0.2 floor a picture is larger than the area.
  const double s = std::min(std::max(alan.width() - 32, 1.0) / resim.width(),
                            std::max(alan.height() - 32, 1.0) / resim.height());
  return std::clamp(s, 0.2, 5.0);
}

void ResimDuzenleOturumu::kirpmaBaslat() {
  if (resimBoyutu_.isEmpty())
    return;
  // The inset is 8% of the shorter side on all four edges: 1000×500 gives 40, so the frame runs
  // from (40,40) to (960,460).
  const double m = 0.08 * std::min(resimBoyutu_.width(), resimBoyutu_.height());
  kirpmaDikdortgeni_ = QRectF(QPointF(m, m), QPointF(resimBoyutu_.width() - m, resimBoyutu_.height() - m));
  kirpmaHandle_.reset();
  emit degisti();
}

// Returns 0 to 3 for the corners clockwise from top left, 4 for the inside, and 5 to 8 for the
// top, right, bottom and left edges; kirpmaGestureUpdate switches on the same numbers. The zones
// overlap, so the order of the tests decides: corners, then edges, then the inside.
std::optional<int> ResimDuzenleOturumu::hangiHandle(QPointF p) const {
  if (!kirpmaDikdortgeni_)
    return std::nullopt;
  const QRectF &c = *kirpmaDikdortgeni_;
  const double z = olcek_ > 0 ? olcek_ : 1;
  // The reach is wider than the drawn handle, to make it easy to grab: 36 at zoom 1, 180 cut to 80
  // at zoom 0.2, and 7.2 raised to 20 at zoom 5.
  const double rc = std::clamp(36 / z, 20.0, 80.0);
  const QPointF koseler[] = {c.topLeft(), c.topRight(), c.bottomRight(), c.bottomLeft()};
  for (int i = 0; i < 4; ++i)
    if (std::hypot(p.x() - koseler[i].x(), p.y() - koseler[i].y()) < rc)
      return i;
  const double e = std::clamp(28 / z, 16.0, 64.0);
  const bool inX = c.left() - e <= p.x() && p.x() <= c.right() + e;
  const bool inY = c.top() - e <= p.y() && p.y() <= c.bottom() + e;
  if (inX && std::abs(p.y() - c.top()) <= e)
    return 5;
  if (inY && std::abs(p.x() - c.right()) <= e)
    return 6;
  if (inX && std::abs(p.y() - c.bottom()) <= e)
    return 7;
  if (inY && std::abs(p.x() - c.left()) <= e)
    return 8;
  if (p.x() >= c.left() && p.x() < c.right() && p.y() >= c.top() && p.y() < c.bottom())
    return 4;
  return std::nullopt;
}

void ResimDuzenleOturumu::kirpmaTut(QPointF p) {
  // A press outside every zone leaves no handle, and kirpmaGestureUpdate then ignores the moves
  // that follow.
  kirpmaHandle_ = hangiHandle(p);
  if (kirpmaHandle_)
    kirpmaSonNokta_ = p;
}

void ResimDuzenleOturumu::kirpmaGestureUpdate(QPointF p) {
  if (!kirpmaHandle_ || !kirpmaDikdortgeni_)
    return;
  const double dx = p.x() - kirpmaSonNokta_.x(), dy = p.y() - kirpmaSonNokta_.y();
  const QRectF &c = *kirpmaDikdortgeni_;
  double L = c.left(), T = c.top(), R = c.right(), B = c.bottom();
  const double W = resimBoyutu_.width(), H = resimBoyutu_.height();
  // 30 units at least, or the whole side of a picture narrower than that
  const double mx = std::min(30.0, W), my = std::min(30.0, H);
  // Each helper moves one side, held between the picture's edge and the minimum distance from the
  // opposite side; a corner is two of them. With R = 960 and L = 40, a move of +950 gives min(990,
  // 930) = 930, which leaves 30.
  auto sol = [&] { L = sinirla(L + dx, 0, R - mx); };
  auto ust = [&] { T = sinirla(T + dy, 0, B - my); };
  auto sag = [&] { R = sinirla(R + dx, L + mx, W); };
  auto alt = [&] { B = sinirla(B + dy, T + my, H); };
  switch (*kirpmaHandle_) {
  case 0: sol(); ust(); break;
  case 1: ust(); sag(); break;
  case 2: sag(); alt(); break;
  case 3: sol(); alt(); break;
  // Moving keeps the size, because only the top left is bounded and the other sides follow from
  // it. With W = 1000, w = 920 and L = 40, a move of +100 stops at L = 80 and R = 1000.
  case 4: {
    const double w = R - L, h = B - T;
    L = sinirla(L + dx, 0, W - w);
    T = sinirla(T + dy, 0, H - h);
    R = L + w;
    B = T + h;
    break;
  }
  case 5: ust(); break;
  case 6: sag(); break;
  case 7: alt(); break;
  case 8: sol(); break;
  default: return;
  }
  kirpmaDikdortgeni_ = QRectF(QPointF(L, T), QPointF(R, B));
  // Stored even when a side was held at its limit. Moves count from the last point, so the side
  // follows at once when the pointer turns back.
  kirpmaSonNokta_ = p;
  emit degisti();
}

void ResimDuzenleOturumu::kirpmaBirak() {
  kirpmaHandle_.reset();
  emit degisti();
}

void ResimDuzenleOturumu::kirpmaIptal() {
  kirpmaModu_ = false;
  kirpmaDikdortgeni_.reset();
  kirpmaHandle_.reset();
  arac_ = AracTip::tasima;
  emit degisti();
}

QCoro::Task<bool> ResimDuzenleOturumu::kirpmaOnaylaVeUygula() {
  if (!kirpmaDikdortgeni_ || resim_.isNull())
    co_return false;
  // Cut to the picture first, so the minimum of 20 is tested on what would really remain.
  const QRectF r = kirpmaDikdortgeni_->intersected(QRectF(QPointF(0, 0), resimBoyutu_));
  if (r.width() < 20 || r.height() < 20)
    co_return false;
  QPointer<ResimDuzenleOturumu> ben(this);
  // the work folder first: a crop never goes into a shared folder
  auto klasorIsi = calisma();
  const std::optional<QString> klasor = co_await std::move(klasorIsi);
  if (!ben || !klasor)
    co_return false;
  // Truncating both position and size cannot pass the picture's edge: x = 40.7 with width 919.9
  // becomes 40 and 919.
  const QRect alan(int(r.x()), int(r.y()), int(r.width()), int(r.height()));
  const QImage kaynak = resim_;
  auto kesIsi = isciyeVer([kaynak, alan] { return kaynak.copy(alan); });
  QImage kesilen = co_await std::move(kesIsi);
  if (!ben || kesilen.isNull())
    co_return false;
  const QString yol = *klasor + QStringLiteral("/kirp_") + QString::number(simdiUs()) + QStringLiteral(".png");
  auto yazIsi = pngYaz(yol, kesilen);
  const bool yazildi = co_await std::move(yazIsi);
  if (!ben || !yazildi)
    co_return false;
  // State changes only from here on, once the file is written, so a failure above leaves the frame
  // and drawings as they were. Drawings and boxes are dropped because their points belong to the
  // uncropped picture.
  aktifPath_ = yol;
  degistiFlag_ = true;
  resim_ = std::move(kesilen);
  resimBoyutu_ = QSizeF(resim_.size());
  cizimler_.clear();
  geriAlinanCizimler_.clear();
  metinKutulari_.clear();
  kirpmaDikdortgeni_.reset();
  kirpmaHandle_.reset();
  arac_ = AracTip::tasima;
  kirpmaModu_ = false;
  onizlemeAnahtari_.reset();
  emit degisti();
  co_return true;
}

QCoro::Task<bool> ResimDuzenleOturumu::rotasyonUygula() {
  if (resim_.isNull() || donduruluyor_)
    co_return false;
  // Blocks a second call during the wait, which would start from the same unrotated picture. It is
  // cleared before the null check below, so a failed rotation does not block later ones.
  donduruluyor_ = true;
  QPointer<ResimDuzenleOturumu> ben(this);
  const QImage kaynak = resim_;
  auto is = isciyeVer([kaynak] { return kaynak.transformed(QTransform().rotate(90)); });
  QImage donen = co_await std::move(is);
  if (!ben)
    co_return false;
  donduruluyor_ = false;
  if (donen.isNull())
    co_return false;
  resim_ = std::move(donen);
  // The turned picture exists only in memory; this flag is what makes aktifiIsle bake it and
  // kaydet write it.
  degistiFlag_ = true;
  resimBoyutu_ = QSizeF(resim_.size());
  cizimler_.clear();
  geriAlinanCizimler_.clear();
  metinKutulari_.clear();
  kirpmaDikdortgeni_.reset();
  kirpmaHandle_.reset();
  kirpmaModu_ = false;
  arac_ = AracTip::tasima;
  emit degisti();
  co_return true;
}

// ---- view state ----

void ResimDuzenleOturumu::gorunumAyarla(const GorunumDurumu &g) {
  gorunumler_[aktifIndex_] = g;
  gorunumDegisti();
}

void ResimDuzenleOturumu::tumuneUygulaAyarla(bool acik) {
  // Switching this on copies the active view to the other pictures at once. Switching it off
  // leaves those copies in place.
  tumuneUygula_ = acik;
  gorunumDegisti();
}

void ResimDuzenleOturumu::gorunumSifirla() {
  GorunumDurumu &g = gorunumler_[aktifIndex_];
  g.foto.filtre = 0;
  g.foto.efekt = 0;
  g.renk = RenkAyari{};
  gorunumDegisti();
}

void ResimDuzenleOturumu::gorunumDegisti() {
  if (tumuneUygula_) {
    const GorunumDurumu &a = gorunumler_[aktifIndex_];
    for (qsizetype i = 0; i < gorunumler_.size(); ++i) {
      if (i == aktifIndex_)
        continue;
      // Starts from a default state, so besides the filter, effect and colour copied here, nothing
      // of the target's former view survives.
      GorunumDurumu yeni;
      yeni.foto.filtre = a.foto.filtre;
      yeni.foto.efekt = a.foto.efekt;
      yeni.renk = a.renk.kopya();
      gorunumler_[i] = yeni;
    }
  }
  emit degisti();
}

// Returns at once with the last finished preview, which may be null or show an earlier view. When
// the requested one is ready, onizlemeHazir is emitted and a new call returns it from the cache.
QImage ResimDuzenleOturumu::onizleme(QSize cihazBoyutu) {
  if (resim_.isNull() || cihazBoyutu.isEmpty())
    return {};
  const OnizlemeAnahtari anahtar{resim_.cacheKey(), gorunum(), cihazBoyutu};
  if (onizlemeAnahtari_ == anahtar)
    return onizleme_;
  // Repeated calls with the same picture, view and size do not start the work again.
  if (istenenOnizleme_ == anahtar)
    return onizleme_; // under way
  istenenOnizleme_ = anahtar;
  const quint64 nesil = ++onizlemeNesli_;
  // the picture scaled to the canvas is kept: a slider step only filters again
  const bool olcekliHazir = olcekliAnahtar_ == resim_.cacheKey() && olcekli_.size() == cihazBoyutu;
  const QImage kaynak = olcekliHazir ? olcekli_ : resim_;
  // The paint is asked for at the width it will be applied to: the canvas here, the full picture
  // in cizici.
  const std::optional<GorselBoya> boya = gorunum().boya(double(cihazBoyutu.width()));
  // The lambda captures nothing and takes everything as parameters. Parameters are kept in the
  // coroutine frame, whereas captures live in the closure object, which is gone before the
  // coroutine resumes.
  auto is = [](QPointer<ResimDuzenleOturumu> ben, QImage kaynak, std::optional<GorselBoya> boya, QSize boyut,
               OnizlemeAnahtari anahtar, quint64 nesil) -> QCoro::Task<void> {
    auto filtre = isciyeVer([kaynak, boya, boyut] {
      QImage o = kaynak.size() == boyut ? kaynak
                                         : kaynak.scaled(boyut, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      QImage f = boya ? gorsel_boya::uygula(o, *boya) : o;
      return std::pair{std::move(o), std::move(f)};
    });
    auto [olcekli, sonuc] = co_await std::move(filtre);
    if (!ben)
      co_return;
    // The scaled picture does not depend on the view, so it is kept even when the filtered result
    // below is out of date, provided the same picture is still active.
    if (ben->resim_.cacheKey() == anahtar.resim) {
      ben->olcekli_ = std::move(olcekli);
      ben->olcekliAnahtar_ = anahtar.resim;
    }
    if (ben->onizlemeNesli_ != nesil)
      co_return; // a newer view or size was asked for meanwhile
    ben->onizleme_ = std::move(sonuc);
    ben->onizlemeAnahtari_ = anahtar;
    ben->istenenOnizleme_.reset();
    emit ben->onizlemeHazir();
  };
  arkaPlandaBaslat(is(this, kaynak, boya, cihazBoyutu, anahtar, nesil), QStringLiteral("ResimDuzenleOturumu"));
  return onizleme_;
}

// ---- the set ----

bool ResimDuzenleOturumu::aktifDegisti() const {
  // Views do not count here, since they are kept per picture and need no baking. degistiFlag_
  // stands for crops and rotations.
  return !cizimler_.isEmpty() || !metinKutulari_.isEmpty() || degistiFlag_;
}

// Clears what belongs to the active picture alone. The views, work files and set of baked pictures
// survive, because they describe the whole set. The undo lists are emptied too, so edits cannot be
// undone after a switch.
void ResimDuzenleOturumu::aktifSifirla() {
  resim_ = QImage();
  resimBoyutu_ = QSizeF();
  acmaHatasi_.reset();
  aktifNoktalar_.clear();
  sekilBaslangic_.reset();
  sekilBitis_.reset();
  cizimler_.clear();
  geriAlinanCizimler_.clear();
  metinKutulari_.clear();
  metinGeriYigini_.clear();
  metinIleriYigini_.clear();
  kirpmaDikdortgeni_.reset();
  kirpmaHandle_.reset();
  kirpmaModu_ = false;
  arac_ = AracTip::tasima;
  degistiFlag_ = false;
  onizlemeAnahtari_.reset();
  istenenOnizleme_.reset();
  onizleme_ = QImage();
  olcekli_ = QImage();
  olcekliAnahtar_ = 0;
}

QCoro::Task<bool> ResimDuzenleOturumu::resmeGec(int i) {
  // a picture that could not be opened can always be left
  if (i == aktifIndex_ || i < 0 || i >= kaynaklar_.size() || gecisSuruyor_ || (resim_.isNull() && !acmaHatasi_))
    co_return false;
  gecisSuruyor_ = true;
  QPointer<ResimDuzenleOturumu> ben(this);
  // Baking comes before aktifSifirla, which drops the drawings and pixels it needs. If it fails,
  // the picture stays active with its edits.
  auto isle = aktifiIsle();
  const bool islendi = co_await std::move(isle);
  if (!ben)
    co_return false;
  if (!islendi) {
    gecisSuruyor_ = false;
    emit degisti();
    co_return false;
  }
  aktifSifirla();
  aktifIndex_ = i;
  // For a picture baked earlier this is its work file, so the old edits are visible but are now
  // plain pixels.
  aktifPath_ = isler_[i];
  emit degisti();
  auto yukle = resimYukle();
  co_await std::move(yukle);
  if (!ben)
    co_return false;
  gecisSuruyor_ = false;
  emit degisti();
  // True means that the switch took place; a picture that failed to open has been reported by
  // resimYukle.
  co_return true;
}

QCoro::Task<bool> ResimDuzenleOturumu::aktifiIsle() {
  if (!aktifDegisti())
    co_return true;
  QPointer<ResimDuzenleOturumu> ben(this);
  // Drawn without the view, which stays in gorunumler_ and is applied when saving; baking it in
  // here would apply it twice.
  auto cizim = duzenlenmisResim(false);
  const std::optional<QImage> resim = co_await std::move(cizim);
  if (!ben || !resim)
    co_return false;
  auto klasorIsi = calisma();
  const std::optional<QString> klasor = co_await std::move(klasorIsi);
  if (!ben || !klasor)
    co_return false;
  const int i = aktifIndex_;
  const QString yol = *klasor + QStringLiteral("/r") + QString::number(i) + u'_' + QString::number(simdiUs()) + QStringLiteral(".png");
  auto yaz = pngYaz(yol, *resim);
  const bool yazildi = co_await std::move(yaz);
  if (!ben || !yazildi)
    co_return false;
  // Set only after a successful write. islenenler_ records that the work file differs from the
  // source, so kaydet writes this picture even when its view has no effect.
  isler_[i] = yol;
  islenenler_.insert(i);
  co_return true;
}

// Creates the folder on first use and returns the stored one afterwards. Calls can overlap, for
// example from ac() and a quick crop; the one that finishes later deletes its own folder and
// returns the first.
QCoro::Task<std::optional<QString>> ResimDuzenleOturumu::calisma() {
  if (calismaKlasoru_)
    co_return std::optional<QString>(calismaKlasoru_); // a copy: co_return of an lvalue would move from it
  QPointer<ResimDuzenleOturumu> ben(this);
  const qint64 us = simdiUs();
  auto is = isciyeVer([us] { return calisma_klasoru::yeni(us); });
  std::optional<QString> k = co_await std::move(is);
  if (!ben) {
    if (k) // closed meanwhile: nobody will use it
      calisma_klasoru::birak(*k);
    co_return std::nullopt;
  }
  if (calismaKlasoru_) { // a second call made one first
    if (k) {
      calisma_klasoru::birak(*k);
      const QString fazla = *k;
      auto sil = isciyeVer([fazla] { return dosya_agaci::agaciSil(fazla); });
      co_await std::move(sil);
    }
    co_return std::optional<QString>(calismaKlasoru_); // a copy: co_return of an lvalue would move from it
  }
  if (!k)
    qWarning().noquote() << "ResimDuzenleOturumu: çalışma klasörü yapılamadı";
  // A failure stores nullopt, so the next call tries again.
  calismaKlasoru_ = k;
  co_return k;
}

// Touches no member after the wait, so it needs no check that the session still exists.
QCoro::Task<void> ResimDuzenleOturumu::eskiCalismalariTemizle() {
  const qint64 ms = simdiMsGercek();
  auto is = isciyeVer([ms] {
    const std::optional<QString> kok = calisma_klasoru::kok();
    return kok ? calisma_klasoru::eskileriTemizle(*kok, ms) : 0;
  });
  co_await std::move(is);
}

// ---- rendering and saving ----

ResimCizimPainter ResimDuzenleOturumu::cizici(bool filtreli) const {
  ResimCizimPainter c;
  c.resim = resim_;
  if (filtreli)
    c.boya = gorunum().boya(resimBoyutu_.width());
  c.cizimler = cizimler_;
  c.metinKutulari = metinKutulari_;
  c.arac = arac_;
  c.renk = cizimRengi_;
  c.kalinlik = cizimKalinligi_;
  c.zoom = 1;
  return c;
}

namespace {

QImage ciz(const ResimCizimPainter &c, QSize boyut) {
  QImage o(boyut, c.resim.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  // A new QImage holds uninitialised pixels, so it has to be filled before painting. Transparent
  // pictures are painted premultiplied, and converted back at the end to the unpremultiplied
  // format that duzenlemeIcinCoz also gives.
  o.fill(c.resim.hasAlphaChannel() ? Qt::transparent : Qt::black);
  QPainter p(&o);
  c.paint(p, QSizeF(boyut));
  p.end();
  return o.hasAlphaChannel() ? o.convertToFormat(QImage::Format_ARGB32) : o;
}

} // namespace

QCoro::Task<std::optional<QImage>> ResimDuzenleOturumu::duzenlenmisResim(bool filtreli) {
  if (resim_.isNull() || resimBoyutu_.isEmpty())
    co_return std::nullopt;
  // Taken before the wait, so edits made while rendering runs do not get into this picture.
  const ResimCizimPainter c = cizici(filtreli);
  const QSize boyut(int(resimBoyutu_.width()), int(resimBoyutu_.height()));
  auto is = isciyeVer([c, boyut] { return ciz(c, boyut); });
  QImage o = co_await std::move(is);
  if (o.isNull())
    co_return std::nullopt;
  co_return o;
}

QCoro::Task<ResimDuzenleOturumu::Cizilen> ResimDuzenleOturumu::digerResim(int i) {
  const GorunumDurumu g = gorunumler_[i];
  // An empty result, with neither picture nor error, means unchanged. A view without effect is not
  // enough for that: a baked picture still has edits to save.
  if (g.etkisiz() && !islenenler_.contains(i))
    co_return Cizilen{};
  // Either the source or the baked work file. Drawings are already in its pixels, so only the view
  // remains to be applied.
  const QString yol = isler_[i];
  auto is = isciyeVer([yol, g]() -> Cizilen {
    Cozum c = duzenlemeIcinCoz(yol);
    if (c.resim.isNull())
      return {{}, c.neden.isEmpty() ? AppL10n::t(c.hataAnahtari, {{QStringLiteral("ad"), adi(yol)}}) : c.neden};
    const std::optional<GorselBoya> boya = g.boya(double(c.resim.width()));
    return {boya ? gorsel_boya::uygula(c.resim, *boya) : c.resim, {}};
  });
  co_return co_await std::move(is);
}

// Takes the pictures in order, finishing each before the next. With yollariDondur_ changed
// pictures become PNGs in the work folder and their paths are returned; otherwise
// resim_kaydetme::yaz writes them for their sources. The call returns without a message while
// another save or a load is running.
QCoro::Task<ResimDuzenleOturumu::KayitSonucu> ResimDuzenleOturumu::kaydet(QString cevap) {
  KayitSonucu sonuc;
  if (kaydediliyor_ || (resim_.isNull() && !acmaHatasi_) || yukleniyor_)
    co_return sonuc;
  QPointer<ResimDuzenleOturumu> ben(this);
  const bool tek = kaynaklar_.size() == 1;
  const bool uzerine = cevap == u"uzerine";
  kaydediliyor_ = true;
  emit degisti();
  // Captures this, so it may be called only where ben has been found alive since the last wait.
  auto hataGoster = [this](const QString &yol, const QString &neden) {
    qWarning().noquote() << "ResimDuzenleOturumu:" << yol << "kaydedilemedi:" << neden;
    emit bildirim(AppL10n::t(QStringLiteral("duzenle_kaydedilemedi"),
                             {{QStringLiteral("ad"), adi(yol)}, {QStringLiteral("neden"), neden}}));
  };
  std::optional<QString> klasor;
  if (yollariDondur_) {
    auto k = calisma();
    klasor = co_await std::move(k);
    if (!ben)
      co_return sonuc;
    if (!klasor) {
      hataGoster(kaynaklar_.value(0), QStringLiteral("çalışma klasörü yapılamadı"));
      kaydediliyor_ = false;
      emit degisti();
      co_return sonuc;
    }
  }
  bool hepsi = true;
  for (int i = 0; i < kaynaklar_.size(); ++i) {
    const QString kaynak = kaynaklar_[i];
    if (!yollariDondur_ && yazilanlar_.contains(i)) {
      sonuc.sonuclar.append(yazilanlar_.value(i)); // written by the save that failed later
      continue;
    }
    // Carries one of three outcomes to the code below: a picture to write, an error to report, or
    // neither, meaning unchanged.
    Cizilen c;
    if (i != aktifIndex_) {
      auto d = digerResim(i);
      c = co_await std::move(d);
      if (!ben)
        co_return sonuc;
    } else if (acmaHatasi_) {
      c.hata = *acmaHatasi_; // never opened: skipped
    } else if (tek || aktifDegisti() || islenenler_.contains(i) || !gorunum().etkisiz()) {
      // A lone picture is rendered even when unchanged; in a larger set only one with drawings,
      // baked edits or an effective view is. The view is included this time, as this is the final
      // output.
      auto d = duzenlenmisResim(true);
      const std::optional<QImage> r = co_await std::move(d);
      if (!ben)
        co_return sonuc;
      if (r)
        c.resim = *r;
      else
        c.hata = QStringLiteral("resim çizilemedi");
    }
    if (c.resim.isNull() && !c.hata.isEmpty()) {
      hataGoster(kaynak, c.hata); // that picture only; the others are saved
      hepsi = false;
      // The source's path takes the place of a failed picture, as it does for an unchanged one
      // below, so yollar keeps one entry per source in the same order.
      if (yollariDondur_)
        sonuc.yollar.append(kaynak);
      continue;
    }
    if (yollariDondur_) {
      if (c.resim.isNull()) {
        sonuc.yollar.append(kaynak);
        continue;
      }
      const QString yol = *klasor + QStringLiteral("/k") + QString::number(i) + u'_' + QString::number(simdiUs()) + QStringLiteral(".png");
      auto y = pngYaz(yol, c.resim);
      const bool yazildi = co_await std::move(y);
      if (!ben)
        co_return sonuc;
      if (!yazildi) {
        hataGoster(kaynak, QStringLiteral("çalışma klasörüne yazılamadı"));
        // The flag is released before returning, or the guard at the top would refuse every later
        // attempt.
        kaydediliyor_ = false;
        emit degisti();
        co_return sonuc;
      }
      sonuc.yollar.append(yol);
      continue;
    }
    if (c.resim.isNull())
      continue; // unchanged
    const QImage resim = c.resim;
    c = Cizilen{}; // one decoded picture at a time
    auto y = isciyeVer([kaynak, resim, uzerine] {
      resim_kaydetme::YazmaHatasi h;
      auto r = resim_kaydetme::yaz(kaynak, resim, uzerine, &h);
      return std::make_pair(r, h);
    });
    const auto [yazilan, hata] = co_await std::move(y);
    if (!ben)
      co_return sonuc;
    if (!yazilan) {
      hataGoster(kaynak, hata.neden);
      if (hata.kaynakYok) { // that picture only
        hepsi = false;
        continue;
      }
      kaydediliyor_ = false; // the editor stays open; a retry goes on from here
      emit degisti();
      co_return sonuc;
    }
    if (yazilan->pngKopya)
      emit bildirim(AppL10n::t(QStringLiteral("duzenle_png_kopya"),
                               {{QStringLiteral("ad"), adi(kaynak)}, {QStringLiteral("kopya"), adi(yazilan->yol)}}));
    const ResimDuzenleSonuc r{yazilan->yol, yazilan->uzerineYazildi};
    // Recorded as soon as it is written. If the third of three pictures fails, the next call
    // returns the first two from here and writes only the third.
    yazilanlar_.insert(i, r);
    sonuc.sonuclar.append(r);
  }
  sonuc.tamam = hepsi;
  // After a complete save kaydediliyor_ stays set, so a further call returns at the guard; with
  // skipped pictures it is released and the save can be repeated.
  if (!hepsi) {
    kaydediliyor_ = false;
    emit degisti();
  }
  co_return sonuc;
}

} // namespace kavilo
