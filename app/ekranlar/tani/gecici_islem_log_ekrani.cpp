/*
 * Shows the operation log as a filtered list that a single delegate paints. A new record, typed
 * search text, a level chip and the detail toggle all end in tazele, which filters the service's
 * records again, resets the model and swaps the list for a text when nothing is left. The model
 * and the delegate hold no records of their own: both read the screen's filtered list by row and
 * ask the screen which rows are open. Starting, stopping and clearing only call the service, and
 * the screen follows through two subscriptions made at the end of the constructor.
 */
#include "ekranlar/tani/gecici_islem_log_ekrani.h"

#include "cekirdek/gorev.h"
#include "ekranlar/ekran_cubugu.h"
#include "servisler/log/gecici_islem_log_servisi.h"
#include "servisler/log/islem_log_raporu.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/tani/gecici_islem_log_aktar_yardimcisi.h"

#include <QAbstractListModel>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

struct SeviyeGorunumu {
  IslemLogSeviye seviye;
  const char16_t *cip;
  QRgb renk;
};
// The table drives the chip row, the chip states and the row colours alike. The chip text is also
// the key in `cipler_` and part of the object name, and ciplerTazele relies on each entry here
// having its chip. The order is that of the chips, after "Tümü".
constexpr SeviyeGorunumu kSeviyeler[] = {
    {IslemLogSeviye::hata, u"Hata", 0xFFE53935},   {IslemLogSeviye::uyari, u"Uyarı", 0xFFFB8C00},
    {IslemLogSeviye::bilgi, u"Bilgi", 0xFF1E88E5}, {IslemLogSeviye::islem, u"İşlem", 0xFF00897B},
    {IslemLogSeviye::performans, u"Perf", 0xFF5E35B1},
};

QColor _renk(IslemLogSeviye s) {
  for (const auto &g : kSeviyeler)
    if (g.seviye == s)
      return QColor::fromRgba(g.renk);
  // A level without an entry in the table still paints, in gray.
  return Qt::gray;
}

// Records labelled "ekran" or "buton" stand apart: yerlesim gives them a gap above and up to 4
// message lines in the short view, paint adds a line along the top and the heavier font. Both ask
// here, or the measured height and the drawing would disagree.
bool _ayri(const IslemLogKaydi &k) { return k.etiket == u"ekran"_s || k.etiket == u"buton"_s; }

// The lines of `metin` laid out `genislik` wide, at most `enFazla`, the last one elided
// when text is left over.
QStringList _satirlar(const QString &metin, const QFont &yazi, int genislik, int enFazla) {
  // Paragraphs are wrapped one by one until `enFazla` lines exist. With enFazla 2 and three
  // paragraphs a, b and c, "a" fills the first line; at "b" the list holds one line, 1 + 1 equals
  // 2, so the rest is joined to "b c", elided to the width, and the outer loop stops.
  QStringList l;
  const QFontMetrics fm(yazi);
  const QStringList paragraflar = metin.split(u'\n');
  for (qsizetype p = 0; p < paragraflar.size() && l.size() < enFazla; ++p) {
    QTextLayout d(paragraflar[p], yazi);
    d.beginLayout();
    for (;;) {
      QTextLine s = d.createLine();
      if (!s.isValid())
        break;
      // A line's length is known only once its width is set, so this comes before textLength and
      // before the next createLine.
      s.setLineWidth(genislik);
      if (l.size() + 1 == enFazla) {
        // The last line takes the rest, elided.
        const QString kalan = paragraflar[p].mid(s.textStart()) +
                              (p + 1 < paragraflar.size() ? u" "_s + paragraflar.mid(p + 1).join(u' ') : QString());
        l << fm.elidedText(kalan, Qt::ElideRight, genislik);
        break;
      }
      l << paragraflar[p].mid(s.textStart(), s.textLength());
    }
    d.endLayout();
    if (paragraflar[p].isEmpty() && l.size() < enFazla && l.isEmpty())
      l << QString();
  }
  return l;
}

} // namespace

// Row n is entry n of the screen's gorunenler(), read on demand, so a change of that list has to
// be followed by yenile.
class IslemLogModeli final : public QAbstractListModel {
public:
  explicit IslemLogModeli(GeciciIslemLogEkrani *e) : QAbstractListModel(e), e_(e) {}
  int rowCount(const QModelIndex &ust) const override { return ust.isValid() ? 0 : int(e_->gorunenler().size()); }
  QVariant data(const QModelIndex &i, int rol) const override {
    if (rol == Qt::DisplayRole && i.row() < e_->gorunenler().size())
      return e_->gorunenler()[i.row()].mesaj;
    return {};
  }
  // A full reset instead of row inserts and removals: a filter change can alter any number of
  // rows, and opening a row alters its height. The view then asks the delegate for the sizes
  // again, which the height cache keeps cheap.
  void yenile() {
    beginResetModel();
    endResetModel();
  }

private:
  GeciciIslemLogEkrani *e_;
};

// Paints one record: the level's bar, the header (icon dot, label, time, duration, the
// open indicator), the message and, when open, the extra data in a shaded box.
class IslemLogSatirCizici final : public QStyledItemDelegate {
public:
  // The fonts are made once with fixed pixel sizes, so yerlesim and paint measure and draw with
  // the same ones. `agir_` is copied after the size of `mesaj_` is set and differs from it only in
  // weight.
  explicit IslemLogSatirCizici(GeciciIslemLogEkrani *e) : QStyledItemDelegate(e), e_(e) {
    baslik_.setPixelSize(11);
    baslik_.setBold(true);
    mesaj_.setPixelSize(13);
    agir_ = mesaj_;
    agir_.setWeight(QFont::DemiBold);
    mono_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono_.setPixelSize(11);
  }

  // What one record takes up at a given width: its lines, already wrapped and elided, and the
  // total height. sizeHint keeps only the height, while paint draws the lines.
  struct Yerlesim {
    int ust = 0; // the gap above "ekran"/"buton" rows
    QStringList mesaj;
    QStringList ek;
    int yukseklik = 0;
  };

  // Measures what paint later draws, so the margins here have their twins there: 4 for the bar, 12
  // on either side of the text, 8 above and below, 4 under the header. A row 320 wide leaves 320 -
  // 4 - 24 = 292 for text; below a width of 68 the text is still laid out 40 wide. A margin
  // changed in only one of the two makes rows overlap or leaves gaps.
  Yerlesim yerlesim(const IslemLogKaydi &k, int genislik) const {
    Yerlesim y;
    y.ust = _ayri(k) ? 6 : 0;
    const int metinGenisligi = std::max(40, genislik - 4 - 24);
    const int satir = e_->detayli() ? 20 : (_ayri(k) ? 4 : 2);
    y.mesaj = _satirlar(k.mesaj, _ayri(k) ? agir_ : mesaj_, metinGenisligi, satir);
    // Extra data takes up room only when it is not empty and the row is open. Its lines are cut,
    // not wrapped: 5 in the short view, 30 in the detailed one, each elided to the text width less
    // 16 for the box's two 8 pixel sides.
    if (k.ekVeri && !k.ekVeri->isEmpty() && e_->acikMi(k)) {
      const QStringList l = k.ekVeri->split(u'\n');
      const qsizetype n = e_->detayli() ? 30 : 5;
      const QFontMetrics fm(mono_);
      for (qsizetype i = 0; i < std::min(n, l.size()); ++i)
        y.ek << fm.elidedText(l[i], Qt::ElideRight, metinGenisligi - 16);
    }
    // A closed ordinary row with two message lines comes to 8 + header + 4 + 2 line spacings + 8.
    // An open one adds a gap of 6, its extra lines, and 12 for the padding of 6 at the top and
    // bottom of the box.
    y.yukseklik = y.ust + 8 + QFontMetrics(baslik_).height() + 4 +
                  int(y.mesaj.size()) * QFontMetrics(_ayri(k) ? agir_ : mesaj_).lineSpacing() + 8;
    if (!y.ek.isEmpty())
      y.yukseklik += 6 + int(y.ek.size()) * QFontMetrics(mono_).lineSpacing() + 12;
    return y;
  }

  // Heights are kept by record, width and open state: a record arriving re-lays out the
  // list, and wrapping every message again each time stalled the loop.
  QSize sizeHint(const QStyleOptionViewItem &o, const QModelIndex &i) const override {
    if (i.row() >= e_->gorunenler().size())
      return {};
    const IslemLogKaydi &k = e_->gorunenler()[i.row()];
    const int genislik = o.rect.width();
    // Width and view mode hold for the whole list, so a change of either empties the cache instead
    // of being part of each key.
    if (genislik != yukseklikGenisligi_ || e_->detayli() != yukseklikDetayli_) {
      yukseklikler_.clear();
      yukseklikGenisligi_ = genislik;
      yukseklikDetayli_ = e_->detayli();
    }
    // The record's key leaves out the extra data. An open row appends it behind a separator, so
    // opening, closing or different extra data leads to another cached height and not to an
    // outdated one.
    QString anahtar = GeciciIslemLogEkrani::kayitAnahtari(k);
    if (k.ekVeri && !k.ekVeri->isEmpty() && e_->acikMi(k))
      anahtar += u'\x1f' + *k.ekVeri;
    if (const auto y = yukseklikler_.constFind(anahtar); y != yukseklikler_.cend())
      return {genislik, *y};
    const int yukseklik = yerlesim(k, genislik).yukseklik;
    // Entries of records that have left the list are not removed singly; at four times
    // kEnFazlaKayit the cache is emptied and fills again as rows are measured.
    if (yukseklikler_.size() >= 4 * GeciciIslemLogServisi::kEnFazlaKayit)
      yukseklikler_.clear();
    yukseklikler_.insert(anahtar, yukseklik);
    return {genislik, yukseklik};
  }

  void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const override {
    if (i.row() >= e_->gorunenler().size())
      return;
    const IslemLogKaydi &k = e_->gorunenler()[i.row()];
    // Worked out anew for each painted row, since only heights are cached. It must see the same
    // width as sizeHint, or the lines would not fit the height the view reserved.
    const Yerlesim y = yerlesim(k, o.rect.width());
    const QColor renk = _renk(k.seviye);
    const QPalette &pal = o.palette;
    p->save();
    QRect r = o.rect.adjusted(0, y.ust, 0, 0);
    // From 500 ms on a record counts as slow: the row gets an orange wash here and its duration is
    // bold orange further down. At 499 it gets neither.
    if (k.sureMs && *k.sureMs >= 500)
      p->fillRect(r, QColor(255, 167, 38, 40));
    QColor cubuk = renk;
    cubuk.setAlphaF(k.seviye == IslemLogSeviye::hata ? 1.0 : 0.55);
    p->fillRect(QRect(r.left(), r.top(), 4, r.height()), cubuk);
    if (_ayri(k)) {
      QColor c = renk;
      c.setAlphaF(0.6);
      p->fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
    }
    const int x = r.left() + 4 + 12;
    const int w = r.width() - 4 - 24;
    int yy = r.top() + 8;
    // Header.
    p->setFont(baslik_);
    const QFontMetrics bf(baslik_);
    p->setPen(renk);
    p->setBrush(renk);
    p->setRenderHint(QPainter::Antialiasing);
    p->drawEllipse(QRectF(x, yy + (bf.height() - 8) / 2.0, 8, 8));
    p->drawText(QRect(x + 14, yy, w, bf.height()), Qt::AlignLeft | Qt::AlignVCenter, k.etiket);
    QString sag = islemLogSaatEtiketi(k.zaman());
    p->setFont(mono_);
    // The right side of the header is filled from the edge inwards: open indicator, duration,
    // time. Each drawn part moves `sagX` left by its width and a gap, so without extra data or
    // duration the time moves closer to the edge.
    int sagX = x + w;
    if (k.ekVeri && !k.ekVeri->isEmpty()) {
      p->setPen(pal.color(QPalette::PlaceholderText));
      p->drawText(QRect(sagX - 14, yy, 14, bf.height()), Qt::AlignCenter, e_->acikMi(k) ? u"▾"_s : u"▸"_s);
      sagX -= 18;
    }
    if (k.sureMs) {
      QFont f = mono_;
      const bool yavas = *k.sureMs >= 500;
      f.setBold(yavas);
      p->setFont(f);
      p->setPen(yavas ? QColor(0xFB8C00) : pal.color(QPalette::Text));
      const QString ms = QString::number(*k.sureMs) + u"ms"_s;
      const int mw = QFontMetrics(f).horizontalAdvance(ms);
      p->drawText(QRect(sagX - mw, yy, mw, bf.height()), Qt::AlignRight | Qt::AlignVCenter, ms);
      sagX -= mw + 8;
      p->setFont(mono_);
    }
    p->setPen(pal.color(QPalette::Text));
    const int sw = QFontMetrics(mono_).horizontalAdvance(sag);
    p->drawText(QRect(sagX - sw, yy, sw, bf.height()), Qt::AlignRight | Qt::AlignVCenter, sag);
    yy += bf.height() + 4;
    // Message.
    const QFont &mf = _ayri(k) ? agir_ : mesaj_;
    p->setFont(mf);
    QColor mr = pal.color(QPalette::Text);
    if (!_ayri(k))
      mr.setAlphaF(0.8);
    p->setPen(mr);
    const int ls = QFontMetrics(mf).lineSpacing();
    for (const QString &s : y.mesaj) {
      p->drawText(QRect(x, yy, w, ls), Qt::AlignLeft | Qt::AlignVCenter, s);
      yy += ls;
    }
    // Extra data.
    if (!y.ek.isEmpty()) {
      yy += 6;
      const int ml = QFontMetrics(mono_).lineSpacing();
      const QRect kutu(x, yy, w, int(y.ek.size()) * ml + 12);
      QColor golge = pal.color(QPalette::Text);
      golge.setAlphaF(0.06);
      p->setPen(Qt::NoPen);
      p->setBrush(golge);
      p->drawRoundedRect(kutu, 6, 6);
      p->setFont(mono_);
      p->setPen(pal.color(QPalette::Text));
      int ey = yy + 6;
      for (const QString &s : y.ek) {
        p->drawText(QRect(x + 8, ey, w - 16, ml), Qt::AlignLeft | Qt::AlignVCenter, s);
        ey += ml;
      }
    }
    p->restore();
  }

private:
  GeciciIslemLogEkrani *e_;
  QFont baslik_, mesaj_, agir_, mono_;
  // Filled from the const sizeHint, hence mutable. The width starts at -1 so that the first
  // measured row sets both width and mode.
  mutable QHash<QString, int> yukseklikler_;
  mutable int yukseklikGenisligi_ = -1;
  mutable bool yukseklikDetayli_ = false;
};

// Joins time, level, label and message. Records equal in all four share a key, so they open and
// close together.
QString GeciciIslemLogEkrani::kayitAnahtari(const IslemLogKaydi &k) {
  return QString::number(k.zamanUs) + u'|' + islemLogSeviyeAdi(k.seviye) + u'|' + k.etiket + u'|' + k.mesaj;
}

// Builds the screen from top to bottom and subscribes last, because tazele uses the chips, the
// model, the stack and the empty text.
GeciciIslemLogEkrani::GeciciIslemLogEkrani(QWidget *ust) : QWidget(ust) {
  setObjectName(u"GeciciIslemLogEkrani"_s);
  setAttribute(Qt::WA_StyledBackground);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  // Title bar with its four actions.
  UstCubuk cubuk = ustCubukYap(this, u"geri"_s, [this] { ekraniKapat(this); });
  cubuk.yatay->addWidget(cubuk.geri);
  auto *baslik = new QLabel(u"İşlem Günlüğü (geçici)"_s, cubuk.cubuk);
  QFont bf = baslik->font();
  bf.setPixelSize(17);
  bf.setBold(true);
  baslik->setFont(bf);
  cubuk.yatay->addWidget(baslik, 1);
  // Captures by reference, which holds because it is called only inside the constructor. The slot
  // `f` outlives that, so it must not refer to constructor locals. `ad` is the key dugme() looks
  // up.
  const auto dugmeEkle = [&](const QString &ad, const QString &metin, const QString &ipucu, auto f) {
    auto *b = new QToolButton(cubuk.cubuk);
    b->setObjectName(ad);
    b->setText(metin);
    b->setToolTip(ipucu);
    b->setAutoRaise(true);
    b->setFixedSize(40, 40);
    connect(b, &QToolButton::clicked, this, f);
    cubuk.yatay->addWidget(b);
    dugmeler_.insert(ad, b);
  };
  // The tooltip names the view the next press leads to, not the current one. tazele resets the
  // model, and sizeHint then notices the flipped mode and drops its heights.
  dugmeEkle(u"gorunum"_s, u"☰"_s, u"Detaylı görünüm"_s, [this] {
    detayli_ = !detayli_;
    dugmeler_.value(u"gorunum"_s)->setToolTip(detayli_ ? u"Özet görünüm"_s : u"Detaylı görünüm"_s);
    dugmeler_.value(u"gorunum"_s)->setText(detayli_ ? u"≡"_s : u"☰"_s);
    tazele();
  });
  // No chosen level means no level filter and is passed as nullopt, not as an empty list. It is
  // evaluated at the press, so the report follows the filter shown at that moment.
  const auto seviyeler = [this]() -> std::optional<QList<IslemLogSeviye>> {
    if (seviyeler_.isEmpty())
      return std::nullopt;
    return seviyeler_;
  };
  dugmeEkle(u"disaAktar"_s, u"⇪"_s, u"Dışa aktar (.md — AI analiz)"_s, [this, seviyeler] {
    arkaPlandaBaslat(GeciciIslemLogAktarYardimcisi::disaAktar(this, arama_, seviyeler()), u"İşlemGünlüğü"_s);
  });
  dugmeEkle(u"kopyala"_s, u"⧉"_s, u"Panoya kopyala (AI raporu)"_s, [this, seviyeler] {
    arkaPlandaBaslat(GeciciIslemLogAktarYardimcisi::panoyaKopyala(this, arama_, seviyeler()), u"İşlemGünlüğü"_s);
  });
  dugmeEkle(u"temizle"_s, u"⌫"_s, u"Temizle"_s, [this] {
    // The list is not refreshed here; that is left to the subscription to the records.
    GeciciIslemLogServisi::temizle();
    KisaBildirim::goster(this, u"Günlük temizlendi"_s);
  });
  v->addWidget(cubuk.cubuk);

  // Recording band.
  bant_ = new QWidget(this);
  bant_->setObjectName(u"kayitBandi"_s);
  bant_->setAttribute(Qt::WA_StyledBackground);
  auto *b = new QHBoxLayout(bant_);
  b->setContentsMargins(16, 8, 12, 8);
  kayitNoktasi_ = new QLabel(bant_);
  b->addWidget(kayitNoktasi_);
  kayitMetni_ = new QLabel(bant_);
  b->addWidget(kayitMetni_, 1);
  kayitDugmesi_ = new QPushButton(bant_);
  kayitDugmesi_->setObjectName(u"kayitDugmesi"_s);
  // Only asks the service to switch. Text and colour of the band follow from the subscription to
  // kayitAktif, so they also keep up when recording is switched elsewhere.
  connect(kayitDugmesi_, &QPushButton::clicked, this, [] {
    if (GeciciIslemLogServisi::kayitAktif().deger())
      GeciciIslemLogServisi::kaydiDurdur();
    else
      GeciciIslemLogServisi::kaydiBaslat();
  });
  b->addWidget(kayitDugmesi_);
  v->addWidget(bant_);

  // Search.
  arama_alani_ = new QLineEdit(this);
  arama_alani_->setObjectName(u"arama"_s);
  arama_alani_->setPlaceholderText(u"Ara (etiket, mesaj, hata…)"_s);
  arama_alani_->setClearButtonEnabled(true);
  connect(arama_alani_, &QLineEdit::textChanged, this, [this](const QString &t) {
    arama_ = t;
    tazele();
  });
  auto *aramaKutusu = new QWidget(this);
  auto *al = new QHBoxLayout(aramaKutusu);
  al->setContentsMargins(12, 8, 12, 4);
  auto *bul = new QLabel(u"🔍"_s, aramaKutusu);
  al->addWidget(bul);
  al->addWidget(arama_alani_, 1);
  v->addWidget(aramaKutusu);

  // Level chips.
  auto *cipAlani = new QScrollArea(this);
  cipAlani->setFrameShape(QFrame::NoFrame);
  cipAlani->setWidgetResizable(true);
  cipAlani->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  cipAlani->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cipAlani->setFixedHeight(48);
  auto *cipSatiri = new QWidget(cipAlani);
  auto *cl = new QHBoxLayout(cipSatiri);
  cl->setContentsMargins(12, 4, 12, 4);
  cl->setSpacing(6);
  const auto cipEkle = [&](const QString &ad, QColor renk) {
    auto *c = new QPushButton(ad, cipSatiri);
    c->setObjectName(u"cip_"_s + ad);
    c->setCheckable(true);
    c->setStyleSheet(u"QPushButton{border:1px solid %1;border-radius:14px;padding:4px 12px;}"
                     "QPushButton:checked{background:%2;}"_s.arg(renk.name(), renk.lighter(170).name()));
    cl->addWidget(c);
    cipler_.insert(ad, c);
    return c;
  };
  connect(cipEkle(u"Tümü"_s, QColor(0x757575)), &QPushButton::clicked, this, [this] {
    seviyeler_.clear();
    tazele();
  });
  for (const auto &g : kSeviyeler) {
    const IslemLogSeviye s = g.seviye;
    connect(cipEkle(QString::fromUtf16(g.cip), QColor::fromRgba(g.renk)), &QPushButton::clicked, this,
            [this, s] { seviyeDegistir(s); });
  }
  cl->addStretch(1);
  cipAlani->setWidget(cipSatiri);
  v->addWidget(cipAlani);

  // The list, or the empty text.
  yigin_ = new QStackedWidget(this);
  liste_ = new QListView(yigin_);
  liste_->setObjectName(u"kayitListesi"_s);
  liste_->setFrameShape(QFrame::NoFrame);
  liste_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  liste_->setSelectionMode(QAbstractItemView::NoSelection);
  liste_->setResizeMode(QListView::Adjust);
  liste_->setUniformItemSizes(false);
  // Rows are laid out 200 at a time with the event loop running in between. Each row has its own
  // height, so measuring a long log in one go would hold up the screen.
  liste_->setLayoutMode(QListView::Batched);
  liste_->setBatchSize(200);
  model_ = new IslemLogModeli(this);
  liste_->setModel(model_);
  liste_->setItemDelegate(new IslemLogSatirCizici(this));
  connect(liste_, &QListView::clicked, this, [this](const QModelIndex &i) { satiraBasildi(i.row()); });
  bos_ = new QLabel(yigin_);
  bos_->setAlignment(Qt::AlignCenter);
  bos_->setObjectName(u"bosMetin"_s);
  yigin_->addWidget(liste_);
  yigin_->addWidget(bos_);
  v->addWidget(yigin_, 1);

  // Held as members, so they last as long as the screen. The second one also runs tazele, because
  // the empty text depends on whether recording is on.
  kayitAboneligi_ = GeciciIslemLogServisi::kayitlar().dinle(this, [this](const IslemLogListesi &) { tazele(); });
  aktifAboneligi_ = GeciciIslemLogServisi::kayitAktif().dinle(this, [this](const bool &) {
    bandiTazele();
    tazele();
  });
  bandiTazele();
  tazele();
}

GeciciIslemLogEkrani::~GeciciIslemLogEkrani() = default;

QPushButton *GeciciIslemLogEkrani::cip(const QString &ad) const { return cipler_.value(ad); }
QToolButton *GeciciIslemLogEkrani::dugme(const QString &ad) const { return dugmeler_.value(ad); }

bool GeciciIslemLogEkrani::acikMi(const IslemLogKaydi &k) const {
  return k.seviye == IslemLogSeviye::hata || acilanlar_.contains(kayitAnahtari(k));
}

// Rows without extra data ignore the press, just as they show no indicator. `remove` tells whether
// the key was there, so one call closes an open row or reveals that it has to be added. The
// filtered list stays the same, so resetting the model is enough.
void GeciciIslemLogEkrani::satiraBasildi(int satir) {
  if (satir < 0 || satir >= gorunen_.size())
    return;
  const IslemLogKaydi &k = gorunen_[satir];
  if (!k.ekVeri || k.ekVeri->isEmpty())
    return;
  const QString a = kayitAnahtari(k);
  if (!acilanlar_.remove(a))
    acilanlar_.insert(a);
  model_->yenile();
}

// Adds the level or takes it out. With Hata and Uyarı chosen, pressing Hata leaves Uyarı; pressing
// Uyarı then leaves none, which lists all levels again and checks "Tümü".
void GeciciIslemLogEkrani::seviyeDegistir(IslemLogSeviye s) {
  if (!seviyeler_.removeOne(s))
    seviyeler_ << s;
  tazele();
}

// A press flips a checkable button by itself, so pressing "Tümü" while it is checked would leave
// it unchecked; the states are therefore set from `seviyeler_` each time. The chips are wired to
// clicked, which setChecked does not emit, so this starts no further refresh.
void GeciciIslemLogEkrani::ciplerTazele() {
  cipler_.value(u"Tümü"_s)->setChecked(seviyeler_.isEmpty());
  for (const auto &g : kSeviyeler)
    cipler_.value(QString::fromUtf16(g.cip))->setChecked(!seviyeler_.isEmpty() && seviyeler_.contains(g.seviye));
}

void GeciciIslemLogEkrani::bandiTazele() {
  const bool aktif = GeciciIslemLogServisi::kayitAktif().deger();
  bant_->setStyleSheet(aktif ? u"#kayitBandi{background:#E8F5E9;}"_s : u"#kayitBandi{background:#EEEEEE;}"_s);
  kayitNoktasi_->setText(aktif ? u"●"_s : u"⏸"_s);
  kayitNoktasi_->setStyleSheet(aktif ? u"color:#43A047;"_s : u"color:#9E9E9E;"_s);
  kayitMetni_->setText(aktif ? u"Kayıt aktif"_s : u"Kayıt durduruldu"_s);
  kayitMetni_->setStyleSheet(aktif ? u"color:#1B5E20;font-weight:600;"_s : u"color:#616161;"_s);
  kayitDugmesi_->setText(aktif ? u"■  Durdur"_s : u"▶  Başlat"_s);
}

// The filtered list is replaced first and the model reset after it, because the model reads that
// list directly. A null record list counts as an empty one.
void GeciciIslemLogEkrani::tazele() {
  ciplerTazele();
  kaynak_ = GeciciIslemLogServisi::kayitlar().deger();
  static const QList<IslemLogKaydi> bos;
  gorunen_ = GeciciIslemLogServisi::filtrele(arama_, kaynak_ ? *kaynak_ : bos,
                                             seviyeler_.isEmpty() ? std::nullopt
                                                                  : std::optional<QList<IslemLogSeviye>>(seviyeler_));
  model_->yenile();
  if (gorunen_.isEmpty()) {
    bos_->setText(GeciciIslemLogServisi::kayitAktif().deger() ? u"Henüz kayıt yok"_s
                                                               : u"Kaydı başlatın, sonra uygulamayı kullanın"_s);
    yigin_->setCurrentWidget(bos_);
  } else {
    yigin_->setCurrentWidget(liste_);
  }
}

} // namespace kavilo
