/*
 * Turns an item record and its EXIF tags into label/value rows and shows them in a rounded sheet.
 * The constructor adds the file rows at once; for an image with a local file it then starts a
 * worker read, whose result comes back through exifGoster, which adds the camera rows and the map
 * button. satirEkle both records a row and builds its widgets, and the hidden-or-shown placeholder
 * halka_ marks where late rows go and whether the ring is painted. The map button runs haritadaAc,
 * which hands a geo URI and a web address to a replaceable opener shared by the panels.
 */
#include "widgets/goruntuleyici/oge_bilgi_paneli.h"

#include "cekirdek/gorev.h"
#include "veritabani/oge_sorgulari.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/tema_renkleri.h"

#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrlQuery>

#include <charconv>
#include <cmath>

namespace kavilo {

namespace oge_bilgisi {

namespace {

// A missing tag and a blank one both come back as empty text, so callers need a single test.
QString _v(const ExifEtiketleri &e, const char *anahtar) {
  const auto it = e.constFind(QLatin1String(anahtar));
  return it == e.cend() ? QString() : it->metin.trimmed();
}

// Each further value counts for a sixtieth of the one before: 41/1, 30/1, 36/1 gives 41 + 0.5 +
// 0.01 = 41.51. A single zero denominator rejects the whole coordinate rather than giving a
// partial one.
std::optional<double> _koordinat(const ExifEtiketleri &e, const char *anahtar) {
  const auto it = e.constFind(QLatin1String(anahtar));
  if (it == e.cend() || !it->rasyonel || it->degerler.empty())
    return std::nullopt;
  double toplam = 0;
  double bolen = 1;
  for (const auto &[pay, payda] : it->degerler) {
    if (payda == 0)
      return std::nullopt;
    toplam += double(pay) / double(payda) / bolen;
    bolen *= 60;
  }
  return toplam;
}

// to_chars gives the shortest digits that read back as the same double, with a point in any
// locale. A whole number gets ".0" (41 becomes "41.0"); the letter tests keep the suffix off
// exponents, nan and inf.
QString _kisa(double v) {
  char tampon[64];
  const auto r = std::to_chars(tampon, tampon + sizeof tampon, v);
  QString s = QString::fromLatin1(tampon, static_cast<int>(r.ptr - tampon));
  if (!s.contains(u'.') && !s.contains(u'e') && !s.contains(u'n') && !s.contains(u'i'))
    s += QStringLiteral(".0");
  return s;
}

} // namespace

QString uzakYol(const Oge &oge, const QString &cihazAdi) {
  // The file name stands in when there is no relative path. Empty parts are skipped below, so an
  // empty folder leaves no leading separator.
  const QString ikinci = oge.goreliYol.isEmpty() ? oge.dosyaAdi : oge.goreliYol;
  QStringList parcalar;
  for (const QString &p : {oge.klasorYolu, ikinci})
    if (!p.isEmpty())
      parcalar << p;
  QString yol = parcalar.join(oge.klasorYolu.contains(u'\\') ? u'\\' : u'/');
  const QString ad = cihazAdi.trimmed();
  if (!ad.isEmpty())
    yol = ad + u'/' + yol;
  return yol;
}

std::vector<Satir> dosyaSatirlari(const Oge &oge, const QString &cihazAdi) {
  std::vector<Satir> r;
  const auto ekle = [&](const char *etiket, const QString &deger) {
    if (!deger.trimmed().isEmpty())
      r.emplace_back(QString::fromUtf8(etiket), deger);
  };
  // The last dot decides and stays in the value: "a.tar.gz" gives ".gz", and a name without a dot
  // gives no row.
  const int nokta = oge.dosyaAdi.lastIndexOf(u'.');
  ekle("Uzantı", nokta >= 0 ? oge.dosyaAdi.mid(nokta) : QString());
  ekle("Boyut", boyutFormatla(oge.boyut));
  ekle("Konum", oge.cihazId.isEmpty() ? OgeSorgulari::ogeTamYol(oge) : uzakYol(oge, cihazAdi));
  ekle("Tarih", oge.tarih.isValid() ? oge.tarih.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString());
  return r;
}

std::optional<std::pair<double, double>> gps(const ExifEtiketleri &e) {
  std::optional<double> enlem = _koordinat(e, "GPS GPSLatitude");
  std::optional<double> boylam = _koordinat(e, "GPS GPSLongitude");
  if (!enlem || !boylam)
    return std::nullopt;
  // The tag values carry no sign; the hemisphere comes from the Ref tags. A missing Ref leaves the
  // coordinate positive.
  if (_v(e, "GPS GPSLatitudeRef").toUpper() == QLatin1String("S"))
    enlem = -*enlem;
  if (_v(e, "GPS GPSLongitudeRef").toUpper() == QLatin1String("W"))
    boylam = -*boylam;
  return std::pair{*enlem, *boylam};
}

std::vector<Satir> exifSatirlari(const ExifEtiketleri &e) {
  std::vector<Satir> r;
  const auto ekle = [&](const char *etiket, const QString &deger) {
    if (!deger.isEmpty())
      r.emplace_back(QString::fromUtf8(etiket), deger);
  };
  ekle("Çekim tarihi", _v(e, "EXIF DateTimeOriginal"));
  QStringList cihaz;
  // Either tag alone is enough for the row; with both, a space joins them.
  for (const char *a : {"Image Make", "Image Model"})
    if (const QString s = _v(e, a); !s.isEmpty())
      cihaz << s;
  ekle("Çekim cihazı", cihaz.join(u' '));
  ekle("Lens", _v(e, "EXIF LensModel"));
  const QString f = _v(e, "EXIF FNumber");
  // The prefix is added only to a real value, since a bare "f/" would pass the empty test in ekle
  // and show as a row.
  ekle("Diyafram", f.isEmpty() ? f : QStringLiteral("f/") + f);
  const QString sn = _v(e, "EXIF ExposureTime");
  ekle("Enstantane", sn.isEmpty() ? sn : sn + QStringLiteral(" sn"));
  ekle("ISO", _v(e, "EXIF ISOSpeedRatings"));
  ekle("Odak uzaklığı", _v(e, "EXIF FocalLength"));
  if (const auto g = gps(e))
    ekle("GPS", QString::number(g->first, 'f', 6) + QStringLiteral(", ") + QString::number(g->second, 'f', 6));
  return r;
}

QString haritaUrisi(double enlem, double boylam) {
  const QString nokta = _kisa(enlem) + u',' + _kisa(boylam);
  return QStringLiteral("geo:") + nokta + QStringLiteral("?q=") + nokta;
}

QUrl haritaWebAdresi(double enlem, double boylam) {
  QUrl u(QStringLiteral("https://www.openstreetmap.org/"));
  QUrlQuery q;
  // mlat and mlon place the marker, while the fragment centres the map on the same point at zoom
  // 16.
  q.addQueryItem(QStringLiteral("mlat"), _kisa(enlem));
  q.addQueryItem(QStringLiteral("mlon"), _kisa(boylam));
  u.setQuery(q);
  u.setFragment(QStringLiteral("map=16/") + _kisa(enlem) + u'/' + _kisa(boylam));
  return u;
}

} // namespace oge_bilgisi

namespace {

// Metadata lies at the start of every container this reads; a larger file is cut.
constexpr qint64 kEnFazlaBayt = 32LL << 20;

// One opener for the whole process, created on first use. While it is empty, haritadaAc takes the
// default route.
std::function<void(const QString &, const QUrl &)> &_haritaAcici() {
  static std::function<void(const QString &, const QUrl &)> f;
  return f;
}

// "geo:" goes to the program registered for it; with none, the browser shows the point.
// The URI holds the two numbers only, and no shell runs: xdg-mime is asked directly.
void _varsayilanHaritaAc(const QString &geo, const QUrl &web) {
  // The process has no parent, so the query outlives a closed panel; the handlers below delete it.
  auto *p = new QProcess;
  QObject::connect(p, &QProcess::finished, p, [p, geo, web](int kod, QProcess::ExitStatus) {
    // Both the exit code and the output are checked: a handler counts as registered only when its
    // name was printed. If opening "geo:" then fails, the web address is still tried.
    const bool var = kod == 0 && !p->readAllStandardOutput().trimmed().isEmpty();
    if (!var || !QDesktopServices::openUrl(QUrl(geo)))
      QDesktopServices::openUrl(web);
    p->deleteLater();
  });
  // A process that never started emits no finished signal, so the fallback and the deletion happen
  // here. Other errors are left alone, or the page could open twice.
  QObject::connect(p, &QProcess::errorOccurred, p, [p, web](QProcess::ProcessError h) {
    if (h == QProcess::FailedToStart) {
      QDesktopServices::openUrl(web);
      p->deleteLater();
    }
  });
  p->start(QStringLiteral("xdg-mime"),
           {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/geo")});
}

// A one-line label that keeps the full text in tam_ and shows as much as fits, cut in the middle
// so that the start and the end (a file's extension) stay readable.
class KisaltilanEtiket : public QLabel {
public:
  KisaltilanEtiket(QString metin, QWidget *ust) : QLabel(ust), tam_(std::move(metin)) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setToolTip(tam_.size() > 60 ? tam_.left(2000) : QString());
    setMinimumWidth(20);
    // The text's own width is ignored by the layout, so a long path cannot widen the sheet, and
    // setText during a resize does not feed back into the width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(tam_);
  }

protected:
  void resizeEvent(QResizeEvent *olay) override {
    QLabel::resizeEvent(olay);
    // Elided from the full text, not from the text shown, so a wider label gets its characters
    // back.
    setText(fontMetrics().elidedText(tam_, Qt::ElideMiddle, std::max(20, width())));
  }

private:
  QString tam_;
};

} // namespace

// Takes effect for panels already open too; an empty function brings back the default.
void OgeBilgiPaneli::haritaAciciAyarla(std::function<void(const QString &, const QUrl &)> acici) {
  _haritaAcici() = std::move(acici);
}

OgeBilgiPaneli::OgeBilgiPaneli(Oge oge, QString cihazAdi, std::function<void()> onKapat, QWidget *ust)
    : QWidget(ust), oge_(std::move(oge)), cihazAdi_(std::move(cihazAdi)), onKapat_(std::move(onKapat)) {
  setAttribute(Qt::WA_StyledBackground, false);
  auto *dis = new QVBoxLayout(this);
  dis->setContentsMargins(0, 12, 0, 0);
  auto *alan = new QScrollArea(this);
  alan->setFrameShape(QFrame::NoFrame);
  alan->setWidgetResizable(true);
  alan->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area stays unfilled so that the rounded surface from paintEvent shows through.
  alan->viewport()->setAutoFillBackground(false);
  auto *icerik = new QWidget(alan);
  icerik->setAutoFillBackground(false);
  govde_ = new QVBoxLayout(icerik);
  govde_->setContentsMargins(16, 0, 16, 16);
  govde_->setSpacing(0);
  alan->setWidget(icerik);
  dis->addWidget(alan);

  auto *baslik = new QHBoxLayout;
  auto *ad = new KisaltilanEtiket(oge_.dosyaAdi, icerik);
  QFont f = ad->font();
  f.setPixelSize(14);
  f.setWeight(QFont::Bold);
  ad->setFont(f);
  baslik->addWidget(ad, 1);
  auto *kapat = new QToolButton(icerik);
  kapat->setObjectName(QStringLiteral("bilgiKapat"));
  kapat->setAutoRaise(true);
  temaliSimge(kapat, Simge::kapat, 18, temaRengi(&RenkSemasi::onSurface));
  connect(kapat, &QToolButton::clicked, this, [this] {
    if (onKapat_)
      onKapat_();
  });
  baslik->addWidget(kapat);
  govde_->addLayout(baslik);
  govde_->addSpacing(4);
  for (const auto &[etiket, deger] : oge_bilgisi::dosyaSatirlari(oge_, cihazAdi_))
    satirEkle(etiket, deger);

  std::optional<QString> yol;
  if (oge_.tur == QLatin1String("resim"))
    yol = OgeSorgulari::yerelDosyaYolu(oge_);
  // With nothing to read, okundu() is true as soon as the constructor ends and okumaBitti is never
  // emitted; a caller has to check the former before waiting for the latter.
  if (!yol) {
    okundu_ = true;
    govde_->addStretch(1);
    return;
  }
  // An empty widget that reserves the ring's space and marks the insertion point; paintEvent draws
  // the ring over its area.
  halka_ = new QWidget(icerik);
  halka_->setFixedSize(16, 24);
  govde_->addWidget(halka_);
  govde_->addStretch(1);
  QPointer<OgeBilgiPaneli> ben(this);
  // The lambda takes parameters instead of captures: they are copied into the coroutine's frame,
  // while captures would die with this local closure when the constructor returns.
  auto oku = [](QPointer<OgeBilgiPaneli> ben, QString yol) -> QCoro::Task<void> {
    auto is = isciyeVer([yol]() -> std::optional<ExifEtiketleri> {
      QFile dosya(yol);
      // A file that cannot be opened gives no tags, but exifGoster still runs and ends the reading
      // state.
      if (!dosya.open(QIODevice::ReadOnly))
        return std::nullopt;
      return exifEtiketleriOku(dosya.read(kEnFazlaBayt));
    });
    std::optional<ExifEtiketleri> e = co_await std::move(is);
    // The panel may have been deleted during the read; the pointer is then null and the result is
    // dropped.
    if (ben)
      ben->exifGoster(e);
  };
  arkaPlandaBaslat(oku(ben, *yol), QStringLiteral("OgeBilgiPaneli"));
}

OgeBilgiPaneli::~OgeBilgiPaneli() = default;

std::vector<oge_bilgisi::Satir> OgeBilgiPaneli::satirlar() const { return satirlar_; }

void OgeBilgiPaneli::satirEkle(const QString &etiket, const QString &deger) {
  if (deger.trimmed().isEmpty())
    return;
  satirlar_.emplace_back(etiket, deger);
  auto *satir = new QHBoxLayout;
  satir->setContentsMargins(0, 3, 0, 3);
  auto *e = new QLabel(etiket);
  e->setTextFormat(Qt::PlainText);
  e->setFixedWidth(92);
  e->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont fe = e->font();
  fe.setPixelSize(12);
  fe.setWeight(QFont::DemiBold);
  e->setFont(fe);
  QPalette pe = e->palette();
  pe.setColor(QPalette::WindowText, widgets::yuzeyUstuIkincil(widgets::tema()));
  e->setPalette(pe);
  // Created without a parent: inserting the row into govde_ below gives both labels theirs.
  auto *d = new KisaltilanEtiket(deger, nullptr);
  QFont fd = d->font();
  fd.setPixelSize(12);
  d->setFont(fd);
  satir->addWidget(e, 0, Qt::AlignTop);
  satir->addWidget(d, 1);
  // File rows are added before halka_ exists and go to the end; camera rows go just above it,
  // which keeps them in order and ahead of the stretch.
  const int konum = halka_ ? govde_->indexOf(halka_) : govde_->count();
  govde_->insertLayout(konum, satir);
}

// Runs once, after the worker's read, and needs halka_ to exist. No tags, or an empty set, adds no
// rows but still ends the reading state.
void OgeBilgiPaneli::exifGoster(const std::optional<ExifEtiketleri> &etiketler) {
  okundu_ = true;
  if (etiketler && !etiketler->isEmpty()) {
    gps_ = oge_bilgisi::gps(*etiketler);
    for (const auto &[etiket, deger] : oge_bilgisi::exifSatirlari(*etiketler))
      satirEkle(etiket, deger);
    if (gps_) {
      auto *satir = new QHBoxLayout;
      // The left margin equals the fixed label width in satirEkle, so the button starts under the
      // values.
      satir->setContentsMargins(92, 2, 0, 3);
      auto *b = new QPushButton(QStringLiteral("Haritada Aç"));
      b->setObjectName(QStringLiteral("haritadaAc"));
      b->setFlat(false);
      temaliSimge(b, Simge::kure, 14, temaRengi(&RenkSemasi::primary));
      connect(b, &QPushButton::clicked, this, &OgeBilgiPaneli::haritadaAc);
      satir->addWidget(b, 0, Qt::AlignLeft);
      satir->addStretch(1);
      govde_->insertLayout(govde_->indexOf(halka_), satir);
    }
  }
  // Hidden rather than deleted, because paintEvent still tests it. The panel paints the ring
  // itself, hence the update; the signal comes last, when rows and gps_ are in place.
  halka_->hide();
  update();
  emit okumaBitti();
}

void OgeBilgiPaneli::haritadaAc() {
  // Public, so it can be called before the tags are read or for a photo without a position; it
  // then does nothing.
  if (!gps_)
    return;
  const QString geo = oge_bilgisi::haritaUrisi(gps_->first, gps_->second);
  const QUrl web = oge_bilgisi::haritaWebAdresi(gps_->first, gps_->second);
  if (_haritaAcici())
    _haritaAcici()(geo, web);
  else
    _varsayilanHaritaAc(geo, web);
}

void OgeBilgiPaneli::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath yol;
  const QRectF r = rect();
  // The shape runs 24 px past the bottom edge, more than the 20 px radius, so only the top corners
  // look round.
  yol.addRoundedRect(r.adjusted(0, 0, 0, 24), 20, 20);
  p.fillPath(yol, widgets::tema().renkler.surface);
  if (halka_ && halka_->isVisible()) {
    // The reading ring: 16 px, stroke 2.
    const QRect h = halka_->geometry().translated(halka_->parentWidget()->mapTo(this, QPoint(0, 0)));
    QPen kalem(widgets::tema().renkler.primary, 2);
    p.setPen(kalem);
    // Angles are in sixteenths of a degree: the arc starts at the top and runs 270 degrees
    // counterclockwise, leaving the upper right quarter open. With half the 2 px stroke on each
    // side, the 14 px box fills 16 px.
    p.drawArc(QRectF(h.left() + 1, h.top() + 9, 14, 14), 90 * 16, 270 * 16);
  }
}

void OgeBilgiPaneli::mousePressEvent(QMouseEvent *olay) {
  basY_ = olay->position().y();
  QWidget::mousePressEvent(olay);
}

void OgeBilgiPaneli::mouseMoveEvent(QMouseEvent *olay) {
  // Clearing the start point limits the signal to one per press. Pressed at y = 100, 108 is not
  // enough and 109 is.
  if (basY_ && olay->position().y() - *basY_ > 8) {
    basY_.reset();
    emit asagiSuruklendi();
  }
  QWidget::mouseMoveEvent(olay);
}

} // namespace kavilo
