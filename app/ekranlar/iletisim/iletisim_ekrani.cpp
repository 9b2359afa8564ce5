/*
 * Shows one conversation, with a single device or with a group, as a header, a scrolling list of
 * balloon rows, a notice strip and a composer. Database watches push records in; a small run of
 * changes patches the affected rows, anything larger or out of sequence rebuilds them, and both
 * ways keep the reader's place in the list. The model holds the rows and the delegate paints them,
 * while file checks, thumbnails and preview decoding run on workers whose results come back under
 * generation numbers, so that a late answer cannot overwrite a newer one. The balloons' buttons
 * are real widgets, pooled over the list's viewport and placed again after a scroll or a row
 * change. Clicks look their row up again by key, and the longer actions run as coroutines that
 * hold the screen through a QPointer, because it may close while they wait.
 */
#include "ekranlar/iletisim/iletisim_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/uzun_is_havuzu.h"
#include "ekranlar/cihazlar/cihaz_detay_ekrani.h"
#include "ekranlar/cihazlar/cihaz_rehber_kurallari.h"
#include "ekranlar/cihazlar/cihaz_uzun_basma_menusu.h"
#include "ekranlar/cihazlar/eslesme_diyaloglari.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "ekranlar/grup_ekranlari/grup_kurma_ekrani.h"
#include "ekranlar/grup_ekranlari/grup_uyeleri_ekrani.h"
#include "ekranlar/iletisim/iletisim_balon_cizici.h"
#include "ekranlar/iletisim/iletisim_balon_dugmesi.h"
#include "ekranlar/iletisim/iletisim_besteci.h"
#include "ekranlar/iletisim/iletisim_onizleme.h"
#include "ekranlar/iletisim/iletisim_satir_modeli.h"
#include "ekranlar/iletisim/iletisim_sifre_dialogu.h"
#include "indeks/dosya_turleri.h"
#include "indeks/tam_yenileme_servisi.h"
#include "l10n/app_l10n.h"
#include "servisler/cihaz_son_acilma.h"
#include "servisler/grup/grup_servisi.h"
#include "servisler/iletisim/engel_servisi.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "turev/dosya_acici.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cihazlar/cihaz_baglanti_ikonu.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/goruntu_yukleyici.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace kavilo {

namespace {

QString _et(const char *k) { return AppL10n::t(QString::fromLatin1(k)); }

void _eksik(const QString &ne) { birKezYaz(QStringLiteral("IletisimEkrani: ") + ne); }

// Joins the record id and a hex hash of the preview text, so a changed preview under the same id
// gets a new key. Id "a1" with hash 255 gives "a1|ff". A hex number holds no '|', so
// onizlemeleriCoz can cut the id back out at the last one, whatever the id contains.
QString _onizlemeAnahtari(const IletisimKaydi &k) { return k.id + u'|' + QString::number(qHash(k.onizleme), 16); }

// The text of these buttons is a bare symbol, so the hint doubles as the accessible name. The
// parent given here owns the button.
QToolButton *_eylemDugmesi(const QString &metin, const QString &ipucu, const QString &ad, QWidget *ust) {
  auto *d = new QToolButton(ust);
  d->setText(metin);
  d->setToolTip(ipucu);
  d->setAccessibleName(ipucu);
  d->setObjectName(ad);
  d->setAutoRaise(true);
  return d;
}

} // namespace

namespace {

// The screen's accessible node: its own children, then the balloons' buttons now shown.
// Those lie in the list's viewport, where the list's own node, which lists rows only,
// leaves them out; so a screen reader (and the AT-SPI bridge) finds them here.
class IletisimEkraniErisimi final : public QAccessibleWidget {
public:
  explicit IletisimEkraniErisimi(IletisimEkrani *e) : QAccessibleWidget(e, QAccessible::Client) {}

  // The button list is read afresh at each call, so the count follows the scroll. The three
  // overrides must agree on one order: the widget's own children first, then the buttons from top
  // to bottom.
  int childCount() const override { return QAccessibleWidget::childCount() + static_cast<int>(dugmeler().size()); }

  // With 5 own children and 3 buttons, index 6 is the second button, and index 8 is past the end
  // and gives null.
  QAccessibleInterface *child(int i) const override {
    const int kendi = QAccessibleWidget::childCount();
    if (i < kendi)
      return QAccessibleWidget::child(i);
    const std::vector<QPushButton *> d = dugmeler();
    const std::size_t k = static_cast<std::size_t>(i - kendi);
    return k < d.size() ? QAccessible::queryAccessibleInterface(d[k]) : nullptr;
  }

  // The inverse of child(): with 5 own children the third button answers 7. An interface without
  // an object, or one that belongs to neither group, gives -1.
  int indexOfChild(const QAccessibleInterface *c) const override {
    if (const int i = QAccessibleWidget::indexOfChild(c); i >= 0)
      return i;
    if (!c || !c->object())
      return -1;
    const std::vector<QPushButton *> d = dugmeler();
    const auto it = std::find(d.begin(), d.end(), c->object());
    return it == d.end() ? -1 : QAccessibleWidget::childCount() + static_cast<int>(it - d.begin());
  }

private:
  // The cast fails both when there is no object left and when the screen's own destructor has
  // already run and only its QWidget base remains; either way the list is empty and no dead member
  // is read.
  std::vector<QPushButton *> dugmeler() const {
    auto *e = qobject_cast<IletisimEkrani *>(object());
    return e ? e->gorunenDugmeler() : std::vector<QPushButton *>{};
  }
};

// Qt offers a factory the class names of an object, so this answers for the exact class name and
// returns null for the rest, which leaves them to other factories.
QAccessibleInterface *iletisimErisimiYap(const QString &sinif, QObject *nesne) {
  if (sinif != QLatin1String(IletisimEkrani::staticMetaObject.className()))
    return nullptr;
  auto *e = qobject_cast<IletisimEkrani *>(nesne);
  return e ? new IletisimEkraniErisimi(e) : nullptr;
}

// Once for the process; factories installed later are asked first.
void iletisimErisiminiKur() {
  // The initialiser of a function's static runs once, however many screens are built.
  static const bool kuruldu = [] {
    QAccessible::installFactory(&iletisimErisimiYap);
    return true;
  }();
  (void)kuruldu;
}

} // namespace

// An empty kumeId means a conversation with the device es_, any other value a group; grup_ is read
// from the member, since the parameter has been moved from by then. The widgets and their
// connections are made before the watches start, because the deliveries write to the header, the
// list, the notice and the composer.
IletisimEkrani::IletisimEkrani(Veritabani &db, QString esCihazId, QString kumeId, QWidget *ust)
    : QWidget(ust), db_(db), es_(std::move(esCihazId)), kumeId_(std::move(kumeId)), grup_(!kumeId_.isEmpty()) {
  setObjectName(QStringLiteral("iletisim_ekrani"));
  setAutoFillBackground(true);
  auto *dikey = new QVBoxLayout(this);
  dikey->setContentsMargins(0, 0, 0, 0);
  dikey->setSpacing(0);
  baslikKur();
  dikey->addWidget(baslikCubugu_);

  model_ = new IletisimSatirModeli(this);
  cizici_ = new IletisimBalonCizici(model_, grup_, this);
  // These callbacks read the screen's tables at the moment of the call, so a change of a label or
  // of a busy record needs a repaint and no new wiring. A sender without a label yet is shown by
  // id.
  cizici_->gonderenEtiketi = [this](const QString &id) { return uyeEtiketleri_.value(id, id); };
  cizici_->mesgulMu = [this](const QString &id) { return mesguller_.contains(id); };
  model_->erisimMetni = [this](int satir) { return cizici_->erisimMetni(satir); };
  // Called while painting, so it must not wait: it returns a picture already in memory, or asks
  // for one and returns an empty pixmap. The repaint that follows the picture's arrival comes
  // through here again and finds it. The side length serves the peer's preview only; a local
  // picture is asked for at a fixed width.
  cizici_->hucreResmi = [this](const IletisimKaydi &k, bool hazir, int kenar) -> QPixmap {
    if (hazir) {
      // The local item's thumbnail when it has one, else a picture file itself, 200
      // pixels wide (decoded on workers); until the item is known, as without one.
      const QString yol = kayitYolu(k);
      const auto oge = hazirOgeler_.constFind(yol);
      QString resim;
      if (oge != hazirOgeler_.cend() && !oge->kucukResim.isEmpty()) {
        resim = oge->kucukResim;
      } else {
        // The kind: the item's, else the record's, else the file name's.
        QString tur = oge != hazirOgeler_.cend() ? oge->tur : QString();
        if (tur.isEmpty())
          tur = k.ogeTuru.isEmpty() ? DosyaTurleri::turBul(yol).value_or(QString()) : k.ogeTuru;
        // A file of another kind cannot serve as its own thumbnail, so without a stored one its
        // cell gets an empty pixmap.
        if (tur != u"resim")
          return {};
        resim = yol;
      }
      QPixmap p;
      GoruntuYukleyici &y = GoruntuYukleyici::ornek();
      const GoruntuYukleyici::Durum d = y.durum(resim, 200, &p);
      if (d == GoruntuYukleyici::Durum::Hazir)
        return p;
      // Asked for in the state Yok alone, so that repaints in another state do not queue the same
      // picture again.
      if (d == GoruntuYukleyici::Durum::Yok)
        y.iste(resim, 200);
      return {};
    }
    // A peer's preview is decoded when a cell first shows it, not per delivery.
    if (k.onizleme.isEmpty())
      return {};
    const QString a = onizlemeAnahtari(k);
    const auto it = onizlemeler_.constFind(a);
    // The entry may be an empty pixmap, which marks a text that did not decode. It is returned as
    // it is, and no new decode begins.
    if (it != onizlemeler_.cend())
      return *it;
    onizlemeIste(a, k.onizleme, kenar);
    return {};
  };
  // The whole viewport is repainted, as the handler does not look at which picture came in. liste_
  // is made just below; the lambda reads it when the signal fires.
  connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, this, [this] { liste_->viewport()->update(); });
  liste_ = new QListView(this);
  liste_->setObjectName(QStringLiteral("iletisim_zaman_cizelgesi"));
  liste_->setModel(model_);
  liste_->setItemDelegate(cizici_);
  // Rows differ greatly in height, from a date line to an album, so scrolling goes by pixels and
  // row heights are not assumed equal below.
  liste_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  liste_->setSelectionMode(QAbstractItemView::NoSelection);
  liste_->setFrameShape(QFrame::NoFrame);
  liste_->setUniformItemSizes(false);
  // The width decides how a balloon wraps, so a resize has to lay the rows out again.
  liste_->setResizeMode(QListView::Adjust);
  liste_->setFocusPolicy(Qt::NoFocus);
  // Presses, releases, moves, resizes and paints of the viewport arrive in eventFilter, which
  // turns them into taps, long presses and new button placements.
  liste_->viewport()->installEventFilter(this);
  liste_->setAccessibleName(AppL10n::t(QStringLiteral("iletisim_baslik")));
  dikey->addWidget(liste_, 1);
  // The balloons' buttons lie in the list's viewport, so that a scroll moves them with
  // the pixels; a list's own accessible node lists its rows only, so the screen's node
  // lists them after its own children.
  iletisimErisiminiKur();
  // A child of the list outside any layout, so resizeEvent has to give it its size. It is hidden
  // as soon as records are shown.
  bos_ = new QLabel(_et(grup_ ? "grup_bos" : "iletisim_bos"), liste_);
  bos_->setObjectName(QStringLiteral("iletisim_bos"));
  bos_->setTextFormat(Qt::PlainText);
  bos_->setAlignment(Qt::AlignCenter);
  // Mouse events over the label go on to what lies beneath it.
  bos_->setAttribute(Qt::WA_TransparentForMouseEvents);

  bildirim_ = new QLabel(this);
  bildirim_->setObjectName(QStringLiteral("iletisim_bildirim"));
  bildirim_->setTextFormat(Qt::PlainText);
  bildirim_->setAlignment(Qt::AlignCenter);
  bildirim_->setWordWrap(true);
  bildirim_->setMargin(14);
  dikey->addWidget(bildirim_);
  // The composer gets either a device id or a kumeId, with the other one empty in a group; the
  // same split decides the mode of the screen.
  besteci_ = new IletisimBesteci(db_, grup_ ? QString() : es_, kumeId_, this);
  besteci_->bildir = [this](const QString &m) { notGoster(m); };
  dikey->addWidget(besteci_);

  // A scroll changes no row, so the cached buttons stay valid and are placed at once. The row
  // signals below take the deferred path, which drops that cache and merges a burst of signals
  // into one placement.
  connect(liste_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { dugmeleriYerlestir(); });
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { dugmeleriSonraYerlestir(); });
  connect(model_, &QAbstractItemModel::dataChanged, this, [this] { dugmeleriSonraYerlestir(); });
  connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { dugmeleriSonraYerlestir(); });
  // Changed heights: one layout however many rows changed (a whole file check may touch
  // every item row); a rebuild lays out itself right after.
  connect(model_, &IletisimSatirModeli::cizimlerDegisti, this, [this] {
    if (!yenidenKuruluyor_)
      liste_->doItemsLayout();
  });

  // A left press stores the row's key and starts this timer; if it runs out, the key is taken and
  // the menu opens. A release after that finds the timer inactive and so does not open the item as
  // well.
  uzunBasma_ = new QTimer(this);
  uzunBasma_->setSingleShot(true);
  uzunBasma_->setInterval(kUzunBasmaMs);
  connect(uzunBasma_, &QTimer::timeout, this, [this] {
    const QString a = std::exchange(basilanAnahtar_, QString());
    if (!a.isEmpty())
      arkaPlandaBaslat(menuAc(a), QStringLiteral("IletisimEkrani"));
  });
  // Whether the screen is on top can change without an event this code listens to, for instance
  // when a widget covering it goes away. The tick costs next to nothing while no mark is waiting.
  isaretZamanlayici_ = new QTimer(this);
  isaretZamanlayici_->setInterval(1000);
  connect(isaretZamanlayici_, &QTimer::timeout, this, [this] { okunduIsaretleGerekirse(); });
  isaretZamanlayici_->start();

  if (!grup_)
    arkaPlandaBaslat(CihazSonAcilma::isaretle(es_), QStringLiteral("IletisimEkrani"));

  // The newest records first, as a plain job ahead of every watch: a long conversation
  // shows its foot before it is read whole.
  arkaPlandaBaslat(
      [](QPointer<IletisimEkrani> ben, QCoro::Task<std::vector<IletisimKaydi>> t) -> QCoro::Task<void> {
        // The screen and the task are parameters and not captures: the lambda object is gone after
        // the first suspension, while parameters live on in the coroutine's frame. The screen is
        // checked after the wait because it may have closed meanwhile.
        std::vector<IletisimKaydi> l = co_await std::move(t);
        if (ben)
          ben->sonKayitlarGeldi(std::move(l));
      }(QPointer<IletisimEkrani>(this), grup_ ? db_.iletisim().kumeKonusmasiSonu(kumeId_, kIlkOkunan)
                                              : db_.iletisim().konusmaSonu(es_, kIlkOkunan)),
      QStringLiteral("IletisimEkrani"));
  if (grup_) {
    abonelikler_.push_back(db_.iletisim().gruplariIzle().dinle(this, [this](const std::vector<Grup> &l) {
      // Reset first, so that a group absent from the delivered list leaves the value empty; the
      // header then shows the general title and the notice says that there is no group.
      grupSatiri_.reset();
      for (const Grup &g : l)
        if (g.kumeId == kumeId_) {
          grupSatiri_ = g;
          break;
        }
      baslikGuncelle();
      altGuncelle();
    }));
    abonelikler_.push_back(db_.iletisim().grupUyeleriIzle(kumeId_).dinle(this, [this](const std::vector<GrupUyesi> &l) {
      // A member is labelled by '@' and the user name, else by the device name, else by the id:
      // user name "ada" gives "@ada". Clearing first drops members who left, whose records then
      // show the bare id.
      uyeEtiketleri_.clear();
      for (const GrupUyesi &u : l)
        uyeEtiketleri_.insert(u.cihazId, !u.kullaniciAdi.isEmpty() ? u'@' + u.kullaniciAdi
                                                                   : (!u.cihazAdi.isEmpty() ? u.cihazAdi : u.cihazId));
      baslikGuncelle();
      // The delegate asks for sender labels as it paints, so a repaint is enough to show the new
      // ones.
      liste_->viewport()->update();
    }));
  } else {
    abonelikler_.push_back(db_.cihazlar().cihazlarIzle().dinle(this, [this](const std::vector<Cihaz> &l) {
      // Holds this peer's rows alone. altGuncelle and the folder button take front() as the peer
      // and rely on that.
      cihazlar_.clear();
      for (const Cihaz &c : l)
        if (c.cihazId == es_)
          cihazlar_.push_back(c);
      baslikGuncelle();
      altGuncelle();
    }));
    abonelikler_.push_back(db_.klasorler().kaynakCihazlariIzle().dinle(this, [this](const std::vector<KaynakCihaz> &l) {
      kaynaklar_.clear();
      for (const KaynakCihaz &k : l)
        if (k.cihazId == es_)
          kaynaklar_.push_back(k);
      baslikGuncelle();
    }));
    // The counter's value is not used; a change merely tells the header to read the peer's state
    // again.
    if (IletisimServisi *s = IletisimServisi::ornek())
      abonelikler_.push_back(s->degisimSayaci().dinle(this, [this](const qint64 &) { baslikGuncelle(); }));
    // Repaints the header strip alone, where paintEvent draws the connection tint.
    new CihazBaglantiCanli(this, [this] { update(baslikCubugu_->geometry()); });
  }
  // The title's small watches are read before the whole conversation.
  auto akis = grup_ ? db_.iletisim().kumeKonusmasiIzle(kumeId_) : db_.iletisim().konusmaIzle(es_);
  abonelikler_.push_back(akis.dinle(this, [this](const KonusmaTeslimi &t) { teslimGeldi(t); }));
  if (IletisimServisi *s = IletisimServisi::ornek())
    abonelikler_.push_back(
        s->indirmeIlerlemesi().dinle(this, [this](const QHash<QString, double> &m) { model_->ilerlemeAyarla(m); }));
  // Run once here so that the header and the notice have a defined state even before a watch has
  // delivered. Without a device row that means "?" for the picture and the unpaired notice in
  // place of the composer.
  baslikGuncelle();
  altGuncelle();
}

// The subscriptions go first, so that no delivery reaches a screen being taken apart. The read
// mark is then handed to a background job that needs nothing more of the screen than the key
// computed here.
IletisimEkrani::~IletisimEkrani() {
  abonelikler_.clear();
  if (IletisimServisi *s = IletisimServisi::ornek())
    arkaPlandaBaslat(s->okunduIsaretle(okunduAnahtari()), QStringLiteral("IletisimEkrani"));
}

// A group's header has the members button and returns early; a device's has the group, folder and
// menu buttons. The pointers of the other mode are not set here, so code that touches them has to
// branch on grup_ first, as baslikGuncelle does.
void IletisimEkrani::baslikKur() {
  baslikCubugu_ = new QWidget(this);
  baslikCubugu_->setObjectName(QStringLiteral("iletisim_baslik_cubugu"));
  auto *yatay = new QHBoxLayout(baslikCubugu_);
  yatay->setContentsMargins(8, 6, 8, 6);
  auto *geri = _eylemDugmesi(QStringLiteral("←"), _et("geri"), QStringLiteral("iletisim_geri"), baslikCubugu_);
  connect(geri, &QToolButton::clicked, this, [this] {
    // Without a hook the click does nothing.
    if (auto &k = ekranKancalari().kapat)
      k(this);
  });
  yatay->addWidget(geri);
  resim_ = new QLabel(baslikCubugu_);
  resim_->setFixedSize(34, 34);
  resim_->setAlignment(Qt::AlignCenter);
  resim_->setTextFormat(Qt::PlainText);
  yatay->addWidget(resim_);
  auto *metinler = new QVBoxLayout;
  baslik_ = new QLabel(baslikCubugu_);
  baslik_->setObjectName(QStringLiteral("iletisim_baslik"));
  // The titles show names that come from other people, so they are kept as plain text: a name that
  // looks like markup appears letter by letter.
  baslik_->setTextFormat(Qt::PlainText);
  QFont kalin = baslik_->font();
  kalin.setBold(true);
  baslik_->setFont(kalin);
  altBaslik_ = new QLabel(baslikCubugu_);
  altBaslik_->setObjectName(QStringLiteral("iletisim_alt_baslik"));
  altBaslik_->setTextFormat(Qt::PlainText);
  metinler->addWidget(baslik_);
  metinler->addWidget(altBaslik_);
  yatay->addLayout(metinler, 1);
  if (grup_) {
    uyelerDugmesi_ =
        _eylemDugmesi(QStringLiteral("👥"), _et("grup_uyeler"), QStringLiteral("iletisim_uyeler"), baslikCubugu_);
    connect(uyelerDugmesi_, &QToolButton::clicked, this, [this] {
      if (auto &it = ekranKancalari().it)
        it(new GrupUyeleriEkrani(db_, kumeId_));
      else
        _eksik(QStringLiteral("gezgin yok → üyeler ekranı açılmadı."));
    });
    yatay->addWidget(uyelerDugmesi_);
    return;
  }
  grupKurDugmesi_ =
      _eylemDugmesi(QStringLiteral("+👥"), _et("grup_kur"), QStringLiteral("iletisim_grup_kur"), baslikCubugu_);
  connect(grupKurDugmesi_, &QToolButton::clicked, this, [this] {
    if (auto &it = ekranKancalari().it)
      it(new GrupKurmaEkrani(db_, es_));
    else
      _eksik(QStringLiteral("gezgin yok → grup kurma ekranı açılmadı."));
  });
  klasorDugmesi_ = _eylemDugmesi(QStringLiteral("📂"), _et("iletisim_cihaz_klasoru"),
                                 QStringLiteral("iletisim_cihaz_klasoru"), baslikCubugu_);
  connect(klasorDugmesi_, &QToolButton::clicked, this, [this] {
    // The button is shown only while the peer has a device row; the check covers a click that
    // arrives after the row went.
    if (cihazlar_.empty())
      return;
    if (auto &it = ekranKancalari().it)
      it(new CihazDetayEkrani(db_, cihazlar_.front()));
    else
      _eksik(QStringLiteral("gezgin yok → cihaz ekranı açılmadı."));
  });
  menuDugmesi_ =
      _eylemDugmesi(QStringLiteral("⋮"), _et("iletisim_menu"), QStringLiteral("iletisim_menu"), baslikCubugu_);
  auto *menu = new QMenu(menuDugmesi_);
  menu->setObjectName(QStringLiteral("iletisim_menu_listesi"));
  menu->addAction(_et("iletisim_engelle"), this,
                  [this] { arkaPlandaBaslat(engelle(), QStringLiteral("IletisimEkrani")); })
      ->setObjectName(QStringLiteral("engelle"));
  menu->addAction(_et("iletisim_bildir"), this,
                  [this] { arkaPlandaBaslat(sikayetEt(), QStringLiteral("IletisimEkrani")); })
      ->setObjectName(QStringLiteral("bildir"));
  menuDugmesi_->setMenu(menu);
  // The button has no action of its own, so a click opens the menu directly.
  menuDugmesi_->setPopupMode(QToolButton::InstantPopup);
  yatay->addWidget(grupKurDugmesi_);
  yatay->addWidget(klasorDugmesi_);
  yatay->addWidget(menuDugmesi_);
}

QString IletisimEkrani::baslik() const { return baslik_->text(); }
QString IletisimEkrani::altBaslik() const {
  return altBaslik_->isVisible() || !altBaslik_->text().isEmpty() ? altBaslik_->text() : QString();
}
// isHidden tells whether the notice itself was switched off. isVisible would also be false while
// the whole screen is not shown, and the text would seem to be missing.
QString IletisimEkrani::bildirim() const { return bildirim_->isHidden() ? QString() : bildirim_->text(); }

// Works from what the watches last stored, so it can be called in any order and as often as
// needed. Names pass through guvenliSatir before they reach a label.
void IletisimEkrani::baslikGuncelle() {
  if (grup_) {
    resim_->setText(grupSatiri_ && !grupSatiri_->simge.isEmpty() ? guvenliSatir(grupSatiri_->simge)
                                                                 : QStringLiteral("👥"));
    baslik_->setText(grupSatiri_ ? guvenliSatir(grupSatiri_->ad) : _et("grup_baslik"));
    // Kind, member count and unit form one line: an "aile" group with four labels gives the
    // katman_ailem text, "· 4" and the grup_uye text. The count comes from the member watch, so it
    // may be 0 until that delivers.
    if (!grupSatiri_)
      altBaslik_->clear();
    else
      altBaslik_->setText(QStringLiteral("%1 · %2 %3")
                              .arg(_et(grupSatiri_->tur == u"aile" ? "katman_ailem" : "katman_arkadas"))
                              .arg(uyeEtiketleri_.size())
                              .arg(_et("grup_uye")));
    uyelerDugmesi_->setEnabled(grupSatiri_.has_value());
    return;
  }
  // Emptied before the search, so a peer that is no longer listed does not keep its old name. The
  // match is moved out of the temporary list, which lives until the loop ends.
  esGirdisi_.reset();
  for (IletisimCihazi &e : iletisimCihazlariSayimla(cihazlar_, kaynaklar_, sayim_))
    if (e.cihazId == es_) {
      esGirdisi_ = std::move(e);
      break;
    }
  // A peer with a handle gets it as the title with the name beneath. Without one the name moves up
  // to the title, and the second line is cleared and hidden.
  const QString ad = esGirdisi_ ? guvenliSatir(esGirdisi_->ad) : QString();
  const QString handle = esGirdisi_ ? guvenliSatir(esGirdisi_->handle()) : QString();
  const QString gorunen = esGirdisi_ ? guvenliSatir(esGirdisi_->gorunenAd()) : QString();
  resim_->setText(gorunen.isEmpty() ? QStringLiteral("?") : gorunen.left(1).toUpper());
  baslik_->setText(handle.isEmpty() ? ad : handle);
  altBaslik_->setText(handle.isEmpty() ? QString() : ad);
  altBaslik_->setVisible(!handle.isEmpty());
  const std::optional<Cihaz> satir = esGirdisi_ ? esGirdisi_->cihaz : std::nullopt;
  // A group can be started only with a peer that has a device row with a token, an unbroken
  // pairing and a katman above 0. The folder button needs no more than the row.
  grupKurDugmesi_->setVisible(satir && !satir->guvenToken.isEmpty() && !satir->eslesmeKoptu && satir->katman > 0);
  klasorDugmesi_->setVisible(satir.has_value());
  // The labels repaint themselves, but the tint behind them is drawn by the screen and depends on
  // the peer entry just replaced.
  update(baslikCubugu_->geometry());
}

// The block runs on even if the screen closes while it waits. Just the message at the end needs
// the screen, which must then exist and be visible.
QCoro::Task<void> IletisimEkrani::engelle() {
  EngelServisi *s = EngelServisi::ornek();
  if (!s) {
    _eksik(QStringLiteral("engel servisi yok → engellenmedi."));
    co_return;
  }
  QPointer<IletisimEkrani> ben(this);
  // Named first: GCC 12 destroys a conditional's temporary twice inside a co_await.
  const QString ad = esGirdisi_ ? esGirdisi_->ad : QString();
  auto engel = s->kisiyiEngelle(es_, ad);
  const bool tamam = co_await engel;
  if (ben && ben->isVisible())
    ben->notGoster(_et(tamam ? "iletisim_engellendi" : "iletisim_engellenemedi"));
}

// Asks for a reason first, then sends the report. Both waits may outlast the screen, so it is
// checked after each of them.
QCoro::Task<void> IletisimEkrani::sikayetEt() {
  if (!EngelServisi::ornek()) {
    _eksik(QStringLiteral("engel servisi yok → bildirilmedi."));
    co_return;
  }
  QPointer<IletisimEkrani> ben(this);
  SecimDialogu d;
  d.ad = QStringLiteral("iletisim_bildir_dialogu");
  d.baslik = _et("iletisim_bildir_baslik");
  const QStringList &sebepler = EngelServisi::sebepler();
  // The options are added in the order of the reasons, because the dialog answers with an index
  // that is turned back into a code through the same list.
  for (const QString &kod : sebepler)
    d.secenekler.push_back({QStringLiteral("sebep_") + kod, AppL10n::t(QStringLiteral("iletisim_sebep_") + kod), {}});
  auto dialog = secimDialogu(this, std::move(d));
  const std::optional<int> secilen = co_await dialog;
  if (!ben || !secilen || !ben->isVisible())
    co_return;
  // Fetched anew: the service seen before the dialog opened may have gone while it was up.
  EngelServisi *s = EngelServisi::ornek();
  if (!s) {
    _eksik(QStringLiteral("engel servisi yok → bildirilmedi."));
    co_return;
  }
  const QString ad = esGirdisi_ ? esGirdisi_->ad : QString();
  auto bildirim = s->bildir(es_, sebepler.value(*secilen), ad);
  const EngelServisi::Bildirim b = co_await bildirim;
  if (!ben || !ben->isVisible())
    co_return;
  // Sent and queued have their own messages; any other outcome shows none from here.
  if (b == EngelServisi::Bildirim::gonderildi)
    ben->notGoster(_et("iletisim_bildirildi"));
  else if (b == EngelServisi::Bildirim::sirada)
    ben->notGoster(_et("iletisim_bildirim_sirada"));
}

// Drawn on the screen itself and therefore under the header's widgets. A group, or a peer without
// a device row, gets no tint.
void IletisimEkrani::paintEvent(QPaintEvent *) {
  if (grup_ || !esGirdisi_ || !esGirdisi_->cihaz)
    return;
  QPainter p(this);
  cihazBaglantiAppBarPerde(p, QRectF(baslikCubugu_->geometry()), *esGirdisi_->cihaz, palette().color(QPalette::Window));
}

// The notice and the composer take turns: any notice text hides the composer, and an empty one
// brings it back. The state of the group or the pairing comes first; the service's readiness is
// reported only when that state raises nothing.
void IletisimEkrani::altGuncelle() {
  QString bilgi;
  IletisimServisi *s = IletisimServisi::ornek();
  if (grup_) {
    if (!grupSatiri_)
      bilgi = _et("grup_yok");
    else if (grupSatiri_->durum == u"aktif")
      bilgi.clear();
    else if (grupSatiri_->durum == u"kapali")
      bilgi = _et("grup_kapali_bilgi");
    else if (grupSatiri_->durum == u"bekliyor")
      bilgi = _et("grup_bekliyor_bilgi");
    else
      bilgi = _et("grup_cikarildi_bilgi");
  } else {
    const Cihaz *c = cihazlar_.empty() ? nullptr : &cihazlar_.front();
    if (!c || c->guvenToken.isEmpty() || c->eslesmeKoptu)
      bilgi = _et("iletisim_eslesmemis");
  }
  if (bilgi.isEmpty() && (!s || !s->basladiMi()))
    bilgi = _et("iletisim_hazir_degil");
  bildirim_->setText(bilgi);
  bildirim_->setVisible(!bilgi.isEmpty());
  besteci_->setVisible(bilgi.isEmpty());
}

// The pointer leads into the model, so it holds only until the rows change. A coroutine has to
// copy what it needs from it before its first wait.
const IletisimSatiri *IletisimEkrani::satirBul(const QString &anahtar) const {
  const int i = model_->bul(anahtar);
  return i < 0 ? nullptr : &model_->satir(i);
}

namespace {

// Whether a record's new version stays in the rows the old one is in (see satirlar()).
bool _ayniYerde(const IletisimKaydi &a, const IletisimKaydi &b, bool grup) {
  // Of all state changes only a step into or out of "silindi" moves a record, as deleted ones have
  // a row type of their own. A change to "indirildi" alone keeps the row, a change to "silindi"
  // does not.
  const auto silindi = [](const IletisimKaydi &k) { return k.durum == u"silindi"; };
  if (a.zaman != b.zaman || a.yon != b.yon || a.tur != b.tur || silindi(a) != silindi(b) ||
      a.esCihazId != b.esCihazId || a.kumeId != b.kumeId)
    return false;
  // In a group one send is shown once for its members' copies, so the fields that tell one send
  // from another must agree too.
  return !grup ||
         (a.grupId == b.grupId && a.yerelYol == b.yerelYol && a.icerik == b.icerik && a.dosyaAdi == b.dosyaAdi);
}

// The ids of (id, path) pairs whose file exists. Off the UI thread.
QSet<QString> _hazirlar(QList<QPair<QString, QString>> adaylar) {
  // Works on its own copy of the pairs, so the records may change meanwhile. isFile turns down
  // folders as well as missing files.
  QSet<QString> hazir;
  for (const auto &[id, yol] : adaylar)
    if (QFileInfo(yol).isFile())
      hazir.insert(id);
  return hazir;
}

// More changed records than this in one delivery and the screen rebuilds its rows.
constexpr qsizetype kAzDegisim = 16;

} // namespace

// Patches only when a whole delivery has been shown, the changed ids are given and the version
// follows directly. After version 7, version 8 can be patched; if 9 never came, 10 cannot, since
// its ids leave out what 9 changed, and the rows are rebuilt. The version is stored before either
// way is taken.
void IletisimEkrani::teslimGeldi(const KonusmaTeslimi &t) {
  const bool sirada = kayitGeldi_ && t.degisenler && t.surum == teslimSurumu_ + 1;
  teslimSurumu_ = t.surum;
  if (sirada && degisenleriUygula(t))
    return;
  kayitlarGeldi(t.kayitlar);
}

// Returns false only before anything has been altered, so the caller can still rebuild from the
// same delivery. Otherwise the change is either a swap within existing rows or a rebuild of the
// days it touches.
bool IletisimEkrani::degisenleriUygula(const KonusmaTeslimi &t) {
  // teslimGeldi has checked that the ids are present; calling this without them would dereference
  // an empty optional.
  const QStringList &idler = *t.degisenler;
  // 16 ids are still patched, 17 are not. The limit also bounds the work below, as each id is
  // searched for through the whole record list.
  if (idler.size() > kAzDegisim)
    return false;
  std::vector<IletisimKaydi> yeniler;
  // The local days of records that are added, removed or go to another row: before and
  // after the change.
  QSet<QDate> gunler;
  bool eslesme = false;
  for (const QString &id : idler) {
    const IletisimKaydi *eski = model_->kayitBul(id);
    const auto it =
        std::find_if(t.kayitlar->begin(), t.kayitlar->end(), [&](const IletisimKaydi &k) { return k.id == id; });
    if (eski && it != t.kayitlar->end() && _ayniYerde(*eski, *it, grup_)) {
      eslesme = eslesme || it->tur == u"eslesme";
      yeniler.push_back(*it);
      continue;
    }
    // A group's send spreads over its members' copies: its rows are built whole.
    if (grup_ || (eski && !eski->zaman.isValid()) || (it != t.kayitlar->end() && !it->zaman.isValid()))
      return false;
    // The old and the new day both count. A record that moves from Monday to Tuesday rebuilds
    // both, a removed one its old day, an added one its new day.
    if (eski)
      gunler.insert(eski->zaman.toLocalTime().date());
    if (it != t.kayitlar->end()) {
      gunler.insert(it->zaman.toLocalTime().date());
      yeniler.push_back(*it);
    }
  }
  // The change is committed from here on. This must come before gunleriKur, which reads the new
  // list from this member.
  kayitlar_ = t.kayitlar;
  // The ids were neither shown before nor are they in the new list, so there is nothing to draw.
  if (yeniler.empty() && gunler.isEmpty())
    return true;
  if (gunler.isEmpty()) {
    // Within 2 pixels of the end counts as the foot: with a maximum of 1000, a value of 998 does.
    // It must be read before the rows change, since new heights move the maximum.
    QScrollBar *kaydirma = liste_->verticalScrollBar();
    const bool altta = kaydirma->value() >= kaydirma->maximum() - 2;
    model_->kayitlariDegistir(yeniler);
    if (altta)
      liste_->scrollToBottom();
  } else {
    // The rows of every day a change touches are built again, records changed in place
    // among them; the others keep their place in the view.
    for (const IletisimKaydi &k : yeniler)
      gunler.insert(k.zaman.toLocalTime().date());
    gorunumuKoruyarakKur([&] { gunleriKur(gunler); });
    bos_->setVisible(kayitlar_->empty());
  }
  // The title's summary reads a pairing request's name and the records' times and
  // directions: a change in place alters only the first.
  if (!grup_ && (eslesme || !gunler.isEmpty())) {
    sayim_ = KonusmaSayimi::kayitlardan(*kayitlar_);
    baslikGuncelle();
  }
  // The composer gets the whole list, while the file check below looks only at the records that
  // changed.
  besteci_->kayitlariAyarla(*kayitlar_);
  if (!yeniler.empty())
    hazirlariDenetle(&yeniler);
  altGuncelle();
  // Something new may be unread. The flag stays up until the screen is really in front, whether
  // that is now or at a later tick.
  isaretBekliyor_ = true;
  okunduIsaretleGerekirse();
  return true;
}

// Runs a row change without moving what the reader sees. A view at the foot stays there; otherwise
// the top row's key and position are kept and the scroll value is shifted. If that row stood at
// -30 and 500 pixels of rows came in above it, it now stands at 470, and adding 470 + 30 = 500 to
// the scroll value puts it back.
void IletisimEkrani::gorunumuKoruyarakKur(const std::function<void()> &kur) {
  QScrollBar *kaydirma = liste_->verticalScrollBar();
  const bool altta = kaydirma->value() >= kaydirma->maximum() - 2;
  QString ustAnahtar;
  int ustY = 0;
  if (const QModelIndex ust = liste_->indexAt(QPoint(4, 1)); ust.isValid()) {
    ustAnahtar = model_->anahtar(ust.row());
    ustY = liste_->visualRect(ust).top();
  }
  // While the flag is up, the model's height signals cause no layout. The single layout after
  // kur() must come before visualRect is asked again, or it would answer with the old places.
  yenidenKuruluyor_ = true;
  kur();
  yenidenKuruluyor_ = false;
  liste_->doItemsLayout();
  if (altta) {
    liste_->scrollToBottom();
  } else if (!ustAnahtar.isEmpty()) {
    const int i = model_->bul(ustAnahtar);
    // If the top row no longer exists, the scroll value is left as the layout set it.
    if (i >= 0)
      kaydirma->setValue(kaydirma->value() + liste_->visualRect(model_->index(i)).top() - ustY);
  }
}

// Replaces the rows of the given days, from the earliest to the latest, and leaves the other rows
// alone. It relies on kayitlar_ being up to date and sorted by time. Groups do not get here, since
// degisenleriUygula sends them to a full rebuild before it collects a day.
void IletisimEkrani::gunleriKur(const QSet<QDate> &gunler) {
  std::vector<QDate> sirali(gunler.begin(), gunler.end());
  std::sort(sirali.begin(), sirali.end());
  const std::vector<IletisimKaydi> &l = *kayitlar_;
  const auto ms = [](const IletisimKaydi &k) { return k.zaman.toMSecsSinceEpoch(); };
  for (const QDate &gun : sirali) {
    // The day's records: the records are in time order, so they lie side by side.
    const qint64 bas = gun.startOfDay().toMSecsSinceEpoch(), son = gun.addDays(1).startOfDay().toMSecsSinceEpoch();
    // The range is half open, so a record at exactly midnight belongs to the day that begins. The
    // end is the next day's own start and not 24 hours later, as a day on which the clocks change
    // has 23 or 25.
    const auto ilk =
        std::lower_bound(l.begin(), l.end(), bas, [&](const IletisimKaydi &k, qint64 v) { return ms(k) < v; });
    const auto bitis = std::lower_bound(ilk, l.end(), son, [&](const IletisimKaydi &k, qint64 v) { return ms(k) < v; });
    const std::vector<IletisimKaydi> gunun(ilk, bitis);
    // A day left without records yields no rows, and its date row disappears with them.
    std::vector<IletisimSatiri> yeni = gunun.empty() ? std::vector<IletisimSatiri>{} : satirlar(gunun, false);
    kurulanSatirlar_ += qint64(yeni.size());
    // The day's rows now shown: from its date row to the next one; a day not shown yet
    // goes before the first later day.
    const int n = model_->rowCount();
    // Date rows are found by a key made of "t_" and the ISO date. The range runs up to the next
    // date row, which is not part of it: a day at row 10 with the next at 14 covers rows 10 to 13.
    int r0 = model_->bul(QStringLiteral("t_") + gun.toString(Qt::ISODate));
    int r1 = r0;
    if (r0 >= 0) {
      r1 = r0 + 1;
      while (r1 < n && model_->satir(r1).tur != IletisimSatirTuru::tarih)
        ++r1;
    } else {
      // With no later day on show the new one goes to the end. The range is then empty (r0 equals
      // r1), so the same call at the bottom serves to replace, insert and remove.
      r0 = n;
      for (int r = 0; r < n; ++r)
        if (model_->satir(r).tur == IletisimSatirTuru::tarih && model_->satir(r).gun > gun) {
          r0 = r;
          break;
        }
      r1 = r0;
    }
    model_->araligiGuncelle(r0, r1, std::move(yeni));
  }
}

// Puts up the foot of a long conversation until the whole of it has been read. It leaves kayitlar_
// and kayitGeldi_ alone, so the first real delivery still takes the full path; if that came first,
// this result is dropped.
void IletisimEkrani::sonKayitlarGeldi(std::vector<IletisimKaydi> l) {
  // A shorter conversation is as quick to read whole: its watch shows it.
  if (kayitGeldi_ || l.size() < std::size_t(kIlkOkunan))
    return;
  std::vector<IletisimSatiri> yeni = satirlar(l, grup_);
  // Older records may still join the first rows: shown are those from the first row no
  // older record reaches, the same as the whole conversation's last rows. On a device's
  // that is a row that closes the open item row (a day's, an album's, a pairing's, a
  // group invitation's or an expression's). A group's rows show each send once with all
  // its members' copies, which are stored one after another: the reading brings the
  // older copies of the newest sends too (before the newest records), and shown are the
  // rows from the first day after the oldest of the newest records.
  std::size_t bas = 1;
  if (grup_) {
    // The last kIlkOkunan records are the newest ones, and anything before them is older copies.
    // With 5 of those in front, this picks index 5, the oldest of the newest.
    const IletisimKaydi &kesim = l[l.size() - std::size_t(kIlkOkunan)];
    // Without a valid time there is no day to cut at, so nothing is shown early.
    if (!kesim.zaman.isValid())
      return;
    const QDate gun = kesim.zaman.toLocalTime().date();
    // If no day follows the cut, the walk reaches the end, every row is erased and the early view
    // is given up.
    bas = 0;
    while (bas < yeni.size() && !(yeni[bas].tur == IletisimSatirTuru::tarih && yeni[bas].gun > gun))
      ++bas;
  } else {
    // The first row always goes, as bas starts at 1. In a list of date, item, item, album, item
    // the walk passes both items and stops at the album, so the album and the last item are shown.
    while (bas < yeni.size() && yeni[bas].tur != IletisimSatirTuru::tarih &&
           (yeni[bas].tur == IletisimSatirTuru::oge || yeni[bas].tur == IletisimSatirTuru::silindi))
      ++bas;
  }
  // bas starts at 1 even when there are no rows, hence the clamp.
  yeni.erase(yeni.begin(), yeni.begin() + std::ptrdiff_t(std::min(bas, yeni.size())));
  if (yeni.empty())
    return;
  kurulanSatirlar_ += qint64(yeni.size());
  gorunumuKoruyarakKur([&] { model_->guncelle(std::move(yeni)); });
  // Rows that do not fill the view would stand at its top until the rest comes: the
  // first frame waits for the whole conversation instead.
  if (liste_->verticalScrollBar()->maximum() <= 0) {
    model_->guncelle({});
    return;
  }
  bos_->setVisible(false);
  // A partial check over the records just read: a whole one would go through kayitlar_, which has
  // not been filled yet.
  hazirlariDenetle(&l);
}

// The full path: takes over the shared list, counts it, rebuilds the rows and then brings the
// composer, the file check, the header, the notice and the read mark up to date. From here on,
// deliveries that follow in sequence may be patched.
void IletisimEkrani::kayitlarGeldi(std::shared_ptr<const std::vector<IletisimKaydi>> kayitlar) {
  kayitlar_ = std::move(kayitlar);
  const std::vector<IletisimKaydi> &l = *kayitlar_;
  sayim_ = KonusmaSayimi::kayitlardan(l);
  kayitGeldi_ = true;
  // The preview tables sized for the conversation at once: grown while a scroll fills
  // them, each doubling would rehash them within one frame.
  const auto n = qsizetype(std::min<std::size_t>(l.size(), 20'000));
  // Reserved only when the room is short, and for at most 20,000 entries, so a huge conversation
  // does not claim memory for records that may never be scrolled to.
  if (onizlemeler_.capacity() < n)
    onizlemeler_.reserve(n);
  if (onizlemeAnahtarlari_.capacity() < n)
    onizlemeAnahtarlari_.reserve(n);
  // Capped at 8192 because onizlemeleriOndenIste empties this table once it passes 8000 entries.
  if (onizlemesiSorulanlar_.capacity() < std::min<qsizetype>(n, 8192))
    onizlemesiSorulanlar_.reserve(std::min<qsizetype>(n, 8192));
  gorunumuKoruyarakKur([&] {
    std::vector<IletisimSatiri> yeni = satirlar(l, grup_);
    kurulanSatirlar_ += qint64(yeni.size());
    model_->guncelle(std::move(yeni));
  });
  bos_->setVisible(l.empty());
  besteci_->kayitlariAyarla(l);
  hazirlariDenetle();
  // Only a device's header uses the summary counted above.
  if (!grup_)
    baslikGuncelle();
  altGuncelle();
  isaretBekliyor_ = true;
  okunduIsaretleGerekirse();
}

// Finds out on a worker which items have their file on disk. A whole check opens a new generation;
// a partial one joins the current one and notes its answers in kismiHazirlar_. If a partial check
// finds A ready while a whole one is running, the whole result may predate A's file, so the notes
// are laid over it. A later whole check makes both answers stale, and they are dropped.
void IletisimEkrani::hazirlariDenetle(const std::vector<IletisimKaydi> *yalniz) {
  // A check of a few records joins the last whole one instead of replacing it.
  const quint64 nesil = yalniz ? nesil_ : ++nesil_;
  // These notes corrected the whole check that is now being replaced.
  if (!yalniz)
    kismiHazirlar_.clear();
  QList<QPair<QString, QString>> adaylar;
  for (const IletisimKaydi &k : yalniz ? *yalniz : *kayitlar_)
    if (k.tur == u"oge" && hazirAdayi(k))
      adaylar.append({k.id, kayitYolu(k)});
  QPointer<IletisimEkrani> ben(this);
  if (yalniz) {
    // Holds the ids of all given records and not just the candidates, so a record that stopped
    // being one loses its ready mark.
    QSet<QString> bakilan;
    for (const IletisimKaydi &k : *yalniz)
      bakilan.insert(k.id);
    auto gorev = [](QPointer<IletisimEkrani> ben, quint64 nesil, QSet<QString> bakilan,
                    QList<QPair<QString, QString>> adaylar, QFuture<QSet<QString>> f) -> QCoro::Task<void> {
      const QSet<QString> hazir = co_await f;
      if (!ben || ben->nesil_ != nesil)
        co_return;
      // Starts from the model's set as it is now, after the wait, so that what other checks added
      // meanwhile is kept.
      QSet<QString> yeni = ben->model_->hazirlar();
      yeni.subtract(bakilan);
      yeni.unite(hazir);
      // Missing files are noted as well as present ones, so a whole check still under way cannot
      // bring an outdated answer back.
      for (const QString &id : bakilan)
        ben->kismiHazirlar_.insert(id, hazir.contains(id));
      ben->model_->hazirlariAyarla(std::move(yeni));
      ben->hazirOgeleriOku(adaylar, hazir, false);
    };
    // The job gets its own copy of the pairs; the original is moved into the coroutine on the next
    // line, where it is needed for the item read.
    auto is = QtConcurrent::run(&uzunIsHavuzu(), _hazirlar, adaylar);
    arkaPlandaBaslat(gorev(ben, nesil, std::move(bakilan), std::move(adaylar), std::move(is)),
                     QStringLiteral("IletisimEkrani"));
    return;
  }
  auto gorev = [](QPointer<IletisimEkrani> ben, quint64 nesil, QList<QPair<QString, QString>> adaylar,
                  QFuture<QSet<QString>> f) -> QCoro::Task<void> {
    QSet<QString> hazir = co_await f;
    if (!ben || ben->nesil_ != nesil)
      co_return;
    // Answers of partial checks that came in while this one ran win over its own: true adds the
    // id, false takes it out.
    for (auto i = ben->kismiHazirlar_.cbegin(); i != ben->kismiHazirlar_.cend(); ++i) {
      if (i.value())
        hazir.insert(i.key());
      else
        hazir.remove(i.key());
    }
    ben->kismiHazirlar_.clear();
    // Must come before the next line, which moves the set away.
    ben->hazirOgeleriOku(adaylar, hazir, true);
    ben->model_->hazirlariAyarla(std::move(hazir));
  };
  auto is = QtConcurrent::run(&uzunIsHavuzu(), _hazirlar, adaylar);
  arkaPlandaBaslat(gorev(ben, nesil, std::move(adaylar), std::move(is)), QStringLiteral("IletisimEkrani"));
}

// Reads the database items of the ready files, then checks on a worker that their thumbnails
// exist, and stores the result for painting. A whole read replaces the table and makes earlier
// reads stale; a partial one adds its entries to it.
void IletisimEkrani::hazirOgeleriOku(const QList<QPair<QString, QString>> &adaylar, const QSet<QString> &hazir,
                                     bool hepsi) {
  QStringList yollar;
  for (const auto &[id, yol] : adaylar)
    if (hazir.contains(id))
      yollar << yol;
  const quint64 nesil = hepsi ? ++ogeNesli_ : ogeNesli_;
  // With nothing ready, a whole read empties the table at once. The new generation taken above
  // keeps an older read still under way from filling it again.
  if (yollar.isEmpty()) {
    if (hepsi)
      hazirOgeler_.clear();
    return;
  }
  auto gorev = [](QPointer<IletisimEkrani> ben, quint64 nesil, bool hepsi, QCoro::Task<QHash<QString, Oge>> oku,
                  QStringList yollar) -> QCoro::Task<void> {
    const QHash<QString, Oge> ogeler = co_await oku;
    if (!ben)
      co_return;
    // Whether each thumbnail file exists, on a worker: paint never looks at a file.
    auto denetle = QtConcurrent::run(&uzunIsHavuzu(), [ogeler, yollar] {
      QHash<QString, HazirOge> sonuc;
      for (const QString &y : yollar) {
        HazirOge h;
        if (const auto it = ogeler.constFind(y); it != ogeler.cend()) {
          h.tur = it->tur;
          if (!it->thumbnailYolu.isEmpty() && QFileInfo(it->thumbnailYolu).isFile())
            h.kucukResim = it->thumbnailYolu;
        }
        // A path without a database item gets an entry too, with an empty kind and thumbnail. The
        // cell then falls back to the record's kind or the file name's.
        sonuc.insert(y, h);
      }
      return sonuc;
    });
    QHash<QString, HazirOge> sonuc = co_await denetle;
    // Checked again: during this second wait the screen may have closed or a newer whole read may
    // have begun.
    if (!ben || ben->ogeNesli_ != nesil)
      co_return;
    if (hepsi)
      ben->hazirOgeler_ = std::move(sonuc);
    else
      ben->hazirOgeler_.insert(sonuc);
    ben->liste_->viewport()->update();
  };
  auto oku = db_.ogeler().yerelOgelerYoldan(yollar);
  arkaPlandaBaslat(gorev(QPointer<IletisimEkrani>(this), nesil, hepsi, std::move(oku), std::move(yollar)),
                   QStringLiteral("IletisimEkrani"));
}

// Keeps a record's key together with the text it was made from, so that painting and scrolling do
// not hash long preview texts again and again.
QString IletisimEkrani::onizlemeAnahtari(const IletisimKaydi &k) const {
  auto it = onizlemeAnahtarlari_.find(k.id);
  // The same delivery's text shares its data: most lookups need no comparison.
  if (it != onizlemeAnahtarlari_.end() && (it->first.constData() == k.onizleme.constData() || it->first == k.onizleme))
    return it->second;
  QString a = _onizlemeAnahtari(k);
  // Storing the text holds on to its shared data, so its address cannot pass to another text while
  // the entry stands. The pointer comparison above depends on that. A changed text replaces the
  // entry of its id.
  onizlemeAnahtarlari_.insert(k.id, {k.onizleme, a});
  return a;
}

// Walks the rows in sight from top to bottom, widened by ustPay pixels above and altPay below.
// With a view of 600, a ustPay of 1200 and an altPay of 600, it covers rows that end at -1200 or
// later and begin at 1200 or earlier. The callback gets a reference into the model, so it must not
// change rows.
void IletisimEkrani::gorunurSatirlar(const std::function<void(int, const QRect &, const IletisimSatiri &)> &f,
                                     int ustPay, int altPay) const {
  const QWidget *vp = liste_->viewport();
  if (model_->rowCount() == 0 || vp->width() <= 0)
    return;
  QModelIndex i = liste_->indexAt(QPoint(4, 0));
  // With no row at the top point the walk begins at row 0, and rows above the range are skipped
  // further down.
  int r = i.isValid() ? i.row() : 0;
  while (r > 0 && ustPay > 0 && liste_->visualRect(model_->index(r - 1)).bottom() >= -ustPay)
    --r;
  for (; r < model_->rowCount(); ++r) {
    const QRect alan = liste_->visualRect(model_->index(r));
    if (alan.top() > vp->height() + altPay)
      break;
    if (alan.bottom() < -ustPay)
      continue;
    f(r, alan, model_->satir(r));
  }
}

// Asks for balloon backgrounds and peer previews from two view heights above to one below, so that
// they are ready before a scroll reaches them.
void IletisimEkrani::onizlemeleriOndenIste() {
  const int h = liste_->viewport()->height();
  // Forgetting which rows were asked for is harmless: they are looked at once more, and previews
  // already decoded or under way are skipped.
  if (onizlemesiSorulanlar_.size() > 8000) {
    onizlemesiSorulanlar_.clear();
    onizlemesiSorulanlar_.reserve(8192);
  }
  const QPalette pal = liste_->palette();
  const qreal dpr = liste_->viewport()->devicePixelRatioF();
  gorunurSatirlar(
      [&](int r, const QRect &alan, const IletisimSatiri &s) {
        // A row asked for since its rows last changed has nothing new to ask.
        const QString &anahtar = model_->anahtar(r);
        // The stored number is the generation in which the row was last asked for. After a row
        // change the current number is higher, say 4 against a stored 3, so the row is asked again
        // without clearing the table.
        auto sorulan = onizlemesiSorulanlar_.find(anahtar);
        if (sorulan == onizlemesiSorulanlar_.end())
          onizlemesiSorulanlar_.insert(anahtar, sorulanNesli_);
        else if (*sorulan == sorulanNesli_)
          return;
        else
          *sorulan = sorulanNesli_;
        // A balloon of a size, colour and theme not seen yet: its background and shadow
        // are the dearest part of its first paint.
        if (const auto sus = cizici_->eksikBalonSusu(r, alan.width(), pal, dpr)) {
          const QString a = balonSusuAnahtari(*sus);
          // Holds the backgrounds now being made, so that rows of the same look do not order the
          // same one twice. The mark is taken off when the job returns.
          if (!yapilanSuslar_.contains(a)) {
            yapilanSuslar_.insert(a);
            istenenSuslar_.append(*sus);
            isiPlanla();
          }
        }
        if (s.tur != IletisimSatirTuru::oge)
          return;
        // The cells' side, so that the rounded copies are made with the previews.
        QList<QRect> hucreler;
        for (std::size_t i = 0; i < s.kayitlar.size(); ++i) {
          const IletisimKaydi &k = s.kayitlar[i];
          // A record whose file is ready shows the local picture and needs no preview.
          if (k.tur != u"oge" || k.onizleme.isEmpty() || model_->hazirlar().contains(k.id))
            continue;
          // Decoded or on its way: the row's layout is not needed (a row asked for again
          // after the set was cleared costs a look-up, not a layout).
          const QString onizleme = onizlemeAnahtari(k);
          if (onizlemeler_.contains(onizleme) || cozulenler_.contains(onizleme))
            continue;
          // Laid out at most once per row, and only when a preview is really missing.
          if (hucreler.isEmpty())
            hucreler = cizici_->yerlesim(r, alan.width()).hucreler;
          // A record beyond the drawn cells gets side 0: its preview is still decoded, but no
          // rounded copy is made.
          onizlemeIste(onizleme, k.onizleme, i < std::size_t(hucreler.size()) ? hucreler[qsizetype(i)].width() : 0);
        }
      },
      2 * h, h);
}

void IletisimEkrani::onizlemeIste(const QString &anahtar, const QString &metin, int kenar) {
  if (onizlemeler_.contains(anahtar) || cozulenler_.contains(anahtar))
    return;
  // Marked when asked and not when the job starts, so a second paint before that does not queue
  // the same text again.
  cozulenler_.insert(anahtar);
  istenenOnizlemeler_.append({anahtar, metin, kenar});
  isiPlanla();
}

void IletisimEkrani::isiPlanla() {
  // The asks of one paint or one scroll go to the workers as one job.
  if (!std::exchange(isPlanli_, true))
    QTimer::singleShot(0, this, [this] { onizlemeleriCoz(); });
}

void IletisimEkrani::onizlemeleriCoz() {
  // Lowered before the lists are taken, so that what is asked for while the workers run goes into
  // a further job.
  isPlanli_ = false;
  QList<OnizlemeIstegi> isler = std::exchange(istenenOnizlemeler_, {});
  QList<BalonSusuIstegi> suslar = std::exchange(istenenSuslar_, {});
  if (isler.isEmpty() && suslar.isEmpty())
    return;
  // The results travel as QImage, since a QPixmap belongs to the GUI thread; they are converted
  // once the coroutine is back there.
  struct Sonuc {
    QString anahtar;
    QImage resim, hucre;
    int kenar;
  };
  struct Sonuclar {
    QList<Sonuc> onizlemeler;
    QList<std::pair<BalonSusuIstegi, QImage>> suslar;
  };
  // Read here and passed by value, because the workers must not touch a widget.
  const qreal dpr = liste_->viewport()->devicePixelRatioF();
  // Has its own lists and captures only the pixel ratio, so it shares nothing with the screen,
  // which may close while it runs.
  auto is = [dpr](QList<OnizlemeIstegi> l, QList<BalonSusuIstegi> suslar) {
    Sonuclar sonuc;
    for (const OnizlemeIstegi &i : l) {
      QImage resim = pixmapBiciminde(onizlemeCoz(i.metin, 3));
      // A copy of the painted cell, so that its painter's state is freed here and not
      // when the cell leaves the UI thread's cache.
      QImage hucre = i.kenar > 0 ? yuvarlakHucre(resim, QSize(i.kenar, i.kenar), dpr).copy() : QImage();
      sonuc.onizlemeler.append({i.anahtar, std::move(resim), pixmapBiciminde(std::move(hucre)), i.kenar});
    }
    for (const BalonSusuIstegi &i : suslar)
      sonuc.suslar.append({i, balonSusuResmi(i)});
    return sonuc;
  };
  auto gorev = [](QPointer<IletisimEkrani> ben, qreal dpr, QFuture<Sonuclar> f) -> QCoro::Task<void> {
    const Sonuclar hepsi = co_await f;
    if (!ben)
      co_return;
    for (const auto &[istek, resim] : hepsi.suslar) {
      ben->yapilanSuslar_.remove(balonSusuAnahtari(istek));
      balonSusuKoy(istek, resim);
    }
    const QList<Sonuc> &sonuc = hepsi.onizlemeler;
    QSet<QString> idler;
    for (const Sonuc &s : sonuc) {
      const QString &a = s.anahtar;
      ben->cozulenler_.remove(a);
      // A preview that does not decode stays the placeholder (an empty entry, not retried).
      const QPixmap pm = s.resim.isNull() ? QPixmap() : QPixmap::fromImage(s.resim);
      // The same pixmap goes into the table and to the delegate with its rounded copy.
      ben->onizlemeKoy(a, pm);
      if (!s.hucre.isNull())
        ben->cizici_->hucreKopyasiKoy(pm, QSize(s.kenar, s.kenar), dpr, QPixmap::fromImage(s.hucre));
      // Takes the record id back out of the key: "a1|ff" gives "a1".
      idler.insert(a.left(a.lastIndexOf(u'|')));
    }
    // Only visible rows that show one of them are drawn again; previews asked for ahead
    // of the scroll are there before their rows come into sight.
    ben->gorunurSatirlar([&](int, const QRect &alan, const IletisimSatiri &s) {
      for (const IletisimKaydi &k : s.kayitlar)
        if (idler.contains(k.id)) {
          ben->liste_->viewport()->update(alan);
          break;
        }
    });
  };
  // Not on Qt's global pool: a paint splits its large fills over that pool and waits for
  // the pieces, which would queue behind a batch of decodes.
  arkaPlandaBaslat(gorev(QPointer<IletisimEkrani>(this), dpr,
                         QtConcurrent::run(&uzunIsHavuzu(), is, std::move(isler), std::move(suslar))),
                   QStringLiteral("IletisimEkrani"));
}

// Stores a preview and keeps the store within a byte limit and a count limit. A pixmap is reckoned
// at four bytes a pixel, so 200 by 100 weighs 80,000; an empty one weighs nothing but still
// counts. The oldest entry leaves first, and a replaced one keeps its place in that order.
void IletisimEkrani::onizlemeKoy(const QString &anahtar, const QPixmap &resim) {
  const auto bayt = [](const QPixmap &p) { return qint64(p.width()) * p.height() * 4; };
  if (auto it = onizlemeler_.find(anahtar); it != onizlemeler_.end()) {
    // The old weight is taken off before the new one is added, so the total stays the sum of what
    // the table holds.
    onizlemeBaytlari_ -= bayt(*it);
    *it = resim;
  } else {
    onizlemeler_.insert(anahtar, resim);
    onizlemeSirasi_.push_back(anahtar);
  }
  onizlemeBaytlari_ += bayt(resim);
  // The newest stays whatever it weighs; a preview that went is decoded again when a row
  // asks for it.
  while ((onizlemeBaytlari_ > onizlemeSiniri_ || onizlemeler_.size() > kOnizlemeSayisi) && onizlemeSirasi_.size() > 1) {
    const QString eski = std::move(onizlemeSirasi_.front());
    onizlemeSirasi_.pop_front();
    if (auto it = onizlemeler_.find(eski); it != onizlemeler_.end()) {
      onizlemeBaytlari_ -= bayt(*it);
      onizlemeler_.erase(it);
    }
  }
}

// Records count as seen only when the window is active and not minimised and this screen is the
// one in front. The test looks at the widget under the screen's centre: one that is neither the
// screen nor inside it means that something covers it.
bool IletisimEkrani::gorunurVeUstte() const {
  const QWidget *w = window();
  if (!isVisible() || !w || !w->isActiveWindow() || (w->windowState() & Qt::WindowMinimized))
    return false;
  const QPoint orta = mapTo(w, rect().center());
  const QWidget *alt = w->childAt(orta);
  // No child at that point is fine only when this screen is itself the window.
  return alt == nullptr ? w == this : (alt == this || isAncestorOf(alt));
}

// The flag is lowered only once a job really starts. While the screen is covered or there is no
// service it stays up, and the one-second timer tries again.
void IletisimEkrani::okunduIsaretleGerekirse() {
  if (!isaretBekliyor_ || !gorunurVeUstte())
    return;
  IletisimServisi *s = IletisimServisi::ornek();
  if (!s)
    return;
  isaretBekliyor_ = false;
  arkaPlandaBaslat(s->okunduIsaretle(okunduAnahtari()), QStringLiteral("IletisimEkrani"));
}

void IletisimEkrani::showEvent(QShowEvent *olay) {
  QWidget::showEvent(olay);
  // The window is known for certain only once the screen is shown. Qt does not double a filter
  // that is installed again on the same object.
  if (window())
    window()->installEventFilter(this);
  // Put off to the next turn of the event loop, when the window has had the chance to become
  // active and the list to be laid out. Showing the screen again raises the mark again, provided
  // records have arrived.
  QTimer::singleShot(0, this, [this] {
    if (kayitGeldi_)
      isaretBekliyor_ = true;
    okunduIsaretleGerekirse();
    dugmeleriYerlestir();
  });
}

void IletisimEkrani::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  // The label is in no layout and has to follow the list's size by hand.
  bos_->setGeometry(liste_->rect());
  dugmeleriSonraYerlestir();
}

void IletisimEkrani::notGoster(const QString &metin) { KisaBildirim::goster(this, metin); }

void IletisimEkrani::dugmeleriSonraYerlestir() {
  // Whatever asks for a placement may have changed rows: their buttons are laid out again.
  dugmeOnbellegi_.clear();
  // Lets rows that were already asked for previews be asked again, as their records may have
  // changed.
  ++sorulanNesli_;
  // -2 is neither a row nor the -1 that stands for no row in sight, so the next placement is sure
  // to ask for previews.
  onizlemeUstSatiri_ = -2;
  // One placement is enough for a whole run of row signals; dugmeleriYerlestir lowers the flag
  // again.
  if (std::exchange(yerlesimBekliyor_, true))
    return;
  QTimer::singleShot(0, this, [this] { dugmeleriYerlestir(); });
}

// Gives the shown buttons in the order of the last placement. The accessible node builds its child
// list from this.
std::vector<QPushButton *> IletisimEkrani::gorunenDugmeler() const {
  std::vector<QPushButton *> l;
  for (const QPointer<IletisimBalonDugmesi> &b : dugmeSirasi_)
    if (b && !b->isHidden())
      l.push_back(b);
  return l;
}

// Gathers the buttons that the visible rows want, matches them by name with the pool, gives free
// or new widgets to the rest, hides what is left over and then updates the ones in use. No button
// is deleted here, so the pool grows to the largest number needed at once.
void IletisimEkrani::dugmeleriYerlestir() {
  yerlesimBekliyor_ = false;
  // The buttons the visible rows want, top to bottom.
  struct Istek {
    // Points into the model and is used only during this call, in which no row changes.
    const IletisimSatiri *satir;
    BalonYerlesimi::Dugme dugme;
    QRect alan;
    QString ad;
  };
  std::vector<Istek> istekler;
  QWidget *vp = liste_->viewport();
  bool satirGorunur = false;
  gorunurSatirlar([&](int r, const QRect &alan, const IletisimSatiri &s) {
    satirGorunur = true;
    // A row seen at the last placement, with nothing changed since, has the same buttons.
    const QString &anahtar = model_->anahtar(r);
    auto it = dugmeOnbellegi_.constFind(anahtar);
    if (it == dugmeOnbellegi_.cend())
      it = dugmeOnbellegi_.insert(anahtar, cizici_->yerlesim(r, alan.width()).dugmeler);
    // A button's area is relative to its row: one at (20, 40) in a row that starts at (0, 300)
    // lands at (20, 340). Its name joins the action and the row's first record id, which is what
    // the matching below goes by.
    for (const BalonYerlesimi::Dugme &d : *it)
      istekler.push_back({&s, d, d.alan.translated(alan.topLeft()), dugmeAdi(d.tur) + u'|' + s.ilk().id});
  });
  // Rows long out of sight are forgotten.
  if (dugmeOnbellegi_.size() > 400)
    dugmeOnbellegi_.clear();
  // Previews are asked ahead whenever the rows in sight change, rows without buttons too.
  const int ustSatir = satirGorunur ? liste_->indexAt(QPoint(4, 0)).row() : -1;
  // Compares the top row with the one of the last placement, so small scrolls within one row ask
  // for nothing.
  if (ustSatir != onizlemeUstSatiri_) {
    onizlemeUstSatiri_ = ustSatir;
    onizlemeleriOndenIste();
  }
  // A button that already stands for the same action of the same record keeps it: the
  // view's scroll has moved it with its row, so nothing about it changes and the scroll
  // stays a copy of the pixels. Only rows that came into sight take free buttons. (So no
  // two buttons ever share a name, a hidden one included.)
  std::vector<IletisimBalonDugmesi *> atanan(istekler.size(), nullptr);
  QSet<IletisimBalonDugmesi *> tutulan;
  for (std::size_t k = 0; k < istekler.size(); ++k)
    for (const QPointer<IletisimBalonDugmesi> &b : dugmeHavuzu_)
      if (b && b->objectName() == istekler[k].ad && !tutulan.contains(b)) {
        atanan[k] = b;
        tutulan.insert(b);
        break;
      }
  std::vector<IletisimBalonDugmesi *> bos;
  for (const QPointer<IletisimBalonDugmesi> &b : dugmeHavuzu_)
    if (b && !tutulan.contains(b))
      bos.push_back(b);
  for (std::size_t k = 0; k < istekler.size(); ++k) {
    if (atanan[k])
      continue;
    if (!bos.empty()) {
      atanan[k] = bos.back();
      bos.pop_back();
      continue;
    }
    auto *b = new IletisimBalonDugmesi(vp);
    // The row and the action are read when the click comes and not captured, because the same
    // widget serves other rows later.
    connect(b, &QPushButton::clicked, this, [this, b] { dugmeEylemi(b->satir(), b->tur()); });
    dugmeHavuzu_.push_back(b);
    atanan[k] = b;
  }
  for (IletisimBalonDugmesi *b : bos)
    if (!b->isHidden())
      b->hide();
  for (std::size_t k = 0; k < istekler.size(); ++k) {
    IletisimBalonDugmesi *b = atanan[k];
    const Istek &r = istekler[k];
    const BalonYerlesimi::Dugme &d = r.dugme;
    // Each setter below sends events or repaints even when the value stays: set what
    // changed only.
    const QString metin = d.tur == BalonDugmesi::indir    ? QStringLiteral("⬇")
                          : d.tur == BalonDugmesi::reddet ? QStringLiteral("✕")
                                                          : d.metin;
    // Download and decline show a symbol; their wording goes into the hint and the accessible name
    // below.
    if (b->text() != metin)
      b->setText(metin);
    if (b->toolTip() != d.metin)
      b->setToolTip(d.metin);
    if (b->accessibleName() != d.metin)
      b->setAccessibleName(d.metin);
    if (b->accessibleDescription() != r.satir->ilk().id)
      b->setAccessibleDescription(r.satir->ilk().id);
    if (b->objectName() != r.ad)
      b->setObjectName(r.ad);
    const QString anahtar = r.satir->anahtar();
    if (b->satir() != anahtar)
      b->setSatir(anahtar);
    b->setTur(d.tur);
    // A record whose answer is still on its way keeps its buttons disabled; eslesmeYanitla asks
    // for a new placement when it is done.
    const bool acik = !mesguller_.contains(r.satir->ilk().id);
    if (b->isEnabled() != acik)
      b->setEnabled(acik);
    if (b->geometry() != r.alan)
      b->setGeometry(r.alan);
    if (b->isHidden())
      b->show();
  }
  // Tab goes through the buttons top to bottom, as they stand now.
  std::vector<QPointer<IletisimBalonDugmesi>> sira(atanan.begin(), atanan.end());
  if (sira != dugmeSirasi_) {
    // Links neighbours pair by pair: A to B, then B to C. This is done only when the order differs
    // from the last one.
    for (std::size_t k = 1; k < atanan.size(); ++k)
      QWidget::setTabOrder(atanan[k - 1], atanan[k]);
    dugmeSirasi_ = std::move(sira);
  }
}

// Carries out a balloon button. The row is looked up by key at the time of the click, so one that
// has gone since is simply ignored. Except for a pairing answer, the jobs go to a service and can
// run on after the screen closes.
void IletisimEkrani::dugmeEylemi(const QString &anahtar, BalonDugmesi dugme) {
  const IletisimSatiri *s = satirBul(anahtar);
  IletisimServisi *servis = IletisimServisi::ornek();
  if (!s)
    return;
  if (!servis) {
    _eksik(QStringLiteral("sohbet servisi yok → balon eylemi yapılmadı."));
    return;
  }
  const QString es = s->ilk().esCihazId;
  QPointer<IletisimEkrani> ben(this);
  // These jobs have no caller waiting for them, so a thrown error is caught and logged here. The
  // task is a parameter, so it lives in the frame until it is done.
  auto yakala = [](QCoro::Task<void> t) -> QCoro::Task<void> {
    try {
      co_await std::move(t);
    } catch (const std::exception &e) {
      qWarning().noquote() << QStringLiteral("IletisimEkrani: eylem başarısız: ") + QString::fromUtf8(e.what());
    }
  };
  switch (dugme) {
  case BalonDugmesi::indir:
  case BalonDugmesi::reddet: {
    // Worked out from the progress and the ready files of this moment, so parts that arrived since
    // the button was drawn are left out. With nothing pending, nothing is sent.
    const OgeBalonBilgisi b = ogeBalonu(*s, grup_, model_->ilerleme(), model_->hazirlar());
    if (b.bekleyenler.isEmpty())
      return;
    if (dugme == BalonDugmesi::indir)
      arkaPlandaBaslat(yakala([](IletisimServisi *sv, QString es, QStringList ids) -> QCoro::Task<void> {
                         co_await sv->indir(es, ids);
                       }(servis, es, b.bekleyenler)),
                       QStringLiteral("IletisimEkrani"));
    else
      arkaPlandaBaslat(yakala([](IletisimServisi *sv, QString es, QStringList ids) -> QCoro::Task<void> {
                         co_await sv->reddet(es, ids);
                       }(servis, es, b.bekleyenler)),
                       QStringLiteral("IletisimEkrani"));
    return;
  }
  case BalonDugmesi::tekrarGonder: {
    // Every batch of the balloon that failed, not only the first record's.
    QStringList gruplar;
    // Collects each failed batch once: failed records in g1, g1 and g2 lead to two sends, g1 and
    // then g2.
    for (const IletisimKaydi &k : s->kayitlar)
      if ((k.durum == u"suresi_doldu" || k.durum == u"hata") && !gruplar.contains(k.grupId))
        gruplar << k.grupId;
    arkaPlandaBaslat(yakala([](IletisimServisi *sv, QString es, QStringList gruplar) -> QCoro::Task<void> {
                       for (const QString &g : gruplar)
                         co_await sv->tekrarGonder(es, g);
                     }(servis, es, gruplar)),
                     QStringLiteral("IletisimEkrani"));
    return;
  }
  case BalonDugmesi::albumReddet:
  case BalonDugmesi::albumKabul:
    arkaPlandaBaslat(yakala(servis->albumYanitla(s->ilk(), dugme == BalonDugmesi::albumKabul)),
                     QStringLiteral("IletisimEkrani"));
    return;
  case BalonDugmesi::albumKapat:
    arkaPlandaBaslat(yakala(servis->albumPaylasiminiKapat(s->ilk())), QStringLiteral("IletisimEkrani"));
    return;
  case BalonDugmesi::eslesmeEngelle:
  case BalonDugmesi::eslesmeReddet:
  case BalonDugmesi::eslesmeKabul:
    arkaPlandaBaslat(
        yakala(eslesmeYanitla(s->ilk(), dugme == BalonDugmesi::eslesmeKabul    ? QStringLiteral("kabul")
                                        : dugme == BalonDugmesi::eslesmeReddet ? QStringLiteral("red")
                                                                               : QStringLiteral("engelle"))),
        QStringLiteral("IletisimEkrani"));
    return;
  case BalonDugmesi::eslesmeGeriCek:
    arkaPlandaBaslat(yakala(servis->gidenEslesmeGeriCek(s->ilk())), QStringLiteral("IletisimEkrani"));
    return;
  case BalonDugmesi::grupKabul:
  case BalonDugmesi::grupReddet: {
    GrupServisi *g = GrupServisi::ornek();
    // The row is searched for the invitation itself, since that record and not just the row's
    // first one is what the service answers.
    const auto davet = std::find_if(s->kayitlar.begin(), s->kayitlar.end(),
                                    [](const IletisimKaydi &k) { return k.tur == u"grup_davet"; });
    if (!g || davet == s->kayitlar.end()) {
      _eksik(QStringLiteral("grup servisi yok → davet yanıtlanmadı."));
      return;
    }
    arkaPlandaBaslat(
        [](QPointer<IletisimEkrani> ekran, QPointer<GrupServisi> gs, IletisimKaydi k, bool kabul) -> QCoro::Task<void> {
          // An empty result means success. Otherwise the code becomes the end of a text key, so a
          // new error code needs a matching grup_hata_ text.
          const GrupServisi::Hata h = co_await gs->davetYanitla(k, kabul);
          if (h && ekran)
            KisaBildirim::goster(ekran->window(), AppL10n::t(QStringLiteral("grup_hata_") + *h));
        }(ben, g, *davet, dugme == BalonDugmesi::grupKabul),
        QStringLiteral("IletisimEkrani"));
    return;
  }
  }
}

// Sends the answer to a pairing request, at most one at a time for a record. The record and the
// decision are taken by value, because the row they came from may change while this waits.
QCoro::Task<void> IletisimEkrani::eslesmeYanitla(IletisimKaydi kayit, QString karar) {
  IletisimServisi *servis = IletisimServisi::ornek();
  if (!servis || mesguller_.contains(kayit.id))
    co_return;
  QPointer<IletisimEkrani> ben(this);
  // The balloon's buttons stay off while the answer is on its way.
  mesguller_.insert(kayit.id);
  liste_->viewport()->update();
  dugmeleriSonraYerlestir();
  // Its destructor takes the busy mark off on every way out: a wrong password, an early return, an
  // exception or the normal end. The QPointer covers a screen that closed in between.
  struct Bitis {
    QPointer<IletisimEkrani> e;
    QString id;
    ~Bitis() {
      if (e) {
        e->mesguller_.remove(id);
        e->liste_->viewport()->update();
        e->dugmeleriSonraYerlestir();
      }
    }
  } bitis{ben, kayit.id};
  if (karar == u"kabul") {
    // A request that carries a password is accepted only once the right one was typed.
    const std::optional<GelenEslesmeIstegi> istek = IletisimServisi::eslesmeIstegiCoz(kayit);
    // A request that cannot be decoded cannot be accepted. Declining and blocking do not come
    // through here and need no password.
    if (!istek)
      co_return;
    auto dogrula = eslesmeSifresiDogrula(this, istek->gonderenCihazId, istek->sifreOzet);
    const bool dogru = co_await dogrula;
    if (!ben || !dogru)
      co_return;
  }
  QPointer<IletisimServisi> sv(servis);
  auto yanit = servis->eslesmeYanitla(kayit, karar);
  const bool tamam = co_await yanit;
  // Only a failed acceptance is reported, and only while both the screen and the service still
  // exist.
  if (ben && sv && !tamam && karar == u"kabul")
    notGoster(AppL10n::t(QStringLiteral("iletisim_eslesme_baglanti_yok")));
}

// Handles a tap on a balloon. An album has its own way; an item row opens those of its files that
// are on disk, and other rows do nothing.
QCoro::Task<void> IletisimEkrani::ac(QString anahtar) {
  const IletisimSatiri *s = satirBul(anahtar);
  if (s && s->tur == IletisimSatirTuru::album) {
    co_await albumAc(s->ilk());
    co_return;
  }
  if (!s || s->tur != IletisimSatirTuru::oge)
    co_return;
  const OgeBalonBilgisi b = ogeBalonu(*s, grup_, model_->ilerleme(), model_->hazirlar());
  if (b.hazirlar.isEmpty())
    co_return;
  QPointer<IletisimEkrani> ben(this);
  // Copied before the first wait, as the row may change or vanish during the database reads.
  const std::vector<IletisimKaydi> kayitlar = s->kayitlar;
  const bool tek = kayitlar.size() == 1;
  auto liste = std::make_shared<std::vector<Oge>>();
  for (const IletisimKaydi &k : kayitlar) {
    if (!b.hazirlar.contains(k.id))
      continue;
    const QString yol = kayitYolu(k);
    std::optional<Oge> oge = co_await db_.ogeler().yerelOgeYoldan(yol);
    if (!ben)
      co_return;
    if (!oge) {
      const std::optional<QString> tur = DosyaTurleri::turBul(yol);
      if (tur) {
        oge = sentetikOge(yol, *tur);
      } else if (tek) {
        // Only an existing regular file, and only through the opener (it refuses programs).
        if (QFileInfo(yol).isFile())
          co_await DosyaAcici::acVeyaKur(ben.data(), yol, [ben](const QString &m) {
            if (ben)
              ben->notGoster(m);
          });
        co_return;
      } else {
        continue;
      }
    }
    liste->push_back(*oge);
  }
  if (!ben || liste->empty())
    co_return;
  if (liste->size() > 1)
    _eksik(QStringLiteral("sohbet öğeleri için galeri yok → görüntüleyici bütün listeyle açılıyor."));
  // The viewer gets the collected items and starts at the first.
  if (auto &it = ekranKancalari().it)
    it(new MedyaGoruntuleyiciEkrani(db_, liste, 0));
  else
    _eksik(QStringLiteral("gezgin yok → görüntüleyici açılmadı."));
}

// Shows the menu of a balloon and carries out the choice. Dates, deleted records, pairing requests
// and group invitations have none.
QCoro::Task<void> IletisimEkrani::menuAc(QString anahtar) {
  const IletisimSatiri *s = satirBul(anahtar);
  if (!s || s->tur == IletisimSatirTuru::tarih || s->tur == IletisimSatirTuru::silindi ||
      s->tur == IletisimSatirTuru::eslesme || s->tur == IletisimSatirTuru::grupDavet)
    co_return;
  QPointer<IletisimEkrani> ben(this);
  const bool grupGiden = grup_ && s->giden && s->tur == IletisimSatirTuru::oge;
  // A group send is stored once for each member, so the member copies are used where the row has
  // them: deleting must reach them all and not just the one on show. It is a copy, since the row
  // may change while the menu is open.
  std::vector<IletisimKaydi> kayitlar = grupGiden && !s->uyeKayitlari.empty() ? s->uyeKayitlari : s->kayitlar;
  const bool giden = s->giden;
  QList<AltSayfaGirdisi> girdiler;
  bool tasinabilir = false;
  // Moving to the gallery is offered when at least one received item has been downloaded and not
  // moved yet. One such item in an album of ten is enough.
  if (!giden)
    for (const IletisimKaydi &k : kayitlar)
      tasinabilir = tasinabilir || (k.tur == u"oge" && k.durum == u"indirildi" && k.tasinanYol.isEmpty());
  if (!grupGiden && tasinabilir)
    girdiler.append({QStringLiteral("tasi"), _et("iletisim_galerime_tasi"), QStringLiteral("➕"), false});
  girdiler.append({QStringLiteral("sil"), _et("iletisim_benden_sil"), QStringLiteral("🗑"), true});
  if (grupGiden)
    girdiler.append({QStringLiteral("sil2"), _et("grup_herkesten_sil"), QStringLiteral("🗑"), true});
  else if (giden)
    girdiler.append({QStringLiteral("sil2"), _et("iletisim_iki_cihazdan_sil"), QStringLiteral("🗑"), true});
  QCoro::Task<std::optional<QString>> sec = altSayfaSec(this, QString(), girdiler);
  const std::optional<QString> secim = co_await std::move(sec);
  // Fetched after the menu has closed, as the service may have stopped while it was open.
  IletisimServisi *servis = IletisimServisi::ornek();
  if (!ben || !secim)
    co_return;
  if (!servis) {
    _eksik(QStringLiteral("sohbet servisi yok → menü eylemi yapılmadı."));
    co_return;
  }
  QStringList ids;
  for (const IletisimKaydi &k : kayitlar)
    ids << k.id;
  // front() needs at least one record in the row.
  const QString es = kayitlar.front().esCihazId;
  try {
    if (grupGiden) {
      // The flag tells a deletion for everyone ("sil2") from one on this device alone; the plain
      // delete below uses the same rule.
      co_await servis->silGrup(kayitlar, *secim == u"sil2");
    } else if (*secim == u"tasi") {
      const int n = co_await servis->galeriyeTasi(ids);
      if (ben)
        ben->notGoster(AppL10n::t(QStringLiteral("iletisim_tasindi"), {{QStringLiteral("n"), QString::number(n)}}));
    } else {
      co_await servis->sil(es, ids, *secim == u"sil2");
    }
  } catch (const std::exception &e) {
    qWarning().noquote() << QStringLiteral("IletisimEkrani: menü eylemi başarısız: ") + QString::fromUtf8(e.what());
  }
}

// Watches the window for a return to the front and the viewport for taps, long presses and size
// changes. Apart from a right click on a balloon, events are passed on, so the list's own handling
// still works.
bool IletisimEkrani::eventFilter(QObject *nesne, QEvent *olay) {
  if (nesne == window() && (olay->type() == QEvent::WindowActivate || olay->type() == QEvent::WindowStateChange ||
                            olay->type() == QEvent::Show)) {
    // Tried a turn later, once the window's new state has settled. Returning false lets the window
    // handle the event itself.
    QTimer::singleShot(0, this, [this] { okunduIsaretleGerekirse(); });
    return false;
  }
  if (nesne != liste_->viewport())
    return QWidget::eventFilter(nesne, olay);
  // Gives the key of the row whose balloon lies under the point. The empty space beside a balloon
  // gives an empty key, so pressing there does nothing.
  auto anahtarAt = [this](const QPoint &yer) -> QString {
    const QModelIndex i = liste_->indexAt(yer);
    if (!i.isValid())
      return {};
    const BalonYerlesimi y = cizici_->yerlesim(i.row(), liste_->visualRect(i).width());
    // The layout is relative to the row, so the balloon is moved to the row's place in the
    // viewport before the test.
    if (!y.balon.translated(liste_->visualRect(i).topLeft()).contains(yer))
      return {};
    return model_->anahtar(i.row());
  };
  switch (olay->type()) {
  case QEvent::MouseButtonPress: {
    auto *m = static_cast<QMouseEvent *>(olay);
    const QString a = anahtarAt(m->position().toPoint());
    if (a.isEmpty())
      break;
    if (m->button() == Qt::RightButton) {
      arkaPlandaBaslat(menuAc(a), QStringLiteral("IletisimEkrani"));
      return true;
    }
    // Not yet a tap: the release, a move off the balloon or the timer decides what it becomes.
    if (m->button() == Qt::LeftButton) {
      basilanAnahtar_ = a;
      uzunBasma_->start();
    }
    break;
  }
  case QEvent::MouseButtonRelease: {
    auto *m = static_cast<QMouseEvent *>(olay);
    // A timer still running means that the press was short. If it has run out, the menu is already
    // open and the release must not open the item too.
    if (m->button() == Qt::LeftButton && uzunBasma_->isActive()) {
      uzunBasma_->stop();
      const QString a = std::exchange(basilanAnahtar_, QString());
      // The finger or mouse must come up on the balloon it went down on. The key is compared and
      // not the position, so a slight movement does no harm.
      if (!a.isEmpty() && a == anahtarAt(m->position().toPoint()))
        arkaPlandaBaslat(ac(a), QStringLiteral("IletisimEkrani"));
    }
    break;
  }
  case QEvent::MouseMove:
    // Leaving the balloon calls off both the tap and the long press. Movement within it changes
    // nothing.
    if (uzunBasma_->isActive() &&
        anahtarAt(static_cast<QMouseEvent *>(olay)->position().toPoint()) != basilanAnahtar_) {
      uzunBasma_->stop();
      basilanAnahtar_.clear();
    }
    break;
  case QEvent::Resize:
    // A new width changes how the balloons wrap, which makes the cached buttons wrong.
    dugmeleriSonraYerlestir();
    break;
  case QEvent::Paint:
    // After the first paint with every record: its frame is not delayed.
    if (kayitGeldi_ && !std::exchange(cizimIsitildi_, true))
      QTimer::singleShot(0, this, [this] { cizimiIsit(); });
    break;
  default:
    break;
  }
  return QWidget::eventFilter(nesne, olay);
}

// Paints the rows up to two view heights above the view once, off screen, so that the first scroll
// upwards finds fonts, layouts and previews prepared. It keeps keys and not row numbers, since
// rows may shift between turns.
void IletisimEkrani::cizimiIsit() {
  isitilacaklar_.clear();
  gorunurSatirlar(
      [this](int r, const QRect &alan, const IletisimSatiri &) {
        // Takes only rows entirely above the view; the visible ones have just been painted.
        if (alan.bottom() < 0)
          isitilacaklar_.append(model_->anahtar(r));
      },
      2 * liste_->viewport()->height(), 0);
  // Nearest the view first.
  std::reverse(isitilacaklar_.begin(), isitilacaklar_.end());
  satirIsit();
}

void IletisimEkrani::satirIsit() {
  if (isitilacaklar_.isEmpty())
    return;
  // A row that has gone in the meantime gives -1 and is passed over.
  const int r = model_->bul(isitilacaklar_.takeFirst());
  QWidget *vp = liste_->viewport();
  if (r >= 0) {
    const QModelIndex i = model_->index(r);
    QStyleOptionViewItem secenek;
    secenek.initFrom(vp);
    // The row's real size at the origin, so that the delegate lays it out at the width it has in
    // the list.
    secenek.rect = QRect(QPoint(0, 0), liste_->visualRect(i).size());
    const qreal dpr = vp->devicePixelRatioF();
    // A row without a size would make an image that cannot be painted on.
    if (!secenek.rect.isEmpty()) {
      // The window's own kind of surface (opaque), so that its glyph caches are the ones filled.
      QImage tuval((QSizeF(secenek.rect.size()) * dpr).toSize(), QImage::Format_RGB32);
      tuval.setDevicePixelRatio(dpr);
      tuval.fill(secenek.palette.color(QPalette::Base));
      QPainter p(&tuval);
      // The picture itself is thrown away; what counts is what the delegate caches or asks for on
      // the way.
      cizici_->paint(&p, secenek, i);
    }
  }
  // One row per turn of the event loop, so that input and scrolling get in between.
  if (!isitilacaklar_.isEmpty())
    QTimer::singleShot(0, this, [this] { satirIsit(); });
}

// The empty kumeId is what makes the new screen a device conversation.
void iletisimEkraniniAc(QWidget *baglam, Veritabani &db, const QString &cihazId) {
  Q_UNUSED(baglam);
  if (auto &it = ekranKancalari().it)
    it(new IletisimEkrani(db, cihazId, QString()));
  else
    _eksik(QStringLiteral("gezgin yok → sohbet açılmadı."));
}

// Here the device id is empty and kumeId selects the group mode. It must not be empty, or the
// screen would open as a device conversation without a device.
void grupIletisiminiAc(QWidget *baglam, Veritabani &db, const QString &kumeId) {
  Q_UNUSED(baglam);
  if (auto &it = ekranKancalari().it)
    it(new IletisimEkrani(db, QString(), kumeId));
  else
    _eksik(QStringLiteral("gezgin yok → grup sohbeti açılmadı."));
}

} // namespace kavilo
