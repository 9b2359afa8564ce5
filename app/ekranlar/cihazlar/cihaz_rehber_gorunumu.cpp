/*
 * Lists groups, peers, paired devices and devices found on the network in a scroll area where rows
 * exist as widgets only near the view. Watches fill girdi_ and call kirlet, whose timer gathers
 * changes into one kur. kur computes the sections in bolumler_, turns them into the entry list
 * girdiler_, lets go of rows without an entry and calls yerlestir, which positions entries and
 * makes or releases widgets. Scrolling and resizing call yerlestir alone. Entries refer to
 * bolumler_ by index, so the two must be replaced together; satirlar_ holds the living widgets by
 * key.
 */
#include "ekranlar/cihazlar/cihaz_rehber_gorunumu.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/cihazlar/cihaz_klasoru.h"
#include "ekranlar/cihazlar/cihaz_uzun_basma_menusu.h"
#include "ekranlar/cihazlar/rehber_satiri.h"
#include "ekranlar/iletisim_acici.h"
#include "l10n/app_l10n.h"
#include "servisler/cihaz_son_acilma.h"
#include "servisler/grup/grup_servisi.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "servisler/yedek/cihaz_baglanti_durumu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/ozet_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/cihazlar/cihaz_baglanti_ikonu.h"
#include "widgets/klasor_karti.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kavilo {

namespace {

const QString kBilesen = QStringLiteral("CihazRehberi");
const QColor kKirmizi(0xF4, 0x43, 0x36);

// Decides whether a paired row can stay untouched. Fields that are not drawn, such as sonIp, count
// as well, because the row's tap handler holds a copy of the device: a field ignored here would
// leave its old value in that copy.
bool _ayniCihaz(const Cihaz &a, const Cihaz &b) {
  return a.cihazId == b.cihazId && a.ad == b.ad && a.platform == b.platform && a.katman == b.katman &&
         a.guvenToken == b.guvenToken && a.sonIp == b.sonIp && a.sonGorulme == b.sonGorulme &&
         a.otomatikOnay == b.otomatikOnay && a.sonSecilenKategoriler == b.sonSecilenKategoriler &&
         a.eslesmeKoptu == b.eslesmeKoptu && a.kullaniciId == b.kullaniciId && a.kullaniciAdi == b.kullaniciAdi &&
         a.profilFotoYolu == b.profilFotoYolu && a.indeksDamgasi == b.indeksDamgasi && a.sonUdpIp == b.sonUdpIp &&
         a.sonUdpPort == b.sonUdpPort;
}

// A paired device's share summary, followed while its row lives; the last text shown
// is kept by the directory, so a row made again shows it at once.
class OzetTakibi final : public QObject {
public:
  // A child of the label, so the subscription ends with the row. `metinler` is held by reference
  // and must outlive the label; the view's destructor sees to that by deleting the rows first.
  OzetTakibi(Veritabani &db, const QString &cihazId, QLabel *etiket, QHash<QString, QString> &metinler)
      : QObject(etiket) {
    abonelik_ = db.ozetler().cihazOzetiIzle(cihazId).dinle(
        this, [etiket, cihazId, &metinler](const OzetSorgulari::KartOzeti &o) {
          const QString metin = adetFormatla(o.sayi) + QStringLiteral("\n") + boyutFormatla(o.boyut);
          metinler.insert(cihazId, metin);
          etiket->setText(metin);
          etiket->setVisible(true);
        });
  }

private:
  Abonelik abonelik_;
};

// The content of the scroll area: it has no layout of its own; a child asking for a new
// layout (its size hint changed) asks the directory to place the entries again.
class RehberIcerigi final : public QWidget {
public:
  using QWidget::QWidget;
  std::function<void()> duzenIstegi;

protected:
  bool event(QEvent *e) override {
    if (e->type() == QEvent::LayoutRequest && duzenIstegi)
      duzenIstegi();
    return QWidget::event(e);
  }
};

QColor _cihazRengi(const Cihaz &c) {
  return c.eslesmeKoptu ? kKirmizi : baglantiDurumuRengi(CihazBaglantiIkonu::durum(c));
}

} // namespace

CihazRehberGorunumu::CihazRehberGorunumu(Veritabani &db, Geriler geriler, QWidget *ust)
    : QWidget(ust), db_(db), geriler_(std::move(geriler)), kare_(saat().zamanlayiciYap()) {
  setObjectName(QStringLiteral("cihazRehberi"));
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  kaydirma_ = new QScrollArea(this);
  kaydirma_->setObjectName(QStringLiteral("cihazListesi"));
  // The entries are placed by hand (only the ones near the view exist): the content is
  // sized to the viewport's width and the list's height.
  kaydirma_->setWidgetResizable(false);
  kaydirma_->setFrameShape(QFrame::NoFrame);
  kaydirma_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  kaydirma_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *icerik = new RehberIcerigi(kaydirma_);
  // Anchored at the top left: a new height (a section coming or going below the view)
  // repaints only what it uncovers, not the rows in view.
  icerik->setAttribute(Qt::WA_StaticContents);
  icerik->duzenIstegi = [this] { yerlestir(false); };
  icerik_ = icerik;
  // Stays hidden and serves as the fixed start of the tab chain that sekmeSirasi builds.
  odakCapasi_ = new QWidget(icerik_);
  odakCapasi_->setObjectName(QStringLiteral("odakCapasi"));
  odakCapasi_->setFocusPolicy(Qt::TabFocus);
  odakCapasi_->hide();
  // A hidden card used for measuring: kartYuksekligi fills it with sample settings and asks its
  // height, so no real card has to exist for that.
  olcu_ = new KlasorKarti({}, new QWidget, {}, icerik_);
  olcu_->hide();
  kisiler_ = new QWidget(icerik_);
  kisiler_->setObjectName(QStringLiteral("kisilerBlogu"));
  son_ = new QWidget(icerik_);
  son_->setObjectName(QStringLiteral("sonBlok"));
  kaydirma_->setWidget(icerik_);
  // The content does not follow the viewport's width by itself, so the filter watches for resizes
  // and places the entries again.
  kaydirma_->viewport()->installEventFilter(this);
  connect(kaydirma_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { yerlestir(false); });
  v->addWidget(kaydirma_);
  // The default menu handler. The rows call through this member and test it first, so it can be
  // replaced or emptied.
  menuIstegi = [this](const QString &anahtar) { menuAc(anahtar); };
  canli_ = new CihazBaglantiCanli(this, [this] { baglantiDegisti(); });
  birKezYaz(QStringLiteral("CihazRehberi: sohbet servisi yok → okunmamış sayılmıyor, sohbete dokunmak açmıyor."));
  kaynaklariDinle();
  arkaPlandaBaslat(CihazSonAcilma::yukle(), kBilesen);
  // Asks for a first build even if no watch has delivered anything yet.
  kirlet();
}

CihazRehberGorunumu::~CihazRehberGorunumu() {
  // The rows go while the view's members still live: nothing they send on their way out
  // reaches a half-destroyed view.
  static_cast<RehberIcerigi *>(icerik_)->duzenIstegi = nullptr;
  // Cut before the deletion, since the filter and the scroll handler both use kaydirma_. The
  // exchange below sets the member to null before the widgets start to die.
  kaydirma_->viewport()->removeEventFilter(this);
  disconnect(kaydirma_->verticalScrollBar(), nullptr, this, nullptr);
  delete std::exchange(kaydirma_, nullptr);
  delete std::exchange(canli_, nullptr);
}

void CihazRehberGorunumu::kaynaklariDinle() {
  // The summaries are computed from devices, source devices and records together, so a change in
  // any of these three goes through here. Groups and members do not enter them and just ask for a
  // build.
  auto yenile = [this] {
    girdi_.ozetler = iletisimOzetleri(girdi_.cihazlar, kaynaklar_, girdi_.kayitlar);
    kirlet();
  };
  abonelikler_.push_back(db_.cihazlar().cihazlarIzle().dinle(this, [this, yenile](const std::vector<Cihaz> &l) {
    girdi_.cihazlar = l;
    yenile();
  }));
  abonelikler_.push_back(db_.iletisim().gruplariIzle().dinle(this, [this](const std::vector<Grup> &l) {
    girdi_.gruplar = l;
    kirlet();
  }));
  abonelikler_.push_back(db_.iletisim().tumGrupUyeleriIzle().dinle(this, [this](const std::vector<GrupUyesi> &l) {
    girdi_.uyeler = l;
    kirlet();
  }));
  abonelikler_.push_back(
      db_.iletisim().tumIletisimIzle(true).dinle(this, [this, yenile](const std::vector<IletisimKaydi> &l) {
        girdi_.kayitlar = l;
        yenile();
      }));
  abonelikler_.push_back(
      db_.klasorler().kaynakCihazlariIzle().dinle(this, [this, yenile](const std::vector<KaynakCihaz> &l) {
        kaynaklar_ = l;
        yenile();
      }));
  abonelikler_.push_back(CihazSonAcilma::zamanlar().dinle(this, [this](const CihazSonAcilma::Harita &) { kirlet(); }));
  // The read marks live in the conversation service; a new mark raises its counter.
  if (IletisimServisi *s = IletisimServisi::ornek())
    abonelikler_.push_back(s->degisimSayaci().dinle(this, [this](const qint64 &) { kirlet(); }));
}

void CihazRehberGorunumu::ayarla(Ayar ayar) {
  if (ayar == ayar_)
    return;
  QList<QString> eskiIdler, yeniIdler;
  for (const KesifCihaz &k : ayar_.lan)
    eskiIdler << k.id;
  for (const KesifCihaz &k : ayar.lan)
    yeniIdler << k.id;
  Ayar eski = std::exchange(ayar_, std::move(ayar));
  // Evens out the network lists so that the comparison below covers the other settings. The
  // devices are compared by id and order: a device with a new address and the same id takes the
  // short path, one that appears, leaves or changes place causes a build.
  eski.lan = ayar_.lan;
  if (eski == ayar_ && eskiIdler == yeniIdler) {
    // Same devices, new addresses: only the second lines change (rows made later read
    // the sections' list).
    girdi_.lan = ayar_.lan;
    for (const KesifCihaz &k : ayar_.lan) {
      for (KesifCihaz &b : bolumler_.lan)
        if (b.id == k.id)
          b = k;
      if (auto *s = static_cast<RehberSatiri *>(satirlar_.value(QStringLiteral("lan_") + k.id).data()))
        s->metinler(k.ad.isEmpty() ? k.id : k.ad, lanAltSatiri(k, bolumler_.sahipler.value(k.id)), {}, 0);
    }
    return;
  }
  kirlet();
}

void CihazRehberGorunumu::kirlet() {
  // A build already waiting will read the latest values, so a burst of changes ends in one. The
  // timer is not started anew, so a steady stream of changes cannot postpone the build without
  // end.
  if (kare_->aktifMi())
    return;
  kare_->baslat(kKareMs, false, [this] { kur(); });
}

void CihazRehberGorunumu::birak(const QString &anahtar, QWidget *w) {
  // Headers and folder cards are not pooled: they are hidden at once and deleted from the event
  // loop, since this can run inside an event of the widget being let go.
  auto *s = dynamic_cast<RehberSatiri *>(w);
  if (!s) {
    w->hide();
    w->deleteLater();
    return;
  }
  s->havuzaGir();
  havuz_.push_back({anahtar, s});
  // The front is the row released longest ago, so it goes first. Its pointer may already be null
  // if the widget was destroyed elsewhere.
  while (havuz_.size() > kHavuz) {
    if (QWidget *eski = havuz_.front().satir)
      eski->deleteLater();
    havuz_.pop_front();
  }
}

QWidget *CihazRehberGorunumu::havuzdan(int tur, const QString &anahtar) {
  // The row that showed this entry before comes back as it was; else the row of the same
  // kind kept longest is taken and brought up to date by its caller.
  std::optional<std::size_t> uygun;
  // With rows of A and B of one kind in the pool, in that order, asking for B returns B untouched,
  // while asking for C returns A after baskaGirdiyeHazirla. The kind has to match because the
  // caller fills the row as that kind without further tests.
  for (std::size_t i = 0; i < havuz_.size(); ++i) {
    auto *s = static_cast<RehberSatiri *>(havuz_[i].satir.data());
    if (!s || int(s->tur()) != tur)
      continue;
    if (havuz_[i].anahtar == anahtar) {
      uygun = i;
      break;
    }
    if (!uygun)
      uygun = i;
  }
  if (!uygun)
    return nullptr;
  auto *s = static_cast<RehberSatiri *>(havuz_[*uygun].satir.data());
  if (havuz_[*uygun].anahtar != anahtar)
    s->baskaGirdiyeHazirla();
  // Taken out of the pool before it is handed over; left in, the same widget could be given to two
  // entries.
  havuz_.erase(havuz_.begin() + std::ptrdiff_t(*uygun));
  return s;
}

void CihazRehberGorunumu::baglantiDegisti() {
  // Colours only: each row made asks its state again and repaints when its colour changed
  // (the rows are few: only those near the view exist).
  for (const auto &w : std::as_const(satirlar_))
    if (auto *s = dynamic_cast<RehberSatiri *>(w.data()); s && s->renkTazele())
      ++boyamaSayisi_;
}

QStringList CihazRehberGorunumu::gorunenAnahtarlar() const {
  QStringList l;
  for (const Girdi &g : girdiler_)
    if (g.tur != GirdiTuru::blok)
      l << g.anahtar;
  return l;
}

int CihazRehberGorunumu::satirWidgetSayisi() const {
  int n = 0;
  for (const auto &w : satirlar_)
    n += w ? 1 : 0;
  return n;
}

// The place in the content's coordinates as of the last placement, whether or not the entry has a
// widget now. An unknown key gives a null rectangle.
QRect CihazRehberGorunumu::girdiAlani(const QString &anahtar) const {
  for (const Girdi &g : girdiler_)
    if (g.anahtar == anahtar)
      return QRect(0, g.y, icerik_->width(), g.h);
  return {};
}

bool CihazRehberGorunumu::eventFilter(QObject *nesne, QEvent *olay) {
  if (nesne == kaydirma_->viewport() && olay->type() == QEvent::Resize)
    yerlestir(false);
  return QWidget::eventFilter(nesne, olay);
}

QWidget *CihazRehberGorunumu::baslik(const QString &anahtar) {
  const QString k = QStringLiteral("baslik_") + anahtar;
  if (QWidget *w = satirlar_.value(k))
    return w;
  QLabel *l = _etiket(icerik_, true);
  l->setText(AppL10n::t(anahtar));
  l->setForegroundRole(QPalette::PlaceholderText);
  // The same margins as the sample header in girdiYuksekligi. Changed in one place alone, the
  // headers would get a height that does not fit them.
  l->setContentsMargins(4, 12, 4, 4);
  l->setProperty("rehberAnahtari", k);
  satirlar_.insert(k, l);
  return l;
}

QWidget *CihazRehberGorunumu::eslesmisSatiri(const Cihaz &c, int okunmamis) {
  auto *s = static_cast<RehberSatiri *>(satirlar_.value(c.cihazId).data());
  // The same row as at the last build: nothing to change.
  if (s && s->sonCihaz && _ayniCihaz(*s->sonCihaz, c) && s->sonOkunmamis == okunmamis)
    return s;
  if (!s) {
    // A pooled row is preferred to a new one. Either way the row is registered under its key, and
    // its names and summary watch are bound to this device.
    s = static_cast<RehberSatiri *>(havuzdan(int(RehberSatiri::Tur::eslesmis), c.cihazId));
    if (!s)
      s = new RehberSatiri(RehberSatiri::Tur::eslesmis, icerik_);
    s->setObjectName(QStringLiteral("cihaz_") + c.cihazId);
    s->setProperty("rehberAnahtari", c.cihazId);
    s->ozet = new OzetTakibi(db_, c.cihazId, s->sagEtiketi(), ozetMetinleri_);
    satirlar_.insert(c.cihazId, s);
  }
  s->avatar(c.profilFotoYolu, c.kullaniciAdi.isEmpty() ? c.ad : c.kullaniciAdi);
  QLabel *sag = s->sagEtiketi();
  // The text the label shows wins, then the last one the summary watch stored for this device,
  // then a zero count and size until the watch answers.
  const QString sagMetin = !sag->text().isEmpty()               ? sag->text()
                           : ozetMetinleri_.contains(c.cihazId) ? ozetMetinleri_.value(c.cihazId)
                                                                : adetFormatla(0) + u'\n' + boyutFormatla(0);
  s->metinler(eslesmisBaslik(c), c.eslesmeKoptu ? AppL10n::t(QStringLiteral("cihaz_eslesme_koptu")) : c.ad, sagMetin,
              okunmamis);
  // The pairing flag comes from the copy held here, but the connection state is asked at each
  // call, so baglantiDegisti can refresh the colour without a build.
  s->renk = [c] { return _cihazRengi(c); };
  s->dokununca = [this, c] {
    if (geriler_.cihaziAc)
      geriler_.cihaziAc(c);
  };
  // The menu carries just the id and menuAc looks the record up when it opens, whereas the tap
  // hands over the copy taken at this update.
  const QString id = c.cihazId;
  s->menude = [this, id] {
    if (menuIstegi)
      menuIstegi(id);
  };
  // The colour follows the pairing's state (and the connection, repainted on its own).
  s->gorunumAnahtari(QString::number(int(c.eslesmeKoptu)) + (c.guvenToken.isEmpty() ? u'0' : u'1'));
  // Stored once the row matches them: the next call compares against these two and returns early
  // when nothing changed.
  s->sonCihaz = c;
  s->sonOkunmamis = okunmamis;
  return s;
}

QWidget *CihazRehberGorunumu::esSatiri(const IletisimOzeti &o, int okunmamis) {
  const IletisimCihazi &e = o.es;
  auto *s = static_cast<RehberSatiri *>(satirlar_.value(e.cihazId).data());
  if (!s) {
    s = static_cast<RehberSatiri *>(havuzdan(int(RehberSatiri::Tur::es), e.cihazId));
    if (!s)
      s = new RehberSatiri(RehberSatiri::Tur::es, icerik_);
    s->setObjectName(QStringLiteral("es_") + e.cihazId);
    s->setProperty("rehberAnahtari", e.cihazId);
    satirlar_.insert(e.cihazId, s);
  }
  s->avatar(e.profilFotoYolu, e.kullaniciAdi.isEmpty() ? e.ad : e.kullaniciAdi);
  s->metinler(e.handle().isEmpty() ? e.ad : e.handle(),
              e.handle().isEmpty() ? AppL10n::t(QStringLiteral("cihaz_eslesmemis")) : e.ad, {}, okunmamis);
  // A peer in this section is drawn in one fixed colour, whatever the connection does.
  s->renk = [] { return kGriMavi; };
  const QString id = e.cihazId;
  s->dokununca = [this, id] { iletisimAc(this, db_, id); };
  s->menude = [this, id] {
    if (menuIstegi)
      menuIstegi(id);
  };
  // This runs at each update and on rows taken from the pool. Without the disconnect, one click
  // would start pairing several times, also for peers the row showed before.
  QObject::disconnect(s->dugme(), nullptr, this, nullptr);
  connect(s->dugme(), &QPushButton::clicked, this, [this, e] {
    if (geriler_.esEslestir)
      geriler_.esEslestir(e);
  });
  return s;
}

QWidget *CihazRehberGorunumu::lanSatiri(const KesifCihaz &k, const QString &sahip) {
  // The prefix keeps this key apart from a device row's, which is the bare id, so the same device
  // can have an entry in both sections.
  const QString anahtar = QStringLiteral("lan_") + k.id;
  auto *s = static_cast<RehberSatiri *>(satirlar_.value(anahtar).data());
  if (!s) {
    s = static_cast<RehberSatiri *>(havuzdan(int(RehberSatiri::Tur::lan), anahtar));
    if (!s)
      s = new RehberSatiri(RehberSatiri::Tur::lan, icerik_);
    s->setObjectName(anahtar);
    s->setProperty("rehberAnahtari", anahtar);
    s->simge(QStringLiteral("📶"));
    satirlar_.insert(anahtar, s);
  }
  s->metinler(k.ad.isEmpty() ? k.id : k.ad, lanAltSatiri(k, sahip), {}, 0);
  // Set at each update, as a pooled row still carries the name of the device it showed before.
  s->dugme()->setObjectName(QStringLiteral("eslestir_") + k.id);
  // Dropped for the same reason as in esSatiri: handlers would pile up with each update.
  QObject::disconnect(s->dugme(), nullptr, this, nullptr);
  connect(s->dugme(), &QPushButton::clicked, this, [this, k] {
    if (geriler_.lanEslestir)
      geriler_.lanEslestir(k);
  });
  return s;
}

QWidget *CihazRehberGorunumu::grupSatiri(const Grup &g, int uyeSayisi, int okunmamis) {
  const QString anahtar = QStringLiteral("grup_") + g.kumeId;
  auto *s = static_cast<RehberSatiri *>(satirlar_.value(anahtar).data());
  if (!s) {
    s = static_cast<RehberSatiri *>(havuzdan(int(RehberSatiri::Tur::grup), anahtar));
    if (!s)
      s = new RehberSatiri(RehberSatiri::Tur::grup, icerik_);
    s->setObjectName(anahtar);
    s->setProperty("rehberAnahtari", anahtar);
    satirlar_.insert(anahtar, s);
  }
  // The symbol is its first character only (peer-given).
  s->simge(tekSatir(g.simge, 1).remove(QStringLiteral("…")));
  s->metinler(g.ad, QString::number(uyeSayisi) + u' ' + AppL10n::t(QStringLiteral("grup_uye")), {}, okunmamis);
  // Its colour from the members' connection states, asked again at each live rebuild.
  s->renk = [this, kume = g.kumeId]() -> QColor {
    // The group is looked up by id at each call and not captured, so the colour follows the
    // current group and members. A group that has gone in the meantime gives grey blue.
    const auto grup = std::find_if(girdi_.gruplar.begin(), girdi_.gruplar.end(),
                                   [&](const Grup &x) { return x.kumeId == kume; });
    if (grup == girdi_.gruplar.end())
      return kGriMavi;
    QHash<QString, Cihaz> satirlar;
    for (const Cihaz &c : girdi_.cihazlar)
      satirlar.insert(c.cihazId, c);
    // Empty while there is no group service; grupBaglantiRengi gets it as the own id.
    const QString kendi = GrupServisi::ornek() ? GrupServisi::ornek()->kendiId() : QString();
    return QColor::fromRgba(grupBaglantiRengi(*grup, girdi_.uyeler, kendi, satirlar,
                                              [](const Cihaz &c) { return CihazBaglantiIkonu::durum(c); }));
  };
  s->dokununca = [this, kume = g.kumeId] { iletisimAc(this, db_, {}, kume); };
  s->menude = [this, g] {
    // The members are gathered when the menu opens, so it gets those known then and not those of
    // the last build.
    std::vector<GrupUyesi> uyeler;
    for (const GrupUyesi &u : girdi_.uyeler)
      if (u.kumeId == g.kumeId)
        uyeler.push_back(u);
    arkaPlandaBaslat(grupMenusuGoster(this, db_, g, std::move(uyeler)), kBilesen);
  };
  return s;
}

QWidget *CihazRehberGorunumu::klasorKarti(const IletisimOzeti &o, int okunmamis) {
  const QString anahtar = QStringLiteral("ck_") + o.es.cihazId;
  // Card keys start with "ck_" while rows use the bare id, so changing the folder mode changes the
  // keys and kur lets the other mode's widgets go.
  auto *k = qobject_cast<CihazKlasoru *>(satirlar_.value(anahtar).data());
  if (!k) {
    k = new CihazKlasoru(o, db_, icerik_);
    k->setProperty("rehberAnahtari", anahtar);
    k->setContextMenuPolicy(Qt::CustomContextMenu);
    const QString id = o.es.cihazId;
    // A right click and a long press open the same menu.
    auto menu = [this, id] {
      if (menuIstegi)
        menuIstegi(id);
    };
    connect(k, &QWidget::customContextMenuRequested, this, menu);
    connect(k, &CihazKlasoru::uzunBasildi, this, menu);
    satirlar_.insert(anahtar, k);
  }
  // Also needed for a card just made: the constructor takes the summary but not the unread count.
  k->ozetAyarla(o, okunmamis);
  return k;
}

void CihazRehberGorunumu::kur() {
  ++kurulumSayisi_;
  girdi_.arama = ayar_.arama;
  girdi_.lan = ayar_.lan;
  girdi_.klasorKipi = ayar_.klasorKipi;
  girdi_.sadeceSonuclar = ayar_.sadeceSonuclar;
  girdi_.kisiSonuclari = ayar_.kisiSonuclari;
  girdi_.sonAcilma = CihazSonAcilma::zamanlar().deger();
  // Stays null until the service exists and has loaded its read marks. The function is kept in
  // girdi_, so it holds a guarded pointer and answers okunduYuklenmedi() once the service is gone.
  girdi_.okunduMs = nullptr;
  if (QPointer<IletisimServisi> s = IletisimServisi::ornek(); s && s->okunduYukluMu())
    girdi_.okunduMs = [s](const QString &anahtar) { return s ? s->okunduMs(anahtar) : okunduYuklenmedi(); };
  // Computed before the entries, whose sira is an index into these sections.
  bolumler_ = rehberBolumleri(girdi_);
  const RehberBolumleri &r = bolumler_;

  // One group G and one paired device P, in row mode and with no network devices, give: group
  // header, grup_G, paired header, P, kisilerBlogu, sonBlok. Each section counts its sira from 0;
  // for the two blocks it tells which one is meant.
  std::vector<Girdi> l;
  auto ekle = [&l](GirdiTuru tur, int sira, QString anahtar) { l.push_back(Girdi{tur, sira, std::move(anahtar)}); };
  auto baslikEkle = [&](const char *anahtar) {
    ekle(GirdiTuru::baslik, 0, QStringLiteral("baslik_") + QLatin1String(anahtar));
  };
  if (!r.sadeceSonuclar) {
    if (!r.gruplar.empty()) {
      baslikEkle("rehber_gruplar_baslik");
      for (int i = 0; i < int(r.gruplar.size()); ++i)
        ekle(GirdiTuru::grup, i, QStringLiteral("grup_") + r.gruplar[std::size_t(i)].kumeId);
    }
    // Peers and paired devices share one header, peers first, so it appears when either list has
    // something.
    if (!r.esler.empty() || !r.eslesmisler.empty()) {
      baslikEkle("rehber_eslesmis_baslik");
      for (int i = 0; i < int(r.esler.size()); ++i) {
        const QString &id = r.esler[std::size_t(i)].es.cihazId;
        if (r.klasorKipi)
          ekle(GirdiTuru::klasorEs, i, QStringLiteral("ck_") + id);
        else
          ekle(GirdiTuru::es, i, id);
      }
      for (int i = 0; i < int(r.eslesmisler.size()); ++i) {
        const QString &id = r.eslesmisler[std::size_t(i)].cihazId;
        if (r.klasorKipi)
          ekle(GirdiTuru::klasorEslesmis, i, QStringLiteral("ck_") + id);
        else
          ekle(GirdiTuru::eslesmis, i, id);
      }
    }
    if (!r.lan.isEmpty()) {
      baslikEkle("cihazlar_agda_bulunan");
      for (int i = 0; i < int(r.lan.size()); ++i)
        ekle(GirdiTuru::lan, i, QStringLiteral("lan_") + r.lan[i].id);
    }
    ekle(GirdiTuru::blok, 0, QStringLiteral("kisilerBlogu"));
  }
  ekle(GirdiTuru::blok, 1, QStringLiteral("sonBlok"));
  girdiler_ = std::move(l);

  // Rows whose entry is gone go now; the others are placed and brought up to date.
  QSet<QString> anahtarlar;
  anahtarlar.reserve(int(girdiler_.size()));
  for (const Girdi &g : girdiler_)
    anahtarlar.insert(g.anahtar);
  for (auto it = satirlar_.begin(); it != satirlar_.end();) {
    // Also clears keys whose widget was destroyed elsewhere and left a null pointer behind.
    if (!it.value() || !anahtarlar.contains(it.key())) {
      if (it.value())
        birak(it.key(), it.value());
      it = satirlar_.erase(it);
      siraDegisti_ = true;
    } else {
      ++it;
    }
  }
  // Hidden by hand, because yerlestir touches just the entries in the list and this block is not
  // among them when only results are shown.
  kisiler_->setVisible(!r.sadeceSonuclar);
  // With true, rows that already exist are brought up to date too, not merely moved.
  yerlestir(true);
}

// Makes the widget of an entry or brings the existing one up to date; the row functions tell the
// two apart by satirlar_. sira must come from the same build as bolumler_, since it is used as an
// index without a test.
QWidget *CihazRehberGorunumu::girdiYap(const Girdi &g) {
  const RehberBolumleri &r = bolumler_;
  const auto i = std::size_t(g.sira);
  switch (g.tur) {
  case GirdiTuru::baslik:
    // Takes the seven characters of "baslik_" off again: "baslik_rehber_gruplar_baslik" becomes
    // the text key "rehber_gruplar_baslik".
    return baslik(g.anahtar.mid(7));
  case GirdiTuru::grup: {
    const Grup &gr = r.gruplar[i];
    // The row shows the number of members in state "aktif"; other members are in the list but do
    // not count.
    int aktif = 0;
    for (const GrupUyesi &u : girdi_.uyeler)
      if (u.kumeId == gr.kumeId && u.durum == u"aktif")
        ++aktif;
    return grupSatiri(gr, aktif, r.grupOkunmamis.value(gr.kumeId));
  }
  case GirdiTuru::es:
    return esSatiri(r.esler[i], r.okunmamis.value(r.esler[i].es.cihazId));
  case GirdiTuru::eslesmis:
    return eslesmisSatiri(r.eslesmisler[i], r.okunmamis.value(r.eslesmisler[i].cihazId));
  case GirdiTuru::klasorEs:
    return klasorKarti(r.esler[i], r.okunmamis.value(r.esler[i].es.cihazId));
  case GirdiTuru::klasorEslesmis: {
    const Cihaz &c = r.eslesmisler[i];
    // A paired device without any exchange has no summary and gets an empty one. The device row is
    // then set from the section, so the card's colour follows the current pairing.
    IletisimOzeti o = r.ozetHaritasi.value(c.cihazId, bosOzet(c));
    o.es.cihaz = c;
    return klasorKarti(o, r.okunmamis.value(c.cihazId));
  }
  case GirdiTuru::lan:
    return lanSatiri(r.lan[int(i)], r.sahipler.value(r.lan[int(i)].id));
  case GirdiTuru::blok:
    return g.sira == 0 ? kisiler_ : son_;
  }
  return nullptr;
}

int CihazRehberGorunumu::kartYuksekligi(const IletisimOzeti &o, int genislik) {
  // The height follows from whether there is a second line and from the item count (the
  // grid has at most 3 rows of 5), the width and the window's orientation.
  const bool yatay = yatayPencere(this);
  // The stored heights hold for one width and one orientation, so a change of either empties them.
  if (genislik != kartGenisligi_ || yatay != kartYatay_) {
    kartYukseklikleri_.clear();
    kartGenisligi_ = genislik;
    kartYatay_ = yatay;
  }
  // The grid is full at 15 items and 16 stands for "more than fit", so 16 and 400 items share one
  // measurement.
  const int sayi = std::min<int>(int(o.ogeler.size()), 16);
  const bool alt = !o.es.handle().isEmpty();
  // Packs both inputs into one number: 7 items give 14 without a second line and 15 with one, so
  // no two cases collide.
  const int anahtar = sayi * 2 + (alt ? 1 : 0);
  if (auto it = kartYukseklikleri_.constFind(anahtar); it != kartYukseklikleri_.constEnd())
    return *it;
  KlasorKartiAyari a;
  // The wording does not matter to the height; what counts is whether a second line is there.
  a.baslik = QStringLiteral("x");
  a.altBaslik = alt ? QStringLiteral("x") : QString();
  a.ogeSayisi = sayi;
  a.dogalYukseklik = true;
  olcu_->ayarla(a);
  const int h = olcu_->hasHeightForWidth() ? olcu_->heightForWidth(genislik) : olcu_->sizeHint().height();
  kartYukseklikleri_.insert(anahtar, h);
  return h;
}

int CihazRehberGorunumu::girdiYuksekligi(const Girdi &g, int genislik) {
  // Zero means not measured yet. The sample rows carry both lines, a right-hand text and a badge,
  // so their size hints cover a filled row.
  if (!satirYuksekligi_) {
    // One height for every row and one for the headers, from rows made once to measure.
    RehberSatiri eslesmis(RehberSatiri::Tur::eslesmis, nullptr);
    eslesmis.avatar({}, QStringLiteral("A"));
    eslesmis.metinler(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("1\n2"), 1);
    RehberSatiri lan(RehberSatiri::Tur::lan, nullptr);
    lan.simge(QStringLiteral("📶"));
    lan.metinler(QStringLiteral("A"), QStringLiteral("B"), {}, 0);
    eslesmis.ensurePolished();
    lan.ensurePolished();
    // The taller of the two samples, but at least 64: hints of 58 and 70 give 70, hints of 50 and
    // 58 give 64.
    satirYuksekligi_ = std::max({64, eslesmis.sizeHint().height(), lan.sizeHint().height()});
    std::unique_ptr<QLabel> b(_etiket(nullptr, true));
    b->setText(QStringLiteral("A"));
    b->setContentsMargins(4, 12, 4, 4);
    b->ensurePolished();
    baslikYuksekligi_ = b->sizeHint().height();
  }
  const auto i = std::size_t(g.sira);
  switch (g.tur) {
  case GirdiTuru::baslik:
    return baslikYuksekligi_;
  case GirdiTuru::klasorEs:
    return kartYuksekligi(bolumler_.esler[i], genislik);
  // Falls back to the same empty summary as girdiYap, so the height reserved matches the card that
  // is made.
  case GirdiTuru::klasorEslesmis:
    return kartYuksekligi(
        bolumler_.ozetHaritasi.value(bolumler_.eslesmisler[i].cihazId, bosOzet(bolumler_.eslesmisler[i])), genislik);
  case GirdiTuru::blok: {
    // Asked at each pass and not stored, since the height depends on what the block contains at
    // the time.
    QWidget *w = g.sira == 0 ? kisiler_ : son_;
    return w->hasHeightForWidth() ? w->heightForWidth(genislik) : w->sizeHint().height();
  }
  default:
    return satirYuksekligi_;
  }
}

void CihazRehberGorunumu::yerlestir(bool guncelle) {
  // Placing makes and shows widgets, which may ask for a layout again: that request is
  // answered by the pass running.
  if (yerlestiriliyor_) {
    yeniden_ = true;
    return;
  }
  yerlestiriliyor_ = true;
  // A pass may move the scroll bar (the content's new height): the window is placed again
  // for where it stands then.
  for (int tur = 0; tur < 3; ++tur) {
    // Cleared before the pass so that a request made during it is noticed. After the third pass
    // the loop ends even with a request open, so widgets that keep asking cannot hold it forever.
    yeniden_ = false;
    // Existing rows are updated in the first pass; the repeats just place them and make what newly
    // came near the view.
    yerlestirBirKez(guncelle && tur == 0);
    if (!yeniden_)
      break;
  }
  yerlestiriliyor_ = false;
}

void CihazRehberGorunumu::yerlestirBirKez(bool guncelle) {
  QWidget *vp = kaydirma_->viewport();
  const int genislik = vp->width();
  int y = 0;
  // Every entry gets a height and a position, with or without a widget. This lets the scroll bar
  // cover the whole list while few rows exist.
  for (Girdi &g : girdiler_) {
    g.h = girdiYuksekligi(g, genislik);
    g.y = y;
    y += g.h + kAralik;
  }
  // Takes back the gap added after the last entry and puts the bottom space in its place.
  const int toplam = (girdiler_.empty() ? 0 : y - kAralik) + kAltBosluk;
  if (icerik_->size() != QSize(genislik, std::max(toplam, vp->height())))
    icerik_->resize(genislik, std::max(toplam, vp->height()));

  // Read after the resize, because a shorter content can move the scroll bar.
  const int ust = kaydirma_->verticalScrollBar()->value();
  // Half a viewport on each side, but no less than kEnAzPay. With a viewport 800 high scrolled to
  // 1000 and a margin of 400, entries touching 600 to 2200 are kept.
  const int pay = std::max(kEnAzPay, vp->height() / 2);
  const int pencereUst = ust - pay, pencereAlt = ust + vp->height() + pay;
  QWidget *odak = QApplication::focusWidget();
  bool payaKaldi = false;
  for (const Girdi &g : girdiler_) {
    QPointer<QWidget> w = satirlar_.value(g.anahtar);
    const bool icinde = g.y + g.h > pencereUst && g.y < pencereAlt;
    const bool blok = g.tur == GirdiTuru::blok;
    // The rows in view are made now; those only in the margin around it on the next turn
    // of the event loop, so that one frame does not make a whole window of them.
    if (!blok && icinde && !w && !payYap_ && !(g.y + g.h > ust && g.y < ust + vp->height())) {
      payaKaldi = true;
      continue;
    }
    // A row with the focused widget inside it is kept outside the window too; letting it go would
    // take the keyboard focus away from the user.
    if (!blok && !icinde && w && !(odak && w->isAncestorOf(odak))) {
      // Out of the window: let go.
      satirlar_.remove(g.anahtar);
      birak(g.anahtar, w);
      siraDegisti_ = true;
      continue;
    }
    if (!blok && !icinde && !w)
      continue;
    if (blok) {
      // The two blocks exist for the view's whole life, so they are placed wherever they stand and
      // are neither made late nor let go.
      w = girdiYap(g);
    } else if (!w || guncelle) {
      const bool yeni = !w;
      w = girdiYap(g);
      siraDegisti_ = siraDegisti_ || yeni;
    }
    if (!w)
      continue;
    const QRect alan(0, g.y, genislik, g.h);
    // Unchanged rows are skipped, so a pass caused by scrolling does not set geometries for
    // nothing.
    if (w->geometry() != alan)
      w->setGeometry(alan);
    // A child added to a parent that is already visible stays hidden until it is shown.
    if (w->isHidden())
      w->show();
  }
  if (siraDegisti_)
    sekmeSirasi();
  // One turn is enough for all rows left over, so a second timer is not started while one is
  // pending.
  if (payaKaldi && !payBekliyor_) {
    payBekliyor_ = true;
    QTimer::singleShot(0, this, [this] {
      payBekliyor_ = false;
      // Set for just this placement, which then also makes the rows in the margin. Later scrolling
      // defers them again.
      payYap_ = true;
      yerlestir(false);
      payYap_ = false;
    });
  }
}

// Keyboard focus walks the rows in list order: every focusable widget of the entries that
// exist, chained after the hidden anchor.
void CihazRehberGorunumu::sekmeSirasi() {
  // Cleared here; a row made or let go later sets it again, and until then passes leave the tab
  // order alone.
  siraDegisti_ = false;
  // setTabOrder links two widgets at a time, so the last one linked is carried along from entry to
  // entry. Entries without a widget are skipped and the chain closes over them.
  QWidget *onceki = odakCapasi_;
  for (const Girdi &g : girdiler_) {
    QWidget *w = g.tur == GirdiTuru::blok ? (g.sira == 0 ? kisiler_ : son_) : satirlar_.value(g.anahtar).data();
    if (!w)
      continue;
    if (w->focusPolicy() & Qt::TabFocus) {
      QWidget::setTabOrder(onceki, w);
      onceki = w;
    }
    // Focusable children follow their row. Child windows are left out, as a tab chain runs within
    // a single window.
    for (QWidget *c : w->findChildren<QWidget *>())
      if ((c->focusPolicy() & Qt::TabFocus) && !c->isWindow()) {
        QWidget::setTabOrder(onceki, c);
        onceki = c;
      }
  }
}

void CihazRehberGorunumu::menuAc(const QString &anahtar) {
  // The window is the menu's context and not the row, because rows come and go with scrolling
  // while the menu task is still running.
  QWidget *baglam = window();
  // Looks the id up in the latest sections, paired devices first, whose menu also gets the device
  // record. A key found in neither list opens nothing.
  for (const Cihaz &c : bolumler_.eslesmisler)
    if (c.cihazId == anahtar) {
      arkaPlandaBaslat(cihazMenusuGoster(baglam, db_, eslesmisBaslik(c), c.cihazId, c), kBilesen);
      return;
    }
  for (const IletisimOzeti &o : bolumler_.esler)
    if (o.es.cihazId == anahtar) {
      arkaPlandaBaslat(cihazMenusuGoster(baglam, db_, menuBasligi(o.es), o.es.cihazId, std::nullopt), kBilesen);
      return;
    }
}

} // namespace kavilo
