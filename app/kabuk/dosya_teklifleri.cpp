/*
 * Gathers incoming file offers into one batch per sender, asks the user about each batch by dialog
 * and notification, and hands the answer to the transfer service. Offers of blocked senders and
 * own devices are settled at once; the others wait in gonderenler_ until the sender falls quiet,
 * then move into a Parti kept in partiler_. Dialog and notification share that Parti, and its
 * cevaplandi flag lets only the first answer count. The remaining code reports finished transfers
 * and bulk progress to the panel, the desktop and the queue. Coroutines hold a QPointer to the
 * object, since it may be gone when they resume.
 */
#include "kabuk/dosya_teklifleri.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/dosya_turleri.h"
#include "kabuk/aktarim_paneli.h"
#include "kabuk/gezgin.h"
#include "kabuk/pencere_odak_servisi.h"
#include "l10n/app_l10n.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/bildirim_servisi.h"
#include "servisler/iletisim/engel_servisi.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "servisler/iletisim/iletisim_mesajlari.h"
#include "servisler/senkron/aktarim_kuyrugu.h"
#include "servisler/senkron/senkron_hazirlik.h"
#include "servisler/yedek/bekleyen_gonderim_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/zorunlu_dialog.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

void yaz(const QString &metin) { qInfo().noquote() << metin; }

// Follows the newest offer dialog only: batches are held back per sender, so two senders can each
// have a dialog open at the same time.
QPointer<QDialog> acik;
int onizlemeSayaci = 0;
// Set by the constructor and cleared by QPointer when the object is destroyed, so ornek() then
// gives null instead of a dangling pointer.
QPointer<DosyaTeklifleri> ornekTeklifler;
// Batches kept for their notification's answer when no dialog could be shown.
constexpr std::size_t kPartiTutmaSiniri = 64;

QString turKelimesi(const QString &ad) {
  // The type comes from the file name alone; a name without a known type, or with one not listed
  // below, ends as "Dosya".
  const QString t = DosyaTurleri::turBul(ad).value_or(QString());
  if (t == u"resim")
    return u"Fotoğraf"_s;
  if (t == u"video")
    return u"Video"_s;
  if (t == u"ses")
    return u"Ses"_s;
  if (t == u"dokuman")
    return u"Döküman"_s;
  return u"Dosya"_s;
}

// The preview, cropped to fill `boyut` with corners rounded by 10.
QPixmap kirpilmis(const QImage &g, QSize boyut) {
  QPixmap p(boyut);
  p.fill(Qt::transparent);
  if (g.isNull())
    return p;
  // The image is scaled until it covers the whole box, and the centred overflow is cut. A 400x400
  // picture for a 336x150 box becomes 336x336 and is drawn at y = (150 - 336) / 2 = -93.
  const QImage o = g.scaled(boyut, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  QPainter c(&p);
  c.setRenderHint(QPainter::Antialiasing);
  QPainterPath yol;
  yol.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(boyut)), 10, 10);
  c.setClipPath(yol);
  c.drawImage(QPoint((boyut.width() - o.width()) / 2, (boyut.height() - o.height()) / 2), o);
  return p;
}

// The offer dialog: modal, answered only by its buttons.
ZorunluDialog *dialogYap(QWidget *ust, const QString &onizlemeYolu, const QString &metin) {
  auto *d = new ZorunluDialog(ust);
  d->setObjectName(u"dosya_teklif_dialogu"_s);
  d->setWindowTitle(u"Dosya Gönderme İsteği"_s);
  d->setMinimumWidth(360);
  auto *kolon = new QVBoxLayout(d);
  auto *baslik = new QLabel(u"Dosya Gönderme İsteği"_s, d);
  QFont bf = baslik->font();
  bf.setBold(true);
  bf.setPixelSize(17);
  baslik->setFont(bf);
  kolon->addWidget(baslik);
  if (!onizlemeYolu.isEmpty()) {
    auto *resim = new QLabel(d);
    resim->setObjectName(u"onizleme"_s);
    resim->setFixedHeight(150);
    resim->setMinimumWidth(320);
    // The picture is decoded in full here, so the label does not need the file afterwards and the
    // caller may delete it. A file that cannot be read gives a null image and an empty,
    // transparent preview.
    const QImage g(onizlemeYolu, "JPEG");
    resim->setPixmap(kirpilmis(g, QSize(336, 150)));
    kolon->addWidget(resim);
    kolon->addSpacing(12);
  }
  auto *yazi = new QLabel(metin, d);
  yazi->setObjectName(u"metin"_s);
  yazi->setTextFormat(Qt::PlainText); // names from the peer
  yazi->setWordWrap(true);
  kolon->addWidget(yazi);
  auto *satir = new QHBoxLayout;
  satir->addStretch(1);
  auto *red = new QPushButton(u"Reddet"_s, d);
  red->setObjectName(u"reddet"_s);
  auto *kabul = new QPushButton(u"Kabul Et"_s, d);
  kabul->setObjectName(u"kabul"_s);
  kabul->setDefault(true);
  satir->addWidget(red);
  satir->addWidget(kabul);
  kolon->addLayout(satir);
  QObject::connect(red, &QPushButton::clicked, d, [d] { d->done(QDialog::Rejected); });
  QObject::connect(kabul, &QPushButton::clicked, d, [d] { d->done(QDialog::Accepted); });
  return d;
}

// The account a device's pairing request named (the conversation's incoming request
// records keep it), or empty.
QCoro::Task<QString> istekHesabi(Veritabani &db, QString cihazId) {
  IletisimSorgulari::IletisimSorgusu s;
  s.esCihazId = cihazId;
  s.yon = u"gelen"_s;
  auto sorgu = db.iletisim().iletisimSorgu(s);
  const std::vector<IletisimKaydi> l = co_await std::move(sorgu);
  // Searches from the end of the list and takes the first pairing record with a non-empty account.
  // Content that is not valid JSON yields an empty object, so such a record is passed over like
  // one without the field.
  for (auto i = l.rbegin(); i != l.rend(); ++i) {
    if (i->tur != u"eslesme")
      continue;
    const QString h = QJsonDocument::fromJson(i->icerik.toUtf8()).object().value(u"kullaniciId"_s).toString();
    if (!h.isEmpty())
      co_return h;
  }
  co_return QString();
}

QString klasorGosterimi(const QString &klasor) {
  const QString ev = QDir::homePath();
  // The slash in the test keeps a sibling with the same beginning out: with the home /home/u,
  // /home/u/Belgeler becomes ~/Belgeler, but /home/u2 stays as it is.
  if (klasor == ev || klasor.startsWith(ev + u'/'))
    return u"~"_s + klasor.mid(ev.size());
  return klasor;
}

} // namespace

DosyaTeklifleri::DosyaTeklifleri(InternetDosyaTransferServisi &servis, Veritabani *db, QObject *ust)
    : QObject(ust), servis_(servis), db_(db) {
  // The newest instance is the one ornek() returns. The subscriptions below are kept in
  // abonelikler_.
  ornekTeklifler = this;
  abonelikler_.push_back(servis_.gelenTeklifler().dinle(this, [this](const DosyaTeklifi &t) { dosyaTeklifiGeldi(t); }));
  abonelikler_.push_back(
      servis_.tamamlananlar().dinle(this, [this](const TransferTamamlandi &t) { transferTamamlandi(t); }));
  abonelikler_.push_back(servis_.topluOzetler().dinle(this, [this](const QString &o) { topluOzetGeldi(o); }));
  ilerlemeBildirimleriBaslat();
}

DosyaTeklifleri::~DosyaTeklifleri() = default;

QDialog *DosyaTeklifleri::acikDialog() { return acik.data(); }

DosyaTeklifleri *DosyaTeklifleri::ornek() { return ornekTeklifler.data(); }

// Always in MB with one decimal: 1572864 bytes give "1.5", and 51200 bytes give "0.0".
// boyutMetniMb picks the unit by size instead.
QString DosyaTeklifleri::boyutMetni(qint64 bayt) { return QString::number(double(bayt) / 1048576.0, 'f', 1); }

// A single offer is named with its file; otherwise only the count and the total are given. Two
// offers of 1 MB and 2.5 MB read as 2 items, 3.5 MB in total.
QString DosyaTeklifleri::mesajMetni(const QString &gonderenAdi, const QList<DosyaTeklifi> &teklifler,
                                    const QString &klasor) {
  qint64 toplam = 0;
  for (const DosyaTeklifi &t : teklifler)
    toplam += t.boyut;
  const QString sonu = u"\nKabul edersen \""_s + klasorGosterimi(klasor) + u"\" klasörüne kaydedilecek."_s;
  if (teklifler.size() == 1)
    return gonderenAdi + u" \""_s + teklifler.first().dosyaAdi + u"\" ("_s + boyutMetni(toplam) +
           u" MB) göndermek istiyor."_s + sonu;
  return gonderenAdi + u" size "_s + QString::number(teklifler.size()) + u" medya, toplam "_s + boyutMetni(toplam) +
         u" MB göndermek istiyor. Kabul ediyor musunuz?"_s + sonu;
}

// Writes the offer's preview to a private cache file and returns its path; the caller has to
// delete the file. A missing or undecodable preview, or a failed write, gives an empty string, and
// the dialog is then built without a picture.
QString DosyaTeklifleri::teklifOnizlemeYaz(const std::optional<QString> &onizleme) {
  const auto bayt = onizleme ? dosya_transfer::onizlemeCoz(*onizleme) : std::nullopt;
  if (!bayt)
    return {};
  QBuffer b;
  b.setData(*bayt);
  b.open(QIODevice::ReadOnly);
  QImageReader r(&b, "jpeg");
  const QSize boyut = r.size();
  // The size is taken from the header and checked first; the full decode is last in the chain, so
  // a picture wider or higher than 512 pixels is refused without being decoded.
  if (!r.canRead() || !boyut.isValid() || boyut.width() > 512 || boyut.height() > 512 || r.read().isNull())
    return {};
  const std::optional<QString> klasor = klasorler::ozelOnbellek(u"teklif"_s);
  if (!klasor)
    return {};
  // A new file only (O_EXCL: no earlier run's file, no link followed), owner-only.
  for (int deneme = 0; deneme < 16; ++deneme) {
    // The process id separates running instances and the counter separates files within one. Each
    // attempt raises the counter, so a name already taken is not tried again.
    const QString yol = *klasor + u"/onizleme_%1_%2.jpg"_s.arg(QCoreApplication::applicationPid()).arg(++onizlemeSayaci);
    QFile f(yol);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
      continue;
    // The flush belongs to the check because write() may only fill the buffer; an error that
    // appears when the data reaches the disk would otherwise leave a truncated preview in use.
    if (f.write(*bayt) != bayt->size() || !f.flush()) {
      f.close();
      QFile::remove(yol);
      return {};
    }
    return yol;
  }
  return {};
}

void DosyaTeklifleri::dosyaTeklifiGeldi(const DosyaTeklifi &teklif) {
  arkaPlandaBaslat(teklifGeldiGercek(teklif), u"DosyaTransfer"_s);
}

// The offer is taken by value because the coroutine outlives the listener call that supplied the
// reference. The order of the checks matters: blocked senders are refused before own devices are
// accepted, and only what remains joins a batch.
QCoro::Task<void> DosyaTeklifleri::teklifGeldiGercek(DosyaTeklifi teklif) {
  QPointer<DosyaTeklifleri> ben(this);
  std::optional<Cihaz> satir;
  if (db_) {
    auto g = db_->cihazlar().cihazGetir(teklif.gonderenCihazId);
    satir = co_await std::move(g);
  }
  if (!ben)
    co_return;
  yaz(u"DosyaTransfer["_s + teklif.transferId + u"]: gönderen "_s + teklif.gonderenCihazId + u" katman="_s +
      (satir ? QString::number(satir->katman) : u"null"_s) + u" (ad=\""_s + (satir ? satir->ad : u"null"_s) +
      u"\", bulundu="_s + (satir ? u"true"_s : u"false"_s) + u")."_s);
  // A blocked sender (device or account) is refused at once: no dialog, no notice. An
  // unpaired sender has no row: its account is the one its pairing request named.
  std::optional<Cihaz> engelSatiri = satir;
  if (!satir && db_ && EngelServisi::ornek()) {
    auto hesap = istekHesabi(*db_, teklif.gonderenCihazId);
    const QString h = co_await std::move(hesap);
    if (!ben)
      co_return;
    // Builds a stand-alone row with just the device and the account, so the block check can match
    // the account. satir itself stays empty, and the sender is still treated as unpaired below.
    if (!h.isEmpty()) {
      engelSatiri.emplace();
      engelSatiri->cihazId = teklif.gonderenCihazId;
      engelSatiri->kullaniciId = h;
    }
  }
  if (const EngelServisi *engel = EngelServisi::ornek();
      engel && engel->cihazEngelliMi(teklif.gonderenCihazId, engelSatiri)) {
    yaz(u"DosyaTransfer["_s + teklif.transferId + u"]: engelli gönderen, reddedildi."_s);
    servis_.teklifiReddet(teklif.gonderenCihazId, teklif.transferId);
    co_return;
  }
  // An own device with an intact pairing; a broken row is asked about.
  if (satir && satir->katman == 0 && !satir->eslesmeKoptu && !satir->guvenToken.isEmpty()) {
    // Returning here keeps the offer out of gonderenler_, so it gets neither a dialog nor an offer
    // notification.
    yaz(u"DosyaTransfer["_s + teklif.transferId + u"]: gönderen \"Kendim\" katmanında, otomatik kabul ediliyor."_s);
    servis_.teklifiKabulEt(teklif.gonderenCihazId, teklif.transferId);
    co_return;
  }
  const QString id = teklif.gonderenCihazId;
  Gonderen &g = gonderenler_[id];
  const qint64 simdi = saat().simdiMs();
  // The first offer of a batch fixes its sender row and its start time. sessizlikBitti empties the
  // list when it takes a batch, so offers arriving while a dialog is open begin a new batch with
  // its own clock.
  if (g.teklifler.isEmpty()) {
    g.satir = satir;
    g.ilkMs = simdi;
  }
  g.teklifler << teklif;
  if (!g.zamanlayici)
    g.zamanlayici = saat().zamanlayiciYap();
  // A batch that was already waiting for the open dialog has grown, so it must go through a quiet
  // period again before it may be shown.
  g.hazir = false;
  // Offers that keep coming cannot hold a batch open past its cap.
  const qint64 kalan = std::clamp<qint64>(kPartiSiniriMs - (simdi - g.ilkMs), 0, kSessizlikMs);
  g.zamanlayici->baslat(kalan, false, [this, id] { sessizlikBitti(id); });
}

void DosyaTeklifleri::sessizlikBitti(const QString &cihazId) {
  auto i = gonderenler_.find(cihazId);
  if (i == gonderenler_.end())
    return;
  Gonderen &g = i->second;
  if (g.dialogAcik) {
    g.hazir = true; // shown once the open dialog of this sender closes
    return;
  }
  // Emptying the list and setting dialogAcik belong together: the batch is now owned by the
  // coroutine, and later offers of this sender gather separately until it finishes. An empty list
  // means nothing is pending, so the entry is dropped.
  QList<DosyaTeklifi> l = std::exchange(g.teklifler, {});
  const std::optional<Cihaz> satir = g.satir;
  if (l.isEmpty()) {
    gonderenler_.erase(i);
    return;
  }
  g.dialogAcik = true;
  arkaPlandaBaslat(teklifBirikimiIsle(cihazId, satir, std::move(l)), u"DosyaTransfer"_s);
}

QCoro::Task<void> DosyaTeklifleri::teklifBirikimiIsle(QString cihazId, std::optional<Cihaz> cihaz,
                                                      QList<DosyaTeklifi> teklifler) {
  QPointer<DosyaTeklifleri> ben(this);
  // The target folder is part of the question's text, so it is looked up only after the sync
  // preparation has finished. dialogAcik is already set, which keeps a second batch of this sender
  // from overtaking this one during the waits.
  auto hazirlik = SenkronHazirlik::bekle();
  co_await std::move(hazirlik);
  auto klasorGorevi = servis_.hedefKlasor(cihazId);
  const QString klasor = co_await std::move(klasorGorevi);
  if (!ben)
    co_return;
  const QString ad = cihaz && !cihaz->ad.isEmpty() ? cihaz->ad : u"Bir cihaz"_s;
  const QString onizleme = teklifler.size() == 1 ? teklifOnizlemeYaz(teklifler.first().onizleme) : QString();
  const QString metin = mesajMetni(ad, teklifler, klasor);
  bool evet = false;
  bool cevaplandi = false;
  auto parti = std::make_shared<Parti>();
  parti->teklifler = teklifler;
  // With 64 batches kept, the next one pushes out the oldest. Its notification can then no longer
  // be matched, but an open dialog still works, because its coroutine holds its own reference to
  // the batch.
  partiler_.push_back(parti);
  while (partiler_.size() > kPartiTutmaSiniri)
    partiler_.erase(partiler_.begin());
  // The notification has to go out before the dialog: the dialog suspends this coroutine until it
  // closes, and without a usable window the notification is the only way to answer.
  partiBildir(parti, ad, metin);
  QPointer<QWidget> baglam = Gezgin::kullanilabilirBaglam();
  if (!baglam) {
    yaz(u"DosyaTransfer: navigator context yok — yalnız bildirim aksiyon butonlarıyla cevaplanabilir (%1 öğe, %2)."_s
            .arg(teklifler.size())
            .arg(cihazId));
  } else {
    yaz(u"DosyaTransfer: toplu teklif dialogu gösteriliyor (%1 öğe, %2)."_s.arg(teklifler.size()).arg(cihazId));
    PencereOdakServisi::oneGetir();
    // Checked a second time because raising the window may run other code, and the QPointer turns
    // null if the context widget was destroyed by it.
    if (baglam) {
      ZorunluDialog *d = dialogYap(baglam->window(), onizleme, metin);
      acik = d;
      // Lets partiyiYanitla close this dialog when the answer comes from the notification.
      parti->dialog = d;
      auto sor = d->onaylandiMi();
      evet = co_await std::move(sor);
      cevaplandi = true;
    }
  }
  // Done before the check of ben, so the preview file is removed even when the object was
  // destroyed while the dialog was open. The path without a dialog passes here too.
  if (!onizleme.isEmpty())
    QFile::remove(onizleme);
  if (!ben)
    co_return;
  // Answered by its notification meanwhile: that answer stands.
  if (cevaplandi && !parti->cevaplandi)
    partiyiYanitla(parti, evet);
  // Unanswered offers expire in the transfer service.
  auto i = gonderenler_.find(cihazId);
  // The entry is looked up again after the waits, since an iterator or reference taken before them
  // could have become invalid.
  if (i == gonderenler_.end())
    co_return;
  // The flag must be cleared before sessizlikBitti runs, or that call would only mark the batch as
  // ready and return. If hazir is unset, the entry stays while it still has offers or a running
  // timer, and is erased otherwise.
  i->second.dialogAcik = false;
  if (i->second.hazir)
    sessizlikBitti(cihazId);
  else if (i->second.teklifler.isEmpty() && !(i->second.zamanlayici && i->second.zamanlayici->aktifMi()))
    gonderenler_.erase(i);
}

void DosyaTeklifleri::partiyiYanitla(const std::shared_ptr<Parti> &p, bool kabul) {
  // Set before anything else: closing the dialog below resumes teklifBirikimiIsle with a
  // rejection, and this flag stops it from refusing offers that were just accepted.
  p->cevaplandi = true;
  for (const DosyaTeklifi &t : std::as_const(p->teklifler)) {
    if (kabul)
      servis_.teklifiKabulEt(t.gonderenCihazId, t.transferId);
    else
      servis_.teklifiReddet(t.gonderenCihazId, t.transferId);
  }
  // The notice is withdrawn whichever side answered. If its id has not arrived yet, the coroutine
  // in partiBildir sees the flag and withdraws it later.
  if (p->bildirim)
    BildirimServisi::geriCek(*p->bildirim);
  if (p->dialog)
    p->dialog->done(QDialog::Rejected);
  std::erase(partiler_, p);
}

void DosyaTeklifleri::partiBildir(std::shared_ptr<Parti> p, const QString &ad, const QString &metin) {
  if (!BildirimServisi::basladiMi())
    return;
  qint64 toplam = 0;
  QStringList ids;
  for (const DosyaTeklifi &t : std::as_const(p->teklifler)) {
    // A negative size counts as 0 and cannot lower the total: 3 MB and -1 byte still give "3.0".
    toplam += std::max<qint64>(0, t.boyut);
    ids << t.transferId;
  }
  const QString boyut = boyutMetni(toplam);
  const QString baslik = p->teklifler.size() == 1
                             ? ad + u" ""_s + p->teklifler.first().dosyaAdi + u"" gönderiyor · "_s +
                                   turKelimesi(p->teklifler.first().dosyaAdi) + u" · "_s + boyut + u" MB"_s
                             : ad + u" "_s + QString::number(p->teklifler.size()) + u" öğe · "_s + boyut +
                                   u" MB göndermek istiyor"_s;
  // The joined ids are the argument of both actions, and the router splits them at the commas
  // again. For a and b the accept action is "teklif_toplu_kabul_a,b".
  const QString birlesik = ids.join(u',');
  // The coroutine lambda has no captures; everything it needs after the wait is a parameter and
  // lives in its frame. The batch is shared, so it stays valid even after it has left partiler_.
  arkaPlandaBaslat(
      [](QPointer<DosyaTeklifleri> ben, std::shared_ptr<Parti> p, QString baslik, QString metin,
         QString ids) -> QCoro::Task<void> {
        auto goster = BildirimServisi::eylemliBildir(baslik, metin, u"teklif_toplu:"_s + ids,
                                                     {{u"teklif_toplu_kabul_"_s + ids, u"Kabul Et"_s},
                                                      {u"teklif_toplu_red_"_s + ids, u"Reddet"_s}});
        const std::optional<uint> id = co_await goster;
        if (!id)
          co_return;
        p->bildirim = id;
        if (!ben || p->cevaplandi) // answered before the notice was up
          BildirimServisi::geriCek(*id);
      }(this, p, baslik, metin, birlesik),
      u"DosyaTransfer"_s);
}

// Answers the batch a notification action belongs to and returns false when none matches, for
// instance after the batch was settled or pushed out. The whole batch gets the answer, not just
// the ids passed in.
bool DosyaTeklifleri::bildirimdenYanitla(const QStringList &ids, bool kabul, uint bildirimId) {
  for (const std::shared_ptr<Parti> &p : partiler_) {
    QStringList kendi;
    for (const DosyaTeklifi &t : std::as_const(p->teklifler))
      kendi << t.transferId;
    QStringList a = ids, b = kendi;
    a.sort();
    b.sort();
    // Either a non-zero notification id or the same set of ids identifies the batch; both lists
    // are sorted, so b,a matches a,b. The ids are needed when the notice's id has not been stored
    // yet or the action arrives with id 0. An empty list matches nothing.
    const bool ayni = (bildirimId != 0 && p->bildirim == bildirimId) || a == b;
    if (!ayni || ids.isEmpty())
      continue;
    if (!p->cevaplandi) {
      yaz(u"DosyaTransfer: teklif bildirimden yanıtlandı (%1 öğe)."_s.arg(kendi.size()));
      // p refers to an element of partiler_, and partiyiYanitla erases that element. The copy
      // keeps the batch alive and the reference valid; the loop must not continue after the erase,
      // hence the return below.
      const std::shared_ptr<Parti> tut = p;
      partiyiYanitla(tut, kabul);
    }
    return true;
  }
  return false;
}

// A success needs a file path to be reported; without one nothing is shown. A failure with neither
// a path nor the alinan mark is passed over as well.
void DosyaTeklifleri::transferTamamlandi(const TransferTamamlandi &olay) {
  if (olay.basarili && olay.dosyaYolu) {
    const QString ad = QFileInfo(*olay.dosyaYolu).fileName();
    AktarimPaneli::olay(AppL10n::t(u"transfer_alindi_govde"_s, {{u"ad"_s, ad}}));
    arkadaysaBildir(AppL10n::t(u"transfer_alindi_baslik"_s), ad);
    return;
  }
  // A reception this device accepted that failed: shown with the offer's name.
  if (!olay.basarili && (olay.alinan || olay.dosyaYolu)) {
    const QString ad = olay.dosyaYolu ? QFileInfo(*olay.dosyaYolu).fileName() : olay.dosyaAdi;
    const QString hata = olay.hata ? *olay.hata : AppL10n::t(u"transfer_hata_bilinmiyor"_s);
    AktarimPaneli::olay(AppL10n::t(u"transfer_basarisiz"_s, {{u"ad"_s, ad}, {u"hata"_s, hata}}), true);
  }
}

void DosyaTeklifleri::topluOzetGeldi(const QString &ozet) {
  AktarimPaneli::olay(ozet);
  if (!BildirimServisi::basladiMi() || QApplication::activeWindow())
    return;
  QStringList hedefler(servis_.sonTopluHedefler().begin(), servis_.sonTopluHedefler().end());
  hedefler.sort();
  // The figures are read from the service now and passed by value, so they stay those of this
  // summary even if the name lookup takes a while and another bulk send ends meanwhile.
  arkaPlandaBaslat(topluBitisiniBildir(ozet, hedefler, servis_.sonTopluBayt(), servis_.sonTopluDosyalar()),
                   u"DosyaTransfer"_s);
}

QCoro::Task<void> DosyaTeklifleri::topluBitisiniBildir(QString ozet, QStringList hedefler, qint64 bayt,
                                                       QStringList dosyalar) {
  QPointer<DosyaTeklifleri> ben(this);
  QStringList adlar;
  // The title names the recipient only when there is exactly one. For several it uses just the
  // count, so their ids go through without a lookup.
  if (hedefler.size() == 1) {
    const QString &id = hedefler.first();
    // A name is looked up once per device and then served from hedefAdlari_. Without a
    // conversation service nothing is cached, and the short form of the id stands in below.
    if (!hedefAdlari_.contains(id)) {
      if (IletisimServisi *s = IletisimServisi::ornek()) {
        auto oku = s->esAdi(id);
        const QString ad = co_await std::move(oku);
        if (!ben)
          co_return;
        hedefAdlari_.insert(id, ad);
      }
    }
    adlar << hedefAdlari_.value(id, iletisim::kisaKimlik(id));
  } else {
    adlar = hedefler;
  }
  BildirimServisi::masaustuBildir(topluBaslik(adlar), topluGovde(ozet, bayt, dosyalar), QString());
}

QString DosyaTeklifleri::boyutMetniMb(qint64 bayt) {
  if (bayt >= 1'073'741'824)
    return QString::number(double(bayt) / 1073741824.0, 'f', 1) + u" GB"_s;
  // Kilobytes are rounded up, so a file of 1 byte shows as 1 KB and 1025 bytes as 2 KB, while 0
  // and negative values give 0 KB.
  if (bayt < 1'048'576)
    return QString::number((std::max<qint64>(bayt, 0) + 1023) / 1024) + u" KB"_s;
  return QString::number(double(bayt) / 1048576.0, 'f', 1) + u" MB"_s;
}

QString DosyaTeklifleri::topluBaslik(const QStringList &hedefAdlari) {
  if (hedefAdlari.isEmpty())
    return AppL10n::t(u"transfer_gonderildi_baslik"_s);
  if (hedefAdlari.size() == 1)
    return AppL10n::t(u"bildirim_gonderildi_kime"_s, {{u"ad"_s, hedefAdlari.first()}});
  return AppL10n::t(u"bildirim_gonderildi_n"_s, {{u"n"_s, QString::number(hedefAdlari.size())}});
}

QString DosyaTeklifleri::topluGovde(const QString &ozet, qint64 toplamBayt, const QStringList &dosyalar) {
  QString g = ozet;
  if (toplamBayt >= 1)
    g += u" · "_s + boyutMetniMb(toplamBayt);
  // At most three names are listed and the rest is counted: five files a to e give "a, b, c +2" on
  // the second line.
  if (!dosyalar.isEmpty()) {
    QStringList adlar;
    for (const QString &d : dosyalar.mid(0, 3))
      adlar << QFileInfo(d).fileName();
    g += u'\n' + adlar.join(u", "_s);
    if (dosyalar.size() > 3)
      g += u" +"_s + QString::number(dosyalar.size() - 3);
  }
  return g;
}

void DosyaTeklifleri::arkadaysaBildir(const QString &baslik, const QString &govde) {
  // The panel shows it while a window of ours is active.
  if (BildirimServisi::basladiMi() && !QApplication::activeWindow())
    BildirimServisi::masaustuBildir(baslik, govde, QString());
}

void DosyaTeklifleri::ilerlemeBildirimleriBaslat() {
  abonelikler_.push_back(servis_.topluDurum().dinle(this, [](const std::optional<TopluGonderimDurumu> &d) {
    // Failed files count as done, so the count can reach the total. With 3 sent and 1 failed of
    // 10, tamam is 4; 50 of 200 bytes sent give a ratio of 0.25. The ratio stays empty when the
    // total size is 0, which also avoids a division by zero.
    const qint64 tamam = d ? d->tamamlanan + d->hatali : 0;
    const qint64 toplam = d ? d->toplam : 0;
    const std::optional<double> oran =
        d && d->toplamBayt > 0 ? std::optional<double>(double(d->gonderilenBayt) / double(d->toplamBayt)) : std::nullopt;
    // An empty state arrives as !d being true with no ratio and both counts 0.
    AktarimKuyrugu::ornek.topluGonderimGuncelle(oran, !d, tamam, toplam);
  }));
  // No progress notifications on the desktop: the queue and the panel show progress.
}

void dosyaAktarimServisleriniBaslat() {
  if (internetDosyaTransfer == nullptr) {
    birKezYaz(u"Baslangic: internet dosya aktarımı yok → atlandı."_s);
    return;
  }
  internetDosyaTransferiBaslat();
  // The delivery hook is installed only if none is set, so a second call or a hook set earlier
  // leaves the existing one in place.
  BekleyenGonderimServisi &b = BekleyenGonderimServisi::instance();
  if (b.teslimEt)
    return;
  // The service pointer is read at delivery time instead of being captured, because the hook stays
  // installed and the service may be gone by then; in that case the delivery fails with an
  // exception.
  b.teslimEt = [](QStringList dosyalar,
                  QString cihazId) -> QCoro::Task<QList<BekleyenGonderimServisi::DosyaTeslimi>> {
    QList<BekleyenGonderimServisi::DosyaTeslimi> l;
    if (!internetDosyaTransfer)
      throw std::runtime_error("dosya aktarım servisi yok");
    auto g = internetDosyaTransfer->topluGonder(dosyalar, cihazId);
    const QList<DosyaGonderimi> sonuc = co_await std::move(g);
    // Only sent and refused keep their meaning; every other outcome is reported as a failure.
    for (const DosyaGonderimi &d : sonuc)
      l.append({d.dosya, d.sonuc == DosyaGonderimSonucu::gonderildi   ? BekleyenGonderimServisi::TeslimSonucu::gonderildi
                         : d.sonuc == DosyaGonderimSonucu::reddedildi ? BekleyenGonderimServisi::TeslimSonucu::reddedildi
                                                                      : BekleyenGonderimServisi::TeslimSonucu::basarisiz});
    co_return l;
  };
}

} // namespace kavilo
