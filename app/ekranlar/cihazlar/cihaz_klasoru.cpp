/*
 * Shows one conversation peer as a folder card with an unread badge and a grid of exchanged files.
 * Record lists from the subscription are filtered by gridKayitlari, queued by listeGeldi and read
 * by isle, which awaits iletisimOgeleri and hands the items to the grid. The title row takes
 * another path: a new summary or a connection change rebuilds the settings through ayarYap and
 * leaves the grid's items alone. A held left button is timed between the press and release
 * handlers.
 */
#include "ekranlar/cihazlar/cihaz_klasoru.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/anasayfa/anasayfa_ekrani.h"
#include "indeks/indeksleyici_servisi.h"
#include "l10n/app_l10n.h"
#include "servisler/yedek/cihaz_baglanti_durumu.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/avatar_gorseli.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/cihazlar/cihaz_baglanti_ikonu.h"
#include "widgets/thumbnail/thumbnail_yigini.h"

#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace kavilo {

namespace {

const QString kBilesen = QStringLiteral("CihazKlasoru");

} // namespace

namespace cihaz_klasoru {

QString kayitYolu(const IletisimKaydi &k) { return k.tasinanYol.isEmpty() ? k.yerelYol : k.tasinanYol; }

// An outgoing record qualifies in any state; any other needs the state "indirildi". Both need a
// path.
bool kayitAday(const IletisimKaydi &k) {
  return (k.yon == u"giden" || k.durum == u"indirildi") && !kayitYolu(k).isEmpty();
}

QColor kareRengi(const IletisimCihazi &es) {
  // Tested first because the lines below read the row. The broken pairing comes next, so its red
  // wins over whatever the connection state would give.
  if (!es.cihaz)
    return QColor(0x45, 0x5A, 0x64);
  if (es.cihaz->eslesmeKoptu)
    return QColor(0xF4, 0x43, 0x36);
  return baglantiDurumuRengi(CihazBaglantiIkonu::durum(*es.cihaz));
}

// Walks the list backwards, so the records 1, 2 (deleted), 3 come out as 3, 1. Records with a
// kumeId are left out.
std::vector<IletisimKaydi> gridKayitlari(const std::vector<IletisimKaydi> &eskidenYeniye) {
  std::vector<IletisimKaydi> l;
  for (auto it = eskidenYeniye.rbegin(); it != eskidenYeniye.rend(); ++it)
    if (it->tur == u"oge" && it->durum != u"silindi" && it->kumeId.isEmpty())
      l.push_back(*it);
  return l;
}

} // namespace cihaz_klasoru

QCoro::Task<std::vector<Oge>> iletisimOgeleri(Veritabani &db, std::vector<IletisimKaydi> kayitlar) {
  namespace ck = cihaz_klasoru;
  std::vector<Oge> bulunan;
  QStringList adaylar;
  for (const IletisimKaydi &k : kayitlar)
    if (ck::kayitAday(k))
      adaylar << ck::kayitYolu(k);
  qsizetype i = 0;
  // Works in batches sized by what is missing. With 100 candidates the first batch has 60 paths;
  // if 45 of them give items, the next has 15, and so on until 60 items are found or the paths run
  // out.
  while (i < adaylar.size() && int(bulunan.size()) < ck::kEnFazlaOge) {
    // Only as many paths as items are still missing: none past the 60th item is tested.
    const qsizetype kac = std::min<qsizetype>(ck::kEnFazlaOge - qsizetype(bulunan.size()), adaylar.size() - i);
    const QStringList parca = adaylar.mid(i, kac);
    i += kac;
    // The worker gets its own copy of the paths and touches nothing but the file system; the
    // database is read after the await.
    QFuture<QList<bool>> test = QtConcurrent::run([parca] {
      QList<bool> var;
      var.reserve(parca.size());
      for (const QString &y : parca)
        var << QFileInfo(y).isFile();
      return var;
    });
    const QList<bool> var = co_await test;
    for (qsizetype j = 0; j < parca.size() && int(bulunan.size()) < ck::kEnFazlaOge; ++j) {
      if (!var.value(j))
        continue;
      QCoro::Task<std::optional<Oge>> satir = db.ogeler().yerelOgeYoldan(parca[j]);
      std::optional<Oge> o = co_await std::move(satir);
      // A file that exists but has no row is dropped, and its place goes to a later path in the
      // next batch.
      if (o)
        bulunan.push_back(std::move(*o));
    }
  }
  co_return bulunan;
}

CihazKlasoru::CihazKlasoru(IletisimOzeti ozet, Veritabani &db, QWidget *ust)
    : KlasorKarti({}, new ThumbnailYigini(std::nullopt, {}, &db, nullptr), {}, ust), db_(db), ozet_(std::move(ozet)) {
  setObjectName(QStringLiteral("ck_") + ozet_.es.cihazId);
  // The grid was created in the base class call above and is fetched back here, which is why the
  // static cast holds.
  izgara_ = static_cast<ThumbnailYigini *>(icerik());
  izgara_->setObjectName(QStringLiteral("izgara"));
  rozet_ = new QLabel(this);
  rozet_->setObjectName(QStringLiteral("rozet"));
  rozet_->setAlignment(Qt::AlignCenter);
  rozet_->setMinimumSize(24, 24);
  rozet_->setStyleSheet(QStringLiteral(
      "QLabel{background:#D32F2F;color:white;border-radius:12px;font-weight:bold;font-size:11pt;padding:0 4px;}"));
  rozet_->hide();
  // Must come before ayarla: ayarYap puts avatar_ into the settings.
  avatarTazele();
  ayarla(ayarYap());
  dokunmaAyarla(
      [] { birKezYaz(QStringLiteral("CihazKlasoru: sohbet ekranı yok → klasör kartına dokunmak sohbeti açmıyor.")); });
  canli_ = new CihazBaglantiCanli(this, [this] { ayarla(ayarYap()); });
  abonelikler_.push_back(
      db_.iletisim().iletisimIzle(ozet_.es.cihazId).dinle(this, [this](const std::vector<IletisimKaydi> &l) {
        listeGeldi(cihaz_klasoru::gridKayitlari(l));
      }));
  // Until one list has been read through, the end of a scan is ignored; after that son_ holds a
  // list worth reading again.
  if (indeksleyici)
    abonelikler_.push_back(indeksleyici->durum().dinle(this, [this](const std::optional<TaramaDurumu> &d) {
      // A scan that ended may have given rows to files received meanwhile.
      if (!d && islenen_ > 0)
        listeGeldi(son_);
    }));
}

CihazKlasoru::~CihazKlasoru() = default;

KlasorKartiAyari CihazKlasoru::ayarYap() const {
  const IletisimCihazi &es = ozet_.es;
  KlasorKartiAyari a;
  // Without a handle the name moves up into the title and the second line stays empty; otherwise
  // the handle is the title and the name stands below it.
  a.baslik = tekSatir(es.handle().isEmpty() ? es.ad : es.handle());
  a.altBaslik = es.handle().isEmpty() ? QString() : tekSatir(es.ad);
  a.ikonGorseli = avatar_;
  a.ikonGorseliYuvarlak = true;
  a.ogeSayisi = int(ozet_.ogeler.size());
  a.adet = qint64(ozet_.ogeler.size());
  a.boyutMetni = boyutFormatla(ozet_.toplamBoyut());
  a.renk = cihaz_klasoru::kareRengi(es);
  a.kartAnahtari = QStringLiteral("iletisim_klasor_") + es.cihazId;
  a.dogalYukseklik = true;
  return a;
}

// The avatar is drawn again only when its photo path or name changes (never on a
// connection change).
void CihazKlasoru::avatarTazele() {
  const QString ad = ozet_.es.kullaniciAdi.isEmpty() ? ozet_.es.ad : ozet_.es.kullaniciAdi;
  const QString anahtar = ozet_.es.profilFotoYolu + u'\n' + ad;
  if (!avatar_.isNull() && anahtar == avatarAnahtari_)
    return;
  avatarAnahtari_ = anahtar;
  // The avatar widget is never shown, just painted into a pixmap. No layout sizes it, so it takes
  // its size hint before the grab.
  AvatarGorseli avatar(ozet_.es.profilFotoYolu, ad, cihaz_klasoru::kAvatarBoyutu);
  avatar.resize(avatar.sizeHint());
  avatar_ = avatar.grab();
}

void CihazKlasoru::ozetAyarla(IletisimOzeti ozet, int okunmamis) {
  // The record subscription was bound to this peer's id in the constructor, so a summary of
  // another peer would put its title over the old peer's files.
  KAVILO_ASSERT(ozet.es.cihazId == ozet_.es.cihazId, return );
  ozet_ = std::move(ozet);
  okunmamis_ = okunmamis;
  rozet_->setText(rozetMetni(okunmamis_));
  rozet_->setVisible(okunmamis_ > 0);
  // Sized before it is moved, as the position follows from the width: on a card 200 wide, a badge
  // 24 wide sits at x = 174.
  rozet_->adjustSize();
  rozet_->move(width() - rozet_->width() - 2, 2);
  rozet_->raise();
  avatarTazele();
  ayarla(ayarYap());
}

void CihazKlasoru::resizeEvent(QResizeEvent *e) {
  KlasorKarti::resizeEvent(e);
  rozet_->move(width() - rozet_->width() - 2, 2);
}

void CihazKlasoru::mousePressEvent(QMouseEvent *e) {
  KlasorKarti::mousePressEvent(e);
  if (e->button() != Qt::LeftButton)
    return;
  // Accepting the press makes this card receive the release too, where the timer is stopped.
  e->accept();
  if (!basili_)
    basili_ = saat().zamanlayiciYap();
  basili_->baslat(anasayfa::kBasiliTutmaMs, false, [this] {
    // Swallowed before the signal goes out: receivers may open a menu, and the release that ends
    // this press must not count as a tap on the card.
    dokunmayiYut();
    emit uzunBasildi();
  });
}

void CihazKlasoru::mouseReleaseEvent(QMouseEvent *e) {
  // Stopped before the base class handles the release, so a short press stays a tap.
  if (e->button() == Qt::LeftButton && basili_)
    basili_->durdur();
  KlasorKarti::mouseReleaseEvent(e);
}

// Takes the list by value: the end of a scan passes son_, which isle overwrites.
void CihazKlasoru::listeGeldi(std::vector<IletisimKaydi> kayitlar) {
  // A list still waiting is older than this one: only the newest waits.
  bekleyen_.clear();
  bekleyen_.push_back(std::move(kayitlar));
  // A running isle finds the waiting list in its own loop, so a second one is not started.
  if (!isleniyor_)
    arkaPlandaBaslat(isle(), kBilesen);
}

// One list at a time, in the order they came.
QCoro::Task<void> CihazKlasoru::isle() {
  // The card can be destroyed while a list is being read, so `ben` is tested after the await, on
  // the normal and the failing path, before any member is touched.
  QPointer<CihazKlasoru> ben(this);
  isleniyor_ = true;
  while (ben && !bekleyen_.empty()) {
    std::vector<IletisimKaydi> kayitlar = std::move(bekleyen_.front());
    bekleyen_.pop_front();
    // Kept before the reading starts, so a list whose reading fails can still be run again when a
    // scan ends.
    son_ = kayitlar;
    std::vector<Oge> ogeler;
    try {
      QCoro::Task<std::vector<Oge>> is = iletisimOgeleri(db_, std::move(kayitlar));
      ogeler = co_await std::move(is);
    } catch (const std::exception &e) {
      qWarning().noquote() << kBilesen + QStringLiteral(": öğeler okunamadı: ") + QString::fromUtf8(e.what());
      if (!ben)
        co_return;
      // A failed list leaves the grid as it was and does not count in islenen_; a list waiting
      // meanwhile still gets its turn.
      continue;
    }
    if (!ben)
      co_return;
    ogeler_ = ogeler;
    izgara_->ogeleriAyarla(std::move(ogeler));
    ++islenen_;
  }
  if (ben)
    isleniyor_ = false;
}

} // namespace kavilo
