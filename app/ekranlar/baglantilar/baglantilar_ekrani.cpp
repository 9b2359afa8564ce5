#include "ekranlar/baglantilar/baglantilar_ekrani.h"

#include "cekirdek/akis.h"
#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "l10n/app_l10n.h"
#include "l10n/tarih_bicim.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "servisler/baglantilar/klasor_ayarlari.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/baglantilar/baglanti_karosu.h"
#include "widgets/baglantilar/baglanti_logosu.h"
#include "widgets/baglantilar/baglanti_simgeleri.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dialoglar/onay_dialogu.h"
#include "widgets/gezgin/paylasim_penceresi.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/tema_renkleri.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

Q_LOGGING_CATEGORY(baglantiKayitlari, "kavilo.baglantilar", QtInfoMsg)

constexpr int kSekmeBaslikYuksekligi = 30;
constexpr int kSekmeSatiri = kSekmeBaslikYuksekligi + BaglantiListesi::kSekmeKartYuksekligi + 12;
constexpr int kGunBaslikYuksekligi = 40;

TercihDeposu *&_sabitDepo() {
  static TercihDeposu *d = nullptr;
  return d;
}

BaglantilarEkrani::SuruklemeCalistirici &_suruklemeCalistirici() {
  static BaglantilarEkrani::SuruklemeCalistirici c;
  return c;
}

QString t(const char *anahtar) { return AppL10n::t(QString::fromLatin1(anahtar)); }

bool _secili(const std::vector<qint64> &secim, qint64 id) { return std::find(secim.begin(), secim.end(), id) != secim.end(); }

QToolButton *_dugme(QWidget *ust, const char *ad, Simge s, const char *ipucu) {
  auto *d = new QToolButton(ust);
  d->setObjectName(QString::fromLatin1(ad));
  d->setAutoRaise(true);
  d->setIcon(simgeIkonu(s, 22, widgets::tema().renkler.onSurface));
  d->setIconSize(QSize(22, 22));
  d->setToolTip(t(ipucu));
  return d;
}

// A plain line of text elided at character boundaries (never Qt's rich-text guess).
void _metin(QPainter &p, const QRectF &r, const QString &metin, int flags = Qt::AlignLeft | Qt::AlignVCenter) {
  p.drawText(r, flags | Qt::TextSingleLine, p.fontMetrics().elidedText(metin, Qt::ElideRight, int(r.width())));
}

} // namespace

BaglantiSayfalari &baglantiSayfalari() {
  static BaglantiSayfalari s;
  return s;
}

QCoro::Task<void> baglantiAc(QWidget *baglam, Veritabani &db, Baglanti baglanti, std::vector<Baglanti> liste) {
  Q_UNUSED(baglam);
  const BaglantiSayfalari &s = baglantiSayfalari();
  QWidget *sayfa = nullptr;
  if (baglanti.tur == u"liste") {
    if (!s.klasor) {
      birKezYaz(u"Baglantilar: bağlantı klasörü ekranı yok → klasör açılmadı."_s);
      co_return;
    }
    sayfa = s.klasor(db, baglanti);
  } else if (baglanti.tur == u"sayfa") {
    if (!s.tarayici) {
      birKezYaz(u"Baglantilar: uygulama içi tarayıcı yok → sayfa açılmadı."_s);
      co_return;
    }
    sayfa = s.tarayici(db, baglanti.adres);
  } else {
    if (!s.oynatici) {
      birKezYaz(u"Baglantilar: bağlantı oynatıcısı yok → bağlantı oynatılmadı."_s);
      co_return;
    }
    sayfa = s.oynatici(db, baglanti, std::move(liste));
  }
  if (!sayfa)
    co_return;
  const auto &it = ekranKancalari().it;
  if (!it) {
    birKezYaz(u"Baglantilar: gezgin yok → sayfa açılmadı."_s);
    delete sayfa;
    co_return;
  }
  // Completes when the page goes (a signal of the dying object itself is not awaited).
  auto kapandi = std::make_shared<TekSeferlikBitis>();
  QObject::connect(sayfa, &QObject::destroyed, kapandi.get(), [kapandi] { kapandi->tamamla(); });
  it(sayfa);
  co_await kapandi->bekle();
}

// ---- BaglantiListesi ----

BaglantiListesi::BaglantiListesi(QWidget *ust)
    : QAbstractScrollArea(ust), denetci_(new KaroDosyaDenetcisi(this)), uzunBasma_(saat().zamanlayiciYap()) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setMouseTracking(false);
  verticalScrollBar()->setSingleStep(48);
  auto ciz = [this] { viewport()->update(); };
  connect(denetci_, &KaroDosyaDenetcisi::hazir, this, ciz);
  connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, this, ciz);
  connect(&LogoYukleyici::ornek(), &LogoYukleyici::yuklendi, this, ciz);
}

BaglantiListesi::~BaglantiListesi() = default;

void BaglantiListesi::icerikAyarla(const baglantilar::Icerik &icerik, bool listeGorunumu, QString bosMetni) {
  gosterilen_ = icerik.gosterilen;
  cocukSayisi_ = icerik.cocukSayisi;
  gruplar_ = icerik.gruplar;
  liste_ = listeGorunumu;
  bosMetni_ = std::move(bosMetni);
  yerlesimiKur();
}

void BaglantiListesi::sekmeleriAyarla(std::vector<baglantilar::SekmeKarti> kartlar, QString baslik) {
  kartlar_ = std::move(kartlar);
  sekmeBasligi_ = std::move(baslik);
  yerlesimiKur();
}

void BaglantiListesi::secimAyarla(std::vector<qint64> secim) {
  secim_ = QSet<qint64>(secim.begin(), secim.end());
  viewport()->update();
}

void BaglantiListesi::suruklenenAyarla(std::optional<qint64> id) {
  suruklenen_ = id;
  viewport()->update();
}

void BaglantiListesi::dosyalariTazele() {
  denetci_->tazele();
  viewport()->update();
}

void BaglantiListesi::yerlesimiKur() {
  const double W = std::max(1, viewport()->width() - 2 * kKenar);
  sutun_ = std::max(1, int(std::ceil((W + kAralik) / (kKaroEnFazla + kAralik))));
  karoG_ = (W - kAralik * (sutun_ - 1)) / sutun_;
  karoY_ = karoG_ / 0.9;
  satirlar_.clear();
  if (!kartlar_.empty())
    satirlar_.push_back({SatirTuru::Sekmeler});
  if (gosterilen_.empty()) {
    satirlar_.push_back({SatirTuru::Bos});
  } else {
    for (const galeri::Satir &s : galeri::satirlariKur(gruplar_, sutun_, liste_))
      satirlar_.push_back({s.baslik ? SatirTuru::Baslik : SatirTuru::Ogeler, s.grup, s.bas, s.son});
    satirlar_.push_back({SatirTuru::Alt});
  }
  konum_.assign(1, 0.0);
  const double ogeY = liste_ ? kSatirYuksekligi : karoY_ + kAralik;
  for (const Satir &s : satirlar_) {
    double h = 0;
    switch (s.tur) {
    case SatirTuru::Sekmeler:
      h = kSekmeSatiri;
      break;
    case SatirTuru::Baslik:
      h = kGunBaslikYuksekligi;
      break;
    case SatirTuru::Ogeler:
      h = ogeY;
      break;
    case SatirTuru::Bos:
      h = std::max(120, viewport()->height() - (kartlar_.empty() ? 0 : kSekmeSatiri));
      break;
    case SatirTuru::Alt:
      h = kAltBosluk;
      break;
    }
    konum_.push_back(konum_.back() + h);
  }
  const int toplam = int(std::ceil(konum_.back()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, toplam - viewport()->height()));
  const int enCok = std::max(0, kKenar + int(kartlar_.size()) * (kSekmeKartGenisligi + 8) - viewport()->width());
  sekmeKaydirma_ = std::clamp(sekmeKaydirma_, 0, enCok);
  viewport()->update();
}

int BaglantiListesi::satirBul(double y) const {
  if (satirlar_.empty() || y < 0 || y >= konum_.back())
    return -1;
  auto it = std::upper_bound(konum_.begin(), konum_.end(), y);
  return int(it - konum_.begin()) - 1;
}

QRectF BaglantiListesi::karo(int satir, int konum) const {
  const double ust = satirUstu(satir) - verticalScrollBar()->value();
  if (liste_)
    return QRectF(0, ust, viewport()->width(), kSatirYuksekligi);
  return QRectF(kKenar + konum * (karoG_ + kAralik), ust, karoG_, karoY_);
}

QRect BaglantiListesi::ogeDikdortgeni(int indeks) const {
  for (int r = 0; r < int(satirlar_.size()); ++r) {
    const Satir &s = satirlar_[std::size_t(r)];
    if (s.tur != SatirTuru::Ogeler)
      continue;
    const auto &ix = gruplar_[std::size_t(s.grup)].indeksler;
    for (int k = s.bas; k < s.son; ++k)
      if (ix[k] == indeks)
        return karo(r, k - s.bas).toRect();
  }
  return {};
}

int BaglantiListesi::noktadakiOge(const QPoint &nokta) const {
  const Isabet i = isabet(nokta);
  return i.tur == Isabet::Oge ? i.indeks : -1;
}

QRect BaglantiListesi::sekmeKartiDikdortgeni(int kart) const {
  if (kartlar_.empty() || kart < 0 || kart >= int(kartlar_.size()))
    return {};
  const double ust = satirUstu(0) - verticalScrollBar()->value() + kSekmeBaslikYuksekligi;
  return QRect(kKenar + kart * (kSekmeKartGenisligi + 8) - sekmeKaydirma_, int(ust), kSekmeKartGenisligi,
               kSekmeKartYuksekligi);
}

QRect BaglantiListesi::kapatDugmesi(int kart) const {
  const QRect k = sekmeKartiDikdortgeni(kart);
  return k.isEmpty() ? QRect() : QRect(k.right() - 26, k.top() + 4, 22, 22);
}

BaglantiListesi::Isabet BaglantiListesi::isabet(const QPoint &nokta) const {
  const int r = satirBul(nokta.y() + verticalScrollBar()->value());
  if (r < 0)
    return {};
  const Satir &s = satirlar_[std::size_t(r)];
  if (s.tur == SatirTuru::Sekmeler) {
    for (int k = 0; k < int(kartlar_.size()); ++k) {
      if (kapatDugmesi(k).contains(nokta))
        return {Isabet::Kapat, k};
      if (sekmeKartiDikdortgeni(k).contains(nokta))
        return {Isabet::Kart, k};
    }
    return {};
  }
  if (s.tur != SatirTuru::Ogeler)
    return {};
  const auto &ix = gruplar_[std::size_t(s.grup)].indeksler;
  for (int k = s.bas; k < s.son; ++k)
    if (karo(r, k - s.bas).contains(nokta))
      return {Isabet::Oge, ix[k]};
  return {};
}

bool BaglantiListesi::halaBasilan(const Isabet &i) const {
  if (i.tur != Isabet::Oge)
    return true;
  return i.indeks >= 0 && i.indeks < int(gosterilen_.size()) && gosterilen_[std::size_t(i.indeks)].id == basilanId_;
}

void BaglantiListesi::resizeEvent(QResizeEvent *e) {
  QAbstractScrollArea::resizeEvent(e);
  yerlesimiKur();
}

void BaglantiListesi::sekmeleriCiz(QPainter &p, const QRectF &satir) {
  const Tema &tm = widgets::tema();
  QFont f = font();
  f.setPixelSize(13);
  f.setBold(true);
  p.setFont(f);
  p.setPen(tm.renkler.onSurface);
  _metin(p, QRectF(kKenar, satir.top(), satir.width() - 2 * kKenar, kSekmeBaslikYuksekligi), sekmeBasligi_);
  for (int k = 0; k < int(kartlar_.size()); ++k) {
    const QRectF r = sekmeKartiDikdortgeni(k);
    if (r.right() < 0 || r.left() > satir.right())
      continue;
    const auto &kart = kartlar_[std::size_t(k)];
    p.setPen(kart.aktif ? QPen(tm.renkler.primary, 2) : Qt::NoPen);
    p.setBrush(kart.aktif ? widgets::yedekliRenk(tm.renkler.primaryContainer, widgets::yuksekYuzey(tm))
                          : widgets::yuksekYuzey(tm));
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 10, 10);
    const QRectF metin = r.adjusted(10, 8, -30, -8);
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(tm.renkler.onSurface);
    _metin(p, QRectF(metin.left(), metin.top(), metin.width(), metin.height() / 2), kart.baslik);
    f.setPixelSize(11);
    f.setBold(false);
    p.setFont(f);
    p.setPen(widgets::yuzeyUstuIkincil(tm));
    _metin(p, QRectF(metin.left(), metin.center().y(), metin.width(), metin.height() / 2), kart.host);
    simgeCiz(p, Simge::kapat, QRectF(kapatDugmesi(k)).adjusted(5, 5, -5, -5), widgets::yuzeyUstuIkincil(tm));
  }
}

void BaglantiListesi::satirCiz(QPainter &p, const QRectF &kutu, int indeks) {
  const Tema &tm = widgets::tema();
  const Baglanti &b = gosterilen_[std::size_t(indeks)];
  const bool secili = secim_.contains(b.id);
  const bool klasor = b.tur == u"liste";
  if (secili) {
    QColor c = tm.renkler.primary;
    c.setAlphaF(0.14);
    p.fillRect(kutu, c);
  }
  BaglantiKarosuSecenekleri s;
  s.baglanti = b;
  s.kompakt = true;
  if (auto it = cocukSayisi_.constFind(b.id); it != cocukSayisi_.cend())
    s.adet = *it;
  const QRectF yuz(kutu.left() + kKenar, kutu.top() + 6, 52, 52);
  baglantiKarosuCiz(p, yuz, s, denetci_->bul(b));
  const QRectF metin(yuz.right() + 12, kutu.top() + 10, kutu.width() - yuz.right() - 12 - 48, kutu.height() - 20);
  QFont f = font();
  f.setPixelSize(14);
  p.setFont(f);
  p.setPen(tm.renkler.onSurface);
  _metin(p, QRectF(metin.left(), metin.top(), metin.width(), metin.height() / 2), BaglantiServisi::gorunenBaslik(b));
  QStringList alt;
  const auto uzanti = BaglantiServisi::uzantiEtiketi(b);
  if (klasor) {
    alt << AppL10n::t(u"baglanti_oge_n"_s, {{u"n"_s, QString::number(cocukSayisi_.value(b.id, 0))}});
    if (uzanti)
      alt << *uzanti;
  } else {
    if (uzanti)
      alt << *uzanti;
    alt << BaglantiServisi::gorunenAdres(b.adres);
  }
  f.setPixelSize(12);
  p.setFont(f);
  p.setPen(widgets::yuzeyUstuIkincil(tm));
  _metin(p, QRectF(metin.left(), metin.center().y(), metin.width(), metin.height() / 2), alt.join(u" · "_s));
  const QRectF sag(kutu.right() - kKenar - 24, kutu.center().y() - 12, 24, 24);
  if (secili)
    baglantiSimgesiCiz(p, BaglantiSimgesi::onayDairesi, sag, tm.renkler.primary);
  else
    baglantiSimgesiCiz(p, turSimgesi(b.tur), sag.adjusted(2, 2, -2, -2), widgets::yuzeyUstuIkincil(tm));
}

void BaglantiListesi::paintEvent(QPaintEvent *) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const Tema &tm = widgets::tema();
  const int y0 = verticalScrollBar()->value();
  const int h = viewport()->height();
  for (int r = std::max(0, satirBul(y0)); r >= 0 && r < int(satirlar_.size()); ++r) {
    const double ust = satirUstu(r) - y0;
    if (ust > h)
      break;
    const Satir &s = satirlar_[std::size_t(r)];
    const QRectF satir(0, ust, viewport()->width(), konum_[std::size_t(r) + 1] - satirUstu(r));
    switch (s.tur) {
    case SatirTuru::Sekmeler:
      sekmeleriCiz(p, satir);
      break;
    case SatirTuru::Baslik: {
      QFont f = font();
      f.setPixelSize(14);
      f.setBold(true);
      p.setFont(f);
      p.setPen(tm.renkler.onSurface);
      _metin(p, satir.adjusted(kKenar, 8, -kKenar, 0), gruplar_[std::size_t(s.grup)].anahtar);
      break;
    }
    case SatirTuru::Ogeler: {
      const auto &ix = gruplar_[std::size_t(s.grup)].indeksler;
      for (int k = s.bas; k < s.son; ++k) {
        const int i = ix[k];
        const QRectF kutu = karo(r, k - s.bas);
        if (liste_) {
          satirCiz(p, kutu, i);
          continue;
        }
        const Baglanti &b = gosterilen_[std::size_t(i)];
        BaglantiKarosuSecenekleri sec;
        sec.baglanti = b;
        sec.secili = secim_.contains(b.id);
        if (auto it = cocukSayisi_.constFind(b.id); it != cocukSayisi_.cend())
          sec.adet = *it;
        if (b.tur == u"liste" && klasorRengi)
          sec.renk = klasorRengi(b);
        sec.soluk = suruklenen_ == b.id;
        baglantiKarosuCiz(p, kutu, sec, denetci_->bul(b));
      }
      break;
    }
    case SatirTuru::Bos: {
      QFont f = font();
      f.setPixelSize(15);
      p.setFont(f);
      p.setPen(widgets::yuzeyUstuIkincil(tm));
      p.drawText(satir.adjusted(kKenar, 0, -kKenar, 0), Qt::AlignCenter | Qt::TextWordWrap, bosMetni_);
      break;
    }
    case SatirTuru::Alt:
      break;
    }
  }
}

void BaglantiListesi::mousePressEvent(QMouseEvent *e) {
  if (e->button() == Qt::BackButton) {
    if (geriIstendi)
      geriIstendi();
    return;
  }
  basilan_ = isabet(e->position().toPoint());
  basilanId_ = basilan_.tur == Isabet::Oge ? gosterilen_[std::size_t(basilan_.indeks)].id : 0;
  basmaNoktasi_ = e->position().toPoint();
  if (e->button() == Qt::RightButton) {
    basmaGecerli_ = false;
    if (basilan_.tur == Isabet::Oge && sagTiklandi)
      sagTiklandi(basilan_.indeks);
    return;
  }
  if (e->button() != Qt::LeftButton)
    return;
  basmaGecerli_ = basilan_.tur != Isabet::Hic;
  if (basilan_.tur != Isabet::Oge)
    return;
  uzunBasma_->baslat(500, false, [this] {
    if (!std::exchange(basmaGecerli_, false) || basilan_.tur != Isabet::Oge || !halaBasilan(basilan_))
      return;
    const int i = basilan_.indeks;
    const bool ust = !baglantilar::aramaCocuguMu(gosterilen_[std::size_t(i)]);
    if (!liste_ && ust) {
      if (suruklemeBasladi)
        suruklemeBasladi(i);
    } else if (uzunBasildi) {
      uzunBasildi(i);
    }
  });
}

void BaglantiListesi::mouseMoveEvent(QMouseEvent *e) {
  if (basmaGecerli_ && (e->position().toPoint() - basmaNoktasi_).manhattanLength() > QApplication::startDragDistance()) {
    basmaGecerli_ = false;
    uzunBasma_->durdur();
  }
}

void BaglantiListesi::mouseReleaseEvent(QMouseEvent *e) {
  uzunBasma_->durdur();
  if (e->button() != Qt::LeftButton || !std::exchange(basmaGecerli_, false))
    return;
  const Isabet simdi = isabet(e->position().toPoint());
  if (simdi.tur != basilan_.tur || simdi.indeks != basilan_.indeks || !halaBasilan(simdi))
    return;
  switch (simdi.tur) {
  case Isabet::Oge:
    if (dokunuldu)
      dokunuldu(simdi.indeks);
    break;
  case Isabet::Kart:
    if (sekmeDokunuldu)
      sekmeDokunuldu(simdi.indeks);
    break;
  case Isabet::Kapat:
    if (sekmeKapatildi)
      sekmeKapatildi(simdi.indeks);
    break;
  case Isabet::Hic:
    break;
  }
}

void BaglantiListesi::wheelEvent(QWheelEvent *e) {
  // Over the tab strip a sideways wheel (or Shift) moves the cards.
  const int r = satirBul(e->position().y() + verticalScrollBar()->value());
  const bool yana = e->angleDelta().x() != 0 || (e->modifiers() & Qt::ShiftModifier);
  if (r >= 0 && satirlar_[std::size_t(r)].tur == SatirTuru::Sekmeler && yana) {
    const int d = e->angleDelta().x() != 0 ? e->angleDelta().x() : e->angleDelta().y();
    const int enCok = std::max(0, kKenar + int(kartlar_.size()) * (kSekmeKartGenisligi + 8) - viewport()->width());
    sekmeKaydirma_ = std::clamp(sekmeKaydirma_ - d / 2, 0, enCok);
    viewport()->update();
    e->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(e);
}

// ---- BaglantiSilmeHedefi ----

BaglantiSilmeHedefi::BaglantiSilmeHedefi(QWidget *ust) : QWidget(ust), adim_(saat().zamanlayiciYap()) {
  setObjectName(u"baglanti_sil_hedefi"_s);
  setAcceptDrops(true);
  setFixedSize(kUstunde + 8, kUstunde + 8);
  setAttribute(Qt::WA_TranslucentBackground);
}

BaglantiSilmeHedefi::~BaglantiSilmeHedefi() = default;

void BaglantiSilmeHedefi::hedefe(bool ustunde) {
  if (ustunde_ == ustunde)
    return;
  ustunde_ = ustunde;
  baslangicCap_ = cap_;
  baslangicMs_ = saat().simdiMs();
  adim_->baslat(16, true, [this] {
    const double t = std::clamp(double(saat().simdiMs() - baslangicMs_) / kSureMs, 0.0, 1.0);
    const double hedef = ustunde_ ? kUstunde : kBos;
    cap_ = baslangicCap_ + (hedef - baslangicCap_) * t;
    update();
    if (t >= 1.0) {
      adim_->durdur();
      if (boyutOturdu)
        boyutOturdu();
    }
  });
}

void BaglantiSilmeHedefi::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Tema &tm = widgets::tema();
  const double oran = (cap_ - kBos) / double(kUstunde - kBos);
  const QColor zemin = widgets::yedekliRenk(tm.renkler.errorContainer, QColor(0xF9, 0xDE, 0xDC));
  const QColor vurgu = widgets::yedekliRenk(tm.renkler.error, QColor(0xB3, 0x26, 0x1E));
  auto karisim = [oran](const QColor &a, const QColor &b) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * oran),
                            float(a.greenF() + (b.greenF() - a.greenF()) * oran),
                            float(a.blueF() + (b.blueF() - a.blueF()) * oran));
  };
  QRectF daire(0, 0, cap_, cap_);
  daire.moveCenter(QRectF(rect()).center());
  p.setPen(Qt::NoPen);
  p.setBrush(karisim(zemin, vurgu));
  p.drawEllipse(daire);
  const double simge = 30 + 10 * oran;
  QRectF s(0, 0, simge, simge);
  s.moveCenter(daire.center());
  simgeCiz(p, Simge::sil, s, karisim(widgets::yedekliRenk(tm.renkler.onErrorContainer, vurgu),
                                     widgets::yedekliRenk(tm.renkler.onError, Qt::white)));
}

bool BaglantiSilmeHedefi::kabulEder(const QMimeData *veri) const {
  const QString tur = QString::fromLatin1(kBaglantiMime);
  if (!veri || !veri->hasFormat(tur) || !kabul)
    return false;
  bool tamam = false;
  const qint64 id = veri->data(tur).toLongLong(&tamam);
  return tamam && kabul(id);
}

void BaglantiSilmeHedefi::dragEnterEvent(QDragEnterEvent *e) {
  if (!kabulEder(e->mimeData())) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  hedefe(true);
}

void BaglantiSilmeHedefi::dragLeaveEvent(QDragLeaveEvent *) { hedefe(false); }

void BaglantiSilmeHedefi::dropEvent(QDropEvent *e) {
  if (!kabulEder(e->mimeData())) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  hedefe(false);
  if (birakildi)
    birakildi();
}

// ---- BaglantilarEkrani ----

void BaglantilarEkrani::tercihDeposuAyarla(TercihDeposu *depo) { _sabitDepo() = depo; }
void BaglantilarEkrani::suruklemeCalistiriciAyarla(SuruklemeCalistirici c) { _suruklemeCalistirici() = std::move(c); }

TercihDeposu *BaglantilarEkrani::depo() const {
  if (_sabitDepo())
    return _sabitDepo();
  return ayarlar ? &ayarlar->depo() : nullptr;
}

QPixmap BaglantilarEkrani::suruklemeResmi(int n) {
  QPixmap r(72, 72);
  r.fill(Qt::transparent);
  QPainter p(&r);
  p.setRenderHint(QPainter::Antialiasing);
  const Tema &tm = widgets::tema();
  p.setPen(Qt::NoPen);
  p.setBrush(tm.renkler.primary);
  p.drawRoundedRect(QRectF(0, 0, 72, 72), 16, 16);
  QFont f = p.font();
  f.setPixelSize(26);
  f.setBold(true);
  p.setFont(f);
  p.setPen(widgets::yedekliRenk(tm.renkler.onPrimary, Qt::white));
  p.drawText(QRectF(0, 0, 72, 72), Qt::AlignCenter, QString::number(n));
  return r;
}

BaglantilarEkrani::BaglantilarEkrani(Veritabani &db, QWidget *ust) : QWidget(ust), db_(db) {
  setObjectName(u"baglantilar_ekrani"_s);
  setFocusPolicy(Qt::StrongFocus);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  cubuguKur();
  v->addWidget(cubuk_);
  liste_w_ = new BaglantiListesi(this);
  liste_w_->setObjectName(u"baglanti_listesi"_s);
  v->addWidget(liste_w_, 1);
  liste_w_->dokunuldu = [this](int i) { dokun(i); };
  liste_w_->uzunBasildi = [this](int i) {
    // A row: add it. A search's child: only while it is not selected.
    secimeEkle(icerik_.gosterilen[std::size_t(i)].id);
  };
  liste_w_->sagTiklandi = [this](int i) {
    const Baglanti &b = icerik_.gosterilen[std::size_t(i)];
    if (liste_ || baglantilar::aramaCocuguMu(b))
      secimeEkle(b.id);
  };
  liste_w_->suruklemeBasladi = [this](int i) { suruklemeyeBasla(i); };
  liste_w_->sekmeDokunuldu = [this](int k) {
    const auto &kart = liste_w_->sekmeKartlari()[std::size_t(k)];
    if (!baglantiSayfalari().tarayici) {
      birKezYaz(u"Baglantilar: uygulama içi tarayıcı yok → sekme açılmadı."_s);
      return;
    }
    Baglanti sayfa;
    sayfa.id = -1;
    sayfa.tur = u"sayfa"_s;
    sayfa.adres = kart.sekme.adres;
    arkaPlandaBaslat(baglantiAc(this, db_, sayfa), u"Baglantilar"_s);
  };
  liste_w_->sekmeKapatildi = [this](int k) {
    const auto &kart = liste_w_->sekmeKartlari()[std::size_t(k)];
    arkaPlandaBaslat(BaglantiServisi::sekmeKapat(kart.indeks, kart.sekme.adres), u"Baglantilar"_s);
  };
  liste_w_->geriIstendi = [this] {
    if (!geriYakala())
      if (auto &kapat = ekranKancalari().kapat)
        kapat(this);
  };
  liste_w_->klasorRengi = [](const Baglanti &b) -> std::optional<quint32> {
    if (KlasorAyarlari *a = KlasorAyarlari::ornek())
      return a->oku(b.uuid).renk;
    return std::nullopt;
  };

  silmeHedefi_ = new BaglantiSilmeHedefi(this);
  silmeHedefi_->hide();
  silmeHedefi_->kabul = [this](qint64 id) { return surukleniyor_ && suruklenen_ == id; };
  silmeHedefi_->birakildi = [this] { silmeyeBirakildi_ = true; };
  silmeHedefi_->boyutOturdu = [this] { yerleriPlanla(); };

  if (baglantiSayfalari().tarayici) {
    tarayici_ = new QToolButton(this);
    tarayici_->setObjectName(u"baglanti_tarayici"_s);
    tarayici_->setText(t("baglanti_tarayici"));
    tarayici_->setIcon(simgeIkonu(Simge::kure, 20, widgets::tema().renkler.onPrimaryContainer));
    tarayici_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(tarayici_, &QToolButton::clicked, this, [this] {
      Baglanti sayfa;
      sayfa.id = -1;
      sayfa.tur = u"sayfa"_s;
      arkaPlandaBaslat(baglantiAc(this, db_, sayfa), u"Baglantilar"_s);
    });
  } else {
    birKezYaz(u"Baglantilar: uygulama içi tarayıcı yok → tarayıcı düğmesi gösterilmedi."_s);
  }
  birKezYaz(u"Baglantilar: ekleme menüsü yok → ekle düğmesi gösterilmedi."_s);
  birKezYaz(u"Baglantilar: gönderim ekranı yok → liste gönder sunulmadı."_s);
  birKezYaz(u"Baglantilar: klasör menüsü, yeni klasör, albüme ekle ve karo üstüne bırakma yok → sunulmadı."_s);

  // The view choice: only a stored bool counts.
  if (TercihDeposu *d = depo())
    liste_ = d->mantiksal(u"baglanti_liste_gorunum"_s).value_or(false);

  QPointer<BaglantilarEkrani> ben(this);
  if (KlasorAyarlari *a = KlasorAyarlari::ornek()) {
    ayarAboneligi_ = std::make_unique<Abonelik>(a->degisim.dinle(this, [this](const qint64 &) { yenidenKur(); }));
    arkaPlandaBaslat(a->yukle(), u"Baglantilar"_s);
  } else {
    birKezYaz(u"Baglantilar: klasör ayarları yok → klasör renkleri varsayılan."_s);
  }
  sekmeAboneligi_ = std::make_unique<Abonelik>(BaglantiServisi::sekmeDegisim().dinle(this, [this](const int &) {
    arkaPlandaBaslat(sekmeleriOku(), u"Baglantilar"_s);
  }));
  arkaPlandaBaslat(sekmeleriOku(), u"Baglantilar"_s);
  satirAboneligi_ = std::make_unique<Abonelik>(db_.baglantilar().tumBaglantiSatirlariniIzle().dinle(
      this, [this](const std::vector<Baglanti> &satirlar) { satirlarGeldi(satirlar); }));
  yenidenKur();
  cubuguGuncelle();
}

BaglantilarEkrani::~BaglantilarEkrani() = default;

void BaglantilarEkrani::cubuguKur() {
  cubuk_ = new QWidget(this);
  cubuk_->setObjectName(u"baglanti_cubugu"_s);
  cubuk_->setFixedHeight(56);
  auto *h = new QHBoxLayout(cubuk_);
  h->setContentsMargins(8, 0, 8, 0);
  kapat_ = _dugme(cubuk_, "secim_kapat", Simge::kapat, "iptal");
  connect(kapat_, &QToolButton::clicked, this, [this] { secimiTemizle(); });
  h->addWidget(kapat_);
  baslik_ = new QLabel(cubuk_);
  baslik_->setObjectName(u"baglanti_baslik"_s);
  baslik_->setTextFormat(Qt::PlainText);
  QFont f = baslik_->font();
  f.setPixelSize(20);
  f.setBold(true);
  baslik_->setFont(f);
  h->addWidget(baslik_, 1);
  arama_ = new QLineEdit(cubuk_);
  arama_->setObjectName(u"baglanti_arama"_s);
  arama_->setFrame(false);
  arama_->setPlaceholderText(t("baglanti_ara"));
  connect(arama_, &QLineEdit::textChanged, this, [this] { yenidenKur(); });
  h->addWidget(arama_, 1);
  ara_ = _dugme(cubuk_, "baglanti_ara", Simge::ara, "baglanti_ara");
  connect(ara_, &QToolButton::clicked, this, [this] { aramaDegistir(); });
  gorunum_ = _dugme(cubuk_, "baglanti_gorunum", Simge::izgara, "baglanti_gorunum_liste");
  connect(gorunum_, &QToolButton::clicked, this, [this] { gorunumDegistir(); });
  hepsiniCal_ = _dugme(cubuk_, "baglanti_hepsini_cal", Simge::sagOk, "baglanti_hepsini_cal");
  connect(hepsiniCal_, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(hepsiniCal(), u"Baglantilar"_s); });
  paylas_ = _dugme(cubuk_, "baglanti_liste_paylas", Simge::disariAc, "baglanti_liste_paylas");
  connect(paylas_, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(listeyiPaylas(), u"Baglantilar"_s); });
  sil_ = _dugme(cubuk_, "sil", Simge::sil, "sil");
  connect(sil_, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(sil(), u"Baglantilar"_s); });
  for (QToolButton *d : {ara_, gorunum_, hepsiniCal_, paylas_, sil_})
    h->addWidget(d);
}

void BaglantilarEkrani::cubuguGuncelle() {
  const bool secim = !secim_.empty();
  kapat_->setVisible(secim);
  baslik_->setVisible(secim || !aramaModu_);
  baslik_->setText(secim ? QString::number(secim_.size()) + u' ' + t("secili") : t("baglantilar"));
  arama_->setVisible(!secim && aramaModu_);
  ara_->setVisible(!secim);
  ara_->setIcon(simgeIkonu(aramaModu_ ? Simge::kapat : Simge::ara, 22, widgets::tema().renkler.onSurface));
  gorunum_->setVisible(!secim);
  gorunum_->setToolTip(t(liste_ ? "baglanti_gorunum_karo" : "baglanti_gorunum_liste"));
  gorunum_->setIcon(simgeIkonu(liste_ ? Simge::izgara : Simge::oklar, 22, widgets::tema().renkler.onSurface));
  // Play all while the player exists.
  hepsiniCal_->setVisible(secim && bool(baglantiSayfalari().oynatici));
  paylas_->setVisible(secim);
  sil_->setVisible(secim);
  if (tarayici_)
    tarayici_->setVisible(!secim && !surukleniyor_);
  silmeHedefi_->setVisible(surukleniyor_);
  yerlestir();
  yerleriPlanla();
}

void BaglantilarEkrani::yerleriPlanla() {
  if (baglantiKayitlari().isDebugEnabled() && !std::exchange(yerPlanli_, true))
    QTimer::singleShot(0, this, [this] { yerleriYaz(); });
}

void BaglantilarEkrani::yerleriYaz() {
  // What the screen shows and where its parts stand in the window, for walks that drive
  // the program from outside.
  yerPlanli_ = false;
  if (!isVisible())
    return;
  auto merkez = [this](const QWidget *w, const QRect &r) {
    const QPoint m = w->mapTo(window(), r.center());
    return u"%1,%2"_s.arg(m.x()).arg(m.y());
  };
  QStringList l;
  for (QToolButton *d : {ara_, gorunum_, sil_, kapat_})
    if (d->isVisible())
      l << d->objectName() + u'=' + merkez(d, d->rect());
  if (silmeHedefi_->isVisible())
    l << u"hedef="_s + merkez(silmeHedefi_, silmeHedefi_->rect());
  const QRect gorunur = liste_w_->viewport()->rect();
  for (int k = 0; k < int(liste_w_->sekmeKartlari().size()); ++k)
    if (gorunur.contains(liste_w_->kapatDugmesi(k)))
      l << u"kart%1="_s.arg(k) + merkez(liste_w_->viewport(), liste_w_->sekmeKartiDikdortgeni(k))
        << u"kapat%1="_s.arg(k) + merkez(liste_w_->viewport(), liste_w_->kapatDugmesi(k));
  for (int i = 0; i < int(icerik_.gosterilen.size()); ++i) {
    const QRect r = liste_w_->ogeDikdortgeni(i);
    if (!r.isEmpty() && gorunur.contains(r.center()))
      l << u"oge:"_s + icerik_.gosterilen[std::size_t(i)].uuid + u'=' + merkez(liste_w_->viewport(), r);
  }
  qCDebug(baglantiKayitlari).noquote() << u"Baglantilar: yerler "_s + l.join(u' ');
  // The state comes last: whoever waits for it finds the places above it current.
  int gunler = 0;
  for (const BaglantiListesi::Satir &s : liste_w_->satirlar())
    gunler += s.tur == BaglantiListesi::SatirTuru::Baslik;
  qCDebug(baglantiKayitlari).noquote()
      << u"Baglantilar: durum gorunum=%1 arama=%2 gunler=%3 kartlar=%4 gosterilen=%5 secim=%6 surukleme=%7 hedef=%8"_s
             .arg(liste_ ? u"liste"_s : u"izgara"_s)
             .arg(int(aramaModu_))
             .arg(gunler)
             .arg(liste_w_->sekmeKartlari().size())
             .arg(icerik_.gosterilen.size())
             .arg(secim_.size())
             .arg(int(surukleniyor_))
             .arg(int(silmeHedefi_->cap()));
}

void BaglantilarEkrani::yerlestir() {
  silmeHedefi_->move((width() - silmeHedefi_->width()) / 2, height() - 28 - silmeHedefi_->height() / 2);
  silmeHedefi_->raise();
  if (tarayici_) {
    tarayici_->adjustSize();
    tarayici_->move(16, height() - 16 - tarayici_->height());
    tarayici_->raise();
  }
}

void BaglantilarEkrani::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  yerleriPlanla();
}

void BaglantilarEkrani::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  yerlestir();
  yerleriPlanla();
}

void BaglantilarEkrani::satirlarGeldi(const std::vector<Baglanti> &satirlar) {
  satirlar_ = satirlar;
  satirlarGeldi_ = true;
  // Links deleted elsewhere (a folder's children, a sync) leave the selection.
  secim_ = baglantilar::secimiBuda(secim_, satirlar_);
  liste_w_->dosyalariTazele();
  yenidenKur();
  cubuguGuncelle();
}

void BaglantilarEkrani::yenidenKur() {
  icerik_ = baglantilar::icerikKur(satirlar_, aramaModu_ ? arama_->text() : QString());
  galeri::gunGruplariniBasliklandir(icerik_.gruplar, [](const QDate &d) { return TarihBicim::gunBasligi(d); });
  liste_w_->icerikAyarla(icerik_, liste_, t(icerik_.aramada ? "baglanti_ara_bos" : "baglanti_bos"));
  liste_w_->secimAyarla(secim_);
  yerleriPlanla();
}

QCoro::Task<void> BaglantilarEkrani::sekmeleriOku() {
  QPointer<BaglantilarEkrani> ben(this);
  const quint64 nesil = ++sekmeNesli_;
  const Sekmeler s = co_await BaglantiServisi::sekmeleriOku();
  if (!ben || nesil != sekmeNesli_)
    co_return;
  auto kartlar = baglantilar::sekmeKartlari(s);
  const QString baslik = t("baglanti_sekmeler") + u" ("_s + QString::number(kartlar.size()) + u')';
  liste_w_->sekmeleriAyarla(std::move(kartlar), baslik);
  yerleriPlanla();
}

void BaglantilarEkrani::aramaDegistir() {
  aramaModu_ = !aramaModu_;
  if (!aramaModu_)
    arama_->clear();
  cubuguGuncelle();
  yenidenKur();
  if (aramaModu_)
    arama_->setFocus();
}

void BaglantilarEkrani::gorunumDegistir() {
  liste_ = !liste_;
  yenidenKur();
  cubuguGuncelle();
  if (TercihDeposu *d = depo())
    arkaPlandaBaslat(
        [](QCoro::Task<bool> yaz) -> QCoro::Task<void> { co_await std::move(yaz); }(
            d->mantiksalYaz(u"baglanti_liste_gorunum"_s, liste_)),
        u"Baglantilar"_s);
}

void BaglantilarEkrani::secimiTemizle() {
  secim_.clear();
  liste_w_->secimAyarla(secim_);
  cubuguGuncelle();
}

bool BaglantilarEkrani::geriYakala() {
  if (secim_.empty())
    return false;
  secimiTemizle();
  return true;
}

void BaglantilarEkrani::keyPressEvent(QKeyEvent *e) {
  const bool geri = e->key() == Qt::Key_Escape || (e->key() == Qt::Key_Left && e->modifiers() == Qt::AltModifier) ||
                    e->key() == Qt::Key_Back;
  if (!geri)
    return QWidget::keyPressEvent(e);
  e->accept();
  if (!geriYakala())
    if (auto &kapat = ekranKancalari().kapat)
      kapat(this);
}

void BaglantilarEkrani::secimeEkle(qint64 id) {
  if (_secili(secim_, id))
    return;
  secim_.push_back(id);
  liste_w_->secimAyarla(secim_);
  cubuguGuncelle();
}

void BaglantilarEkrani::dokun(int indeks) {
  const Baglanti b = icerik_.gosterilen[std::size_t(indeks)];
  if (secim_.empty()) {
    arkaPlandaBaslat(baglantiAc(this, db_, b, icerik_.gosterilen), u"Baglantilar"_s);
    return;
  }
  if (auto it = std::find(secim_.begin(), secim_.end(), b.id); it != secim_.end())
    secim_.erase(it);
  else
    secim_.push_back(b.id);
  liste_w_->secimAyarla(secim_);
  cubuguGuncelle();
}

void BaglantilarEkrani::suruklemeyeBasla(int indeks) {
  const Baglanti b = icerik_.gosterilen[std::size_t(indeks)];
  const int n = _secili(secim_, b.id) ? int(secim_.size()) : 1;
  secimeEkle(b.id);
  surukleniyor_ = true;
  suruklenen_ = b.id;
  silmeyeBirakildi_ = false;
  liste_w_->suruklenenAyarla(b.id);
  cubuguGuncelle();
  auto *surukle = new QDrag(liste_w_);
  auto *veri = new QMimeData;
  veri->setData(QString::fromLatin1(kBaglantiMime), QByteArray::number(b.id));
  surukle->setMimeData(veri);
  surukle->setPixmap(suruklemeResmi(n));
  surukle->setHotSpot(QPoint(36, 36));
  // The drag runs its own loop: start it once the press handling has returned.
  QPointer<BaglantilarEkrani> ben(this);
  QPointer<QDrag> d(surukle);
  QTimer::singleShot(0, this, [ben, d] {
    if (!ben || !d)
      return;
    if (const auto &c = _suruklemeCalistirici())
      c(d);
    else
      d->exec(Qt::MoveAction);
    if (!ben)
      return;
    if (d)
      d->deleteLater();
    ben->surukleniyor_ = false;
    ben->suruklenen_.reset();
    ben->liste_w_->suruklenenAyarla(std::nullopt);
    ben->cubuguGuncelle();
    if (std::exchange(ben->silmeyeBirakildi_, false))
      arkaPlandaBaslat(ben->sil(), u"Baglantilar"_s);
  });
}

QCoro::Task<std::vector<Baglanti>> BaglantilarEkrani::acilmisHedef(std::vector<Baglanti> hedef) {
  Veritabani &db = db_;
  std::vector<Baglanti> acik;
  for (Baglanti &b : hedef) {
    if (b.tur != u"liste") {
      acik.push_back(std::move(b));
      continue;
    }
    auto cocuklar = co_await db.baglantilar().listeKanallari(b.id);
    for (Baglanti &c : cocuklar)
      acik.push_back(std::move(c));
  }
  co_return acik;
}

QCoro::Task<void> BaglantilarEkrani::hepsiniCal() {
  QPointer<BaglantilarEkrani> ben(this);
  Veritabani &db = db_;
  std::vector<Baglanti> acik;
  try {
    acik = co_await acilmisHedef(baglantilar::hedefListe(icerik_.gosterilen, secim_));
  } catch (const std::exception &h) {
    qWarning().noquote() << u"Baglantilar: hepsini çal okunamadı: "_s + QString::fromUtf8(h.what());
    co_return;
  }
  if (!ben)
    co_return;
  std::erase_if(acik, [](const Baglanti &b) { return b.tur == u"sayfa"; });
  if (acik.empty())
    co_return;
  const Baglanti ilk = acik.front();
  co_await baglantiAc(ben, db, ilk, std::move(acik));
}

QCoro::Task<void> BaglantilarEkrani::listeyiPaylas() {
  QPointer<BaglantilarEkrani> ben(this);
  const std::vector<Baglanti> hedef = baglantilar::hedefListe(icerik_.gosterilen, secim_);
  const QString ad = baglantilar::listeAdi(hedef);
  QString yol;
  try {
    std::vector<Baglanti> acik = co_await acilmisHedef(hedef);
    if (!ben)
      co_return;
    yol = co_await BaglantiServisi::listeDosyasiYaz(ad, std::move(acik));
  } catch (const std::exception &h) {
    qWarning().noquote() << u"Baglantilar: liste dosyası yazılamadı: "_s + QString::fromUtf8(h.what());
    co_return;
  }
  if (!ben)
    co_return;
  const QStringList yollar{yol};
  auto pencere = PaylasimPenceresi::ac(ben, yollar);
  co_await std::move(pencere);
}

QCoro::Task<void> BaglantilarEkrani::sil() {
  if (secim_.empty())
    co_return;
  QPointer<BaglantilarEkrani> ben(this);
  Veritabani &db = db_;
  const QString n = QString::number(secim_.size());
  const QString baslik = AppL10n::t(u"baglanti_sil_baslik"_s, {{u"n"_s, n}});
  auto soru = onayDialogu(this, baslik, t("baglanti_sil_metin"), t("iptal"), t("sil"));
  const bool evet = co_await std::move(soru);
  if (!ben || !evet)
    co_return;
  const std::vector<qint64> silinecek = secim_;
  for (qint64 id : silinecek) {
    bool hata = false;
    try {
      co_await db.baglantilar().baglantiSil(id);
    } catch (const std::exception &h) {
      qWarning().noquote() << u"Baglantilar: silinemedi: "_s + QString::fromUtf8(h.what());
      hata = true;
    }
    if (!ben)
      co_return;
    if (hata) {
      // What went is gone from the watch; the rest stays selected.
      ben->liste_w_->secimAyarla(ben->secim_);
      ben->cubuguGuncelle();
      KisaBildirim::goster(ben, t("baglanti_sil_hata"));
      co_return;
    }
    std::erase(ben->secim_, id);
  }
  ben->secimiTemizle();
}

} // namespace kavilo
