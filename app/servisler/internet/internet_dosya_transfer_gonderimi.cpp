// The sending side of InternetDosyaTransferServisi: offering one file, streaming it on
// its channel, and the batches (waves of offers, their progress and summary).

#include "servisler/internet/internet_dosya_transfer_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "indeks/dosya_turleri.h"
#include "l10n/app_l10n.h"
#include "servisler/internet/internet_dosya_transfer_ic.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kavilo {

using namespace dosya_transfer;

namespace {

// The preview of an offered image: the longer side 96 pixels, EXIF orientation applied,
// JPEG at quality 55, Base64. Runs on a worker; empty on any failure.
QString onizlemeUret(const QString &yol) {
  // Lets the reader decode straight to the small size where the format allows it, instead of
  // holding the full picture in memory first.
  QImageReader r(yol);
  r.setAutoTransform(true);
  const QSize boyut = r.size();
  if (boyut.isValid() && boyut.width() > 0 && boyut.height() > 0) {
    // The other side keeps the proportion: 4000x3000 gives 96x72 and 3000x4000 gives 72x96. A very
    // long strip such as 5000x10 would round to 0, hence the minimum of 1.
    QSize hedef = boyut.width() < boyut.height() ? QSize(qMax(1, boyut.width() * 96 / boyut.height()), 96)
                                                 : QSize(96, qMax(1, boyut.height() * 96 / boyut.width()));
    // The orientation may swap the sides after scaling; the reader scales the stored
    // image, so the stored sides decide.
    r.setScaledSize(hedef);
  }
  QImage g = r.read();
  if (g.isNull())
    return {};
  // Catches images whose size was not known before decoding and which were therefore read at full
  // size.
  if (qMax(g.width(), g.height()) != 96)
    g = g.width() < g.height() ? g.scaledToHeight(96, Qt::SmoothTransformation)
                               : g.scaledToWidth(96, Qt::SmoothTransformation);
  QByteArray jpeg;
  QBuffer b(&jpeg);
  b.open(QIODevice::WriteOnly);
  if (!g.save(&b, "JPEG", 55))
    return {};
  return QString::fromLatin1(jpeg.toBase64());
}

// Reads up to `n` bytes at `konum`; a null array on error.
QByteArray oku(int fd, qint64 konum, qint64 n) {
  QByteArray b(n, Qt::Uninitialized);
  qint64 okunan = 0;
  // pread may return less than asked, so it is repeated until `n` bytes are there or the file
  // ends. It takes its own offset, so reads sharing the descriptor do not move each other's
  // position.
  while (okunan < n) {
    const ssize_t r = ::pread(fd, b.data() + okunan, size_t(n - okunan), off_t(konum + okunan));
    if (r < 0) {
      if (errno == EINTR)
        continue;
      return {};
    }
    // The end of the file is no error here: the shorter array goes back and the caller judges it.
    if (r == 0)
      break;
    okunan += r;
  }
  b.truncate(okunan);
  if (b.isNull())
    b = QByteArray(""); // empty, not null: the end of the file
  return b;
}

// A refusal is recognised only by this exact error text. If the wording changes where the refusal
// is recorded, a declined file is reported as failed.
DosyaGonderimSonucu sonucOku(const TransferTamamlandi &t) {
  if (t.basarili)
    return DosyaGonderimSonucu::gonderildi;
  return t.hata.value_or(QString()) == u"Karşı taraf reddetti"_s ? DosyaGonderimSonucu::reddedildi
                                                                 : DosyaGonderimSonucu::basarisiz;
}

} // namespace

// ---- Sending ----

QCoro::Task<std::optional<QString>> InternetDosyaTransferServisi::dosyaGonder(QString dosya, QString cihazId,
                                                                             std::optional<QJsonObject> ek,
                                                                             std::optional<QString> ad) {
  // An id is returned only when the offer was handed to signalling. The outcome of the transfer
  // comes later, through its completion.
  const QFileInfo fi(dosya);
  if (!fi.isFile() || !fi.isReadable()) {
    qInfo().noquote() << u"DosyaTransfer: dosya okunamıyor, gönderilmedi: "_s + dosya;
    co_return std::nullopt;
  }
  if (b_.fabrika == nullptr || !b_.fabrika->kullanilabilirMi()) {
    birKezYaz(u"DosyaTransfer/webrtc"_s, u"DosyaTransfer: WebRTC yok → dosya gönderilemiyor."_s);
    co_return std::nullopt;
  }
  // Ids rise even when the clock stands still or is set back: at 5 ms the first is 5000, and a
  // second in the same millisecond is max(5000, 5001) = 5001.
  sonKimlikUs_ = qMax(saat().simdiMs() * 1000, sonKimlikUs_ + 1);
  const QString id = QString::number(sonKimlikUs_) + u'_' + cihazId;
  // The size is fixed here and is what the receiver is told. gonderimiAkit sends no more than this
  // if the file grows, and fails if it shrinks.
  const qint64 boyut = fi.size();
  auto canli = canli_;
  auto iceGorevi = iceSunuculari();
  const WebrtcAyarlari ayarlar = co_await std::move(iceGorevi);
  if (!*canli)
    co_return std::nullopt;
  std::unique_ptr<WebrtcBaglantisi> pc = b_.fabrika->yap(ayarlar);
  if (!pc) {
    yaz(id, u"bağlantı oluşturulamadı."_s);
    co_return std::nullopt;
  }
  Transfer *t = baglantiKur(id, std::move(pc));
  t->gonderen = true;
  t->karsi = cihazId;
  t->yol = fi.absoluteFilePath();
  t->dosyaAdi = ad.value_or(fi.fileName());
  t->toplam = boyut;
  const quint64 nesil = t->nesil;
  // The channel is opened before the offer is made, because the offer describes a data channel
  // only if one exists by then.
  kanalBagla(id, t->pc->kanalAc(u"dosya"_s));
  auto bu = [this, id, nesil]() -> Transfer * {
    auto i = transferler_.find(id);
    return i == transferler_.end() || i->second->nesil != nesil ? nullptr : i->second.get();
  };
  auto teklifGorevi = t->pc->teklifOlustur();
  const std::optional<WebrtcTanim> tanim = co_await std::move(teklifGorevi);
  if (!*canli || !bu())
    co_return std::nullopt;
  if (!tanim) {
    basarisiz(id, u"Teklif oluşturulamadı"_s);
    co_return std::nullopt;
  }
  QString onizleme;
  // The preview is an extra: for other kinds of file, for images above the limit, or when it
  // cannot be made, the offer goes out without it.
  if (DosyaTurleri::turBul(t->yol).value_or(QString()) == u"resim"_s && boyut <= kOnizlemeSiniri) {
    const QString yol = t->yol;
    auto uret = isciyeVer([yol] { return onizlemeUret(yol); });
    onizleme = co_await std::move(uret);
    // bu() finding the same `nesil` means the entry was not replaced during the wait, so `t` may
    // still be used below.
    if (!*canli || !bu())
      co_return std::nullopt;
  }
  QJsonObject v{{u"asama"_s, u"teklif"_s}, {u"transferId"_s, id},        {u"sdp"_s, tanim->sdp},
                {u"sdpType"_s, tanim->tip},  {u"dosyaAdi"_s, t->dosyaAdi}, {u"boyut"_s, boyut}};
  if (!onizleme.isEmpty())
    v.insert(u"onizleme"_s, onizleme);
  if (ek)
    v.insert(u"ek"_s, *ek);
  sinyalGonder(cihazId, v);
  // From here the receiver has kTeklifOmruMs to answer before the transfer fails.
  izle(id, kTeklifOmruMs, u"Karşı taraf yanıt vermedi"_s);
  co_return id;
}

QCoro::Task<bool> InternetDosyaTransferServisi::akisYeriAl(QString hedef) {
  // At most kAkan streams run to one target; the reference is not used after the wait, when the
  // entry may be gone.
  int &n = akanlar_[hedef];
  if (n < kAkan) {
    ++n;
    co_return true;
  }
  // A stream that finds no place joins the end of the target's queue. It does not raise the count
  // when it wakes, since it takes over a place that is already counted.
  auto b = std::make_shared<TekSeferlikBitis>();
  akisSirasi_[hedef].push_back(b);
  auto canli = canli_;
  co_await b->bekle();
  co_return *canli;
}

void InternetDosyaTransferServisi::akisYeriBirak(const QString &hedef) {
  auto s = akisSirasi_.find(hedef);
  // With someone waiting, the place changes hands and the count stays as it is. Only with an empty
  // queue does the count fall, and the entry goes at zero.
  if (s != akisSirasi_.end() && !s->second.empty()) {
    auto b = s->second.front();
    s->second.pop_front();
    b->tamamla(); // the place passes on
    return;
  }
  auto i = akanlar_.find(hedef);
  if (i != akanlar_.end() && --i->second <= 0)
    akanlar_.erase(i);
}

void InternetDosyaTransferServisi::ilerlemeYayinla(Transfer &t, bool son) {
  const qint64 simdi = saat().monotonMs();
  // At most one report per 250 ms and transfer, except the last. A skipped report loses nothing,
  // as each carries the running total. A negative time means none was sent yet.
  if (!son && t.sonIlerlemeMs >= 0 && simdi - t.sonIlerlemeMs < 250)
    return;
  t.sonIlerlemeMs = simdi;
  ilerlemeler_.yayinla(TransferIlerleme{t.id, t.aktarilan, t.toplam > 0 ? t.toplam : t.aktarilan});
}

QCoro::Task<void> InternetDosyaTransferServisi::gonderimiAkit(QString anahtar) {
  auto canli = canli_;
  auto i = transferler_.find(anahtar);
  if (i == transferler_.end())
    co_return;
  const quint64 nesil = i->second->nesil;
  auto bu = [this, anahtar, nesil]() -> Transfer * {
    auto j = transferler_.find(anahtar);
    return j == transferler_.end() || j->second->nesil != nesil ? nullptr : j->second.get();
  };
  // The stream's place is taken here and given back by the clean-up.
  const QString hedef = i->second->karsi;
  auto yer = akisYeriAl(hedef);
  const bool aldi = co_await std::move(yer);
  if (!*canli || !aldi)
    co_return;
  // The transfer may have ended while it queued. No Transfer holds the place in that case, so it
  // is given back by hand; once `yerAldi` is set, the clean-up does it.
  Transfer *t = bu();
  if (!t) {
    akisYeriBirak(hedef);
    co_return;
  }
  t->yerAldi = true;
  const QString id = t->id;
  const int ham = ::open(QFile::encodeName(t->yol).constData(), O_RDONLY | O_CLOEXEC);
  if (ham < 0) {
    basarisiz(anahtar, u"Dosya açılamadı"_s);
    co_return;
  }
  // Closed once the last read that holds it is done.
  const std::shared_ptr<int> fd(new int(ham), [](int *p) {
    ::close(*p);
    delete p;
  });
  const qint64 toplam = t->toplam;
  const qint64 bas = saat().monotonMs();
  constexpr qint64 okumaBayt = 1LL << 20;
  qint64 konum = 0;
  int mesajNo = 0;
  // Reading runs one block ahead: while a block is being sent, the next is already being read on
  // another thread.
  QFuture<QByteArray> sonraki = QtConcurrent::run([fd, n = qMin(okumaBayt, toplam)] { return oku(*fd, 0, n); });
  QString hata;
  while (konum < toplam && hata.isEmpty()) {
    QFuture<QByteArray> bu_ = sonraki;
    co_await bu_;
    const QByteArray parca = bu_.result();
    if (!*canli)
      co_return;
    if (!(t = bu()))
      co_return;
    // A null array is a read error. An empty one means the file ended before the offered size, as
    // only a range inside that size is requested.
    if (parca.isNull() || parca.isEmpty()) {
      hata = parca.isNull() ? u"Dosya okunamadı"_s : u"Dosya okunurken kısaldı"_s;
      break;
    }
    // Advances by what was really read, so a short read leaves no gap. A file of 2,500,000 bytes
    // is read as 1,048,576, 1,048,576 and 402,848.
    konum += parca.size();
    if (konum < toplam)
      sonraki = QtConcurrent::run([fd, konum, n = qMin(okumaBayt, toplam - konum)] { return oku(*fd, konum, n); });
    for (qsizetype ofs = 0; ofs < parca.size() && hata.isEmpty(); ofs += kMesajBayt) {
      // The channel can disappear during a wait, so it is taken anew for each message through a
      // pointer that turns null.
      QPointer<WebrtcVeriKanali> k = t->kanal;
      if (!k || k->durum() != WebrtcVeriKanali::Durum::acik) {
        hata = u"Kanal kapandı"_s;
        break;
      }
      const QByteArray m = parca.mid(ofs, kMesajBayt);
      if (!k->baytGonder(m)) {
        hata = u"Gönderilemedi"_s;
        break;
      }
      t->aktarilan += m.size();
      ilerlemeYayinla(*t, t->aktarilan >= toplam);
      // The queue is looked at after every eighth message. Above kTamponUst the sending pauses
      // until it falls to kTamponAlt; two different marks keep it from stopping and starting at
      // each message.
      if (++mesajNo % 8 != 0 || k->tamponMiktari() <= kTamponUst)
        continue;
      const qint64 beklemeBas = saat().monotonMs();
      while (k && k->durum() == WebrtcVeriKanali::Durum::acik && k->tamponMiktari() > kTamponAlt) {
        co_await bekle(10);
        if (!*canli || !(t = bu()))
          co_return;
        // The limit applies to each pause on its own. The break leaves only this waiting loop;
        // `hata` then ends the two outer ones.
        if (saat().monotonMs() - beklemeBas > kDurgunlukMs) {
          hata = u"Alıcı veri almıyor (zaman aşımı)"_s;
          break;
        }
      }
    }
  }
  if (hata.isEmpty()) {
    const qint64 ms = qMax<qint64>(1, saat().monotonMs() - bas);
    yaz(id, u"kuyruğa basma bitti, %1 KB, %2 ms (%3 MB/sn, tampon boşalması dahil değil)."_s.arg(toplam / 1024)
                .arg(ms)
                .arg(double(toplam) / 1048576.0 / (double(ms) / 1000.0), 0, 'f', 2));
    // An empty file never enters the loop above, so its single progress report is made here.
    if (toplam == 0)
      ilerlemeYayinla(*t, true);
    // The queue drains (the library reports it once empty), then the end mark; the
    // channel is ordered, so a drain that is not reported in time holds nothing back.
    // The receiver answers once the file is in place.
    QPointer<WebrtcVeriKanali> k = t->kanal;
    if (k)
      k->tamponEsigiAyarla(0);
    const qint64 bosalmaBas = saat().monotonMs();
    while (k && k->durum() == WebrtcVeriKanali::Durum::acik && k->tamponMiktari() > 0 &&
           saat().monotonMs() - bosalmaBas < kBosalmaMs) {
      co_await bekle(20);
      if (!*canli || !(t = bu()))
        co_return;
    }
    // A channel that closed during the last pause or the draining is caught here, so a cut stream
    // is not marked as ended.
    if (!k || k->durum() != WebrtcVeriKanali::Durum::acik || !k->metinGonder("__EOF__"))
      hata = u"Kanal kapandı"_s;
    else
      t->eofGonderildi = true;
  }
  if (!hata.isEmpty()) {
    yaz(id, u"gönderim hatası: "_s + hata);
    basarisiz(anahtar, hata);
    co_return;
  }
  // The confirmation is held by its own pointer, since the transfer may be erased during the wait.
  // True means confirmed, false that the connection closed first, and none that kOnayMs ran out.
  TekSeferlikYanitPtr<bool> onay = t->onay;
  auto bekleme = onay->bekle(kOnayMs);
  const std::optional<bool> geldi = co_await std::move(bekleme);
  if (!*canli || !(t = bu()))
    co_return;
  if (geldi && !*geldi) {
    basarisiz(anahtar, u"Alıcı onaylamadan bağlantı kapandı"_s);
    co_return;
  }
  // Every byte and the end mark were handed to the channel, so silence alone does not make it a
  // failure.
  if (!geldi)
    yaz(id, u"alıcı onayı zaman aşımına uğradı, yine de tamamlandı sayılıyor."_s);
  if (b_.transferBildir)
    b_.transferBildir(toplam, u"gonderilen"_s);
  if (b_.erisimLogla)
    b_.erisimLogla(toplam, id.mid(id.lastIndexOf(u'_') + 1), t->dosyaAdi, true, t->yol);
  TransferTamamlandi son;
  son.transferId = id;
  son.basarili = true;
  bitir(anahtar, std::move(son));
}

// ---- Batches ----

QCoro::Task<bool> InternetDosyaTransferServisi::topluGonderimBaslat(QStringList dosyalar, QString cihazId) {
  if (dosyalar.isEmpty())
    co_return false;
  // An installed hook takes the place of the whole batch, and its answer is passed on.
  if (topluGonderimKancasi) {
    auto k = topluGonderimKancasi(dosyalar, cihazId);
    co_return co_await std::move(k);
  }
  // Returns once the first wave is offered; the batch goes on.
  auto ilk = std::make_shared<TekSeferlikBitis>();
  // The lambda takes everything as parameters and captures nothing: the closure is gone after this
  // statement, while the parameters live on in the coroutine's frame.
  arkaPlandaBaslat(
      [](InternetDosyaTransferServisi *s, QStringList d, QString c,
         std::shared_ptr<TekSeferlikBitis> i) -> QCoro::Task<void> {
        auto g = s->topluGonderGercek(std::move(d), std::move(c), i);
        co_await std::move(g);
        // Wakes the caller also when the batch ended before its first wave was through; otherwise
        // it would wait for good.
        i->tamamla();
      }(this, dosyalar, cihazId, ilk),
      u"DosyaTransfer"_s);
  co_await ilk->bekle();
  co_return true;
}

QCoro::Task<QList<DosyaGonderimi>> InternetDosyaTransferServisi::topluGonder(QStringList dosyalar, QString cihazId) {
  if (topluGonderimKancasi && !dosyalar.isEmpty()) {
    auto k = topluGonderimKancasi(dosyalar, cihazId);
    const bool teklifEdildi = co_await std::move(k);
    QList<DosyaGonderimi> sonuc;
    // The hook gives one answer for the whole list, so every file receives the same result.
    for (const QString &d : dosyalar)
      sonuc.append({d, teklifEdildi ? DosyaGonderimSonucu::gonderildi : DosyaGonderimSonucu::basarisiz});
    co_return sonuc;
  }
  // Unlike topluGonderimBaslat, this waits until every file has ended, and needs no signal for the
  // first wave.
  auto g = topluGonderGercek(std::move(dosyalar), std::move(cihazId), nullptr);
  co_return co_await std::move(g);
}

// Offers the files in waves of kDalga; the next wave starts only when each transfer of the current
// one has ended. The results keep the order of `dosyalar`.
QCoro::Task<QList<DosyaGonderimi>>
InternetDosyaTransferServisi::topluGonderGercek(QStringList dosyalar, QString cihazId,
                                                std::shared_ptr<TekSeferlikBitis> ilkDalga) {
  QList<DosyaGonderimi> sonuc;
  if (dosyalar.isEmpty())
    co_return sonuc;
  qint64 toplamBayt = 0;
  for (const QString &d : dosyalar) {
    toplamBayt += qMax<qint64>(0, QFileInfo(d).size());
    topluDosyaAdlari_ << QFileInfo(d).fileName();
  }
  TopluGonderimDurumu d;
  // The counters start afresh only when no batch is running, that is with no live transfer and no
  // file still to be offered. Otherwise the files join it: 2 added to a running 3 show as 5.
  if (!topluDurum_.deger() || (topluTransferler_.isEmpty() && topluSunulacak_ == 0)) {
    topluTransferler_.clear();
    topluGonderilenler_.clear();
    topluBasarili_ = topluHatali_ = 0;
    yanitlananlar_.clear();
    d.onayBekleniyor = true;
    d.dosyaAdi = QFileInfo(dosyalar.first()).fileName();
  } else {
    d = *topluDurum_.deger();
  }
  d.toplam += dosyalar.size();
  d.toplamBayt += toplamBayt;
  d.hedefler.insert(cihazId);
  topluDurum_.ayarla(d);
  // Counts the files not yet offered. It is raised before the first wait, so that the batch is not
  // closed when its early transfers end while later files are still to come.
  topluSunulacak_ += int(dosyalar.size());
  auto canli = canli_;
  for (qsizetype bas = 0; bas < dosyalar.size(); bas += kDalga) {
    std::vector<std::pair<qsizetype, QString>> dalga;
    for (qsizetype i = bas; i < qMin<qsizetype>(dosyalar.size(), bas + kDalga); ++i) {
      // Each file starts as failed, which keeps the position in `sonuc` equal to its index in
      // `dosyalar`; a file that is never offered simply stays so.
      sonuc.append({dosyalar[i], DosyaGonderimSonucu::basarisiz});
      auto g = dosyaGonder(dosyalar[i], cihazId);
      const std::optional<QString> id = co_await std::move(g);
      if (!*canli)
        co_return sonuc;
      --topluSunulacak_;
      // An id is not enough: the transfer may have ended already, and then no completion would
      // come to wake a waiter.
      if (!id || !transferler_.count(*id)) {
        // Not offered: a failure of the batch, and the loop goes on.
        ++topluHatali_;
        if (topluDurum_.deger()) {
          TopluGonderimDurumu h = *topluDurum_.deger();
          h.hatali = topluHatali_;
          topluDurum_.ayarla(h);
        }
        continue;
      }
      // Alive now: its end finds the waiter.
      bitisler_[*id] = std::make_shared<TekSeferlikBitis>();
      topluTransferler_.insert(*id);
      dalga.emplace_back(i, *id);
    }
    if (ilkDalga)
      ilkDalga->tamamla();
    // When not one file could be offered, no completion arrives to close the batch, so it is
    // closed here.
    if (topluTransferler_.isEmpty() && topluSunulacak_ == 0 && topluDurum_.deger())
      topluBitir();
    for (const auto &[sira, id] : dalga) {
      // No waiter means the transfer has already ended, and its result is looked up directly.
      if (auto b = bitisler_.find(id); b != bitisler_.end()) {
        const std::shared_ptr<TekSeferlikBitis> bitis = b->second;
        co_await bitis->bekle();
        if (!*canli)
          co_return sonuc;
      }
      auto s = sonuclar_.find(id);
      // Without a stored result the file keeps its initial failure. A result that is found is
      // removed once it has been read.
      if (s == sonuclar_.end())
        continue;
      sonuc[sira].sonuc = sonucOku(s->second);
      sonuclar_.erase(s);
    }
  }
  co_return sonuc;
}

void InternetDosyaTransferServisi::gonderimiIzle(const QString &transferId, qint64 boyut, const QString &dosyaAdi,
                                                const QString &cihazId) {
  if (!dosyaAdi.isEmpty())
    topluDosyaAdlari_ << dosyaAdi;
  TopluGonderimDurumu d;
  // The same test for a running batch as in topluGonderGercek. The transfer followed here already
  // has its id, so topluSunulacak_ is left alone.
  if (!topluDurum_.deger() || (topluTransferler_.isEmpty() && topluSunulacak_ == 0)) {
    topluTransferler_.clear();
    topluGonderilenler_.clear();
    topluBasarili_ = topluHatali_ = 0;
    yanitlananlar_.clear();
    d.toplam = 1;
    d.toplamBayt = boyut;
    if (!cihazId.isEmpty())
      d.hedefler.insert(cihazId);
    d.dosyaAdi = dosyaAdi;
  } else {
    d = *topluDurum_.deger();
    d.toplam += 1;
    d.toplamBayt += boyut;
    if (!cihazId.isEmpty())
      d.hedefler.insert(cihazId);
    if (!dosyaAdi.isEmpty())
      d.dosyaAdi = dosyaAdi;
  }
  d.onayBekleniyor = false;
  topluDurum_.ayarla(d);
  topluTransferler_.insert(transferId);
}

void InternetDosyaTransferServisi::topluIlerleme(const TransferIlerleme &i) {
  if (!topluTransferler_.contains(i.transferId) || !topluDurum_.deger())
    return;
  // Each report holds the transfer's total so far, so it replaces the earlier one before summing:
  // 100, then 300 for one file and 50 for another make 350. Ended transfers stay in the sum until
  // the batch closes.
  topluGonderilenler_[i.transferId] = i.aktarilan;
  qint64 toplam = 0;
  for (const auto &[k, v] : topluGonderilenler_)
    toplam += v;
  TopluGonderimDurumu d = *topluDurum_.deger();
  d.gonderilenBayt = toplam;
  topluDurum_.ayarla(d);
}

void InternetDosyaTransferServisi::topluTamamlandi(const TransferTamamlandi &t) {
  // Receptions are left out, and removing the id lets each transfer count once even if its
  // completion came twice.
  if (t.dosyaYolu || t.alinan || !topluTransferler_.remove(t.transferId))
    return;
  if (t.basarili)
    ++topluBasarili_;
  else
    ++topluHatali_;
  if (topluDurum_.deger()) {
    TopluGonderimDurumu d = *topluDurum_.deger();
    d.tamamlanan = topluBasarili_;
    d.hatali = topluHatali_;
    topluDurum_.ayarla(d);
  }
  // The batch closes when no transfer is live and no file is left to offer; a pause between two
  // waves does not close it.
  if (topluTransferler_.isEmpty() && topluSunulacak_ == 0)
    topluBitir();
}

void InternetDosyaTransferServisi::topluBitir() {
  const qint64 a = topluBasarili_, c = topluHatali_;
  // `b` is the number of files that ended: 3 sent and 1 failed give a = 3, b = 4, c = 1.
  const QString ozet = c > 0 ? AppL10n::t(u"transfer_gonderildi_hata"_s, {{u"a"_s, QString::number(a)},
                                                                           {u"b"_s, QString::number(a + c)},
                                                                           {u"c"_s, QString::number(c)}})
                             : AppL10n::t(u"transfer_gonderildi"_s, {{u"n"_s, QString::number(a)}});
  // This is a reference into the live state, so the targets and the size are copied out before
  // that state is cleared below.
  const auto &d = topluDurum_.deger();
  sonTopluHedefler_ = d ? d->hedefler : QSet<QString>();
  sonTopluBayt_ = d ? d->toplamBayt : 0;
  sonTopluDosyalar_ = topluDosyaAdlari_;
  topluDosyaAdlari_.clear();
  // Published after the sonToplu fields are filled, so a listener to the summary can already read
  // the targets, size and names of the batch it describes.
  topluOzetler_.yayinla(ozet);
  topluDurum_.ayarla(std::nullopt);
  topluBasarili_ = topluHatali_ = 0;
  topluGonderilenler_.clear();
  yanitlananlar_.clear();
}

} // namespace kavilo
