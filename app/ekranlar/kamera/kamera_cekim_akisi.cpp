// The camera screen's capture flow: staging, the strip, deleting, sharing and the save
// dialog with its targets.

#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/gezgin/kaydet_dialogu.h"
#include "ekranlar/gonderim_girisi.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "ekranlar/kamera/kamera_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "servisler/kamera_kurtarma.h"
#include "turev/kucuk_resim_servisi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/gezgin/paylasim_penceresi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// The picture at `yol` decoded 120 px wide and cut to cover a square tile.
QImage kareKapla(const QString &yol) {
  // The target size is set before reading, so the reader delivers a small image. A 4000x3000
  // picture is scaled to 160x120, and the crop then takes the middle 120x120 starting at x = 20.
  // When the size can't be told in advance, the picture is read at full size and only cropped.
  QImageReader r(yol);
  r.setAutoTransform(true);
  const QSize boyut = r.size();
  if (boyut.isValid())
    r.setScaledSize(boyut.scaled(120, 120, Qt::KeepAspectRatioByExpanding));
  const QImage k = r.read();
  // An unreadable file gives a null image, which makes the caller fall back to a drawn icon.
  if (k.isNull())
    return {};
  const int kenar = std::min(k.width(), k.height());
  return k.copy((k.width() - kenar) / 2, (k.height() - kenar) / 2, kenar, kenar);
}

// A photo shows itself; a video its thumbnail with a small video-camera mark at the
// lower right, or a plain tile while there is none.
QIcon cekimSimgesi(const KameraCekim &c, const QString &thumb) {
  if (c.tur == u"resim") {
    if (const QImage k = kareKapla(c.yol); !k.isNull())
      return QIcon(QPixmap::fromImage(k));
  } else if (!thumb.isEmpty()) {
    QImage k = kareKapla(thumb);
    if (!k.isNull()) {
      // Gives the painter a format with alpha that it can draw on, whatever format the thumbnail
      // was decoded to.
      k = k.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      QPainter p(&k);
      p.setRenderHint(QPainter::Antialiasing);
      // On a 120 px tile the mark is 40 px wide with a 6 px margin, so its corner lies at 74,74;
      // the lower bounds keep it legible on tiny thumbnails.
      const int isaret = std::max(16, k.width() / 3), pay = std::max(2, k.width() / 20);
      const QRect alan(k.width() - isaret - pay, k.height() - isaret - pay, isaret, isaret);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, 150));
      p.drawRoundedRect(alan, 4, 4);
      simgeIkonu(Simge::kamera, isaret, Qt::white).paint(&p, alan.adjusted(2, 2, -2, -2));
      p.end();
      return QIcon(QPixmap::fromImage(k));
    }
  }
  return simgeIkonu(c.tur == u"video" ? Simge::kamera : Simge::belge, 24, Qt::white);
}

// Called by the viewer when an item is deleted there. It finds the capture by its cleaned path,
// since the viewer's item carries only folder and file name. Matches are copied first because
// `cekimSil` erases from the list being searched, and the screen is checked again before each
// deletion since it may go during the wait.
QCoro::Task<void> incelemedeSil(QPointer<KameraEkrani> ekran, Oge o) {
  if (!ekran)
    co_return;
  const QString yol = QDir::cleanPath(QDir(o.klasorYolu).filePath(o.dosyaAdi));
  std::vector<KameraCekim> eslesen;
  for (const KameraCekim &c : ekran->cekimler())
    if (QDir::cleanPath(c.yol) == yol)
      eslesen.push_back(c);
  for (const KameraCekim &c : eslesen) {
    if (!ekran)
      co_return;
    QCoro::Task<void> silme = ekran->cekimSil(c);
    co_await std::move(silme);
  }
}

} // namespace

// Layout entries that are not tool buttons, such as spacers, are skipped, so the strip's other
// contents survive a rebuild.
QList<QToolButton *> KameraEkrani::seritOgeleri() const {
  QList<QToolButton *> l;
  for (int i = 0; i < seritDuzeni_->count(); ++i)
    if (auto *b = qobject_cast<QToolButton *>(seritDuzeni_->itemAt(i)->widget()))
      l << b;
  return l;
}

// Rebuilds all buttons from `cekimler_`, so it must run after every change to that list or to the
// thumbnails. Old buttons leave the layout at once but are deleted later by the event loop; the
// new ones are inserted from index 0, ahead of whatever else the layout holds.
void KameraEkrani::seritiKur() {
  for (QToolButton *b : seritOgeleri()) {
    seritDuzeni_->removeWidget(b);
    b->deleteLater();
  }
  int sira = 0;
  for (auto it = cekimler_.rbegin(); it != cekimler_.rend(); ++it) { // newest first
    auto *b = new QToolButton(serit_);
    b->setObjectName(it->yol);
    b->setProperty("tur", it->tur);
    b->setFixedSize(52, 52);
    b->setIcon(cekimSimgesi(*it, videoThumblari_.value(it->yol)));
    b->setIconSize(QSize(52, 52));
    b->setStyleSheet(u"QToolButton{border-radius:8px;background:rgba(255,255,255,40);border:none;}"_s);
    b->setToolTip(it->tur == u"video" ? u"Video"_s : u"Fotoğraf"_s);
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QToolButton::clicked, this, &KameraEkrani::cekimleriGoster);
    seritDuzeni_->insertWidget(sira++, b);
  }
  guncelle();
}

// Stages a delivered file and returns its staged path, or none with a warning. The path is
// returned even if the screen has gone, in which case only the strip is left alone.
QCoro::Task<std::optional<QString>> KameraEkrani::cekimEkle(QString teslim, QString tur) {
  QPointer<KameraEkrani> ben(this);
  QString neden;
  QCoro::Task<std::optional<QString>> sahne = KameraKurtarma::sahnele(teslim, tur, &neden);
  const std::optional<QString> yol = co_await std::move(sahne);
  if (!yol) {
    if (ben)
      uyar(u"Çekim kaydedilemedi: "_s + neden);
    co_return std::nullopt;
  }
  // staged (and listed) also when the screen went meanwhile: the next start saves it
  if (ben && !kapandi_) {
    // Appended at the end, so the list runs oldest to newest; the strip, the viewer and the
    // preview rely on that order.
    cekimler_.push_back({*yol, tur});
    seritiKur();
    if (tur == u"video")
      arkaPlandaBaslat(videoThumbUret(*yol), u"KameraEkrani"_s);
  }
  co_return yol;
}

QCoro::Task<void> KameraEkrani::videoThumbUret(QString yol) {
  QPointer<KameraEkrani> ben(this);
  KucukResimServisi kucuk;
  QCoro::Task<QString> uretim = kucuk.uret(yol, u"video"_s, u"cam_"_s + QString::number(qHash(yol)));
  const QString thumb = co_await std::move(uretim);
  if (thumb.isEmpty())
    co_return; // the plain tile stays
  // The capture may have been deleted or saved while the thumbnail was being made. Storing it then
  // would leave an entry and a file that no later `thumbBirak` call for that capture removes.
  const bool duruyor = ben && !kapandi_ && std::any_of(cekimler_.begin(), cekimler_.end(), [&](const KameraCekim &c) {
                         return c.yol == yol;
                       });
  if (!duruyor) { // the capture left meanwhile
    QFile::remove(thumb);
    co_return;
  }
  videoThumblari_.insert(yol, thumb);
  seritiKur();
}

// `take` removes the entry and returns an empty string when there is none, so photos and repeated
// calls do nothing here.
void KameraEkrani::thumbBirak(const QString &yol) {
  const QString thumb = videoThumblari_.take(yol);
  if (!thumb.isEmpty())
    QFile::remove(thumb);
}

// Wraps a staged capture as an item for the viewer without storing it in the database. A file that
// has vanished gets size 0.
Oge KameraEkrani::geciciOge(const KameraCekim &c) const {
  const QFileInfo bilgi(c.yol);
  Oge o;
  o.uuid = u"gecici_"_s + QString::number(qHash(c.yol));
  o.klasorYolu = bilgi.absolutePath();
  o.dosyaAdi = bilgi.fileName();
  o.tur = c.tur;
  o.boyut = bilgi.exists() ? bilgi.size() : 0;
  o.tarih = o.guncelleme = saat().simdi();
  o.thumbnailYolu = videoThumblari_.value(c.yol);
  o.orijinalYerelMi = true;
  o.thumbHataBoyut = -1;
  o.faststart = -1;
  return o;
}

void KameraEkrani::cekimleriGoster() {
  if (cekimler_.empty())
    return;
  auto &it = ekranKancalari().it;
  if (!db || !it) {
    birKezYaz(u"KameraEkrani: görüntüleyici açılamıyor (veritabanı ya da gezgin yok)"_s);
    return;
  }
  // Same order as the strip; the viewer starts at index 0, the newest capture.
  auto ogeler = std::make_shared<std::vector<Oge>>();
  for (auto c = cekimler_.rbegin(); c != cekimler_.rend(); ++c) // newest first
    ogeler->push_back(geciciOge(*c));
  GoruntuleyiciSecenekleri s;
  s.kameraModu = true;
  // The viewer may outlive this screen, so the callback holds a QPointer and `incelemedeSil`
  // returns at once when it is null.
  s.silindiginde = [ekran = QPointer<KameraEkrani>(this)](Oge o) { return incelemedeSil(ekran, std::move(o)); };
  it(new MedyaGoruntuleyiciEkrani(*db, std::move(ogeler), 0, std::move(s)));
}

// Takes the capture by value, because a reference into `cekimler_` would dangle after the erase.
// List, thumbnail, strip and file are all dealt with before the wait, and no member is used after
// it, so the screen may go meanwhile.
QCoro::Task<void> KameraEkrani::cekimSil(KameraCekim c) {
  std::erase(cekimler_, c);
  thumbBirak(c.yol);
  seritiKur();
  QFile::remove(c.yol);
  QCoro::Task<bool> cikarma = KameraKurtarma::cikar({c.yol});
  co_await std::move(cikarma);
}

QCoro::Task<void> KameraEkrani::cekimleriPaylas() {
  QStringList yollar;
  for (const KameraCekim &c : cekimler_)
    if (QFileInfo::exists(c.yol))
      yollar << c.yol;
  // Captures whose files are gone were left out above; with none left, no share window opens.
  if (yollar.isEmpty())
    co_return;
  QCoro::Task<void> pencere = PaylasimPenceresi::ac(this, yollar);
  co_await std::move(pencere);
}

std::optional<QString> KameraEkrani::onizlemeYolu() const {
  if (cekimler_.empty())
    return std::nullopt;
  // A photo is its own preview. For a video without a thumbnail yet, the result is none and the
  // dialog gets no preview path.
  if (cekimler_.back().tur == u"resim")
    return cekimler_.back().yol;
  // a video: its thumbnail once made
  const QString thumb = videoThumblari_.value(cekimler_.back().yol);
  return thumb.isEmpty() ? std::nullopt : std::optional<QString>(thumb);
}

// With no captures this returns false, as nothing was saved, whereas `cikisKontrol` returns true,
// as nothing holds back leaving. Otherwise both return the dialog's outcome.
QCoro::Task<bool> KameraEkrani::kaydetHedefiSor() {
  if (cekimler_.empty())
    co_return false;
  QCoro::Task<bool> pencere = kaydetmePenceresi();
  co_return co_await std::move(pencere);
}

QCoro::Task<bool> KameraEkrani::cikisKontrol() {
  if (cekimler_.empty())
    co_return true;
  QCoro::Task<bool> pencere = kaydetmePenceresi();
  co_return co_await std::move(pencere);
}

// Returns true once the captures were discarded or saved, and false when the dialog was cancelled,
// the screen went or saving failed; after a cancel or a failed save the list still holds them.
QCoro::Task<bool> KameraEkrani::kaydetmePenceresi() {
  KayitDialoguSecenekleri s;
  s.onizlemeYol = onizlemeYolu();
  s.gonderGoster = gonderimVar();
  if (!s.gonderGoster)
    birKezYaz(u"KameraEkrani: gönderme ekranı yok, gönder kartı gizli"_s);
  const QString ad = u"KAVILO_"_s + saat().simdi().toString(u"yyyyMMdd_HHmmss"_s);
  QPointer<KameraEkrani> ben(this);
  QCoro::Task<std::optional<KayitSecim>> soru = kayitDialoguGoster(this, int(cekimler_.size()), false, ad, s);
  const std::optional<KayitSecim> secim = co_await std::move(soru);
  if (!ben || !secim)
    co_return false;
  if (secim->sil) {
    QCoro::Task<void> atma = atil();
    co_await std::move(atma);
    co_return true;
  }
  QCoro::Task<bool> uygulama = hedefeUygula(*secim);
  co_return co_await std::move(uygulama);
}

// The album is chosen before anything is written, so cancelling that choice changes nothing.
// Saving follows, and sharing or sending comes last, with the saved copies, since `kaydet` has
// removed the staged files by then.
QCoro::Task<bool> KameraEkrani::hedefeUygula(KayitSecim secim) {
  QPointer<KameraEkrani> ben(this);
  std::optional<Album> album;
  if (secim.hedef == KayitHedef::album) {
    if (!db)
      co_return false;
    QCoro::Task<std::optional<Album>> secici = albumSecDialogu(this, *db);
    album = co_await std::move(secici);
    if (!ben || !album)
      co_return false; // nothing saved; the captures stay
  }
  std::vector<Oge> kaydedilen;
  try {
    QCoro::Task<std::vector<Oge>> kayit = kaydet(album ? std::optional<QString>(album->ad) : std::nullopt, secim.ad,
                                                 album ? std::optional<qint64>(album->id) : std::nullopt);
    kaydedilen = co_await std::move(kayit);
  } catch (...) {
    const QString neden = kavilo::hataMetni(std::current_exception());
    qWarning().noquote() << u"KameraEkrani: kaydedilemedi: "_s + neden;
    if (ben)
      uyar(u"Kaydedilemedi: "_s + neden);
    co_return false;
  }
  // The save has already succeeded, so the answer is true even though the screen is gone; only the
  // follow-up window is skipped.
  if (!ben)
    co_return true;
  if (secim.hedef == KayitHedef::paylas || secim.hedef == KayitHedef::gonder) {
    QStringList yollar;
    std::vector<GonderimDosyasi> dosyalar;
    for (const Oge &o : kaydedilen)
      if (const QString y = OgeSorgulari::ogeTamYol(o); QFileInfo::exists(y)) {
        yollar << y;
        dosyalar.push_back({o.tur, y});
      }
    if (secim.hedef == KayitHedef::paylas && !yollar.isEmpty()) {
      QCoro::Task<void> pencere = PaylasimPenceresi::ac(this, yollar);
      co_await std::move(pencere);
    } else if (secim.hedef == KayitHedef::gonder && !dosyalar.empty() && db) {
      QCoro::Task<std::optional<bool>> gonderim = gonderimEkraniniAc(*db, std::move(dosyalar));
      co_await std::move(gonderim);
    }
  }
  // Saving decides the result: closing the share or send window without using it still returns
  // true.
  co_return true;
}

QCoro::Task<std::vector<Oge>> KameraEkrani::kaydet(std::optional<QString> albumAdi, QString ad,
                                                   std::optional<qint64> albumId) {
  QPointer<KameraEkrani> ben(this);
  mesgul_ = true;
  guncelle();
  // A snapshot fixes which captures this save covers. One added during the waits below is not in
  // it and stays in the list and on the strip.
  const std::vector<KameraCekim> kopya = cekimler_;
  std::vector<Oge> ogeler;
  std::exception_ptr hata;
  try {
    KayitSecenekleri s;
    s.ad = ad;
    s.albumAdi = albumAdi;
    QCoro::Task<std::vector<Oge>> kayit = KameraServisi::cekimleriKaydet(kopya, s);
    ogeler = co_await std::move(kayit);
    if (albumId) {
      QCoro::Task<void> baglama = KameraServisi::albumeBagla(*albumId, ogeler);
      co_await std::move(baglama);
    }
    QStringList yollar;
    for (const KameraCekim &c : kopya) {
      // Staged files go only after both saving and linking to the album succeeded; an exception
      // from either skips this loop and leaves the files for another try.
      QFile::remove(c.yol);
      yollar << c.yol;
    }
    QCoro::Task<bool> cikarma = KameraKurtarma::cikar(yollar);
    co_await std::move(cikarma);
  } catch (...) {
    // The exception is kept and not passed on at once, so that the busy flag is reset and the
    // screen refreshed before the caller sees it.
    hata = std::current_exception();
  }
  if (ben) {
    mesgul_ = false;
    if (!hata) {
      std::erase_if(cekimler_,
                    [&](const KameraCekim &c) { return std::find(kopya.begin(), kopya.end(), c) != kopya.end(); });
      for (const KameraCekim &c : kopya)
        thumbBirak(c.yol);
      seritiKur();
      uyar(albumAdi ? u"%1 öğe \"%2\" albümüne kaydedildi"_s.arg(ogeler.size()).arg(*albumAdi)
                    : u"%1 öğe galeriye kaydedildi"_s.arg(ogeler.size()));
    }
    guncelle();
  }
  if (hata)
    std::rethrow_exception(hata);
  co_return ogeler;
}

QCoro::Task<void> KameraEkrani::cikistaKaydet() {
  if (otomatikKayitYapildi_ || cekimler_.empty())
    co_return;
  // Set before the first wait, so a second call during the save returns at once and does not save
  // the same captures twice.
  otomatikKayitYapildi_ = true;
  QPointer<KameraEkrani> ben(this);
  const std::vector<KameraCekim> kopya = cekimler_;
  QHash<QString, QString> kopyalar; // staged → copy
  KayitSecenekleri s;
  // Records where each staged file was copied, which the loop below needs to match captures with
  // indexed items. The map lives in this coroutine, which outlasts the save it waits for.
  s.eslesme = [&kopyalar](const QString &k, const QString &h) { kopyalar.insert(k, QDir::cleanPath(h)); };
  std::vector<Oge> ogeler;
  try {
    QCoro::Task<std::vector<Oge>> kayit = KameraServisi::cekimleriKaydet(kopya, s);
    ogeler = co_await std::move(kayit);
  } catch (...) {
    qWarning().noquote() << u"KameraEkrani: çıkışta kaydedilemedi: "_s + kavilo::hataMetni(std::current_exception());
  }
  // what was saved and indexed leaves the list with its staged file; the rest waits for
  // the next start
  QSet<QString> indekslenen;
  for (const Oge &o : ogeler)
    indekslenen.insert(QDir::cleanPath(OgeSorgulari::ogeTamYol(o)));
  QStringList kaydedilen;
  // A capture is dropped only if its copy is among the returned items. With three captures and two
  // of them indexed, two staged files are deleted and the third stays; after an exception `ogeler`
  // is empty and all stay.
  for (const KameraCekim &c : kopya)
    if (indekslenen.contains(kopyalar.value(c.yol))) {
      QFile::remove(c.yol);
      kaydedilen << c.yol;
    }
  if (ben) {
    std::erase_if(cekimler_, [&](const KameraCekim &c) { return kaydedilen.contains(c.yol); });
    for (const QString &y : kaydedilen)
      thumbBirak(y);
    seritiKur();
  }
  // Outside the check on `ben`, because the recovery list must lose the saved files even when the
  // screen no longer exists.
  QCoro::Task<bool> cikarma = KameraKurtarma::cikar(kaydedilen);
  co_await std::move(cikarma);
}

// Discards all captures. The snapshot is needed because the list is cleared before the thumbnails
// are released by path, and the recovery list is updated last, without touching members after the
// wait.
QCoro::Task<void> KameraEkrani::atil() {
  const std::vector<KameraCekim> kopya = cekimler_;
  QStringList yollar;
  for (const KameraCekim &c : kopya) {
    QFile::remove(c.yol);
    yollar << c.yol;
  }
  cekimler_.clear();
  for (const KameraCekim &c : kopya)
    thumbBirak(c.yol);
  seritiKur();
  QCoro::Task<bool> cikarma = KameraKurtarma::cikar(yollar);
  co_await std::move(cikarma);
}

} // namespace kavilo
