/*
 * Shows a gallery of items as a grid of day groups, folder tiles or one open folder, fed by a
 * database watch that the parameters and the source selector choose. A delivery goes from
 * izlemeyiBaslat to sonucIsle, which stores it in kaynak_; goster filters, sorts and groups a
 * snapshot of it, and icerigiUygula hands the result to the grid. Changes of filter, layout,
 * folder or source run through goster again. While selection mode shows items, new deliveries are
 * stored but not displayed, because the selection is kept by index into gorunen_. nesil_ numbers
 * the displays, so a slow worker result cannot replace a newer one.
 */
#include "ekranlar/galeri/ana_galeri_ekrani.h"

#include "cekirdek/gorev.h"
#include "ekranlar/baglantilar/baglantilar_ekrani.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/galeri/galeri_izgarasi.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "l10n/app_l10n.h"
#include "l10n/tarih_bicim.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "tema/sakin_yuzey.h"
#include "veri/sosyal_uygulama_klasoru.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/gun_etiketi_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/ozet_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/baglantilar/baglanti_seridi.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/galeri/hizli_tarih_kaydirici.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kavilo {

namespace {

// Above this many items a delivery is regrouped on a worker.
constexpr size_t kIsciEsigi = 2000;

// One factory for the whole process. The constructor reads it once, so it has to be set before a
// gallery is made; setting it later does not reach existing screens.
AnaGaleriEkrani::HucreCiziciFabrikasi &fabrika() {
  static AnaGaleriEkrani::HucreCiziciFabrikasi f;
  return f;
}
// A QPointer, so a destroyed store reads as null and depo() falls back to the store of the
// settings service.
QPointer<TercihDeposu> &sabitDepo() {
  static QPointer<TercihDeposu> d;
  return d;
}

// Services and screens that do not exist yet are skipped with one line per process.
void birKezYaz(const QString &satir) {
  static QSet<QString> yazilan;
  if (yazilan.contains(satir))
    return;
  yazilan.insert(satir);
  qInfo().noquote() << satir;
}

// A filter value that is not an item type: cipSayisi tests for it before it compares types.
const QString kYinelenen = QStringLiteral("yinelenen");

} // namespace

// Decides by the first match, so the order is the priority: the selector's choice wins over the
// parameters, then album, uuid list, received items, synced items, remote gallery and last the
// plain item query. For example "gelen:ab12" gives Esitlenen with the device id "ab12", since the
// prefix is 6 characters long.
GaleriKaynakSecimi galeriKaynagiSec(const AnaGaleriParametreleri &p, const QString &secilen) {
  if (secilen.startsWith(QLatin1String("gelen:")))
    return {GaleriKaynagi::Esitlenen, secilen.mid(6)};
  if (secilen == QLatin1String("giden"))
    return {GaleriKaynagi::Uuidler, {}};
  const QString cihaz = p.cihazId.value_or(QString());
  // Album is returned without a device id; izlemeyiBaslat dereferences p_.albumId for it, which
  // this test makes valid.
  if (p.albumId)
    return {GaleriKaynagi::Album, {}};
  if (p.uuidler)
    return {GaleriKaynagi::Uuidler, {}};
  if (p.alinanCihazId)
    return {GaleriKaynagi::Alinan, *p.alinanCihazId};
  if (p.esitlenenler && !cihaz.isEmpty())
    return {GaleriKaynagi::Esitlenen, cihaz};
  // The type is required here because izlemeyiBaslat dereferences p_.tur for UzakTur. Without a
  // type the gallery falls through to the plain item query for the same device.
  if (p.uzakGaleri && !cihaz.isEmpty() && p.tur)
    return {GaleriKaynagi::UzakTur, cihaz};
  return {GaleriKaynagi::Ogeler, cihaz};
}

// The finished result of one goster run. It may be filled on a worker, so it holds only values and
// shared lists, no widgets. The group indices point into gorunen and are valid for that list
// alone.
struct AnaGaleriEkrani::Icerik {
  std::shared_ptr<const std::vector<Oge>> gorunen;
  galeri::Gruplar gruplar;
  bool gunGruplari = true;
  bool klasorKarolari = false;
  QHash<QString, QString> klasorYollari;
  // Parallel to gruplar, one label for each group; it stays empty for folder tiles, as do tarihler
  // and etiketler.
  QStringList grupEtiketleri;
  // In grid order, group by group, not in the order of gorunen; etiketler runs parallel to it.
  QVector<QDateTime> tarihler;
  QStringList etiketler;
  // Set only when this run had to compute the duplicates; empty means the ones the screen already
  // holds were used.
  std::optional<galeri::Yinelenenler> yinelenenler;
};

void AnaGaleriEkrani::hucreCiziciFabrikasiAyarla(HucreCiziciFabrikasi f) { fabrika() = std::move(f); }
bool AnaGaleriEkrani::hucreCiziciFabrikasiVar() { return static_cast<bool>(fabrika()); }
void AnaGaleriEkrani::tercihDeposuAyarla(TercihDeposu *depo) { sabitDepo() = depo; }

AnaGaleriEkrani::AnaGaleriEkrani(Veritabani &veritabani, AnaGaleriParametreleri parametreler, QWidget *ebeveyn)
    : QWidget(ebeveyn), vt_(veritabani), p_(std::move(parametreler)),
      kaynak_(std::make_shared<const std::vector<Oge>>()), gorunen_(std::make_shared<const std::vector<Oge>>()) {
  // Has to exist before the bars are built: ustCubuguKur and filtreCubugunuKur append themselves
  // to layout(), so the order of the calls is the order on screen.
  auto *duzen = new QVBoxLayout(this);
  duzen->setContentsMargins(0, 0, 0, 0);
  duzen->setSpacing(0);
  ustCubuguKur();
  secimCubugunuKur();
  // The chips are counted as soon as they are built, which works because the initializer list has
  // already given kaynak_ an empty list.
  if (p_.filtreCubugu)
    filtreCubugunuKur();

  // Page 0 is the empty text and page 1 the grid; icerigiUygula switches by these numbers, so the
  // order of the two addWidget calls matters.
  govde_ = new QStackedWidget(this);
  bosMetin_ = new QLabel(govde_);
  bosMetin_->setAlignment(Qt::AlignCenter);
  bosMetin_->setWordWrap(true);
  govde_->addWidget(bosMetin_);

  auto *izgaraSayfasi = new QWidget(govde_);
  auto *izgaraDuzeni = new QVBoxLayout(izgaraSayfasi);
  izgaraDuzeni->setContentsMargins(0, 0, 0, 0);
  izgaraDuzeni->setSpacing(0);
  klasorSatiri_ = new QWidget(izgaraSayfasi);
  auto *ks = new QHBoxLayout(klasorSatiri_);
  ks->setContentsMargins(4, 4, 4, 0);
  auto *geri = new QToolButton(klasorSatiri_);
  geri->setArrowType(Qt::LeftArrow);
  geri->setAutoRaise(true);
  geri->setToolTip(AppL10n::t(QStringLiteral("galeri_geri")));
  // No key means no open folder, which brings the folder tiles back.
  connect(geri, &QToolButton::clicked, this, [this] { klasorAc(std::nullopt); });
  klasorBasligi_ = new QLabel(klasorSatiri_);
  klasorBasligi_->setFont(SakinYuzey::gecerli().metinler.titleSmall.font());
  ks->addWidget(geri);
  ks->addWidget(klasorBasligi_, 1);
  klasorSatiri_->hide();
  izgara_ = new GaleriIzgarasi(izgaraSayfasi);
  izgaraDuzeni->addWidget(klasorSatiri_);
  izgaraDuzeni->addWidget(izgara_, 1);
  govde_->addWidget(izgaraSayfasi);
  // An album's links: a strip of link tiles above its items, while it has any.
  albumSeridi_ = new BaglantiSeridi(kAlbumSeritKaroGenisligi, this);
  // Tiles are higher than wide by the ratio 0.9, and the 8 makes room for the 4 pixel margins
  // above and below. A tile width of 90 would give 100 + 8 = 108.
  albumSeridi_->setFixedHeight(int(kAlbumSeritKaroGenisligi / 0.9) + 8);
  albumSeridi_->setContentsMargins(4, 4, 4, 4);
  albumSeridi_->dokunuldu = [this](const Baglanti &b) {
    arkaPlandaBaslat(baglantiAc(this, vt_, b), QStringLiteral("AnaGaleriEkrani"));
  };
  albumSeridi_->hide();
  duzen->addWidget(albumSeridi_);
  duzen->addWidget(govde_, 1);

  // dosyaKaroGorunumu is missing here because the layout preference is not loaded yet;
  // icerigiUygula sets the whole state again with each non-empty display.
  GaleriHucreDurumu durum;
  durum.ekranTuru = p_.tur.value_or(QString());
  durum.gidenRozeti = p_.gidenRozeti;
  izgara_->hucreDurumuAyarla(durum);
  izgara_->uzakGaleriAyarla(p_.uzakGaleri);
  izgara_->tarihKaydirici()->bosluklariAyarla(10, 0);
  if (fabrika()) {
    cizici_ = fabrika()(this);
    izgara_->hucreCiziciAyarla(cizici_);
  } else {
    birKezYaz(QStringLiteral("AnaGaleriEkrani: hücre çizicisi ayarlanmadı, hücreler çizilmiyor"));
  }

  // A send picker starts, and stays, in selection mode.
  secimModu_ = p_.gondermeSecimi;
  secimDegisti();
  connect(izgara_, &GaleriIzgarasi::ogeTiklandi, this, &AnaGaleriEkrani::ogeTiklandi);
  connect(izgara_, &GaleriIzgarasi::klasorTiklandi, this, [this](const QString &k) { klasorAc(k); });
  connect(izgara_, &GaleriIzgarasi::sagTiklandi, this, [this](int, const QPoint &global) { sagTikMenusu(global); });
  connect(izgara_, &GaleriIzgarasi::uzunBasmaBasladi, this, &AnaGaleriEkrani::surukleSecimBasla);
  connect(izgara_, &GaleriIzgarasi::uzunBasmaHareket, this, &AnaGaleriEkrani::surukleSecimHareket);
  connect(izgara_, &GaleriIzgarasi::uzunBasmaBitti, this, &AnaGaleriEkrani::surukleSecimBitti);
  // A tap on a group's mark selects the whole group unless all of it is selected already. With 3
  // of 5 items selected the first tap selects all 5 and the next one clears them. An empty group
  // never counts as fully selected.
  connect(izgara_, &GaleriIzgarasi::grupSecimTiklandi, this, [this](int g) {
    if (g < 0 || g >= static_cast<int>(izgara_->gruplar().size()))
      return;
    const auto &ix = izgara_->gruplar()[static_cast<size_t>(g)].indeksler;
    const bool hepsi = !ix.empty() && std::all_of(ix.begin(), ix.end(), [this](int i) { return secili(i); });
    grupSecimDegistir(ix, !hepsi);
  });
  connect(izgara_, &GaleriIzgarasi::grupDuzenleTiklandi, this, [this](int g) {
    if (g < 0 || g >= static_cast<int>(izgara_->gruplar().size()))
      return;
    const auto &grup = izgara_->gruplar()[static_cast<size_t>(g)];
    // Inside an open folder the group key is a folder with a known path, so the folder itself is
    // renamed; in all other cases the edit names the group and its items.
    if (acikKlasor_ && klasorYollari_.contains(grup.anahtar))
      arkaPlandaBaslat(klasoruYenidenAdlandir(grup.anahtar), QStringLiteral("AnaGaleriEkrani"));
    else
      arkaPlandaBaslat(grubuAdlandir(grup.anahtar, grup.indeksler), QStringLiteral("AnaGaleriEkrani"));
  });
  connect(izgara_, &GaleriIzgarasi::cevrimdisiRozetiTiklandi, this,
          [] { birKezYaz(QStringLiteral("AnaGaleriEkrani: çevrimdışı kaydetme henüz yok")); });

  // Start: album links and sharing, layout preferences, device lists, day labels.
  if (p_.albumId) {
    QPointer<AnaGaleriEkrani> ben(this);
    // The number of links also decides the text of an empty gallery, so a change redraws the
    // content while no items are shown. With items on screen only the strip changes.
    baglantiAboneligi_ =
        vt_.baglantilar().albumBaglantilariniIzle(*p_.albumId).dinle(this, [this](const std::vector<Baglanti> &l) {
          albumBaglantiSayisi_ = static_cast<int>(l.size());
          albumSeridi_->baglantilariAyarla(l);
          albumSeridi_->setVisible(!l.empty());
          if (gorunen_->empty())
            icerigiUygula();
        });
    const qint64 id = *p_.albumId;
    // The coroutine lambda captures nothing and takes its values as parameters: they are copied
    // into the coroutine frame, while captures would die with the temporary lambda at the first
    // suspension. After the wait the screen may be gone, hence the check of ben.
    arkaPlandaBaslat(
        [](QPointer<AnaGaleriEkrani> ben, Veritabani *vt, qint64 id) -> QCoro::Task<void> {
          auto g = vt->klasorler().tumAlbumler();
          const auto albumler = co_await g;
          if (!ben)
            co_return;
          for (const auto &a : albumler)
            if (a.id == id && a.paylasimModu)
              ben->paylasimliAlbum_ = true;
        }(ben, &vt_, id),
        QStringLiteral("AnaGaleriEkrani"));
  }
  // Loaded before the item watch starts, so the first display already uses the saved order and
  // layout.
  yerlesimTercihiniYukle();
  kaynakSecici_ = new QComboBox(this);
  kaynakSecici_->hide();
  layout()->addWidget(kaynakSecici_);
  // activated fires only when the user picks an entry, so the setCurrentIndex in kaynakSeciciyiKur
  // does not start a source change.
  connect(kaynakSecici_, &QComboBox::activated, this,
          [this](int i) { kaynakSec(kaynakSecici_->itemData(i).toString()); });
  if (kaynakSecicisiVar())
    kaynakYukle();
  if (p_.cihazId && !p_.cihazId->isEmpty())
    birKezYaz(QStringLiteral("AnaGaleriEkrani: çevrimdışı bandı henüz yok"));
  // Labels are looked up by folder path and day joined with a bar. An unchanged set is dropped
  // early, which saves a regrouping of the whole gallery.
  etiketAboneligi_ = vt_.gunEtiketleri().gunEtiketleriniIzle().dinle(this, [this](const std::vector<GunEtiketi> &l) {
    QHash<QString, QString> yeni;
    for (const auto &e : l)
      yeni.insert(e.klasorYolu + u'|' + e.gun, e.etiket);
    if (yeni == gunEtiketleri_)
      return;
    gunEtiketleri_ = std::move(yeni);
    // Regrouping would renumber the displayed items under the selection, so the flag only notes
    // that a newer state is waiting.
    if (secimModu_ && !gorunen_->empty()) {
      donukGoster_ = true;
      return;
    }
    goster(true);
  });
  izlemeyiBaslat();
  // Shows the empty state until the first delivery has been prepared.
  icerigiUygula();
}

AnaGaleriEkrani::~AnaGaleriEkrani() = default;

// The selector belongs to the general gallery only: a gallery narrowed by type, folder, album,
// uuid list or received or synced items, and both pickers, already have their source fixed.
bool AnaGaleriEkrani::kaynakSecicisiVar() const {
  return p_.filtreCubugu && !p_.tur && !p_.klasorYolu && !p_.albumId && !p_.uuidler && !p_.alinanCihazId &&
         !p_.esitlenenler && !p_.iletisimSecimi && !p_.gondermeSecimi;
}

bool AnaGaleriEkrani::kaynakGorunur() const { return kaynakSecicisiVar() && !kendiCihazlarim_.empty(); }

QStringList AnaGaleriEkrani::kaynakDegerleri() const {
  QStringList s;
  for (int i = 0; i < kaynakSecici_->count(); ++i)
    s << kaynakSecici_->itemData(i).toString();
  return s;
}

// Works in two steps. The own devices are read and the selector is built; then, in this device's
// gallery, a short watch per device finds out whether it has synced items, and each first answer
// rebuilds the selector.
void AnaGaleriEkrani::kaynakYukle() {
  // Reachability of paired devices comes from the device connection service, which is
  // not built yet: the selector lists own devices only, and remote galleries are not
  // offered.
  birKezYaz(QStringLiteral("AnaGaleriEkrani: cihaz bağlantı durumu servisi yok, ulaşılabilir cihazlar listelenmiyor"));
  QPointer<AnaGaleriEkrani> ben(this);
  const bool yerel = !p_.cihazId || p_.cihazId->isEmpty();
  const QString cihazId = p_.cihazId.value_or(QString());
  arkaPlandaBaslat(
      [](QPointer<AnaGaleriEkrani> ben, Veritabani *vt, bool yerel, QString cihazId) -> QCoro::Task<void> {
        std::vector<Cihaz> kendi;
        if (yerel) {
          auto g = vt->cihazlar().tumCihazlar();
          const auto hepsi = co_await g;
          // Layer 0 is what counts as an own device here; devices whose pairing was broken are
          // left out.
          for (const auto &c : hepsi)
            if (c.katman == 0 && !c.eslesmeKoptu)
              kendi.push_back(c);
        } else {
          // In the gallery of another device only that device matters, and the list stays empty,
          // with the selector hidden, unless it is on layer 0.
          auto g = vt->cihazlar().cihazGetir(cihazId);
          const auto c = co_await g;
          if (c && c->katman == 0)
            kendi.push_back(*c);
        }
        if (!ben)
          co_return;
        ben->kendiCihazlarim_ = std::move(kendi);
        ben->kaynakSeciciyiKur();
        if (!yerel)
          co_return;
        // An own device is listed once it has at least one synced item here.
        for (const auto &c : ben->kendiCihazlarim_) {
          const QString id = c.cihazId;
          auto akis = vt->ogeler().esitlenenOgeleriIzle(id);
          // The position is kept instead of a reference, because further push_back calls may move
          // the vector's storage.
          const size_t yer = ben->ilkSonucAbonelikleri_.size();
          // Shared so that the flag outlives this loop step and stays one flag if the handler is
          // copied. It blocks a second result that arrives before the watch is released.
          auto alindi = std::make_shared<bool>(false);
          ben->ilkSonucAbonelikleri_.push_back(akis.dinle(ben, [ben, id, alindi, yer](const std::vector<Oge> &l) {
            if (!ben || *alindi)
              return;
            *alindi = true;
            if (!l.empty())
              ben->esitlenenCihazIdleri_.insert(id);
            ben->kaynakSeciciyiKur();
            // Only the first result counts: the watch is let go after this call.
            QTimer::singleShot(0, ben, [ben, yer] {
              if (ben && yer < ben->ilkSonucAbonelikleri_.size())
                ben->ilkSonucAbonelikleri_[yer].birak();
            });
          }));
        }
      }(ben, &vt_, yerel, cihazId),
      QStringLiteral("AnaGaleriEkrani"));
}

// Rebuilds all entries from kendiCihazlarim_ and esitlenenCihazIdleri_, then restores the current
// choice. It runs again for each device that answers, so it must not depend on earlier entries.
void AnaGaleriEkrani::kaynakSeciciyiKur() {
  kaynakSecici_->clear();
  if (!kaynakGorunur()) {
    kaynakSecici_->hide();
    return;
  }
  auto *model = qobject_cast<QStandardItemModel *>(kaynakSecici_->model());
  // Headings are ordinary entries made unselectable. Their value starts with "#", which kaynakSec
  // refuses as well, so a heading cannot become a source even if the model is not a
  // QStandardItemModel.
  auto baslik = [&](const QString &metin, const QString &deger) {
    kaynakSecici_->addItem(metin.toUpper(), deger);
    if (model)
      if (auto *o = model->item(kaynakSecici_->count() - 1))
        o->setFlags(o->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
  };
  // A device without a name, or with one made of spaces, is shown by its user name with an "@" in
  // front.
  auto cihazAdi = [](const Cihaz &c) {
    const QString ad = c.ad.trimmed();
    return ad.isEmpty() ? u'@' + c.kullaniciAdi.trimmed() : ad;
  };
  auto onEk = [](const QString &kullanici) {
    const QString k = kullanici.trimmed();
    return k.isEmpty() ? QString() : u'@' + k + QStringLiteral(" · ");
  };
  // front() is valid because kaynakGorunur() was true above, which requires at least one own
  // device. The single entry has the empty value, the gallery's default source.
  if (p_.cihazId && !p_.cihazId->isEmpty()) {
    const auto &c = kendiCihazlarim_.front();
    kaynakSecici_->addItem(AppL10n::t(QStringLiteral("galeri_kaynak_cihaz"), {{QStringLiteral("ad"), cihazAdi(c)}}),
                           QString());
  } else {
    baslik(AppL10n::t(QStringLiteral("galeri_kaynak_baslik_bu")), QStringLiteral("#bu"));
    kaynakSecici_->addItem(onEk(ayarlar ? ayarlar->kullaniciAdi() : QString()) +
                               AppL10n::t(QStringLiteral("galeri_kaynak_bu_cihaz")),
                           QString());
    for (const auto &c : kendiCihazlarim_)
      if (esitlenenCihazIdleri_.contains(c.cihazId))
        kaynakSecici_->addItem(onEk(c.kullaniciAdi) + AppL10n::t(QStringLiteral("galeri_kaynak_gelen"),
                                                                 {{QStringLiteral("ad"), cihazAdi(c)}}),
                               QStringLiteral("gelen:") + c.cihazId);
  }
  // If the chosen source is not among the entries, the box shows the entry with the empty value.
  const int i = kaynakSecici_->findData(secilenKaynak_);
  kaynakSecici_->setCurrentIndex(i >= 0 ? i : kaynakSecici_->findData(QString()));
  kaynakSecici_->show();
}

// Accepts the empty value, for the default source, and "gelen:" values. Headings, the present
// choice and unknown values are ignored, and sources without a service leave only a log line.
void AnaGaleriEkrani::kaynakSec(const QString &deger) {
  if (deger.startsWith(u'#') || deger == secilenKaynak_)
    return;
  if (deger.startsWith(QLatin1String("uzak:")) || deger == QLatin1String("giden")) {
    // Only the part before the colon is logged: "uzak:ab12" becomes "uzak". This keeps the device
    // id out of the log and gives one line per kind instead of one per device.
    birKezYaz(QStringLiteral("AnaGaleriEkrani: bu kaynak için gereken servis yok: ") + deger.section(u':', 0, 0));
    return;
  }
  if (!deger.isEmpty() && !deger.startsWith(QLatin1String("gelen:")))
    return;
  secilenKaynak_ = deger;
  // The old watch is released before the list is emptied, so it cannot refill it. Raising nesil_
  // makes a worker run for the old source stale, and the closing goster clears the grid until the
  // new source delivers.
  abonelik_.birak();
  kaynak_ = std::make_shared<const std::vector<Oge>>();
  icerik_.reset();
  ++nesil_;
  izlemeyiBaslat();
  goster(false);
}

// The store set for the process comes first, then the one of the settings service. Null when there
// is neither, so callers must check.
TercihDeposu *AnaGaleriEkrani::depo() const {
  if (sabitDepo())
    return sabitDepo();
  return ayarlar ? &ayarlar->depo() : nullptr;
}

void AnaGaleriEkrani::ustCubuguKur() {
  auto *cubuk = new QWidget(this);
  cubuk->setFixedHeight(56);
  auto *d = new QHBoxLayout(cubuk);
  d->setContentsMargins(16, 0, 8, 0);
  baslikEtiketi_ = new QLabel(p_.baslik, cubuk);
  baslikEtiketi_->setFont(SakinYuzey::gecerli().metinler.titleLarge.font());
  // Plain text, so markup inside a title is shown as it is written and not rendered.
  baslikEtiketi_->setTextFormat(Qt::PlainText);
  d->addWidget(baslikEtiketi_, 1);
  auto *yerlesim = new QToolButton(cubuk);
  yerlesim->setText(QStringLiteral("⇅"));
  yerlesim->setAutoRaise(true);
  yerlesim->setToolTip(AppL10n::t(QStringLiteral("anasayfa_yerlesim_duzeni")));
  connect(yerlesim, &QToolButton::clicked, this, [this] { yerlesimDuzeniDialogu(); });
  auto *slayt = new QToolButton(cubuk);
  slayt->setText(QStringLiteral("▶"));
  slayt->setAutoRaise(true);
  slayt->setToolTip(AppL10n::t(QStringLiteral("anasayfa_tooltip_slayt_baslat")));
  slayt->setObjectName(QStringLiteral("slayt"));
  connect(slayt, &QToolButton::clicked, this,
          [this] { arkaPlandaBaslat(slaytGosterisiBaslat(), QStringLiteral("AnaGaleriEkrani")); });
  d->addWidget(yerlesim);
  d->addWidget(slayt);
  layout()->addWidget(cubuk);
  ustCubuk_ = cubuk;
}

// The empty string stands for all media. The duplicates chip is offered only in this device's own
// gallery.
QStringList AnaGaleriEkrani::cipDegerleri() const {
  QStringList s{QString(), QStringLiteral("resim"), QStringLiteral("video"), QStringLiteral("dokuman"),
                QStringLiteral("ses")};
  if (!p_.cihazId || p_.cihazId->isEmpty())
    s << kYinelenen;
  return s;
}

void AnaGaleriEkrani::filtreCubugunuKur() {
  auto *kaydirma = new QScrollArea(this);
  kaydirma->setFixedHeight(54);
  kaydirma->setFrameShape(QFrame::NoFrame);
  kaydirma->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  kaydirma->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  kaydirma->setWidgetResizable(true);
  filtreCubugu_ = new QWidget(kaydirma);
  cipDuzeni_ = new QHBoxLayout(filtreCubugu_);
  cipDuzeni_->setContentsMargins(8, 6, 8, 6);
  cipDuzeni_->setSpacing(8);
  // A function instead of a finished string: each call reads the colours of the theme in force at
  // that moment.
  const auto stil = [] {
    const auto &renk = SakinYuzey::gecerli().renkler;
    return QStringLiteral("QPushButton{border:1px solid %1;border-radius:16px;padding:4px 12px;background:%2;color:%3}"
                          "QPushButton:checked{background:%4;color:%5;}")
        .arg(renk.outlineVariant.name(), renk.surfaceContainerLow.name(), renk.onSurface.name(),
             renk.surfaceContainerHighest.name(), renk.primary.name());
  };
  for (const QString &v : cipDegerleri()) {
    auto *b = new QPushButton(filtreCubugu_);
    b->setCheckable(true);
    temaliStil(b, stil);
    // filtreCubugunuGuncelle reads this property back to find the chip's label, count and checked
    // state.
    b->setProperty("deger", v);
    connect(b, &QPushButton::clicked, this,
            [this, v] { medyaFiltresiSec(v.isEmpty() ? std::nullopt : std::optional<QString>(v)); });
    cipDuzeni_->addWidget(b);
    cipler_ << b;
  }
  cipDuzeni_->addStretch(1);
  kaydirma->setWidget(filtreCubugu_);
  layout()->addWidget(kaydirma);
  filtreAlani_ = kaydirma;
  filtreCubugunuGuncelle();
}

// Counts come from kaynak_ and not from the displayed list, so they stay the same whichever chip
// is chosen: with 30 videos among 120 items the chips keep showing 30 and 120.
void AnaGaleriEkrani::filtreCubugunuGuncelle() {
  if (cipler_.isEmpty())
    return;
  static const QHash<QString, QString> etiket{
      {QString(), QStringLiteral("galeri_tum_medyalar")},
      {QStringLiteral("resim"), QStringLiteral("anasayfa_fotograflar")},
      {QStringLiteral("video"), QStringLiteral("anasayfa_videolar")},
      {QStringLiteral("dokuman"), QStringLiteral("anasayfa_dokumanlar")},
      {QStringLiteral("ses"), QStringLiteral("galeri_ses_dosyalari")},
      {kYinelenen, QStringLiteral("galeri_yinelenenler")},
  };
  for (auto *b : std::as_const(cipler_)) {
    const QString v = b->property("deger").toString();
    const auto d = v.isEmpty() ? std::nullopt : std::optional<QString>(v);
    const auto e = etiket.value(v);
    b->setText(AppL10n::t(e) + QStringLiteral("  ") + QLocale().toString(cipSayisi(d)));
    b->setChecked(d == filtre_);
  }
}

// The result is kept together with the address of the list it was computed from, so repeated calls
// for the same list cost nothing.
void AnaGaleriEkrani::yinelenenleriGuncelle() {
  if (yinelenenHesaplanan_ == kaynak_.get())
    return;
  yinelenenler_ = galeri::yinelenenleriHesapla(*kaynak_);
  yinelenenHesaplanan_ = kaynak_.get();
}

int AnaGaleriEkrani::yinelenenSayisi() {
  yinelenenleriGuncelle();
  return yinelenenler_.sayi;
}

int AnaGaleriEkrani::cipSayisi(const std::optional<QString> &deger) {
  if (!deger)
    return static_cast<int>(kaynak_->size());
  // May compute the duplicates on the calling thread if they are not at hand; goster avoids this
  // for large lists by storing the worker's result before the chips are refreshed.
  if (*deger == kYinelenen)
    return yinelenenSayisi();
  return static_cast<int>(
      std::count_if(kaynak_->begin(), kaynak_->end(), [&](const Oge &o) { return o.tur == *deger; }));
}

void AnaGaleriEkrani::medyaFiltresiSec(std::optional<QString> deger) {
  if (deger && deger->isEmpty())
    deger.reset();
  // A click has already toggled the checkable button, so tapping the active chip would leave it
  // unchecked. The refresh restores its state and the list is not rebuilt.
  if (deger == filtre_) {
    filtreCubugunuGuncelle();
    return;
  }
  filtre_ = std::move(deger);
  goster(false);
}

bool AnaGaleriEkrani::sesDokumanGalerisi() const {
  return p_.tur && (*p_.tur == QLatin1String("ses") || *p_.tur == QLatin1String("dokuman"));
}
bool AnaGaleriEkrani::listeDizilimi() const { return sesDokumanGalerisi() && !dosyaKaro_; }
// The saved folder layout is ignored in sound and document galleries, which choose between list
// and tiles instead, and in the contact picker.
bool AnaGaleriEkrani::klasorGorunumuKullanilsinMi() const {
  return klasorYerlesimi_ && !sesDokumanGalerisi() && !p_.iletisimSecimi;
}

void AnaGaleriEkrani::yerlesimTercihiniYukle() {
  auto *d = depo();
  if (!d) {
    birKezYaz(QStringLiteral("AnaGaleriEkrani: tercih deposu yok, yerleşim varsayılanlarla"));
    return;
  }
  // The sort order has one key for all galleries, while the layout and tile keys depend on the
  // gallery's type. Without a saved value the newest items come first.
  azalan_ = d->mantiksal(QString::fromLatin1(galeri::kSiralamaAnahtari)).value_or(true);
  klasorYerlesimi_ = d->mantiksal(galeri::yerlesimAnahtari(p_.tur)).value_or(sesDokumanGalerisi());
  dosyaKaro_ = d->mantiksal(galeri::dosyaKaroAnahtari(p_.tur)).value_or(false);
}

// Writes the three preferences one after the other. Values and keys are copied before the first
// wait and nothing afterwards touches the screen, so closing it does not stop the saving. The
// store may vanish during a wait, hence the check before each further write.
QCoro::Task<void> AnaGaleriEkrani::yerlesimTercihiniKaydet() {
  QPointer<TercihDeposu> d = depo();
  if (!d)
    co_return;
  const bool azalan = azalan_, klasor = klasorYerlesimi_, karo = dosyaKaro_;
  const QString yerlesim = galeri::yerlesimAnahtari(p_.tur);
  const QString karoAnahtari = galeri::dosyaKaroAnahtari(p_.tur);
  auto g1 = d->mantiksalYaz(QString::fromLatin1(galeri::kSiralamaAnahtari), azalan);
  co_await g1;
  if (!d)
    co_return;
  auto g2 = d->mantiksalYaz(yerlesim, klasor);
  co_await g2;
  if (!d)
    co_return;
  auto g3 = d->mantiksalYaz(karoAnahtari, karo);
  co_await g3;
}

void AnaGaleriEkrani::yerlesimUygula(bool azalan, bool klasor, bool karo) {
  azalan_ = azalan;
  klasorYerlesimi_ = klasor;
  dosyaKaro_ = karo;
  // The open folder belongs to the previous layout, so a change starts again from the top level.
  acikKlasor_.reset();
  goster(false);
  arkaPlandaBaslat(yerlesimTercihiniKaydet(), QStringLiteral("AnaGaleriEkrani"));
}

void AnaGaleriEkrani::yerlesimDuzeniDialogu() {
  auto *dlg = new QDialog(this);
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setWindowTitle(AppL10n::t(QStringLiteral("anasayfa_yerlesim_duzeni")));
  auto *d = new QVBoxLayout(dlg);
  // Adds a pair of radio buttons and returns the first, which is enough to read the answer. Each
  // pair needs its own button group: buttons with the same parent would otherwise exclude each
  // other across the pairs, and choosing a layout would clear the sort order.
  auto grup = [&](const QString &a, const QString &b, bool deger) {
    auto *ilk = new QRadioButton(AppL10n::t(a), dlg);
    auto *ikinci = new QRadioButton(AppL10n::t(b), dlg);
    auto *g = new QButtonGroup(dlg);
    g->addButton(ilk);
    g->addButton(ikinci);
    (deger ? ilk : ikinci)->setChecked(true);
    d->addWidget(ilk);
    d->addWidget(ikinci);
    return ilk;
  };
  auto cizgi = [&] {
    auto *f = new QFrame(dlg);
    f->setFrameShape(QFrame::HLine);
    d->addWidget(f);
  };
  QRadioButton *azalan = grup(QStringLiteral("anasayfa_siralama_yeniden_eskiye"),
                              QStringLiteral("anasayfa_siralama_eskiden_yeniye"), azalan_);
  // Just one of these two is created, depending on the gallery; the null one tells the accept
  // handler to keep that setting as it is.
  QRadioButton *liste = nullptr;
  QRadioButton *tarih = nullptr;
  if (sesDokumanGalerisi()) {
    cizgi();
    liste = grup(QStringLiteral("anasayfa_yerlesim_liste"), QStringLiteral("anasayfa_yerlesim_karo"), !dosyaKaro_);
  } else {
    cizgi();
    tarih =
        grup(QStringLiteral("anasayfa_yerlesim_tarih"), QStringLiteral("anasayfa_yerlesim_klasor"), !klasorYerlesimi_);
  }
  auto *dugmeler = new QDialogButtonBox(dlg);
  dugmeler->addButton(AppL10n::t(QStringLiteral("iptal")), QDialogButtonBox::RejectRole);
  dugmeler->addButton(AppL10n::t(QStringLiteral("uygula")), QDialogButtonBox::AcceptRole);
  connect(dugmeler, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
  connect(dugmeler, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
  d->addWidget(dugmeler);
  QPointer<AnaGaleriEkrani> ben(this);
  connect(dlg, &QDialog::accepted, this, [ben, azalan, liste, tarih] {
    if (!ben)
      return;
    // The first button of each pair means the opposite of the flag: with the date button checked
    // klasor becomes false, and with the list button checked karo becomes false.
    ben->yerlesimUygula(azalan->isChecked(), tarih ? !tarih->isChecked() : ben->klasorYerlesimi_,
                        liste ? !liste->isChecked() : ben->dosyaKaro_);
  });
  // open() returns at once, so the answer arrives through the accepted signal, and
  // WA_DeleteOnClose frees the dialog.
  dlg->open();
}

// Starts the watch for the present source. The stream is kept in akis_ because the handler asks it
// for the shared list. On an error only a log line is written and the last displayed content
// stays.
void AnaGaleriEkrani::izlemeyiBaslat() {
  const auto secim = galeriKaynagiSec(p_, secilenKaynak_);
  switch (secim.kaynak) {
  case GaleriKaynagi::Esitlenen:
    // A source picked in the selector is watched without a type; the gallery's own type applies
    // only when nothing was picked.
    akis_ = vt_.ogeler().esitlenenOgeleriIzle(secim.cihazId, secilenKaynak_.isEmpty() ? p_.tur : std::nullopt);
    break;
  case GaleriKaynagi::Uuidler:
    akis_ = vt_.ogeler().ogeleriUuidleIzle(p_.uuidler.value_or(QStringList()));
    break;
  case GaleriKaynagi::Album:
    akis_ = vt_.klasorler().albumOgeleriIzle(*p_.albumId);
    break;
  case GaleriKaynagi::Alinan:
    akis_ = vt_.ogeler().alinanOgeleriIzle(secim.cihazId);
    break;
  case GaleriKaynagi::UzakTur:
    akis_ = vt_.ogeler().uzakCihazOgeleriTurIzle(secim.cihazId, *p_.tur);
    break;
  case GaleriKaynagi::Ogeler: {
    OzetSorgulari::OgeFiltresi f;
    f.cihazId = p_.cihazId;
    f.klasorYolu = p_.klasorYolu;
    f.tur = p_.tur;
    akis_ = vt_.ozetler().ogeleriIzle(f);
    break;
  }
  }
  abonelik_ = akis_.dinle(
      this,
      [this](const std::vector<Oge> &l) {
        // The stream holds the delivered list shared: keep it without copying 100 000 rows
        // on this thread.
        auto paylasilan = akis_.son();
        // The shared list is used only if it is the very one being delivered; otherwise the
        // delivered rows are copied, so the display never shows a different state than the one
        // announced.
        if (!paylasilan || paylasilan.get() != &l)
          paylasilan = std::make_shared<const std::vector<Oge>>(l);
        sonucIsle(std::move(paylasilan));
      },
      [](std::exception_ptr e) {
        try {
          std::rethrow_exception(e);
        } catch (const std::exception &h) {
          qWarning().noquote() << QStringLiteral("AnaGaleriEkrani: izleme hatası: ") + QString::fromUtf8(h.what());
        } catch (...) {
          qWarning().noquote() << QStringLiteral("AnaGaleriEkrani: izleme hatası");
        }
      });
}

void AnaGaleriEkrani::sonucIsle(std::shared_ptr<const std::vector<Oge>> paylasilan) {
  // In the general gallery of another device, items from folders whose path looks like a social
  // app's are left out. The delivered list is shared and const, so the filter works on a copy.
  if (p_.filtreCubugu && !p_.klasorYolu && !p_.cihazEkrani && p_.cihazId && !p_.cihazId->isEmpty()) {
    std::vector<Oge> liste = *paylasilan;
    std::erase_if(liste, [this](const Oge &o) {
      // Many items share a folder, so the guess is remembered per path and made once for each
      // folder.
      auto it = sosyalTahmin_.constFind(o.klasorYolu);
      if (it == sosyalTahmin_.constEnd())
        it = sosyalTahmin_.insert(o.klasorYolu, sosyalUygulamaYoldanTahminEt(o.klasorYolu) != nullptr);
      return *it;
    });
    paylasilan = std::make_shared<const std::vector<Oge>>(std::move(liste));
  }
  kaynak_ = std::move(paylasilan);
  // Selection mode keeps the displayed list, so the selected indices keep naming the
  // same items; the newest delivery is shown when the mode ends.
  if (secimModu_ && !gorunen_->empty()) {
    donukGoster_ = true;
    return;
  }
  goster(true);
}

// Builds the content from a snapshot of the present settings and applies it, at once or through a
// worker. With konumuKoru the item at the top of the view is remembered by uuid, because its index
// may change. At the very top nothing is remembered, so newly arrived items come into view.
void AnaGaleriEkrani::goster(bool konumuKoru) {
  korunanUuid_.clear();
  if (konumuKoru && izgara_->kip() == GaleriIzgarasi::Kip::Gruplar && !gorunen_->empty()) {
    const int i = izgara_->ilkGorunurOge(&korunanOfset_);
    if (i >= 0 && izgara_->verticalScrollBar()->value() > 0)
      korunanUuid_ = (*gorunen_)[static_cast<size_t>(i)].uuid;
  }
  // Raised for direct runs too, so a worker still busy with an earlier state finds its number
  // outdated.
  const quint64 nesil = ++nesil_;
  auto kaynak = kaynak_;
  const bool filtreli = p_.filtreCubugu;
  const auto filtre = filtre_;
  const bool sadeceResim = islem_ == GaleriIslem::kolaj; // a collage takes photos only
  const bool azalan = azalan_;
  const bool klasorGorunumu = klasorGorunumuKullanilsinMi();
  const auto acik = acikKlasor_;
  const auto etiketler = gunEtiketleri_;
  const bool yinelenenGerek = yinelenenHesaplanan_ != kaynak_.get();
  const galeri::Yinelenenler eldeki = yinelenenGerek ? galeri::Yinelenenler{} : yinelenenler_;
  // Captures copies only and touches no member, which is what allows it to run on a worker while
  // the screen goes on changing.
  auto hazirla = [kaynak, filtreli, filtre, sadeceResim, azalan, klasorGorunumu, acik, etiketler, yinelenenGerek,
                  eldeki] {
    auto ic = std::make_shared<Icerik>();
    std::optional<galeri::Yinelenenler> yin;
    if (yinelenenGerek)
      yin = galeri::yinelenenleriHesapla(*kaynak);
    std::vector<Oge> liste;
    if (filtreli && filtre) {
      liste = galeri::filtreUygula(*kaynak, filtre, yin ? *yin : eldeki);
    } else {
      liste = *kaynak;
    }
    if (sadeceResim)
      std::erase_if(liste, [](const Oge &o) { return o.tur != QLatin1String("resim"); });
    ic->yinelenenler = std::move(yin);
    // Sorting comes before grouping because the groups refer to items by their index in the sorted
    // list.
    galeri::tarihSirasinaDiz(liste, azalan);
    auto gorunen = std::make_shared<const std::vector<Oge>>(std::move(liste));
    ic->gorunen = gorunen;
    if (klasorGorunumu) {
      auto kg = galeri::klasorGruplari(*gorunen);
      ic->klasorYollari = std::move(kg.yollar);
      ic->gunGruplari = false;
      // If the open folder has no items left in the filtered list, the search finds nothing and
      // the folder tiles are shown instead.
      auto bulunan = acik ? std::find_if(kg.gruplar.begin(), kg.gruplar.end(),
                                         [&](const galeri::Grup &g) { return g.anahtar == *acik; })
                          : kg.gruplar.end();
      if (bulunan != kg.gruplar.end()) {
        ic->gruplar.push_back(std::move(*bulunan));
      } else {
        ic->klasorKarolari = true;
        ic->gruplar = std::move(kg.gruplar);
        std::sort(ic->gruplar.begin(), ic->gruplar.end(),
                  [](const galeri::Grup &a, const galeri::Grup &b) { return a.anahtar < b.anahtar; });
      }
    } else {
      ic->gruplar = galeri::gunGruplari(*gorunen);
    }
    if (!ic->klasorKarolari) {
      for (const auto &g : ic->gruplar)
        ic->grupEtiketleri << galeri::grupEtiketi(g, *gorunen, etiketler);
      // The scroller follows the grid's order: the items group by group.
      ic->tarihler.reserve(static_cast<qsizetype>(gorunen->size()));
      ic->etiketler.reserve(static_cast<qsizetype>(gorunen->size()));
      // These labels follow the order of gorunen, so the loop below picks them by item index. With
      // the groups {2, 0} and {1} the scroller gets the items in the order 2, 0, 1.
      const QStringList tumEtiketler = galeri::ogeEtiketleri(*gorunen, etiketler);
      for (const auto &g : ic->gruplar)
        for (int i : g.indeksler) {
          ic->tarihler << (*gorunen)[static_cast<size_t>(i)].tarih;
          ic->etiketler << tumEtiketler[i];
        }
    }
    return ic;
  };
  // Holds this, so it may only run while the screen exists; the worker path checks ben first.
  auto uygula = [this, kaynak](std::shared_ptr<Icerik> ic) {
    // In selection mode sonucIsle replaces kaynak_ without a new nesil_, so a result can still be
    // current for the display but belong to an older source list. Its duplicates are then not
    // stored.
    if (ic->yinelenenler && kaynak == kaynak_) {
      yinelenenler_ = std::move(*ic->yinelenenler);
      yinelenenHesaplanan_ = kaynak_.get();
    }
    icerik_ = std::move(ic);
    icerigiUygula();
  };
  // Up to 2000 items are prepared directly, so the content is in place when goster returns; from
  // 2001 on it appears later and the old content stays until then.
  if (kaynak->size() <= kIsciEsigi) {
    uygula(hazirla());
    return;
  }
  QPointer<AnaGaleriEkrani> ben(this);
  arkaPlandaBaslat(
      [](QPointer<AnaGaleriEkrani> ben, quint64 nesil, decltype(hazirla) hazirla,
         decltype(uygula) uygula) -> QCoro::Task<void> {
        auto g = isciyeVer(std::move(hazirla));
        auto ic = co_await g;
        // A newer delivery or choice made this result stale.
        if (ben && ben->nesil_ == nesil)
          uygula(std::move(ic));
      }(ben, nesil, std::move(hazirla), std::move(uygula)),
      QStringLiteral("AnaGaleriEkrani"));
}

// Puts the prepared content on screen. The displayed list, the index tables and the grid are
// replaced together, since all their indices refer to the same gorunen_. It is also called without
// new content, when the links of an empty album change.
void AnaGaleriEkrani::icerigiUygula() {
  filtreCubugunuGuncelle();
  if (!icerik_) {
    bosMetin_->setText(albumBaglantiSayisi_ > 0 ? QString() : AppL10n::t(QStringLiteral("anasayfa_oge_yok")));
    govde_->setCurrentIndex(0);
    return;
  }
  auto &ic = *icerik_;
  gorunen_ = ic.gorunen;
  klasorYollari_ = ic.klasorYollari;
  // sirali_ lists the item indices in grid order and indeksKonumlari_ is its inverse. For the
  // groups {2, 0} and {1} they are 2, 0, 1 and 0 to 1, 1 to 2, 2 to 0. Both stay empty for folder
  // tiles, which show no single items.
  sirali_.clear();
  indeksKonumlari_.clear();
  if (!ic.klasorKarolari)
    for (const auto &g : ic.gruplar)
      for (int i : g.indeksler) {
        indeksKonumlari_.insert(i, static_cast<int>(sirali_.size()));
        sirali_.push_back(i);
      }
  if (gorunen_->empty()) {
    // An album with links but no items shows no text, because its strip is visible above.
    if (albumBaglantiSayisi_ > 0)
      bosMetin_->setText(QString());
    else if (filtre_ == kYinelenen)
      bosMetin_->setText(AppL10n::t(QStringLiteral("galeri_yinelenen_yok")));
    else
      bosMetin_->setText(AppL10n::t(QStringLiteral("anasayfa_oge_yok")));
    govde_->setCurrentIndex(0);
  } else {
    govde_->setCurrentIndex(1);
    if (ic.gunGruplari)
      galeri::gunGruplariniBasliklandir(ic.gruplar, [](const QDate &d) { return TarihBicim::gunBasligi(d); });
    GaleriHucreDurumu durum;
    durum.ekranTuru = p_.tur.value_or(QString());
    durum.gidenRozeti = p_.gidenRozeti;
    durum.dosyaKaroGorunumu = dosyaKaro_;
    izgara_->hucreDurumuAyarla(durum);
    if (ic.klasorKarolari) {
      klasorSatiri_->hide();
      izgara_->klasorKarolariAyarla(gorunen_, ic.gruplar);
      // Folder tiles have no date order, so the scroller is emptied and keeps no positions from
      // the previous view.
      izgara_->tarihKaydirici()->verileriAyarla({}, {});
    } else {
      // Groups that are neither tiles nor days mean an open folder; it is then the only group, so
      // its key serves as the heading.
      const bool icerik = !ic.gunGruplari;
      klasorSatiri_->setVisible(icerik);
      if (icerik && !ic.gruplar.empty())
        klasorBasligi_->setText(ic.gruplar.front().anahtar);
      izgara_->gruplariAyarla(gorunen_, ic.gruplar, ic.grupEtiketleri, listeDizilimi());
      izgara_->tarihKaydirici()->verileriAyarla(ic.tarihler, ic.etiketler);
    }
    // Runs after the grid has its new groups, since it scrolls to the item's new index. If the
    // item is no longer in the list, no scrolling is done.
    if (!korunanUuid_.isEmpty()) {
      const auto it =
          std::find_if(gorunen_->begin(), gorunen_->end(), [&](const Oge &o) { return o.uuid == korunanUuid_; });
      if (it != gorunen_->end())
        izgara_->ogeyeKaydir(static_cast<int>(it - gorunen_->begin()), korunanOfset_);
    }
  }
  ++teslim_;
  emit gosterildi();
}

// Opens the folder with this key, or returns to the tiles without one. The folder's items are
// found by regrouping kaynak_, so the database is not asked again.
void AnaGaleriEkrani::klasorAc(std::optional<QString> anahtar) {
  if (anahtar == acikKlasor_)
    return;
  acikKlasor_ = std::move(anahtar);
  goster(false);
}

void AnaGaleriEkrani::ogeTiklandi(int indeks) {
  if (indeks < 0 || indeks >= static_cast<int>(gorunen_->size()))
    return;
  // In selection mode a tap only toggles the item and the viewer does not open.
  if (secimModu_) {
    ogeSecimDegistir(indeks, !secili(indeks));
    return;
  }
  emit ogeAcilmakIstendi(indeks);
  // The viewer over the displayed list (shared, not copied); the gallery stays beneath.
  auto *goruntuleyici = new MedyaGoruntuleyiciEkrani(vt_, gorunen_, indeks, {.paylasimliAlbum = paylasimliAlbum_});
  if (auto &it = ekranKancalari().it)
    it(goruntuleyici);
  else {
    // The viewer was made without a parent, so when no hook takes it, it has to be deleted here.
    birKezYaz(QStringLiteral("AnaGaleriEkrani: gezgin yok, görüntüleyici açılmıyor"));
    delete goruntuleyici;
  }
}

} // namespace kavilo
