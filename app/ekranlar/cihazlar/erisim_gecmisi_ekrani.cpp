/*
 * Shows the access log as a searchable list with thumbnail strips, above it the traffic counters
 * and the queued transfers. The screen listens to the log service and the transfer queue and hands
 * the records with the current query to the model, which filters them. The delegate asks the model
 * for a row's strip while measuring or painting; the first request starts a background load, and
 * its end makes the row be measured and painted again. Measuring, painting and hit testing work
 * out the same row layout separately, so a change to one offset must be made in all three. Open
 * rows and strips are kept by record id, not by row number, and so survive a new query or refresh.
 */
#include "ekranlar/cihazlar/erisim_gecmisi_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "l10n/app_l10n.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "servisler/senkron/aktarim_kuyrugu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/bicimleyiciler.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kavilo {

namespace erisim_gecmisi {

// Maps a device name to a label such as "@user - Phone". The names of all devices are counted
// first, also of those that can get no label themselves, because a record is matched by device
// name alone: with two devices called "Phone" neither gets a label, as it could name the wrong
// user.
QHash<QString, QString> etiketler(const std::vector<Cihaz> &cihazlar) {
  QHash<QString, int> sayi;
  for (const Cihaz &c : cihazlar)
    ++sayi[c.ad.trimmed()];
  QHash<QString, QString> l;
  for (const Cihaz &c : cihazlar) {
    const QString ad = c.ad.trimmed(), kullanici = c.kullaniciAdi.trimmed();
    if (c.katman != 0 && !ad.isEmpty() && !kullanici.isEmpty() && sayi.value(ad) == 1)
      l.insert(ad, QStringLiteral("@") + kullanici + QStringLiteral(" - ") + ad);
  }
  return l;
}

// Everything a query can match, in lower case. The detail names are in it too, so a record is
// found by an item that shows only when the row is open.
QString aramaMetni(const IletisimLogKaydi &k) {
  QStringList p{k.cihazAd, logTurEtiketi(k.tur, k.yon), k.dosyaTuru};
  for (const ErisimDetay &d : k.detaylar)
    p << d.ad;
  return p.join(u' ').toLower();
}

// `sorgu` must already be trimmed and in lower case, since the text it is compared with is lowered
// and the query is not. An empty query keeps all records, and the order does not change.
QList<IletisimLogKaydi> suz(const QList<IletisimLogKaydi> &kayitlar, const QString &sorgu) {
  if (sorgu.isEmpty())
    return kayitlar;
  QList<IletisimLogKaydi> l;
  for (const IletisimLogKaydi &k : kayitlar)
    if (aramaMetni(k).contains(sorgu))
      l << k;
  return l;
}

// Shows two names and the number of the rest: five named details a to e give "a, b  +3". Details
// without a name are neither shown nor counted, and with no name at all the result is empty, which
// the delegate takes as no line.
QString adlarSatiri(const IletisimLogKaydi &k) {
  QStringList adlar;
  for (const ErisimDetay &d : k.detaylar)
    if (!d.ad.isEmpty())
      adlar << d.ad;
  if (adlar.isEmpty())
    return {};
  QString s = adlar.mid(0, 2).join(QStringLiteral(", "));
  if (adlar.size() >= 3)
    s += QStringLiteral("  +") + QString::number(adlar.size() - 2);
  return s;
}

// A zero count, a zero size and an empty type drop out, so the line has no blank parts; the local
// time is always there.
QString ozetSatiri(const IletisimLogKaydi &k) {
  QStringList p;
  if (k.ogeSayisi > 0)
    p << AppL10n::t(QStringLiteral("erisim_oge_sayisi"), {{QStringLiteral("n"), QString::number(k.ogeSayisi)}});
  if (k.boyut > 0)
    p << boyutFormatla(k.boyut);
  if (!k.dosyaTuru.isEmpty())
    p << k.dosyaTuru;
  p << k.tarih().toLocalTime().toString(QStringLiteral("dd.MM HH:mm"));
  return p.join(QStringLiteral("  ·  "));
}

// The direction matters just for `dosyaGonderme`; the other kinds have one icon whichever way the
// data went. A value outside the cases gets the plain image icon.
QString simgeAdi(LogTur tur, LogYon yon) {
  switch (tur) {
  case LogTur::yedekleme:
    return QStringLiteral("go-down");
  case LogTur::dosyaGonderme:
    return yon == LogYon::gonder ? QStringLiteral("go-up") : QStringLiteral("go-down");
  case LogTur::galeriErisim:
    return QStringLiteral("folder-pictures");
  case LogTur::thumbnail:
    return QStringLiteral("image-x-generic");
  case LogTur::meta:
    return QStringLiteral("view-refresh");
  case LogTur::kategorize:
    return QStringLiteral("view-sort-ascending");
  case LogTur::tarama:
    return QStringLiteral("edit-find");
  case LogTur::karsiErisim:
    return QStringLiteral("network-workgroup");
  case LogTur::bizErisim:
    return QStringLiteral("document-save");
  case LogTur::ogeAcma:
    return QStringLiteral("view-visible");
  case LogTur::eslesme:
    return QStringLiteral("insert-link");
  case LogTur::imza:
    return QStringLiteral("system-run");
  case LogTur::onizleme:
    return QStringLiteral("image-x-generic-symbolic");
  case LogTur::silme:
    return QStringLiteral("edit-delete");
  }
  return QStringLiteral("image-x-generic");
}

QColor yonRengi(LogYon yon) { return yon == LogYon::gonder ? QColor(0x6D, 0x4C, 0x41) : QColor(0x19, 0x76, 0xD2); }

QString aktarimSatiri(const AktarimIsi &is) {
  QString s = is.baslik + QStringLiteral("  ·  ") +
              AppL10n::t(is.yon == AktarimYonu::gonder ? QStringLiteral("erisim_gonderiliyor")
                                                       : QStringLiteral("erisim_aliniyor"));
  // Only the waiting and paused states add a word; a running job shows just its title and
  // direction.
  switch (is.durum) {
  case AktarimDurum::duraklatildi:
    return s + QStringLiteral(" · ") + AppL10n::t(QStringLiteral("erisim_duraklatildi"));
  case AktarimDurum::wifiBekliyor:
    return s + QStringLiteral(" · ") + AppL10n::t(QStringLiteral("erisim_wifi_bekleniyor"));
  case AktarimDurum::bekliyor:
    return s + QStringLiteral(" · ") + AppL10n::t(QStringLiteral("erisim_sirada"));
  default:
    return s;
  }
}

// Eighteen square tiles share the width with 17 gaps of one pixel: 548 pixels give (548 - 17) / 18
// = 29. The lower bound of 1 keeps the edge positive in a very narrow view, where the subtraction
// goes below zero.
int karoKenari(int genislik) { return std::max(1, (genislik - 17) / 18); }

// Three pixels of image for each pixel of tile edge, held between 24 and 96: an edge of 29 gives
// 87, 5 gives 24 and 40 gives 96.
int cozmeGenisligi(int kenar) { return std::clamp(int(std::lround(3.0 * kenar)), 24, 96); }

} // namespace erisim_gecmisi

namespace {

// The delegate's measures in pixels. `sizeHint`, `paint` and `karoAt` all build on them, and the
// text and the strip start at `kSimgeAlani` plus `kKenarBosluk`.
constexpr int kKenarBosluk = 12;
constexpr int kSimgeAlani = 40;
constexpr int kSatirYuksekligi = 20;
// The most items one strip loads: five full rows of 18 tiles.
constexpr int kEnCokOge = 90;

// Decodes each thumbnail at no more than `genislik` pixels wide, off the UI thread.
QList<QImage> _coz(const QStringList &yollar, int genislik) {
  QList<QImage> l;
  for (const QString &y : yollar) {
    QImage r;
    if (!y.isEmpty()) {
      QImageReader okuyucu(y);
      const QSize boyut = okuyucu.size();
      // Setting the size before `read` lets the reader scale while decoding, so a large picture
      // need not be held at full size: 4000 x 3000 becomes 96 x 72 for a width of 96. The box is
      // four times as high as wide, so a very tall image is limited by its height.
      if (boyut.isValid() && boyut.width() > genislik)
        okuyucu.setScaledSize(boyut.scaled(genislik, genislik * 4, Qt::KeepAspectRatio));
      r = okuyucu.read();
      // Catches images whose size the reader could not tell before decoding.
      if (r.width() > genislik)
        r = r.scaledToWidth(genislik, Qt::SmoothTransformation);
    }
    // A null image is added for an empty path or a failed decode as well, because the caller pairs
    // images and items by index.
    l << r;
  }
  return l;
}

} // namespace

// ---- Model -------------------------------------------------------------------------------

ErisimLogModeli::ErisimLogModeli(Veritabani *db, QObject *ebeveyn) : QAbstractListModel(ebeveyn), db_(db) {}

int ErisimLogModeli::rowCount(const QModelIndex &ust) const { return ust.isValid() ? 0 : int(gorunen_.size()); }

QVariant ErisimLogModeli::data(const QModelIndex &i, int rol) const {
  // A stale index past the end gives an empty value instead of reading outside the list.
  if (!i.isValid() || i.row() >= gorunen_.size())
    return {};
  const IletisimLogKaydi &k = gorunen_[i.row()];
  switch (rol) {
  case Qt::DisplayRole:
    return logTurEtiketi(k.tur, k.yon) + QStringLiteral(" · ") +
           (etiket(i.row()).isEmpty() ? k.cihazAd : etiket(i.row()));
  case EtiketRolu:
    return etiket(i.row());
  case AcikRolu:
    return acikMi(i.row());
  default:
    return {};
  }
}

// A full reset, as a new query can change any row. Open rows and loaded strips are not touched:
// they hang on record ids, so a record that comes back after a search is still open and needs no
// second load.
void ErisimLogModeli::kayitlariAyarla(QList<IletisimLogKaydi> kayitlar, const QString &sorgu) {
  beginResetModel();
  gorunen_ = erisim_gecmisi::suz(kayitlar, sorgu);
  endResetModel();
}

void ErisimLogModeli::etiketleriAyarla(QHash<QString, QString> etiketler) {
  etiketler_ = std::move(etiketler);
  // An empty list has no first or last index to report.
  if (!gorunen_.isEmpty())
    emit dataChanged(index(0), index(int(gorunen_.size()) - 1));
}

QString ErisimLogModeli::etiket(int satir) const { return etiketler_.value(gorunen_[satir].cihazAd); }

bool ErisimLogModeli::acikMi(int satir) const { return acik_.contains(gorunen_[satir].id); }

// A record without details has nothing to unfold, so it never enters `acik_`. `remove` reports
// whether the id was there, which makes the two calls a toggle. The row's height changes too, but
// this signal does not tell the view so; the caller emits `sizeHintChanged` for that.
void ErisimLogModeli::acKapa(int satir) {
  if (gorunen_[satir].detaylar.isEmpty())
    return;
  const QString id = gorunen_[satir].id;
  if (!acik_.remove(id))
    acik_.insert(id);
  emit dataChanged(index(satir), index(satir));
}

// Returns the strip once it is loaded and null while it is loading, so callers must handle null.
// The first call for a record starts the load; the model keeps the strip, and callers only borrow
// the pointer.
const ErisimLogModeli::Serit *ErisimLogModeli::serit(int satir) {
  const IletisimLogKaydi &k = gorunen_[satir];
  auto it = seritler_.find(k.id);
  if (it != seritler_.end())
    return (*it)->yuklendi ? it->get() : nullptr;
  auto s = std::make_shared<Serit>();
  // Stored before the load starts: measuring and painting ask again and again, and without this
  // entry each call would begin another load.
  seritler_.insert(k.id, s);
  QStringList anahtarlar;
  for (const ErisimDetay &d : k.detaylar)
    if (!d.uuid.isEmpty() && !anahtarlar.contains(d.uuid))
      anahtarlar << d.uuid;
  // With nothing to look up, the strip counts as loaded and empty, so the row reserves no space
  // and no task is started.
  if (anahtarlar.isEmpty() || !db_) {
    s->yuklendi = true;
    return s.get();
  }
  // The lambda captures nothing and takes all it needs as parameters, since these are copied into
  // the coroutine while the closure itself may be gone by the time it resumes. `ben` is tested
  // after both waits because the model can be destroyed in the meantime.
  arkaPlandaBaslat(
      [](QPointer<ErisimLogModeli> ben, Veritabani *db, std::shared_ptr<Serit> s, QStringList anahtarlar,
         QString id) -> QCoro::Task<void> {
        std::vector<Oge> ogeler;
        for (const QString &a : anahtarlar) {
          // Counts the items found, not the keys tried, so unknown or deleted items do not use up
          // the limit.
          if (int(ogeler.size()) >= kEnCokOge)
            break;
          auto oku = db->ogeler().ogeGetir(a);
          const std::optional<Oge> o = co_await oku;
          if (!ben)
            co_return;
          if (o && !o->silindi)
            ogeler.push_back(*o);
        }
        QStringList yollar;
        for (const Oge &o : ogeler)
          yollar << o.thumbnailYolu;
        // Reading and decoding files would block the list, so a worker does it on its own copy of
        // the paths.
        auto coz = isciyeVer([yollar] { return _coz(yollar, 96); });
        QList<QImage> resimler = co_await coz;
        if (!ben)
          co_return;
        s->ogeler = std::move(ogeler);
        s->resimler = std::move(resimler);
        // Set after the data and before the signals, whose handlers call `serit` again and must
        // get the finished strip.
        s->yuklendi = true;
        // The row is looked up anew by id, since a query or refresh may have moved the record
        // during the load. If it is filtered out now, no signal goes out and the strip simply
        // waits in the cache.
        for (int r = 0; r < ben->gorunen_.size(); ++r)
          if (ben->gorunen_[r].id == id) {
            // The first signal has the delegate announce a new height, the second has the row
            // painted again.
            emit ben->seritYuklendi(r);
            emit ben->dataChanged(ben->index(r), ben->index(r));
          }
      }(this, db_, s, anahtarlar, k.id),
      QStringLiteral("ErisimGecmisi"));
  return nullptr;
}

// ---- Delegate ----------------------------------------------------------------------------

ErisimLogCizici::ErisimLogCizici(ErisimLogModeli *model, QObject *ebeveyn)
    : QStyledItemDelegate(ebeveyn), model_(model) {
  // While a strip loads its row is measured without it; this makes the view ask for the size again
  // when the strip has arrived.
  connect(model, &ErisimLogModeli::seritYuklendi, this,
          [this](int satir) { emit sizeHintChanged(model_->index(satir)); });
}

// Zero while the strip is loading or empty. Otherwise the rows of tiles, the one-pixel gaps
// between them and 3 pixels above and below: 20 items at width 600 have an edge of 29 and (20 +
// 17) / 18 = 2 rows, so 2 * 29 + 1 + 6 = 65.
int ErisimLogCizici::seritYuksekligi(int satir, int genislik) const {
  const ErisimLogModeli::Serit *s = model_->serit(satir);
  if (!s || s->ogeler.empty())
    return 0;
  const int kenar = erisim_gecmisi::karoKenari(genislik - kSimgeAlani - kKenarBosluk);
  const int sira = (int(s->ogeler.size()) + 17) / 18;
  return sira * kenar + (sira - 1) + 6;
}

// Adds up the same blocks that `paint` draws, in the same order. A closed record with names and no
// strip is 10 + 40 + 20 + 8 = 78 pixels high. Measuring already asks for the strip, so it can
// start the load before the row is painted.
QSize ErisimLogCizici::sizeHint(const QStyleOptionViewItem &o, const QModelIndex &i) const {
  const IletisimLogKaydi &k = model_->kayit(i.row());
  int h = 10 + kSatirYuksekligi * 2;
  if (!erisim_gecmisi::adlarSatiri(k).isEmpty())
    h += kSatirYuksekligi;
  // The view may ask before it has a width; 600 then stands in, as the tile edge depends on it.
  const int genislik = o.rect.width() > 0 ? o.rect.width() : 600;
  h += seritYuksekligi(i.row(), genislik);
  if (model_->acikMi(i.row()))
    h += int(k.detaylar.size()) * kSatirYuksekligi;
  return {genislik, h + 8};
}

// Works downwards with `y`: title, names if there are any, summary, strip, then the details of an
// open row. Each block moves `y` by what `sizeHint` counted for it, or the row would overlap the
// next one. The painter is shared with the other rows, hence the save and restore.
void ErisimLogCizici::paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const {
  const IletisimLogKaydi &k = model_->kayit(i.row());
  const QRect r = o.rect;
  p->save();
  const QPalette &pal = o.palette;
  if (o.state & QStyle::State_MouseOver)
    p->fillRect(r, pal.color(QPalette::AlternateBase));
  const QColor renk = erisim_gecmisi::yonRengi(k.yon);
  const QIcon simge = QIcon::fromTheme(erisim_gecmisi::simgeAdi(k.tur, k.yon));
  const QRect simgeAlani(r.left() + kKenarBosluk, r.top() + 10, 24, 24);
  if (!simge.isNull()) {
    simge.paint(p, simgeAlani);
  } else {
    // The icon theme may lack the icon; a dot in the colour of the direction takes its place.
    p->setBrush(renk);
    p->setPen(Qt::NoPen);
    p->drawEllipse(simgeAlani.adjusted(4, 4, -4, -4));
  }
  const int x = r.left() + kSimgeAlani + kKenarBosluk;
  // Keeps 24 pixels free for the arrow, which is drawn only for records with details.
  const int genislik = r.right() - x - kKenarBosluk - (k.detaylar.isEmpty() ? 0 : 24);
  int y = r.top() + 6;
  QFont kalin = o.font;
  kalin.setBold(true);
  p->setFont(kalin);
  p->setPen(pal.color(QPalette::Text));
  const QString baslik = i.data(Qt::DisplayRole).toString();
  p->drawText(QRect(x, y, genislik, kSatirYuksekligi), Qt::AlignVCenter | Qt::AlignLeft,
              QFontMetrics(kalin).elidedText(baslik, Qt::ElideRight, genislik));
  y += kSatirYuksekligi;
  p->setFont(o.font);
  const QFontMetrics fm(o.font);
  p->setPen(pal.color(QPalette::PlaceholderText));
  const QString adlar = erisim_gecmisi::adlarSatiri(k);
  if (!adlar.isEmpty()) {
    p->drawText(QRect(x, y, genislik, kSatirYuksekligi), Qt::AlignVCenter | Qt::AlignLeft,
                fm.elidedText(adlar, Qt::ElideRight, genislik));
    y += kSatirYuksekligi;
  }
  p->drawText(QRect(x, y, genislik, kSatirYuksekligi), Qt::AlignVCenter | Qt::AlignLeft,
              fm.elidedText(erisim_gecmisi::ozetSatiri(k), Qt::ElideRight, genislik));
  y += kSatirYuksekligi;
  if (!k.detaylar.isEmpty()) {
    // The expand arrow: up while expanded.
    const bool acik = model_->acikMi(i.row());
    QStyleOption ok;
    ok.rect = QRect(r.right() - kKenarBosluk - 16, r.top() + 14, 16, 16);
    ok.palette = pal;
    QApplication::style()->drawPrimitive(acik ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &ok, p);
  }
  // A strip that is still loading draws nothing and takes no height, in agreement with
  // `seritYuksekligi`.
  if (const ErisimLogModeli::Serit *s = model_->serit(i.row()); s && !s->ogeler.empty()) {
    y += 3;
    const int kenar = erisim_gecmisi::karoKenari(r.width() - kSimgeAlani - kKenarBosluk);
    const QColor bos = pal.color(QPalette::Mid);
    for (int n = 0; n < int(s->ogeler.size()); ++n) {
      // The step is the edge plus the gap. With an edge of 29, tile 20 is in column 2 of the
      // second row, 60 pixels right of the first tile and 30 below it.
      const QRect karo(x + (n % 18) * (kenar + 1), y + (n / 18) * (kenar + 1), kenar, kenar);
      // An item without a picture keeps its place as a plain filled square, so the tile number
      // stays the item's index for `karoAt`.
      const QImage &resim = n < s->resimler.size() ? s->resimler[n] : QImage();
      if (resim.isNull()) {
        p->fillRect(karo, bos);
        continue;
      }
      // Filled: the middle square of the image.
      const int kisa = std::min(resim.width(), resim.height());
      // A 96 x 72 image gives a 72 pixel square that starts at x = 12, so the picture is cropped
      // and not stretched.
      const QRect kaynak((resim.width() - kisa) / 2, (resim.height() - kisa) / 2, kisa, kisa);
      p->drawImage(karo, resim, kaynak);
    }
    // The strip's height includes the 3 pixels already added above it.
    y += seritYuksekligi(i.row(), r.width()) - 3;
  }
  if (model_->acikMi(i.row())) {
    for (const ErisimDetay &d : k.detaylar) {
      QString sag = d.bilgi;
      if (d.boyut >= 1)
        sag += QStringLiteral(" · ") + boyutFormatla(d.boyut);
      // A pixel or two over the rounded advance, or the text elides though it fits.
      const int sagGenislik = std::min(fm.horizontalAdvance(sag) + 2, genislik / 2);
      p->setPen(pal.color(QPalette::Text));
      // The name gets what the right-hand text leaves, with a gap of 8 pixels. At a width of 400
      // and 82 for the right text, the name runs from 8 to 310 and the other starts at 318.
      p->drawText(QRect(x + 8, y, genislik - sagGenislik - 16, kSatirYuksekligi), Qt::AlignVCenter | Qt::AlignLeft,
                  fm.elidedText(d.ad, Qt::ElideRight, genislik - sagGenislik - 16));
      p->setPen(pal.color(QPalette::PlaceholderText));
      p->drawText(QRect(x + genislik - sagGenislik, y, sagGenislik, kSatirYuksekligi),
                  Qt::AlignVCenter | Qt::AlignRight, fm.elidedText(sag, Qt::ElideRight, sagGenislik));
      y += kSatirYuksekligi;
    }
  }
  p->setPen(pal.color(QPalette::Midlight));
  p->drawLine(r.bottomLeft(), r.bottomRight());
  p->restore();
}

// Finds the tile under a point in viewport coordinates, or -1 when the point is outside the tiles
// or the strip is not there yet. `alan` must be the row's current rectangle, since the tile edge
// follows from its width.
int ErisimLogCizici::karoAt(int satir, const QRect &alan, const QPoint &nokta) const {
  const ErisimLogModeli::Serit *s = model_->serit(satir);
  if (!s || s->ogeler.empty())
    return -1;
  const IletisimLogKaydi &k = model_->kayit(satir);
  const int x = alan.left() + kSimgeAlani + kKenarBosluk;
  // The top of the first tile as `paint` reaches it: 6 + 60 + 3 = 69 with a line of names, 49
  // without.
  const int y = alan.top() + 6 + kSatirYuksekligi * (erisim_gecmisi::adlarSatiri(k).isEmpty() ? 2 : 3) + 3;
  const int kenar = erisim_gecmisi::karoKenari(alan.width() - kSimgeAlani - kKenarBosluk);
  // Tested before dividing: integer division rounds towards zero, so a point just left of or above
  // the strip would otherwise land in the first column or row.
  if (nokta.x() < x || nokta.y() < y)
    return -1;
  // The gap belongs to the tile before it: with an edge of 29, offsets 0 to 29 are column 0 and
  // offset 65 is column 2.
  const int sutun = (nokta.x() - x) / (kenar + 1), sira = (nokta.y() - y) / (kenar + 1);
  const int n = sira * 18 + sutun;
  // The column test stops a click right of the last tile from counting as the first tile of the
  // next row. The other rejects the unused places of the last row and the area below the strip.
  return sutun < 18 && n < int(s->ogeler.size()) ? n : -1;
}

// ---- Screen ------------------------------------------------------------------------------

namespace {

// A counter box: the colour at alpha 28 with a border at alpha 90.
QWidget *_sayacKutu(const QColor &renk, const QString &simge, const QString &etiket, QLabel **deger) {
  auto *kutu = new QFrame;
  QColor dolgu = renk, kenar = renk;
  dolgu.setAlpha(28);
  kenar.setAlpha(90);
  // QLabel is a kind of QFrame, so without the second rule the labels inside would get the box's
  // fill and border too.
  kutu->setStyleSheet(QStringLiteral("QFrame{background:%1;border:1px solid %2;border-radius:8px}"
                                     "QLabel{background:transparent;border:none}")
                          .arg(dolgu.name(QColor::HexArgb), kenar.name(QColor::HexArgb)));
  auto *d = new QHBoxLayout(kutu);
  auto *s = new QLabel;
  s->setPixmap(QIcon::fromTheme(simge).pixmap(20, 20));
  d->addWidget(s);
  auto *metinler = new QVBoxLayout;
  auto *e = new QLabel(etiket);
  e->setStyleSheet(QStringLiteral("color:%1").arg(renk.name()));
  QFont kucuk = e->font();
  kucuk.setPointSizeF(kucuk.pointSizeF() * 0.85);
  e->setFont(kucuk);
  *deger = new QLabel;
  QFont kalin = (*deger)->font();
  kalin.setBold(true);
  (*deger)->setFont(kalin);
  metinler->addWidget(e);
  metinler->addWidget(*deger);
  d->addLayout(metinler, 1);
  return kutu;
}

// A count of zero or less, or one that formats to nothing, reads "0 KB", so the counter is never
// blank.
QString _bayt(qint64 b) {
  const QString s = boyutFormatla(b);
  return s.isEmpty() || b <= 0 ? QStringLiteral("0 KB") : s;
}

} // namespace

// A null `log` or `kuyruk` means the shared instance. `db` may be null as well: the list then
// works without user labels and thumbnails. The model, the list and the empty text must exist
// before the subscriptions and the first fill at the end, which use them.
ErisimGecmisiEkrani::ErisimGecmisiEkrani(Veritabani *db, QWidget *ust, IletisimLogServisi *log, AktarimKuyrugu *kuyruk)
    : QWidget(ust), db_(db), log_(log ? log : &IletisimLogServisi::instance),
      kuyruk_(kuyruk ? kuyruk : &AktarimKuyrugu::ornek) {
  setObjectName(QStringLiteral("erisimGecmisiEkrani"));
  auto *kok = new QVBoxLayout(this);
  auto *baslik = new QLabel(AppL10n::t(QStringLiteral("rail_erisim_gecmisi")));
  QFont bf = baslik->font();
  bf.setBold(true);
  bf.setPointSizeF(bf.pointSizeF() * 1.4);
  baslik->setFont(bf);
  kok->addWidget(baslik);

  // The traffic counters and the refresh.
  auto *sayaclar = new QHBoxLayout;
  sayaclar->addWidget(_sayacKutu(QColor(0x19, 0x76, 0xD2), QStringLiteral("network-cellular"),
                                 AppL10n::t(QStringLiteral("erisim_mobil_veri")), &mobil_),
                      1);
  sayaclar->addWidget(
      _sayacKutu(QColor(0x2E, 0x7D, 0x32), QStringLiteral("network-wireless"), QStringLiteral("Wi-Fi"), &wifi_), 1);
  auto *yenile = new QToolButton;
  yenile->setObjectName(QStringLiteral("yenile"));
  yenile->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh"), style()->standardIcon(QStyle::SP_BrowserReload)));
  yenile->setToolTip(AppL10n::t(QStringLiteral("erisim_yenile")));
  connect(yenile, &QToolButton::clicked, this,
          [this] { arkaPlandaBaslat(log_->yenile(), QStringLiteral("ErisimGecmisi")); });
  sayaclar->addWidget(yenile);
  kok->addLayout(sayaclar);
  auto *cizgi = new QFrame;
  cizgi->setFrameShape(QFrame::HLine);
  cizgi->setFrameShadow(QFrame::Sunken);
  kok->addWidget(cizgi);

  // The live operations come with the internet file transfer; until then the block
  // takes no space.
  canli_ = new QWidget;
  canli_->setObjectName(QStringLiteral("canliIslemler"));
  canli_->hide();
  kok->addWidget(canli_);
  birKezYaz(QStringLiteral("ErisimGecmisi/canli"),
            QStringLiteral("ErisimGecmisi: internet dosya aktarımı yok → canlı işlemler boş."));

  // The queued transfers.
  aktarimlar_ = new QWidget;
  aktarimlar_->setObjectName(QStringLiteral("aktifAktarimlar"));
  auto *ad = new QVBoxLayout(aktarimlar_);
  ad->setContentsMargins(0, 0, 0, 0);
  auto *ustSatir = new QHBoxLayout;
  auto *siradaki = new QLabel(AppL10n::t(QStringLiteral("erisim_siradaki")));
  QFont kalin = siradaki->font();
  kalin.setBold(true);
  siradaki->setFont(kalin);
  ustSatir->addWidget(siradaki, 1);
  // Runs during construction only, so capturing the local layout by reference is fine; the action
  // itself is moved into the connection and lives with the button.
  const auto dugme = [&](const char *ad, const char *anahtar, const char *simge, std::function<void()> f) {
    auto *b = new QPushButton(QIcon::fromTheme(QLatin1String(simge)), AppL10n::t(QLatin1String(anahtar)));
    b->setObjectName(QLatin1String(ad));
    b->setFlat(true);
    connect(b, &QPushButton::clicked, this, std::move(f));
    ustSatir->addWidget(b);
  };
  // The three buttons act on the whole queue and do not touch the rows, which follow through the
  // listener on `isler`.
  dugme("duraklat", "erisim_duraklat", "media-playback-pause", [this] { kuyruk_->hepsiniDuraklat(); });
  dugme("wifideDevam", "erisim_wifide_devam", "network-wireless",
        [this] { arkaPlandaBaslat(kuyruk_->hepsiniWifiBekle(), QStringLiteral("ErisimGecmisi")); });
  dugme("durdur", "erisim_durdur", "media-playback-stop", [this] { kuyruk_->hepsiniDurdur(); });
  ad->addLayout(ustSatir);
  aktarimSatirlari_ = new QVBoxLayout;
  ad->addLayout(aktarimSatirlari_);
  kok->addWidget(aktarimlar_);

  arama_ = new QLineEdit;
  arama_->setObjectName(QStringLiteral("arama"));
  arama_->setPlaceholderText(AppL10n::t(QStringLiteral("erisim_ara_ipucu")));
  arama_->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
  arama_->setClearButtonEnabled(true);
  kok->addWidget(arama_);

  model_ = new ErisimLogModeli(db_, this);
  cizici_ = new ErisimLogCizici(model_, this);
  liste_ = new QListView;
  liste_->setObjectName(QStringLiteral("erisimListesi"));
  liste_->setModel(model_);
  liste_->setItemDelegate(cizici_);
  liste_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  liste_->setSelectionMode(QAbstractItemView::NoSelection);
  liste_->setMouseTracking(true);
  // Lays the rows out again on a resize, because the tile edge, and with it the row height,
  // depends on the width.
  liste_->setResizeMode(QListView::Adjust);
  // Mouse events of an item view arrive at its viewport, so the filter must sit there and not on
  // the list.
  liste_->viewport()->installEventFilter(this);
  kok->addWidget(liste_, 1);
  bos_ = new QLabel(AppL10n::t(QStringLiteral("erisim_kayit_yok")));
  bos_->setAlignment(Qt::AlignCenter);
  bos_->setStyleSheet(QStringLiteral("color:grey"));
  kok->addWidget(bos_, 1);

  connect(arama_, &QLineEdit::textChanged, this, [this](const QString &t) {
    // Brought into the form `suz` expects, so blanks around the text and capitals make no
    // difference.
    sorgu_ = t.trimmed().toLower();
    listeyiYenile();
  });
  abonelikler_.push_back(log_->kayitlar().dinle(this, [this](const auto &) { listeyiYenile(); }));
  abonelikler_.push_back(log_->mobilBayt().dinle(this, [this](const qint64 &b) { mobil_->setText(_bayt(b)); }));
  abonelikler_.push_back(log_->wifiBayt().dinle(this, [this](const qint64 &b) { wifi_->setText(_bayt(b)); }));
  abonelikler_.push_back(kuyruk_->isler().dinle(this, [this](const auto &) { aktarimlariYenile(); }));
  // The counters start from the values the service already holds; later changes come through the
  // listeners above.
  mobil_->setText(_bayt(log_->mobilBayt().deger()));
  wifi_->setText(_bayt(log_->wifiBayt().deger()));
  listeyiYenile();
  aktarimlariYenile();
  etiketleriYukle();
  // Started after the listeners are in place, so records that arrive through `kayitlar` reach the
  // list.
  arkaPlandaBaslat(log_->yukle(), QStringLiteral("ErisimGecmisi"));
}

ErisimGecmisiEkrani::~ErisimGecmisiEkrani() { *canli_ekran_ = false; }

// Exactly one of the list and the empty text is visible. An empty log and a search without a match
// look the same here.
void ErisimGecmisiEkrani::listeyiYenile() {
  model_->kayitlariAyarla(log_->kayitlar().deger(), sorgu_);
  const bool bos = model_->rowCount() == 0;
  liste_->setVisible(!bos);
  bos_->setVisible(bos);
}

void ErisimGecmisiEkrani::aktarimlariYenile() {
  // The rows are rebuilt from scratch at each change. A layout item does not own its widget, so
  // both are deleted.
  while (QLayoutItem *o = aktarimSatirlari_->takeAt(0)) {
    delete o->widget();
    delete o;
  }
  int n = 0;
  // Null entries and finished jobs get no row and do not count towards showing the block.
  for (const AktarimIsiPtr &is : kuyruk_->isler().deger().liste) {
    if (!is || is->bittiMi())
      continue;
    ++n;
    auto *satir = new QWidget;
    satir->setObjectName(QStringLiteral("aktarimSatiri"));
    auto *d = new QVBoxLayout(satir);
    d->setContentsMargins(0, 2, 0, 2);
    auto *metin = new QLabel;
    metin->setText(metin->fontMetrics().elidedText(erisim_gecmisi::aktarimSatiri(*is), Qt::ElideRight, 520));
    auto *cubuk = new QProgressBar;
    cubuk->setTextVisible(false);
    cubuk->setFixedHeight(5);
    cubuk->setRange(0, 1000);
    // A negative progress means that the fraction is unknown, and a range of 0 to 0 makes the bar
    // show a busy movement. Otherwise a running job at 0.425 sets 425 of 1000, and a job that is
    // not running stays at 0.
    if (is->durum == AktarimDurum::calisiyor && is->ilerleme < 0)
      cubuk->setRange(0, 0); // no fraction: it runs
    else
      cubuk->setValue(is->durum == AktarimDurum::calisiyor ? int(std::lround(is->ilerleme * 1000)) : 0);
    d->addWidget(metin);
    d->addWidget(cubuk);
    aktarimSatirlari_->addWidget(satir);
  }
  // Hides the heading and the queue buttons together with the rows when no job is open.
  aktarimlar_->setVisible(n > 0);
}

// Until the labels arrive, or if reading the devices fails, rows show the device name from the
// record. Without a database there is nothing to read.
void ErisimGecmisiEkrani::etiketleriYukle() {
  if (!db_)
    return;
  arkaPlandaBaslat(
      [](QPointer<ErisimGecmisiEkrani> ben, Veritabani *db) -> QCoro::Task<void> {
        std::vector<Cihaz> cihazlar;
        try {
          auto oku = db->cihazlar().tumCihazlar();
          cihazlar = co_await oku;
        } catch (const std::exception &) {
          co_return; // the labels stay as they were
        }
        // The screen may have been closed during the read; its model would be gone with it.
        if (ben)
          ben->model_->etiketleriAyarla(erisim_gecmisi::etiketler(cihazlar));
      }(this, db_),
      QStringLiteral("ErisimGecmisi"));
}

bool ErisimGecmisiEkrani::eventFilter(QObject *nesne, QEvent *olay) {
  if (nesne == liste_->viewport() && olay->type() == QEvent::MouseButtonRelease) {
    auto *f = static_cast<QMouseEvent *>(olay);
    const QModelIndex i = liste_->indexAt(f->position().toPoint());
    if (i.isValid()) {
      // `visualRect` and the event's position are both in viewport coordinates, as `karoAt` needs
      // them.
      const int karo = cizici_->karoAt(i.row(), liste_->visualRect(i), f->position().toPoint());
      if (karo >= 0) {
        // A tile number of 0 or more means the strip is loaded, so `serit` cannot return null
        // here. The handler gets all items of the strip and the index to start from.
        if (ogeAc)
          ogeAc(model_->serit(i.row())->ogeler, karo);
        else
          birKezYaz(QStringLiteral("ErisimGecmisi: medya görüntüleyici bağlanmadı → öğe açılmadı."));
      } else {
        model_->acKapa(i.row());
        // Opening or closing changes the height by 20 pixels for each detail; without this signal
        // the view would keep the old row size. It goes out for a record without details too,
        // whose size stays the same.
        emit cizici_->sizeHintChanged(i);
      }
      // A release on a row is used up here and does not go on to the list; one on the empty area
      // does.
      return true;
    }
  }
  return QWidget::eventFilter(nesne, olay);
}

} // namespace kavilo
