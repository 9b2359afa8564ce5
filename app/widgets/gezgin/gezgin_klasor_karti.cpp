/*
 * Shows the contents of a folder, or of a given list of files, as a small grid inside a card.
 * yukle passes gezginOnizlemesiTopla to isciyeVer and awaits the result in a coroutine; uygula
 * then hands the entries to the grid and the counts to kart_. nesil_ ties an answer to its
 * request, so a newer yukle makes an older result void. The outer widget paints the shadow and
 * leaves sizing and the rest of the drawing to kart_, which it stretches over its whole area.
 */
#include "widgets/gezgin/gezgin_klasor_karti.h"

#include "cekirdek/gorev.h"
#include "indeks/dosya_turleri.h"
#include "tema/sakin_yuzey.h"
#include "widgets/cizim_yardimcilari.h"
#include "widgets/klasor_karti.h"
#include "widgets/oge_cizim_araclari.h"
#include "widgets/tema_renkleri.h"
#include "widgets/thumbnail/dokuman_thumbnail.h"
#include "widgets/thumbnail/dosya_onizleme.h"
#include "widgets/thumbnail/dosya_turu_rozeti.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <filesystem>

namespace kavilo {

namespace {

// Three full rows of the grid's five columns.
constexpr int kEnFazla = 15;
constexpr qreal kKutuYaricapi = 20;

} // namespace

// A file list takes precedence over the folder, and with neither the result is empty. toplam
// counts what was found before the cut: 4 folders and 20 files give 24, with the 4 folders and the
// 11 newest files as entries.
GezginOnizlemesi gezginOnizlemesiTopla(const std::optional<QString> &klasorYolu,
                                       const std::optional<QStringList> &dosyalar) {
  GezginOnizlemesi o;
  std::vector<GezginGirdisi> hepsi;
  // The list keeps its given order; paths that are missing or are not files drop out and are not
  // counted.
  if (dosyalar) {
    for (const QString &y : *dosyalar)
      if (QFileInfo(y).isFile())
        hepsi.push_back({false, y});
  } else if (klasorYolu) {
    namespace fs = std::filesystem;
    std::vector<std::pair<QString, QString>> klasorler; // lower-case name, path
    std::vector<std::pair<fs::file_time_type, QString>> dosyaListesi;
    std::error_code ec;
    // The path is converted to the file system's encoding and names are converted back on the way
    // out. The error_code overloads report a failure without throwing, and a folder that cannot be
    // opened gives an empty preview.
    fs::directory_iterator it(fs::path(QFile::encodeName(*klasorYolu).toStdString()), ec), son;
    if (ec)
      return o;
    for (; it != son; it.increment(ec)) {
      if (ec)
        return o; // a read failure leaves the preview empty
      const QString ad = QFile::decodeName(QByteArray::fromStdString(it->path().filename().string()));
      if (ad.startsWith(u'.'))
        continue;
      // A separate error code, so that one entry that cannot be examined is skipped without
      // touching the iteration's own.
      std::error_code e2;
      // Looks at the entry itself and not at a link's target, so symbolic links are neither
      // folders nor files here and are left out.
      const fs::file_status st = it->symlink_status(e2);
      if (e2)
        continue;
      const QString yol = QFile::decodeName(QByteArray::fromStdString(it->path().string()));
      if (fs::is_directory(st)) {
        klasorler.emplace_back(ad.toLower(), yol);
      } else if (fs::is_regular_file(st)) {
        const fs::file_time_type t = fs::last_write_time(it->path(), e2);
        // A file whose time cannot be read gets the smallest time and so sorts after the dated
        // ones.
        dosyaListesi.emplace_back(e2 ? fs::file_time_type::min() : t, yol);
      }
    }
    // Folders go by name regardless of case, and equal names are then ordered by path. Files go
    // newest first, and those with the same time keep the order in which they were read.
    std::sort(klasorler.begin(), klasorler.end());
    std::stable_sort(dosyaListesi.begin(), dosyaListesi.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    for (auto &k : klasorler)
      hepsi.push_back({true, std::move(k.second)});
    for (auto &d : dosyaListesi)
      hepsi.push_back({false, std::move(d.second)});
  }
  // Taken before the list is shortened, so the card can state the full number.
  o.toplam = static_cast<int>(hepsi.size());
  if (hepsi.size() > kEnFazla)
    hepsi.resize(kEnFazla);
  o.girdiler = std::move(hepsi);
  return o;
}

// The badge over a file cell (the preview's fallback view is a child, so the badge
// needs a layer of its own above it).
class RozetKatmani final : public QWidget {
public:
  RozetKatmani(QString ad, QWidget *ust) : QWidget(ust), ad_(std::move(ad)) {
    // Mouse events pass through to the preview beneath, which the layer covers completely.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    dosyaTuruRozetiCiz(p, QPointF(width() - 2, height() - 2), ad_);
  }

private:
  QString ad_;
};

// The preview grid: 5 columns, square cells, 4 at the sides, 3 between columns and 2
// between rows. Folder cells are painted; file cells are previews of their own.
class GezginOnizlemeIzgarasi final : public QWidget {
public:
  explicit GezginOnizlemeIzgarasi(QWidget *ust) : QWidget(ust) {}

  // dosyaHucreleri_ keeps one slot per entry, null for a folder, so that an index means the same
  // cell here, in girdiler_ and in hucreler().
  void girdilerAyarla(const std::vector<GezginGirdisi> &g) {
    // Deleting a container also deletes the preview and the badge, which are its children; the
    // null slots are harmless to delete.
    for (QWidget *w : dosyaHucreleri_)
      delete w;
    dosyaHucreleri_.clear();
    girdiler_ = g;
    for (const GezginGirdisi &e : girdiler_) {
      if (e.klasor) {
        dosyaHucreleri_.push_back(nullptr);
        continue;
      }
      auto *kap = new widgets::YuvarlakKap(6, this);
      const QString ad = QFileInfo(e.yol).fileName();
      // A path for which turBul finds no type is previewed as a document.
      auto *onizleme = new DosyaOnizleme(e.yol, DosyaTurleri::turBul(e.yol).value_or(QStringLiteral("dokuman")),
                                         new DokumanThumbnail(ad, false), kap);
      onizleme->setObjectName(e.yol);
      auto *rozet = new RozetKatmani(ad, kap);
      // The container has no fields for its two children, so yerlestir finds them again through
      // these properties.
      kap->setProperty("onizleme", QVariant::fromValue<QObject *>(onizleme));
      kap->setProperty("rozet", QVariant::fromValue<QObject *>(rozet));
      // Needed because the grid may already be visible. The children were added before this and
      // appear with the container.
      kap->show();
      dosyaHucreleri_.push_back(kap);
    }
    // The new cells have no geometry yet, and no resize event comes while the grid keeps its size.
    yerlestir();
    update();
  }

protected:
  void resizeEvent(QResizeEvent *) override { yerlestir(); }

  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tema &t = widgets::tema();
    const std::vector<QRectF> h = hucreler();
    for (std::size_t i = 0; i < h.size(); ++i) {
      if (!girdiler_[i].klasor)
        continue;
      const QRectF r = h[i];
      p.setPen(QPen(widgets::opakligiyla(t.renkler.outlineVariant, 0.5), 1));
      p.setBrush(widgets::yuksekYuzey(t));
      // The half pixel puts the 1 px outline on whole pixels and inside the cell.
      p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
      const QRectF ic = r.adjusted(2, 3, -2, -2);
      QFont f = t.metinler.labelSmall.font();
      f.setPointSizeF(-1);
      f.setPixelSize(9);
      f.setWeight(QFont::DemiBold);
      const QStringList satirlar = satirlaraSigdir(QFileInfo(girdiler_[i].yol).fileName(), f, ic.width(), 2);
      const qreal sh = QFontMetricsF(f).height() * 1.05;
      p.setFont(f);
      p.setPen(t.renkler.onSurface);
      for (int s = 0; s < satirlar.size(); ++s)
        p.drawText(QRectF(ic.left(), ic.top() + s * sh, ic.width(), sh), Qt::AlignCenter, satirlar[s]);
      // The icon gets the height the name's lines leave over, as a centred square, and is dropped
      // when 2 px or less remain.
      const QRectF ikon = ic.adjusted(0, satirlar.size() * sh, 0, 0);
      const qreal k = std::min(ikon.width(), ikon.height());
      if (k > 2)
        simgeCiz(p, Simge::klasor, QRectF(ikon.center().x() - k / 2, ikon.center().y() - k / 2, k, k),
                 t.renkler.primary);
    }
  }

private:
  std::vector<QRectF> hucreler() const {
    std::vector<QRectF> s;
    // A width of 220 gives (220 − 8 − 12) / 5 = 40 per cell; entry 7 is then in column 2 of row 1,
    // at x = 4 + 2 × 43 = 90 and y = 42. Up to a width of 20 the cells have size 0.
    const qreal w = std::max<qreal>(0, (width() - 8 - 4 * 3) / 5.0);
    for (int i = 0; i < static_cast<int>(girdiler_.size()); ++i)
      s.emplace_back(4 + (i % 5) * (w + 3), (i / 5) * (w + 2), w, w);
    return s;
  }
  void yerlestir() {
    const std::vector<QRectF> h = hucreler();
    for (std::size_t i = 0; i < dosyaHucreleri_.size() && i < h.size(); ++i)
      if (QWidget *kap = dosyaHucreleri_[i]) {
        // Rounds outwards to whole pixels, so the widget covers the full fractional cell.
        kap->setGeometry(h[i].toAlignedRect());
        for (const char *ad : {"onizleme", "rozet"})
          if (auto *w = qobject_cast<QWidget *>(kap->property(ad).value<QObject *>()))
            w->setGeometry(kap->rect());
        if (auto *r = qobject_cast<QWidget *>(kap->property("rozet").value<QObject *>()))
          r->raise();
      }
  }

  std::vector<GezginGirdisi> girdiler_;
  std::vector<QWidget *> dosyaHucreleri_;
};

GezginKlasorKarti::GezginKlasorKarti(QString baslik, Simge ikon, QString kartAnahtari,
                                     std::optional<QString> klasorYolu, std::optional<QStringList> dosyalar,
                                     std::function<void()> dokununca, std::vector<QWidget *> ekler, bool dikey,
                                     QWidget *ust)
    : QWidget(ust), klasorYolu_(std::move(klasorYolu)), dosyalar_(std::move(dosyalar)) {
  // Created without a parent and handed to kart_ below; the pointer is kept because uygula fills
  // the grid later.
  izgara_ = new GezginOnizlemeIzgarasi(nullptr);
  KlasorKartiAyari a;
  a.baslik = std::move(baslik);
  a.ikon = ikon;
  a.kartAnahtari = kartAnahtari;
  a.renk = kategoriTonu(widgets::tema().renkler.primary, QStringLiteral("son"));
  // The card shows a count of 0 until the first result arrives.
  a.adet = 0;
  a.dogalYukseklik = dikey;
  kart_ = new KlasorKarti(std::move(a), izgara_, std::move(dokununca), this);
  kart_->eklerAyarla(std::move(ekler));
  setObjectName(kartAnahtari);
  QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  // Comes last because uygula needs both the grid and the card.
  yukle();
}

// The title and the icon are applied on each call, but the contents are read again only when their
// source differs. A missing list and an empty one count as different, and so does another order of
// the same files.
void GezginKlasorKarti::ayarla(QString baslik, Simge ikon, std::optional<QString> klasorYolu,
                               std::optional<QStringList> dosyalar) {
  KlasorKartiAyari a = kart_->ayar();
  a.baslik = std::move(baslik);
  a.ikon = ikon;
  kart_->ayarla(std::move(a));
  const auto birlesik = [](const std::optional<QStringList> &l) {
    return l ? std::optional<QString>(l->join(u'|')) : std::nullopt;
  };
  if (klasorYolu == klasorYolu_ && birlesik(dosyalar) == birlesik(dosyalar_))
    return;
  klasorYolu_ = std::move(klasorYolu);
  dosyalar_ = std::move(dosyalar);
  yukle();
}

void GezginKlasorKarti::yukle() {
  ++okuma_;
  const quint64 nesil = ++nesil_;
  // The lambda captures nothing and takes all it needs as parameters. A coroutine copies its
  // parameters into its frame, while captures would be gone with the closure when yukle returns.
  auto is = [](QPointer<GezginKlasorKarti> ben, std::optional<QString> klasor, std::optional<QStringList> dosyalar,
               quint64 nesil) -> QCoro::Task<void> {
    auto okuma = isciyeVer([klasor, dosyalar] { return gezginOnizlemesiTopla(klasor, dosyalar); });
    GezginOnizlemesi o = co_await std::move(okuma);
    // The card may have been deleted during the wait, so the pointer is tested before nesil_ is
    // read. If request 5 starts while 4 is still being read, the answer to 4 finds 5 here and is
    // dropped.
    if (!ben || ben->nesil_ != nesil)
      co_return;
    ben->uygula(std::move(o));
  };
  arkaPlandaBaslat(is(QPointer<GezginKlasorKarti>(this), klasorYolu_, dosyalar_, nesil),
                   QStringLiteral("GezginKlasorKarti"));
}

void GezginKlasorKarti::uygula(GezginOnizlemesi o) {
  girdiler_ = std::move(o.girdiler);
  toplam_ = o.toplam;
  izgara_->girdilerAyarla(girdiler_);
  KlasorKartiAyari a = kart_->ayar();
  // adet is the number found and ogeSayisi the number of cells: 24 and 15 for a folder of 24
  // entries.
  a.adet = toplam_;
  a.ogeSayisi = static_cast<int>(girdiler_.size());
  kart_->ayarla(std::move(a));
  // The number of rows may have changed, so a surrounding layout has to ask for the height again.
  // The signal follows once the new state is in place.
  updateGeometry();
  emit yuklendi();
}

// No layout holds kart_, so the size questions are passed on by hand and resizeEvent gives the
// card its geometry.
bool GezginKlasorKarti::hasHeightForWidth() const { return kart_->hasHeightForWidth(); }

int GezginKlasorKarti::heightForWidth(int genislik) const { return kart_->heightForWidth(genislik); }

QSize GezginKlasorKarti::sizeHint() const { return kart_->sizeHint(); }

void GezginKlasorKarti::resizeEvent(QResizeEvent *) { kart_->setGeometry(rect()); }

void GezginKlasorKarti::paintEvent(QPaintEvent *) {
  // The card's own box, shadowed more deeply than the other cards.
  QPainter p(this);
  const bool koyu = widgets::tema().koyu();
  // The shadow is stronger on a dark theme: an alpha of 128 against 46 on a light one.
  widgets::golgeCiz(p, QRectF(rect()).adjusted(1, 1, -1, -1), kKutuYaricapi,
                    {QColor(0, 0, 0, qRound(255 * (koyu ? 0.5 : 0.18))), QPointF(0, 4), 9, 0});
}

} // namespace kavilo
