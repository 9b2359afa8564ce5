/*
 * Runs the full-screen settings page of one paired device. The frame is built once, while the
 * content is redrawn from the page's state after loading and after changes that alter its layout.
 * Choices about this device's folders and albums wait in that state until saving turns them into a
 * plan; changes to the other device's folders are sent at once. Database and network work runs in
 * background tasks that hold a guarded pointer and check it after waiting, since the page can
 * close meanwhile. The page ends with true, false or no value, and only true starts a backup
 * afterwards.
 */
#include "ekranlar/cihazlar/cihaz_senkron_ayarlari.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/cihazlar/eslesme_diyaloglari.h"
#include "ekranlar/iletisim_arayuzu.h"
#include "l10n/app_l10n.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "servisler/senkron/uzak_erisim_durumu.h"
#include "servisler/sosyal_klasor_tespit_servisi.h"
#include "servisler/yedek/manuel_yedekleme_akisi.h"
#include "veri/sosyal_uygulama_klasoru.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/avatar_gorseli.h"
#include "widgets/baglantilar/baglanti_esitle_satiri.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/cihazlar/izin_daireleri.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/tema_renkleri.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kavilo {

namespace {

const QString kBilesen = QStringLiteral("CihazSenkronAyarlari");

// The flow sits in a function-local static returned by reference: yedekAkisiAyarla assigns through
// it, and later calls then use the replacement.
CihazSenkronAyarlari::YedekAkisi &_yedek() {
  static CihazSenkronAyarlari::YedekAkisi f = [](Cihaz c, QPointer<QObject> ekran, Veritabani &db, bool sessiz) {
    return manuelYedeklemeAkisi(std::move(c), std::move(ekran), db, sessiz);
  };
  return f;
}

// The same kind of holder for the password question that kaldirSor asks before removing a pairing.
CihazSenkronAyarlari::SifreSorusu &_sifre() {
  static CihazSenkronAyarlari::SifreSorusu f = [](QWidget *baglam, QString baslik) {
    return uygulamaSifresiDogrula(baglam, std::move(baslik));
  };
  return f;
}

QString t(const char *anahtar, const AppL10n::Degistirmeler &d = {}) {
  return AppL10n::t(QString::fromLatin1(anahtar), d);
}

QLabel *duzMetin(const QString &metin, QWidget *ust, const QString &ad = {}) {
  auto *l = new QLabel(metin, ust);
  // Names and paths are shown literally; by default QLabel detects rich text and would render tags
  // found in them.
  l->setTextFormat(Qt::PlainText);
  if (!ad.isEmpty())
    l->setObjectName(ad);
  return l;
}

QLabel *sonukMetin(const QString &metin, QWidget *ust, const QString &ad = {}, bool italik = false) {
  QLabel *l = duzMetin(metin, ust, ad);
  l->setWordWrap(true);
  // `italik` is captured by value because the callable is handed on and may outlive this call.
  temaliStil(l, [italik] {
    return QStringLiteral("color: %1;%2")
        .arg(widgets::yuzeyUstuIkincil(widgets::tema()).name(),
             italik ? QStringLiteral(" font-style: italic;") : QString());
  });
  return l;
}

QFrame *ayirici(QWidget *ust) {
  auto *f = new QFrame(ust);
  f->setFrameShape(QFrame::HLine);
  f->setFrameShadow(QFrame::Plain);
  return f;
}

// A row of exclusive checkable buttons; `secili` is the index shown chosen.
QButtonGroup *bolumlu(QWidget *ust, QHBoxLayout *h, const QStringList &etiketler, int secili, const QString &ad) {
  auto *g = new QButtonGroup(ust);
  g->setExclusive(true);
  for (int i = 0; i < etiketler.size(); ++i) {
    auto *b = new QPushButton(etiketler[i], ust);
    b->setCheckable(true);
    b->setChecked(i == secili);
    b->setObjectName(ad + QString::number(i));
    // The index doubles as the button id, so idClicked reports the position in `etiketler`. The
    // object names carry the same number, as in katman_0.
    g->addButton(b, i);
    h->addWidget(b, 1);
  }
  return g;
}

bool _sosyalMi(const Klasor &k) { return sosyalUygulamaBul(k.kaynakUygulama.value_or(QString())) != nullptr; }

// A folder of a known social app shows the app's name in place of the folder's own.
QString _klasorGorunenAdi(const Klasor &k) {
  if (const SosyalUygulamaKlasoru *u = sosyalUygulamaBul(k.kaynakUygulama.value_or(QString())))
    return u->ad;
  return klasorAdi(k.yol);
}

// Fixes the order of the entries in the direction list, apart from the order of the enum.
const SenkronTuru kYonSirasi[] = {SenkronTuru::ciftYonlu, SenkronTuru::sadeceGelen, SenkronTuru::sadeceGiden,
                                  SenkronTuru::hicbiri};

// The four directions; the own-folder flag swaps the wording of the one-way pair.
QComboBox *yonDropdown(QWidget *ust, const QString &cihazAdi, SenkronTuru deger, bool kendiKlasoru,
                       std::function<void(SenkronTuru)> degisince) {
  auto *c = new QComboBox(ust);
  c->setObjectName(QStringLiteral("yon_secici"));
  const QString buCihaza = t("sadece_etiket", {{QStringLiteral("etiket"), t("senkron_bu_cihaza_yedekle")}});
  const QString oCihaza =
      t("sadece_etiket",
        {{QStringLiteral("etiket"), t("senkron_cihaza_yedekle", {{QStringLiteral("cihaz"), cihazAdi}})}});
  for (const SenkronTuru y : kYonSirasi) {
    QString metin;
    switch (y) {
    case SenkronTuru::ciftYonlu:
      metin = t("senkron_iki_cihaz_esitleme");
      break;
    case SenkronTuru::sadeceGelen:
      // A direction is told from the side of the folder's owner. Incoming reads "only to this
      // device" for an own folder and "only to the other device" for one of theirs.
      metin = kendiKlasoru ? buCihaza : oCihaza;
      break;
    case SenkronTuru::sadeceGiden:
      metin = kendiKlasoru ? oCihaza : buCihaza;
      break;
    case SenkronTuru::hicbiri:
      metin = t("senkron_yedekleme_yok");
      break;
    }
    // The code travels as item data, so selecting and reading back do not depend on the position
    // in the list.
    c->addItem(metin, kod(y));
  }
  c->setCurrentIndex(c->findData(kod(deger)));
  // activated fires for a user's choice and not for setCurrentIndex, so preselecting the value
  // above does not report a change.
  QObject::connect(c, &QComboBox::activated, c, [c, degisince](int i) {
    if (i >= 0)
      degisince(senkronTuruOku(c->itemData(i).toString()));
  });
  return c;
}

void wifiSecici(QWidget *ust, QVBoxLayout *v, bool deger, std::function<void(bool)> degisince) {
  auto *h = new QHBoxLayout;
  QButtonGroup *g = bolumlu(ust, h, {t("sadece_wifi"), t("wifi_mobil")}, deger ? 0 : 1, QStringLiteral("wifi_"));
  temaliSimge(g->button(0), Simge::wifi, 16, temaRengi(&RenkSemasi::onSurface));
  temaliSimge(g->button(1), Simge::hucresel, 16, temaRengi(&RenkSemasi::onSurface));
  // Button 0 is Wi-Fi only, so id 0 becomes true. With `ust` as context the connection ends
  // together with the card.
  QObject::connect(g, &QButtonGroup::idClicked, ust, [degisince](int id) { degisince(id == 0); });
  v->addLayout(h);
}

} // namespace

// Reads the other device's answer leniently: an entry without a name is dropped, because later
// changes address the folder by name, and missing fields get defaults.
std::vector<KarsiKlasor> karsiKlasorleriOku(const QJsonArray &liste) {
  std::vector<KarsiKlasor> l;
  int atlanan = 0;
  for (const QJsonValue &d : liste) {
    const QJsonObject o = d.toObject();
    const QJsonValue ad = o.value(QStringLiteral("ad"));
    if (!ad.isString() || ad.toString().isEmpty()) {
      ++atlanan;
      continue;
    }
    KarsiKlasor k;
    k.ad = ad.toString();
    const QJsonValue yon = o.value(QStringLiteral("yon"));
    // A missing or null direction means none; anything else goes through the code reader.
    k.yon = yon.isUndefined() || yon.isNull() ? SenkronTuru::hicbiri : senkronTuruOku(yon.toString());
    const QJsonValue oto = o.value(QStringLiteral("otomatik_yedek"));
    // Without an explicit flag the direction decides: an entry with a two-way direction counts as
    // backed up automatically, one without a direction does not.
    k.otomatikYedek = oto.isBool() ? oto.toBool() : k.yon != SenkronTuru::hicbiri;
    const QJsonValue wifi = o.value(QStringLiteral("sadece_wifi"));
    // Wi-Fi only unless the entry clearly says otherwise, so a missing field does not allow mobile
    // data.
    k.sadeceWifi = wifi.isBool() ? wifi.toBool() : true;
    const QString izin = o.value(QStringLiteral("izin_turu")).toString();
    // Unknown or missing permission codes fall to the least access.
    k.izin = izin == kod(IzinTuru::tumu)          ? IzinTuru::tumu
             : izin == kod(IzinTuru::goruntuleme) ? IzinTuru::goruntuleme
                                                  : IzinTuru::yok;
    l.push_back(std::move(k));
  }
  if (atlanan > 0)
    qInfo().noquote()
        << QStringLiteral("CihazSenkronAyarlari: karşı klasör listesinde adı olmayan %1 kayıt atlandı.").arg(atlanan);
  return l;
}

void CihazSenkronAyarlari::yedekAkisiAyarla(YedekAkisi f) {
  // An empty function restores the built-in flow; stored as it is, it would throw at the next
  // call.
  _yedek() = f ? std::move(f) : YedekAkisi([](Cihaz c, QPointer<QObject> e, Veritabani &db, bool s) {
    return manuelYedeklemeAkisi(std::move(c), std::move(e), db, s);
  });
}

void CihazSenkronAyarlari::sifreSorusuAyarla(SifreSorusu f) {
  // Here too an empty function brings back the built-in question.
  _sifre() =
      f ? std::move(f) : SifreSorusu([](QWidget *b, QString s) { return uygulamaSifresiDogrula(b, std::move(s)); });
}

CihazSenkronAyarlari::CihazSenkronAyarlari(Veritabani &db, Cihaz cihaz, QString kendiId, QString kendiAdi, QWidget *ust)
    : QDialog(ust), db_(db), cihaz_(std::move(cihaz)), kendiId_(std::move(kendiId)), kendiAdi_(std::move(kendiAdi)) {
  setObjectName(QStringLiteral("cihazSenkronAyarlari"));
  setWindowTitle(cihaz_.ad);
  // Set before the first kur(), which picks the blocks to draw by this layer.
  s_.katman = eslesmeKatmaniOku(cihaz_.katman);
  auto *v = new QVBoxLayout(this);

  // Header: avatar, "@user" or the name, the name under it when both exist.
  auto *ust1 = new QHBoxLayout;
  auto *kapat = new QToolButton(this);
  kapat->setObjectName(QStringLiteral("kapat"));
  temaliSimge(kapat, Simge::kapat, 18, temaRengi(&RenkSemasi::onSurface));
  // Closing, like cancelling, ends with no value, so unsaved choices are dropped and no backup
  // follows.
  connect(kapat, &QToolButton::clicked, this, [this] { bitir(std::nullopt); });
  ust1->addWidget(kapat);
  const QString baslik = cihaz_.kullaniciAdi.isEmpty() ? cihaz_.ad : QStringLiteral("@") + cihaz_.kullaniciAdi;
  ust1->addWidget(new AvatarGorseli(cihaz_.profilFotoYolu,
                                    cihaz_.kullaniciAdi.isEmpty() ? cihaz_.ad : cihaz_.kullaniciAdi, 28, this));
  auto *adlar = new QVBoxLayout;
  QLabel *b = duzMetin(baslik, this, QStringLiteral("baslik"));
  b->setStyleSheet(QStringLiteral("font-weight: 600;"));
  adlar->addWidget(b);
  if (!cihaz_.kullaniciAdi.isEmpty() && !cihaz_.ad.trimmed().isEmpty())
    adlar->addWidget(sonukMetin(cihaz_.ad, this, QStringLiteral("alt_baslik")));
  ust1->addLayout(adlar, 1);
  v->addLayout(ust1);

  auto *kaydirma = new QScrollArea(this);
  kaydirma->setWidgetResizable(true);
  kaydirma->setFrameShape(QFrame::NoFrame);
  // Everything inside this widget is disposable: kur() deletes all its direct child widgets. Parts
  // that must survive a redraw belong to the page itself.
  icerik_ = new QWidget(kaydirma);
  icerikDuzeni_ = new QVBoxLayout(icerik_);
  kaydirma->setWidget(icerik_);
  v->addWidget(kaydirma, 1);

  auto *alt = new QHBoxLayout;
  iptalDugmesi_ = new QPushButton(t("iptal"), this);
  iptalDugmesi_->setObjectName(QStringLiteral("iptal"));
  connect(iptalDugmesi_, &QPushButton::clicked, this, [this] { bitir(std::nullopt); });
  kaydetDugmesi_ = new QPushButton(t("kaydet"), this);
  kaydetDugmesi_->setObjectName(QStringLiteral("kaydet"));
  kaydetDugmesi_->setDefault(true);
  connect(kaydetDugmesi_, &QPushButton::clicked, this, &CihazSenkronAyarlari::kaydet);
  alt->addWidget(iptalDugmesi_, 1);
  alt->addWidget(kaydetDugmesi_, 2);
  v->addLayout(alt);
  auto *kaldir = new QPushButton(t("senkron_eslesmeyi_kaldir_baslik"), this);
  kaldir->setObjectName(QStringLiteral("eslesmeyi_kaldir"));
  kaldir->setFlat(true);
  temaliStil(kaldir, [] { return QStringLiteral("color: %1;").arg(widgets::tema().renkler.error.name()); });
  connect(kaldir, &QPushButton::clicked, this, &CihazSenkronAyarlari::kaldirSor);
  v->addWidget(kaldir, 0, Qt::AlignHCenter);

  // Draws the page from empty lists so that it is not blank during loading. yukle() comes after it
  // because it redraws into the widgets made above.
  kur();
  arkaPlandaBaslat(yukle(), kBilesen);
}

CihazSenkronAyarlari::~CihazSenkronAyarlari() = default;

// The result is stored before accept() or reject(), since these announce the end and a waiter may
// read it right then. True and false both accept; only a missing value rejects.
void CihazSenkronAyarlari::bitir(std::optional<bool> sonuc) {
  sonuc_ = sonuc;
  if (sonuc)
    accept();
  else
    reject();
}

// Reads folders, albums, folder sizes and saved settings into locals, moves them into the page in
// one go, then asks for the other device's folders.
QCoro::Task<void> CihazSenkronAyarlari::yukle() {
  QPointer<CihazSenkronAyarlari> ben(this);
  // Taken out of the page first, because after a wait `this` may be gone.
  Veritabani &db = db_;
  const QString cihazId = cihaz_.cihazId;
  std::vector<Klasor> klasorler;
  std::vector<Album> albumler;
  QHash<QString, std::pair<qint64, qint64>> ozetler;
  std::vector<SenkronAyari> satirlar;
  // A page closed meanwhile reads no further (its database may be going too).
  try {
    QCoro::Task<std::vector<Klasor>> k = db.klasorler().aktifKlasorler();
    klasorler = co_await std::move(k);
    if (!ben)
      co_return;
    QCoro::Task<std::vector<Album>> a = db.klasorler().tumAlbumler();
    albumler = co_await std::move(a);
    // One query per folder, with the page checked before each, so closing it stops a long list
    // early. The result is keyed by path as item count and size.
    for (const Klasor &kl : klasorler) {
      if (!ben)
        co_return;
      QCoro::Task<OgeSorgulari::OgeOzeti> o = db.ogeler().klasorYerelOzet(kl.yol);
      const OgeSorgulari::OgeOzeti oz = co_await std::move(o);
      ozetler.insert(kl.yol, {oz.adet, oz.boyut});
    }
    if (!ben)
      co_return;
    SenkronAyarlariServisi servis(db);
    QCoro::Task<std::vector<SenkronAyari>> s = servis.cihazAyarlari(cihazId);
    satirlar = co_await std::move(s);
  } catch (const std::exception &e) {
    qWarning().noquote() << QStringLiteral("CihazSenkronAyarlari: yüklenemedi: ") + QString::fromUtf8(e.what());
  }
  if (!ben)
    co_return;
  // No wait follows from here on, so the page cannot vanish between these assignments.
  klasorler_ = std::move(klasorler);
  albumler_ = std::move(albumler);
  ozetler_ = std::move(ozetler);
  // Emptied first, so an entry without a row does not linger from earlier state.
  s_.yonler.temizle();
  s_.klasorIzinleri.temizle();
  s_.otomatikYedek.temizle();
  s_.sadeceWifi.temizle();
  s_.albumIzinleri.temizle();
  // A row concerns a folder or an album; one with neither id is ignored.
  for (const SenkronAyari &a : satirlar) {
    if (a.klasorId) {
      s_.yonler.ayarla(*a.klasorId, senkronTuruOku(a.senkronTuru));
      s_.klasorIzinleri.ayarla(*a.klasorId, izinTuruOku(a.izinTuru));
      s_.otomatikYedek.ayarla(*a.klasorId, a.otomatikYedek);
      s_.sadeceWifi.ayarla(*a.klasorId, a.sadeceWifi);
    } else if (a.albumId) {
      // Albums know two states here, so any permission other than none is loaded as viewing.
      s_.albumIzinleri.ayarla(*a.albumId, a.izinTuru == kod(IzinTuru::yok) ? IzinTuru::yok : IzinTuru::goruntuleme);
    }
  }
  // A snapshot of the permissions as loaded. albumBlogu uses it to tell an album that was already
  // shared from one newly chosen.
  s_.ilkAlbumIzinleri.clear();
  for (const qint64 id : s_.albumIzinleri.anahtarlar())
    s_.ilkAlbumIzinleri.insert(id, s_.albumIzinleri.deger(id, IzinTuru::yok));
  // From now on kaydet() accepts a click; before this it returns at once.
  yuklendi_ = true;
  kur();
  arkaPlandaBaslat(karsiKlasorleriYukle(), kBilesen);
}

// Asks over the LAN first and over the internet when that brings nothing. Without a trust token
// there is no request, and the flag keeps a second run from overlapping the first.
QCoro::Task<void> CihazSenkronAyarlari::karsiKlasorleriYukle() {
  if (cihaz_.guvenToken.isEmpty() || karsiYukleniyor_)
    co_return;
  QPointer<CihazSenkronAyarlari> ben(this);
  Veritabani &db = db_;
  const Cihaz c = cihaz_;
  // Raised before the redraw, so the list shows its loading mark and not the empty notice.
  karsiYukleniyor_ = true;
  karsi_.clear();
  kur();
  QJsonArray liste;
  // The LAN is tried only with a known address that is not currently marked to be skipped.
  if (!c.sonIp.isEmpty() && !UzakLanErisimDurumu::lanAtlanmali(c.cihazId, c.sonIp)) {
    LanSenkronIstemcisi istemci(db);
    QCoro::Task<QJsonArray> sorgu = istemci.klasorListesiAl(c.guvenToken, c.sonIp);
    liste = co_await std::move(sorgu);
    // An empty list counts as a LAN failure, even if the device simply has no folders. The mark
    // uses the copy `c`, so it is right even when the page has closed.
    if (liste.isEmpty())
      UzakLanErisimDurumu::lanBasarisizIsaretle(c.cihazId, c.sonIp);
    else
      UzakLanErisimDurumu::lanBasariliIsaretle(c.cihazId, c.sonIp);
  }
  if (liste.isEmpty()) {
    if (InternetSenkronYolu *internet = internetSenkronYolu()) {
      QCoro::Task<QJsonArray> sorgu = internet->klasorListesiAl(c.cihazId, c.guvenToken);
      liste = co_await std::move(sorgu);
    } else {
      birKezYaz(QStringLiteral("CihazSenkronAyarlari: internet senkronu yok → karşı klasörler internetten sorulmadı."));
    }
  }
  // Checked after both routes, as either may have waited; nothing of the page is touched in
  // between.
  if (!ben)
    co_return;
  karsi_ = karsiKlasorleriOku(liste);
  karsiYukleniyor_ = false;
  kur();
}

// Queues `is` for a later pass of the event loop. With the page as context, a call still pending
// when the page is destroyed is dropped.
void CihazSenkronAyarlari::sonra(std::function<void()> is) {
  // After the handler that asked: a rebuild must not delete the control being clicked.
  QMetaObject::invokeMethod(this, std::move(is), Qt::QueuedConnection);
}

// Changes the page's state only; the stored layer is left to the save plan.
void CihazSenkronAyarlari::katmanSec(EslesmeKatmani k) {
  if (s_.katman == k)
    return;
  s_.katman = k;
  kur();
}

void CihazSenkronAyarlari::blokBaslik(QVBoxLayout *v, const QString &metin, const std::function<void()> &paylas,
                                      const std::function<void()> &gizle) {
  auto *h = new QHBoxLayout;
  QLabel *l = duzMetin(metin, icerik_);
  l->setStyleSheet(QStringLiteral("font-weight: 600;"));
  h->addWidget(l, 1);
  // An empty `paylas` leaves out both buttons, so `gizle` matters only together with it.
  if (paylas) {
    auto *p = new QPushButton(t("senkron_tumunu_paylas"), icerik_);
    p->setObjectName(QStringLiteral("tumunu_paylas"));
    p->setFlat(true);
    connect(p, &QPushButton::clicked, this, paylas);
    auto *g = new QPushButton(t("senkron_tumunu_gizle"), icerik_);
    g->setObjectName(QStringLiteral("tumunu_gizle"));
    g->setFlat(true);
    connect(g, &QPushButton::clicked, this, gizle);
    h->addWidget(p);
    h->addWidget(g);
  }
  v->addLayout(h);
}

// Must not run directly inside a handler of a control in the content, since that control is
// deleted here; such handlers go through sonra().
void CihazSenkronAyarlari::kur() {
  // Rebuilt from the state; the old children go at once so finders see only the new.
  while (QLayoutItem *o = icerikDuzeni_->takeAt(0)) {
    if (QWidget *w = o->widget())
      delete w;
    else if (QLayout *l = o->layout()) {
      // One level is enough: the only bare layout added to the content is the heading row of
      // blokBaslik, and it holds widgets.
      while (QLayoutItem *i = l->takeAt(0)) {
        delete i->widget();
        delete i;
      }
    }
    delete o;
  }
  // Catches direct children that were not in the layout.
  qDeleteAll(icerik_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
  QVBoxLayout *v = icerikDuzeni_;

  auto *katmanKutusu = new QWidget(icerik_);
  katmanKutusu->setObjectName(QStringLiteral("katman_secici"));
  auto *katmanSatiri = new QHBoxLayout(katmanKutusu);
  katmanSatiri->setContentsMargins(0, 0, 0, 0);
  // The layer's code serves as button index and is read back from the id, so the labels must stay
  // in the order of the codes.
  QButtonGroup *g = bolumlu(katmanKutusu, katmanSatiri, {t("katman_kendi"), t("katman_ailem"), t("katman_arkadas")},
                            int(kod(s_.katman)), QStringLiteral("katman_"));
  // Queued because katmanSec redraws and would delete the clicked button.
  connect(g, &QButtonGroup::idClicked, this,
          [this](int id) { sonra([this, id] { katmanSec(eslesmeKatmaniOku(id)); }); });
  v->addWidget(katmanKutusu);
  v->addWidget(ayirici(icerik_));

  // An own device gets folder cards only, family gets folder permissions and then albums, friends
  // get this note and then albums.
  if (s_.katman == EslesmeKatmani::arkadaslar)
    v->addWidget(sonukMetin(t("senkron_arkadas_aciklama"), icerik_, QStringLiteral("arkadas_notu"), true));
  if (s_.katman == EslesmeKatmani::kendiCihazim)
    kendiBlogu(v);
  if (s_.katman == EslesmeKatmani::aile)
    aileBlogu(v);
  if (s_.katman != EslesmeKatmani::kendiCihazim)
    albumBlogu(v);
  v->addStretch(1);
  // Raised last, when the new content is complete.
  degisim_.ayarla(degisim_.deger() + 1);
}

void CihazSenkronAyarlari::kendiBlogu(QVBoxLayout *v) {
  auto *blok = new QWidget(icerik_);
  blok->setObjectName(QStringLiteral("kendi_blogu"));
  auto *b = new QVBoxLayout(blok);
  b->setContentsMargins(0, 0, 0, 0);
  QLabel *kendi = duzMetin(kendiAdi_, blok);
  kendi->setStyleSheet(QStringLiteral("font-weight: 600;"));
  b->addWidget(kendi);
  // Folders of social apps are included here, unlike in the family block.
  for (const Klasor &k : klasorler_)
    b->addWidget(klasorKarti(k));
  b->addWidget(ayirici(blok));
  QLabel *es = duzMetin(cihaz_.ad, blok);
  es->setStyleSheet(QStringLiteral("font-weight: 600;"));
  b->addWidget(es);
  v->addWidget(blok);
  karsiListesi(v, false);
  // Link sync, for a device stored as an own device.
  if (cihaz_.katman == 0)
    v->addWidget(new BaglantiEsitleSatiri(db_, cihaz_, icerik_));
}

// Draws one of three states: loading, empty with a refresh button, or the list. `okunur` selects
// plain permission rows; otherwise each folder gets an editable card.
void CihazSenkronAyarlari::karsiListesi(QVBoxLayout *v, bool okunur) {
  auto *blok = new QWidget(icerik_);
  blok->setObjectName(okunur ? QStringLiteral("karsi_paylasilanlar") : QStringLiteral("karsi_klasorler"));
  auto *b = new QVBoxLayout(blok);
  b->setContentsMargins(0, 0, 0, 0);
  if (karsiYukleniyor_) {
    b->addWidget(sonukMetin(QStringLiteral("…"), blok, QStringLiteral("karsi_yukleniyor")));
  } else if (karsi_.empty()) {
    b->addWidget(sonukMetin(okunur ? t("senkron_cihaz_cevrimdisi_veya_paylasilmiyor")
                                   : t("senkron_cihaz_cevrimdisi_veya_klasor_yok"),
                            blok, QStringLiteral("karsi_bos")));
    auto *yenile = new QPushButton(t("yenile"), blok);
    temaliSimge(yenile, Simge::yenile, 16, temaRengi(&RenkSemasi::primary));
    yenile->setObjectName(QStringLiteral("yenile"));
    yenile->setFlat(true);
    // The request redraws at once to show the loading mark, which would delete this button, so it
    // is queued.
    connect(yenile, &QPushButton::clicked, this,
            [this] { sonra([this] { arkaPlandaBaslat(karsiKlasorleriYukle(), kBilesen); }); });
    b->addWidget(yenile, 0, Qt::AlignLeft);
  } else {
    for (const KarsiKlasor &e : karsi_) {
      if (!okunur) {
        b->addWidget(karsiKlasorKarti(e));
        continue;
      }
      auto *satir = new QWidget(blok);
      satir->setObjectName(QStringLiteral("karsi_satiri"));
      auto *h = new QHBoxLayout(satir);
      h->setContentsMargins(0, 2, 0, 2);
      const bool kapali = e.izin == IzinTuru::yok;
      auto *ikon = new QLabel(satir);
      temaliSimge(ikon, kapali ? Simge::kilit : Simge::goz, 18, [kapali](const QWidget &) {
        return kapali ? widgets::yuzeyUstuIkincil(widgets::tema()) : widgets::tema().renkler.primary;
      });
      h->addWidget(ikon);
      h->addWidget(duzMetin(e.ad, satir, QStringLiteral("karsi_ad")), 1);
      h->addWidget(sonukMetin(e.izin == IzinTuru::tumu          ? t("paylasim_tumu")
                              : e.izin == IzinTuru::goruntuleme ? t("paylasim_goruntuleme")
                                                                : t("paylasim_yok"),
                              satir, QStringLiteral("karsi_izin")));
      b->addWidget(satir);
    }
  }
  v->addWidget(blok);
}

QWidget *CihazSenkronAyarlari::klasorKarti(const Klasor &k) {
  auto *kart = new QFrame(icerik_);
  kart->setObjectName(QStringLiteral("klasor_karti_%1").arg(k.id));
  kart->setFrameShape(QFrame::StyledPanel);
  auto *v = new QVBoxLayout(kart);
  auto *ust = new QHBoxLayout;
  auto *adlar = new QVBoxLayout;
  adlar->addWidget(duzMetin(_klasorGorunenAdi(k), kart, QStringLiteral("klasor_ad")));
  // A folder whose summary was not read gets no size line, rather than a false zero.
  if (ozetler_.contains(k.yol)) {
    const auto [n, boyut] = ozetler_.value(k.yol);
    adlar->addWidget(sonukMetin(t("klasor_oge_sayisi", {{QStringLiteral("n"), QString::number(n)},
                                                        {QStringLiteral("boyut"), boyutFormatla(boyut)}}),
                                kart, QStringLiteral("klasor_ozet")));
  }
  ust->addLayout(adlar, 1);
  const bool acik = s_.otomatikYedek.deger(k.id, false);
  auto *oto = new QCheckBox(t("otomatik_yedekle_kisa"), kart);
  oto->setObjectName(QStringLiteral("otomatik_yedek"));
  oto->setChecked(acik);
  const qint64 id = k.id;
  // The choice is stored immediately, but the redraw is queued: the direction and network controls
  // exist only while the box is ticked, and the box itself is replaced.
  connect(oto, &QCheckBox::toggled, this, [this, id](bool d) {
    s_.otomatikYedek.ayarla(id, d);
    sonra([this] { kur(); });
  });
  ust->addWidget(oto);
  v->addLayout(ust);
  v->addWidget(sonukMetin(k.yol, kart, QStringLiteral("klasor_yol")));
  if (acik) {
    // A folder without a stored value shows two-way and Wi-Fi only. These controls already display
    // what was picked, so their callbacks store it without a redraw.
    v->addWidget(yonDropdown(kart, cihaz_.ad, s_.yonler.deger(id, SenkronTuru::ciftYonlu), true,
                             [this, id](SenkronTuru y) { s_.yonler.ayarla(id, y); }));
    wifiSecici(kart, v, s_.sadeceWifi.deger(id, true), [this, id](bool w) {
      s_.sadeceWifi.ayarla(id, w);
      // Noted beside the value, so a network choice made by the user can be told from a loaded or
      // default one.
      s_.dokunulanWifi.ayarla(id, true);
    });
  }
  const bool esitleniyor = esitlenen_.contains(id);
  auto *esitle = new QPushButton(t("senkron_simdi_esitle"), kart);
  temaliSimge(esitle, esitleniyor ? Simge::gecmis : Simge::yenile, 16, temaRengi(&RenkSemasi::primary));
  esitle->setObjectName(QStringLiteral("simdi_esitle"));
  esitle->setFlat(true);
  // Off while this folder is marked as running, which keeps a second run from being started on the
  // same card.
  esitle->setEnabled(!esitleniyor);
  connect(esitle, &QPushButton::clicked, this, [this, id] { sonra([this, id] { simdiEsitle(id); }); });
  v->addWidget(esitle, 0, Qt::AlignLeft);
  return kart;
}

// A card for a folder on the other device. Its changes do not wait for the save button: each one
// goes out as soon as it is made.
QWidget *CihazSenkronAyarlari::karsiKlasorKarti(const KarsiKlasor &e) {
  auto *kart = new QFrame(icerik_);
  kart->setObjectName(QStringLiteral("karsi_karti"));
  kart->setFrameShape(QFrame::StyledPanel);
  auto *v = new QVBoxLayout(kart);
  auto *ust = new QHBoxLayout;
  ust->addWidget(duzMetin(e.ad, kart, QStringLiteral("karsi_ad")), 1);
  auto *oto = new QCheckBox(t("otomatik_yedekle_kisa"), kart);
  oto->setObjectName(QStringLiteral("karsi_otomatik_yedek"));
  oto->setChecked(e.otomatikYedek);
  // Copied because `e` belongs to `karsi_`, which a reload clears while this card's queued calls
  // may still be pending.
  const QString ad = e.ad;
  connect(oto, &QCheckBox::toggled, this,
          [this, ad](bool d) { sonra([this, ad, d] { karsiKlasorAyarGonder(ad, d, std::nullopt, std::nullopt); }); });
  ust->addWidget(oto);
  v->addLayout(ust);
  if (e.otomatikYedek) {
    // With automatic backup on, a direction of none is shown as two-way. Picking an entry sends
    // only the direction and leaves the other two values unset.
    v->addWidget(yonDropdown(kart, cihaz_.ad, e.yon == SenkronTuru::hicbiri ? SenkronTuru::ciftYonlu : e.yon, false,
                             [this, ad](SenkronTuru y) {
                               sonra([this, ad, y] { karsiKlasorAyarGonder(ad, std::nullopt, std::nullopt, y); });
                             }));
    wifiSecici(kart, v, e.sadeceWifi, [this, ad](bool w) {
      sonra([this, ad, w] { karsiKlasorAyarGonder(ad, std::nullopt, w, std::nullopt); });
    });
  }
  return kart;
}

void CihazSenkronAyarlari::aileBlogu(QVBoxLayout *v) {
  // The ids are collected once and captured by value, because the bulk buttons run long after this
  // function has returned.
  std::vector<qint64> listelenen;
  for (const Klasor &k : klasorler_)
    if (!_sosyalMi(k))
      listelenen.push_back(k.id);
  auto herbiri = [this, listelenen](IzinTuru izin) {
    for (const qint64 id : listelenen)
      s_.klasorIzinleri.ayarla(id, izin);
    // The bulk buttons sit in the content being redrawn, so the redraw waits until their click is
    // handled.
    sonra([this] { kur(); });
  };
  blokBaslik(
      v, t("senkron_klasorler_etiket"), [herbiri] { herbiri(IzinTuru::tumu); }, [herbiri] { herbiri(IzinTuru::yok); });
  v->addWidget(sonukMetin(t("senkron_klasor_varsayilan_paylasilmiyor"), icerik_, {}, true));
  v->addWidget(IzinDaireleri::aciklama(IzinDaireleri::klasorSecenekleri(), icerik_));
  for (const Klasor &k : klasorler_) {
    if (_sosyalMi(k))
      continue;
    auto *satir = new QWidget(icerik_);
    satir->setObjectName(QStringLiteral("aile_klasor_%1").arg(k.id));
    auto *h = new QHBoxLayout(satir);
    auto *adlar = new QVBoxLayout;
    adlar->addWidget(duzMetin(klasorAdi(k.yol), satir, QStringLiteral("klasor_ad")));
    QLabel *yol = sonukMetin(k.yol, satir, QStringLiteral("klasor_yol"));
    yol->setWordWrap(false);
    adlar->addWidget(yol);
    h->addLayout(adlar, 1);
    const qint64 id = k.id;
    // The callback looks the circles up through `satir`, since `d` has no value yet while the
    // constructor's arguments are built. A single change updates the circles in place and needs no
    // redraw.
    auto *d = new IzinDaireleri(
        IzinDaireleri::klasorSecenekleri(), s_.klasorIzinleri.deger(id, IzinTuru::yok),
        [this, id, satir](IzinTuru izin) {
          s_.klasorIzinleri.ayarla(id, izin);
          if (auto *dd = satir->findChild<IzinDaireleri *>())
            dd->mevcutAyarla(izin);
        },
        satir);
    h->addWidget(d);
    v->addWidget(satir);
  }
  v->addWidget(ayirici(icerik_));
  QLabel *bas = duzMetin(t("paylasilan_klasorler_baslik", {{QStringLiteral("ad"), cihaz_.ad}}), icerik_);
  bas->setStyleSheet(QStringLiteral("font-weight: 600;"));
  v->addWidget(bas);
  karsiListesi(v, true);
}

void CihazSenkronAyarlari::albumBlogu(QVBoxLayout *v) {
  v->addWidget(ayirici(icerik_));
  // Without album invitations an album not shared so far cannot be offered (the offer is
  // an invitation): its eye circle stays off.
  const bool davetVar = albumDavetiVar();
  if (!davetVar)
    birKezYaz(QStringLiteral("CihazSenkronAyarlari: albüm davetleri yok → yeni albüm paylaşımı sunulmadı, "
                             "gelen paylaşılan albümler gösterilmedi."));
  // An album that was shared when the page loaded stays on offer, so it can be switched off and on
  // again before saving.
  auto sunulabilir = [this, davetVar](qint64 id) {
    return davetVar || s_.katman == EslesmeKatmani::kendiCihazim ||
           s_.ilkAlbumIzinleri.value(id, IzinTuru::yok) != IzinTuru::yok;
  };
  // Albums with a sharing mode of their own are left out of the bulk actions, as they are of the
  // rows below.
  std::vector<qint64> listelenen;
  for (const Album &a : albumler_)
    if (!a.paylasimModu)
      listelenen.push_back(a.id);
  auto herbiri = [this, listelenen, sunulabilir](IzinTuru izin) {
    // Hiding applies to every listed album, sharing only to those on offer. Without invitations,
    // if album 1 was shared at loading and album 2 was not, "share all" sets 1 alone and "hide
    // all" sets both.
    for (const qint64 id : listelenen)
      if (izin == IzinTuru::yok || sunulabilir(id))
        s_.albumIzinleri.ayarla(id, izin);
    sonra([this] { kur(); });
  };
  blokBaslik(
      v, t("senkron_albumler_etiket"), [herbiri] { herbiri(IzinTuru::goruntuleme); },
      [herbiri] { herbiri(IzinTuru::yok); });
  v->addWidget(IzinDaireleri::aciklama(IzinDaireleri::albumSecenekleri(), icerik_));
  bool notGerek = false;
  for (const Album &a : albumler_) {
    if (a.paylasimModu)
      continue;
    auto *satir = new QWidget(icerik_);
    satir->setObjectName(QStringLiteral("album_%1").arg(a.id));
    auto *h = new QHBoxLayout(satir);
    h->addWidget(duzMetin(a.ad, satir, QStringLiteral("album_ad")), 1);
    const qint64 id = a.id;
    auto *d = new IzinDaireleri(
        IzinDaireleri::albumSecenekleri(), s_.albumIzinleri.deger(id, IzinTuru::yok),
        [this, id, satir](IzinTuru izin) {
          s_.albumIzinleri.ayarla(id, izin);
          if (auto *dd = satir->findChild<IzinDaireleri *>())
            dd->mevcutAyarla(izin);
        },
        satir);
    if (!sunulabilir(id)) {
      // Only the first circle is disabled, so the album can still be set to not shared. This
      // relies on the viewing option being listed first.
      d->daireler().front()->setEnabled(false);
      notGerek = true;
    }
    h->addWidget(d);
    v->addWidget(satir);
  }
  // One note for the whole block, however many albums are affected.
  if (notGerek)
    v->addWidget(sonukMetin(t("album_davet_sonra"), icerik_, QStringLiteral("album_davet_sonra"), true));
}

// Does nothing before loading has finished or while a save is running.
void CihazSenkronAyarlari::kaydet() {
  if (kaydediliyor_ || !yuklendi_)
    return;
  // Set before the task starts, so a second click cannot start another. The close button in the
  // header stays usable, and the save carries on if the page goes.
  kaydediliyor_ = true;
  kaydetDugmesi_->setEnabled(false);
  iptalDugmesi_->setEnabled(false);
  // The plan is fixed now from the current state; edits made while it is being applied are not
  // part of it.
  KayitPlani plan = sayfaKayitPlani(cihaz_, s_, klasorler_, albumler_);
  // Owned by the application: the page is only looked at through a guarded pointer.
  arkaPlandaBaslat(
      [](QPointer<CihazSenkronAyarlari> sayfa, Veritabani &db, Cihaz c, KayitPlani p,
         QString kendiId) -> QCoro::Task<void> {
        // Copied out because `p` is moved into the call below.
        const std::optional<qint64> katman = p.katmanIstegi;
        const bool sonuc = p.sonuc;
        // The page closes on success, so the message needs a widget that outlasts it.
        QPointer<QWidget> mesajci(sayfa ? sayfa->parentWidget() : nullptr);
        QCoro::Task<bool> uygulama = kayitPlaniniUygula(db, c, std::move(p), kendiId);
        const bool tamam = co_await std::move(uygulama);
        if (!sayfa)
          co_return;
        // On failure the page stays open with its state intact and the buttons work again, so the
        // user can retry.
        if (!tamam) {
          sayfa->kaydediliyor_ = false;
          sayfa->kaydetDugmesi_->setEnabled(true);
          sayfa->iptalDugmesi_->setEnabled(true);
          KisaBildirim::goster(sayfa, t("ayar_kaydedilemedi"));
          co_return;
        }
        // A plan that asks for a layer change still needs approval, so this is announced on the
        // parent, or on the page if there is no parent left.
        if (katman)
          KisaBildirim::goster(mesajci ? mesajci.data() : sayfa.data(),
                               t("grup_onayi_isteniyor", {{QStringLiteral("ad"), c.ad}}));
        sayfa->bitir(sonuc);
      }(QPointer<CihazSenkronAyarlari>(this), db_, cihaz_, std::move(plan), kendiId_),
      kBilesen);
}

// Updates the page's copy first, so the change is visible without waiting for the other device,
// then sends it. An unset value means leave this setting alone.
void CihazSenkronAyarlari::karsiKlasorAyarGonder(QString ad, std::optional<bool> otomatikYedek,
                                                 std::optional<bool> sadeceWifi, std::optional<SenkronTuru> yon) {
  // Folders of the other device are matched by name. If a reload has dropped the name, the change
  // is still sent.
  auto e = std::find_if(karsi_.begin(), karsi_.end(), [&](const KarsiKlasor &k) { return k.ad == ad; });
  if (e != karsi_.end()) {
    if (otomatikYedek)
      e->otomatikYedek = *otomatikYedek;
    if (sadeceWifi)
      e->sadeceWifi = *sadeceWifi;
    if (yon)
      e->yon = *yon;
    kur();
  }
  const Cihaz c = cihaz_;
  if (!c.sonIp.isEmpty() && !UzakLanErisimDurumu::lanAtlanmali(c.cihazId, c.sonIp)) {
    // The lambda captures nothing and gets everything as arguments: a coroutine keeps its
    // arguments in its own frame, while captures would die with the temporary lambda.
    arkaPlandaBaslat(
        [](Veritabani &db, Cihaz c, QString ad, std::optional<bool> o, std::optional<bool> w,
           std::optional<SenkronTuru> y) -> QCoro::Task<void> {
          LanSenkronIstemcisi istemci(db);
          QCoro::Task<void> g = istemci.karsiKlasorYonAyarla(c.guvenToken, c.sonIp, ad, o, w, y);
          co_await std::move(g);
        }(db_, c, ad, otomatikYedek, sadeceWifi, yon),
        kBilesen);
    // One route per change: the internet is used only when the LAN was not chosen.
    return;
  }
  if (InternetSenkronYolu *internet = internetSenkronYolu())
    internet->karsiKlasorYonAyarla(c.cihazId, c.guvenToken, ad, otomatikYedek, sadeceWifi, yon);
  else
    birKezYaz(QStringLiteral("CihazSenkronAyarlari: internet senkronu yok → karşı klasör ayarı internetten gitmedi."));
}

// Marks the folder as running, redraws its card, and clears the mark when the flow ends. This
// redraws directly, so click handlers must come through sonra().
void CihazSenkronAyarlari::simdiEsitle(qint64 klasorId) {
  // Without a trust token there is nothing to authenticate with, so only a message appears.
  if (cihaz_.guvenToken.isEmpty()) {
    KisaBildirim::goster(this, t("senkron_cihaz_cevrimdisi_esitlenemedi"));
    return;
  }
  esitlenen_.insert(klasorId);
  kur();
  arkaPlandaBaslat(
      [](QPointer<CihazSenkronAyarlari> sayfa, Veritabani &db, Cihaz c, qint64 id) -> QCoro::Task<void> {
        try {
          QCoro::Task<void> akis = _yedek()(c, QPointer<QObject>(sayfa.data()), db, false);
          co_await std::move(akis);
        } catch (const std::exception &e) {
          // Caught here so that the lines below still run; otherwise the button would stay
          // disabled after a failure.
          qWarning().noquote() << QStringLiteral("CihazSenkronAyarlari: eşitleme bitmedi: ") +
                                      QString::fromUtf8(e.what());
        }
        if (!sayfa)
          co_return;
        sayfa->esitlenen_.remove(id);
        sayfa->kur();
      }(QPointer<CihazSenkronAyarlari>(this), db_, cihaz_, klasorId),
      kBilesen);
}

// Asks for confirmation, then for the password, and only then removes the pairing. The function
// returns at once and the rest happens in the button's task.
void CihazSenkronAyarlari::kaldirSor() {
  auto *d = new QDialog(this);
  d->setObjectName(QStringLiteral("eslesme_kaldir_onayi"));
  d->setWindowTitle(t("senkron_eslesmeyi_kaldir_baslik"));
  // The dialog deletes itself on closing, which is why the task below holds it and its button
  // through guarded pointers.
  d->setAttribute(Qt::WA_DeleteOnClose);
  auto *v = new QVBoxLayout(d);
  QLabel *bas = duzMetin(t("senkron_eslesmeyi_kaldir_baslik"), d);
  bas->setStyleSheet(QStringLiteral("font-weight: 600;"));
  v->addWidget(bas);
  QLabel *mesaj = duzMetin(t("senkron_eslesmeyi_kaldir_mesaj", {{QStringLiteral("cihaz"), cihaz_.ad}}), d);
  mesaj->setWordWrap(true);
  v->addWidget(mesaj);
  auto *h = new QHBoxLayout;
  auto *iptal = new QPushButton(t("iptal"), d);
  iptal->setObjectName(QStringLiteral("iptal"));
  auto *kaldir = new QPushButton(t("kaldir"), d);
  kaldir->setObjectName(QStringLiteral("kaldir"));
  temaliStil(kaldir, [] {
    return QStringLiteral("background: %1; color: %2;")
        .arg(widgets::tema().renkler.error.name(), widgets::tema().renkler.onError.name());
  });
  h->addStretch(1);
  h->addWidget(iptal);
  h->addWidget(kaldir);
  v->addLayout(h);
  connect(iptal, &QPushButton::clicked, d, &QDialog::reject);
  QPointer<CihazSenkronAyarlari> sayfa(this);
  // The device is copied and the database is held by reference, so the removal does not need the
  // page to exist.
  connect(kaldir, &QPushButton::clicked, d, [d, sayfa, kaldir, &db = db_, c = cihaz_] {
    // Off for the whole attempt, so a second click cannot ask twice; a wrong password or a failed
    // removal turns it on again.
    kaldir->setEnabled(false);
    arkaPlandaBaslat(
        [](QPointer<QDialog> onay, QPointer<CihazSenkronAyarlari> sayfa, QPointer<QPushButton> dugme, Veritabani &db,
           Cihaz c) -> QCoro::Task<void> {
          // Nothing is sent or deleted before the right password.
          QCoro::Task<bool> soru = _sifre()(onay.data(), t("eslesme_kaldir_sifre"));
          const bool dogru = co_await std::move(soru);
          // A confirmation closed during the password question counts as a refusal.
          if (!dogru || !onay) {
            if (dugme)
              dugme->setEnabled(true);
            co_return;
          }
          // Past this point closing the windows no longer stops the removal; it only leaves nobody
          // to report to.
          QCoro::Task<bool> silme = cihaziKaldir(db, c);
          const bool kaldirildi = co_await std::move(silme);
          if (!kaldirildi) {
            // A failed database step keeps the page: nothing says the pairing went.
            if (onay)
              KisaBildirim::goster(onay->window(), t("eslesme_kaldirilamadi"));
            if (dugme)
              dugme->setEnabled(true);
            co_return;
          }
          if (onay)
            onay->accept();
          // No value, rather than true, so that no backup is started to a device that has just
          // been removed.
          if (sayfa)
            sayfa->bitir(std::nullopt);
        }(QPointer<QDialog>(d), sayfa, QPointer<QPushButton>(kaldir), db, c),
        kBilesen);
  });
  // open() is window-modal without blocking, unlike exec(), so the background tasks go on.
  d->open();
}

// Shows the page and waits for its end. Without a parent widget no page is made, and the result is
// the same as for cancelling.
QCoro::Task<std::optional<bool>> CihazSenkronAyarlari::ac(QString kendiAdi, QString kendiId, Cihaz cihaz,
                                                          QWidget *baglam, Veritabani &db) {
  if (!baglam)
    co_return std::nullopt;
  // Guarded because the parent owns the page and may delete it during the wait.
  QPointer<CihazSenkronAyarlari> s =
      new CihazSenkronAyarlari(db, std::move(cihaz), std::move(kendiId), std::move(kendiAdi), baglam);
  s->setWindowState(s->windowState() | Qt::WindowFullScreen);
  QCoro::Task<int> bekleme = dialogBekle(s);
  co_await std::move(bekleme);
  std::optional<bool> sonuc;
  // A page destroyed from outside gives no value, just like a cancelled one.
  if (s) {
    sonuc = s->sonuc();
    // Deferred, because this code may be resumed from within a signal of the page itself.
    s->deleteLater();
  }
  co_return sonuc;
}

QCoro::Task<void> cihazAyarlariniAc(QString kendiAdi, QString kendiId, Cihaz cihaz, QWidget *baglam, Veritabani &db) {
  QPointer<QWidget> bag(baglam);
  QCoro::Task<std::optional<bool>> sayfa =
      CihazSenkronAyarlari::ac(std::move(kendiAdi), std::move(kendiId), cihaz, baglam, db);
  const std::optional<bool> sonuc = co_await std::move(sayfa);
  // Both false and a missing value end here; only true leads to a backup.
  if (sonuc != true || !bag)
    co_return;
  // Saving may have changed the device's row, so it is read again. If it is gone or unreadable,
  // the copy from before the page was opened is used.
  std::optional<Cihaz> yeni;
  try {
    QCoro::Task<std::optional<Cihaz>> okuma = db.cihazlar().cihazGetir(cihaz.cihazId);
    yeni = co_await std::move(okuma);
  } catch (const std::exception &e) {
    qWarning().noquote() << QStringLiteral("CihazSenkronAyarlari: cihaz okunamadı: ") + QString::fromUtf8(e.what());
  }
  if (!bag)
    co_return;
  // Same flow as the button on a folder card, but with the last argument true, as the user did not
  // ask for this run directly.
  QCoro::Task<void> yedek = _yedek()(yeni.value_or(cihaz), QPointer<QObject>(bag.data()), db, true);
  co_await std::move(yedek);
}

} // namespace kavilo
