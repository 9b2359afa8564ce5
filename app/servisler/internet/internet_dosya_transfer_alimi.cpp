// The receiving side of InternetDosyaTransferServisi: the target folder, accepting and
// declining an offer, writing the pieces to the hidden temporary and putting the
// complete file in place.

#include "servisler/internet/internet_dosya_transfer_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/yedek_klasor_adlari.h"
#include "platform/yazmadan_tasima.h"
#include "servisler/internet/internet_dosya_transfer_ic.h"
#include "servisler/lan/lan_dosya_indirme.h"
#include "servisler/senkron/senkron_hedef_servisi.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kavilo {

using namespace dosya_transfer;

namespace {

// Runs `f` on the pool that also takes the writes of baytGeldi, so a job given here after them is
// queued behind them. The caller waits without blocking its thread.
template <typename F>
auto havuzda(F f) -> QCoro::Task<std::invoke_result_t<F>> {
  QFuture<std::invoke_result_t<F>> g = QtConcurrent::run(&yaziHavuzu(), std::move(f));
  co_return co_await g;
}

// Creates the hidden temporary of a reception in `klasor` for `ad` (O_EXCL, 0644); the
// path, or the reason after "!".
QString geciciOlustur(const QString &klasor, const QString &ad) {
  // mkpath also succeeds when the folder already exists, so later receptions into the same folder
  // pass this step.
  if (!QDir().mkpath(klasor))
    return u"!klasör oluşturulamadı: "_s + klasor;
  // A name already taken moves on to the next candidate, at most 100 of them.
  for (int n = 1; n <= 100; ++n) {
    const QString gecici = indirmeGeciciYolu(klasor + u'/' + bosAdAdayi(ad, n));
    // O_EXCL makes the test and the creation one step: two receptions of the same name cannot end
    // up sharing one temporary.
    const int fd = ::open(QFile::encodeName(gecici).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW,
                          0644);
    // The umask cuts the mode given to open (with 077 the file would be 0600), so fchmod sets 0644
    // exactly. Only the path is returned; the writer opens the file again by that path.
    if (fd >= 0) {
      ::fchmod(fd, 0644);
      ::close(fd);
      return gecici;
    }
    // Only a taken name is worth another try; any other error ends the search with its reason.
    if (errno != EEXIST)
      return u"!geçici dosya açılamadı: "_s + QString::fromLocal8Bit(std::strerror(errno));
  }
  return u"!geçici dosya adı bulunamadı"_s;
}

// Puts a complete temporary in place: its length must be `boyut`; synced, then renamed
// onto the first free name for `ad` in `klasor` without ever replacing a file (the next
// name when one appeared meanwhile). The final path, or the reason after "!".
QString yerineKoy(const QString &gecici, const QString &klasor, const QString &ad, qint64 boyut) {
  const QByteArray g = QFile::encodeName(gecici);
  const int fd = ::open(g.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return u"!geçici dosya yok"_s;
  struct stat st {};
  // The checks stop at the first that fails, so only a file of the right length is synced. Its
  // data reach the disk before the rename, so the final name does not appear ahead of the content.
  // A failure leaves the temporary where it is.
  const bool tamam = ::fstat(fd, &st) == 0 && st.st_size == boyut && ::fsync(fd) == 0;
  ::close(fd);
  if (!tamam)
    return u"!boyut tutmuyor ya da diske yazılamadı"_s;
  // cakismasizYol only proposes a name; another program can take it before the rename. That shows
  // as EEXIST below, and the next round asks for a fresh name.
  for (int deneme = 0; deneme < 10'000; ++deneme) {
    const std::optional<QString> hedef = kavilo::cakismasizYol(klasor, ad);
    if (!hedef)
      return u"!boş ad kalmadı"_s;
    const QByteArray h = QFile::encodeName(*hedef);
    int r = ::renameat2(AT_FDCWD, g.constData(), AT_FDCWD, h.constData(), RENAME_NOREPLACE);
    if (r != 0 && errno == EINVAL) {
      // A file system without the flag: a hard link never replaces either.
      r = ::link(g.constData(), h.constData());
      if (r == 0)
        ::unlink(g.constData());
    }
    if (r == 0) {
      // Syncing the folder makes the new directory entry durable too. A failure here is ignored,
      // because the file already has its final name.
      const int d = ::open(QFile::encodeName(klasor).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (d >= 0) {
        ::fsync(d);
        ::close(d);
      }
      return *hedef;
    }
    // errno comes from whichever call ran last, the rename or the link, so a name taken meanwhile
    // is noticed on both ways.
    if (errno != EEXIST)
      return u"!yeniden adlandırılamadı: "_s + QString::fromLocal8Bit(std::strerror(errno));
  }
  return u"!boş ad kalmadı"_s;
}

} // namespace

// ---- Receiving ----

QCoro::Task<QString> InternetDosyaTransferServisi::hedefKlasor(QString gonderen) {
  std::optional<Cihaz> satir;
  if (b_.cihazGetir) {
    auto g = b_.cihazGetir(gonderen);
    satir = co_await std::move(g);
  }
  // Without a device row the sender's id serves as the name.
  const QString ad = satir ? cihazGorunenAd(satir) : gonderen;
  const QString kok = b_.eslesmeKlasoru ? b_.eslesmeKlasoru() : QString();
  // The pairing folder comes first; when it is blank, or no folder can be worked out from it, the
  // incoming folder below is used.
  if (!kok.trimmed().isEmpty()) {
    HedefKlasorSecenekleri s;
    s.altKlasor = u"Paylaşılanlar"_s;
    const QString k = hedefKlasorHesapla(kok, ad, gonderen, s);
    if (!k.isEmpty())
      co_return k;
  }
  const QString gelen = b_.gelenKlasor ? b_.gelenKlasor() : gelenDosyaKlasoruYolu();
  // The name becomes a single folder level. An empty result or "." would mean the incoming folder
  // itself and ".." its parent, so these three are replaced by a fixed name.
  QString alt = klasorAdiTemizle(ad);
  if (alt.isEmpty() || alt == u"."_s || alt == u".."_s)
    alt = u"bilinmeyen-cihaz"_s;
  co_return gelen + u'/' + alt;
}

// Returns at once while kabulEt goes on in the background; a refusal there reaches the caller's
// side as a published completion, not as a return value.
void InternetDosyaTransferServisi::teklifiKabulEt(const QString &gonderen, const QString &transferId,
                                                 std::optional<QString> hedefKlasorYolu) {
  arkaPlandaBaslat(kabulEt(anahtarYap(gonderen, transferId), std::move(hedefKlasorYolu)), u"DosyaTransfer"_s);
}

// An offer that is no longer waiting is ignored, so declining twice sends a single "red".
void InternetDosyaTransferServisi::teklifiReddet(const QString &gonderen, const QString &transferId) {
  const QString anahtar = anahtarYap(gonderen, transferId);
  if (!teklifler_.count(anahtar))
    return;
  teklifSil(anahtar);
  yaz(transferId, u"teklif reddedildi."_s);
  sinyalGonder(gonderen, {{u"asama"_s, u"red"_s}, {u"transferId"_s, transferId}});
}

QCoro::Task<void> InternetDosyaTransferServisi::kabulEt(QString anahtar, std::optional<QString> hedefKlasorYolu) {
  const QString id = anahtarKimligi(anahtar);
  auto i = teklifler_.find(anahtar);
  if (i == teklifler_.end()) {
    yaz(id, u"teklifiKabulEt çağrıldı ama teklif bulunamadı."_s);
    co_return;
  }
  // The offer leaves the list before the first wait, so a second acceptance finds nothing and
  // cannot build a second connection for the same transfer.
  std::unique_ptr<Teklif> tk = std::move(i->second);
  teklifler_.erase(i);
  const DosyaTeklifi teklif = tk->teklif;
  const QString gonderen = teklif.gonderenCihazId;
  auto canli = canli_;
  // For failures before a Transfer exists: it tells the sender and publishes the failed completion
  // itself. Once baglantiKur has run, basarisiz is used instead.
  const auto reddet = [&](const QString &neden) {
    yaz(id, neden);
    sinyalGonder(gonderen, {{u"asama"_s, u"red"_s}, {u"transferId"_s, id}});
    TransferTamamlandi t;
    t.transferId = id;
    t.hata = neden;
    t.alinan = true;
    t.karsiCihazId = gonderen;
    t.dosyaAdi = teklif.dosyaAdi;
    tamamlananlar_.yayinla(t);
  };
  if (b_.fabrika == nullptr || !b_.fabrika->kullanilabilirMi()) {
    reddet(u"WebRTC yok"_s);
    co_return;
  }
  QString klasor;
  if (hedefKlasorYolu && !hedefKlasorYolu->isEmpty()) {
    klasor = *hedefKlasorYolu;
  } else {
    auto k = hedefKlasor(gonderen);
    klasor = co_await std::move(k);
  }
  // The offered name must stay directly inside the folder. With "/a/b", the name "../x" gives
  // "/a/x", whose parent "/a" differs, and "c/x" has the parent "/a/b/c": both are refused.
  // cleanPath also drops a trailing slash, which would spoil the comparison.
  klasor = QDir::cleanPath(klasor);
  const QString birlesik = QDir::cleanPath(klasor + u'/' + teklif.dosyaAdi);
  if (!QDir::isAbsolutePath(klasor) || QFileInfo(birlesik).path() != klasor) {
    reddet(u"Hedef klasörün dışı"_s);
    co_return;
  }
  const QString ad = teklif.dosyaAdi;
  auto olustur = isciyeVer([klasor, ad] { return geciciOlustur(klasor, ad); });
  const QString gecici = co_await std::move(olustur);
  // `canli` is a copy of the shared flag and can still be read when the service is gone; no member
  // may be touched then.
  if (!*canli)
    co_return;
  // The folder is absolute, so a real path begins with "/" and cannot be taken for a reason marked
  // with "!".
  if (gecici.startsWith(u'!')) {
    reddet(gecici.mid(1));
    co_return;
  }
  auto iceGorevi = iceSunuculari();
  const WebrtcAyarlari ayarlar = co_await std::move(iceGorevi);
  // The factory is asked only while the service lives. Either way of getting no connection removes
  // the temporary, but only a living service reports it.
  std::unique_ptr<WebrtcBaglantisi> pc = *canli ? b_.fabrika->yap(ayarlar) : nullptr;
  if (!pc) {
    IndirmeDosyasi::sil(gecici);
    if (*canli)
      reddet(u"Bağlantı oluşturulamadı"_s);
    co_return;
  }
  Transfer *t = baglantiKur(anahtar, std::move(pc));
  t->karsi = gonderen;
  t->dosyaAdi = ad;
  t->toplam = teklif.boyut;
  t->klasor = klasor;
  t->gecici = gecici;
  t->yazici = std::make_shared<IndirmeDosyasi>(gecici);
  t->adaylar = std::move(tk->adaylar);
  // Candidates that came since the offer left the waiting list were kept as early ones:
  // they belong to this connection.
  if (auto e = erkenAdaylar_.find(anahtar); e != erkenAdaylar_.end()) {
    // The limit per transfer holds here as well: candidates beyond kKimlikBasinaAday are dropped.
    for (auto &[ms, a] : e->second)
      if (int(t->adaylar.size()) < kKimlikBasinaAday)
        t->adaylar.push_back(std::move(a));
    erkenAdaylar_.erase(e);
  }
  // The key alone does not identify this connection, since the entry under it may be replaced;
  // `nesil` tells them apart.
  const quint64 nesil = t->nesil;
  // Connected before the remote description is applied, so that a channel opened by the sender is
  // not missed. Only the first one labelled "dosya" is kept; others are closed.
  connect(t->pc.get(), &WebrtcBaglantisi::kanalGeldi, this, [this, anahtar, nesil](WebrtcVeriKanali *k) {
    auto j = transferler_.find(anahtar);
    if (j == transferler_.end() || j->second->nesil != nesil || j->second->kanal || k->etiket() != u"dosya"_s) {
      k->kapat();
      return;
    }
    kanalBagla(anahtar, k);
  });
  // This limit covers the set-up; each piece that arrives calls izle again with the stall limit.
  izle(anahtar, kIzlemeMs, u"Bağlantı kurulamadı (zaman aşımı)"_s);
  // After every wait the entry is looked up again, because the transfer may have ended and the old
  // pointer with it.
  auto bu = [this, anahtar, nesil]() -> Transfer * {
    auto j = transferler_.find(anahtar);
    return j == transferler_.end() || j->second->nesil != nesil ? nullptr : j->second.get();
  };
  auto uygula = t->pc->uzakTanimAyarla(tk->tanim);
  const QString hata = co_await std::move(uygula);
  if (!*canli || !(t = bu()))
    co_return;
  if (!hata.isEmpty()) {
    sinyalGonder(gonderen, {{u"asama"_s, u"red"_s}, {u"transferId"_s, id}});
    basarisiz(anahtar, u"Teklif uygulanamadı: "_s + hata);
    co_return;
  }
  // Candidates can be added only once a remote description is set, so the flag and the collected
  // candidates follow it, and the answer comes last.
  t->uzakTanimVar = true;
  auto adaylar = adaylariUygula(anahtar);
  co_await std::move(adaylar);
  if (!*canli || !(t = bu()))
    co_return;
  auto yanitGorevi = t->pc->yanitOlustur();
  const std::optional<WebrtcTanim> yanit = co_await std::move(yanitGorevi);
  if (!*canli || !(t = bu()))
    co_return;
  if (!yanit) {
    sinyalGonder(gonderen, {{u"asama"_s, u"red"_s}, {u"transferId"_s, id}});
    basarisiz(anahtar, u"Yanıt oluşturulamadı"_s);
    co_return;
  }
  sinyalGonder(gonderen,
               {{u"asama"_s, u"yanit"_s}, {u"transferId"_s, id}, {u"sdp"_s, yanit->sdp}, {u"sdpType"_s, yanit->tip}});
}

void InternetDosyaTransferServisi::baytGeldi(const QString &anahtar, const QByteArray &veri) {
  auto i = transferler_.find(anahtar);
  if (i == transferler_.end())
    return;
  Transfer &t = *i->second;
  if (t.gonderen || t.eofGeldi || t.bitti)
    return;
  // Checked before anything is queued: with 100 bytes expected and 90 received, a piece of 10
  // passes and one of 11 ends the transfer.
  if (t.aktarilan + veri.size() > t.toplam) {
    basarisiz(anahtar, u"Beklenenden fazla veri"_s);
    return;
  }
  t.aktarilan += veri.size();
  // The job holds the writer and the error flag themselves, not the Transfer, which may be erased
  // before it runs. After the first failed write the later pieces are skipped, and alimiBitir
  // finds the flag.
  yaziHavuzu().start([d = t.yazici, h = t.yaziHatasi, veri] {
    if (!*h && !d->ekle(veri))
      *h = true;
  });
  // The piece that completes the file is reported regardless of the throttle, so the progress
  // reaches its total.
  ilerlemeYayinla(t, t.aktarilan >= t.toplam);
  izle(anahtar, kDurgunlukMs, u"Veri gelmedi (zaman aşımı)"_s);
}

QCoro::Task<void> InternetDosyaTransferServisi::alimiBitir(QString anahtar) {
  auto i = transferler_.find(anahtar);
  if (i == transferler_.end())
    co_return;
  Transfer *t = i->second.get();
  const quint64 nesil = t->nesil;
  // Set before the first wait: pieces that come while the file is being placed are dropped, as the
  // writer has been moved out of the transfer by then.
  t->eofGeldi = true;
  // Checking and syncing a large file may take longer than the stall limit, so the watch ends
  // here.
  if (t->izleme)
    t->izleme->durdur();
  // `aktarilan` counts bytes received, not bytes written; write errors are found by the flag
  // below. An empty file passes with 0 of 0.
  if (t->aktarilan != t->toplam) {
    basarisiz(anahtar, u"Eksik veri (%1/%2 bayt)"_s.arg(t->aktarilan).arg(t->toplam));
    co_return;
  }
  auto canli = canli_;
  // After every queued write: close, check, sync and put in place.
  std::shared_ptr<IndirmeDosyasi> yazici = std::move(t->yazici);
  auto hataVar = t->yaziHatasi;
  const QString gecici = t->gecici, klasor = t->klasor, ad = t->dosyaAdi;
  const qint64 boyut = t->toplam;
  auto koy = havuzda([yazici, hataVar, gecici, klasor, ad, boyut]() mutable -> QString {
    yazici.reset();
    // Read inside the job and not before it, so that a write still queued when the end mark came
    // counts too.
    if (*hataVar)
      return u"!diske yazılamadı"_s;
    return yerineKoy(gecici, klasor, ad, boyut);
  });
  const QString sonuc = co_await std::move(koy);
  if (!*canli)
    co_return;
  auto j = transferler_.find(anahtar);
  if (j == transferler_.end() || j->second->nesil != nesil) {
    // Failed meanwhile: a file put in place stays (it is whole), nothing else is done.
    co_return;
  }
  t = j->second.get();
  if (sonuc.startsWith(u'!')) {
    basarisiz(anahtar, sonuc.mid(1));
    co_return;
  }
  t->yerinde = true;
  const QString id = t->id, gonderen = t->karsi;
  yaz(id, u"alım tamamlandı (%1 bayt) → %2"_s.arg(boyut).arg(sonuc));
  // Sent before the import and the database work, so these do not use up the time the sender waits
  // for its confirmation.
  if (t->kanal)
    t->kanal->metinGonder("__EOF_ACK__");
  // The import is an extra step: the package is still logged and recorded below like any other
  // file.
  if (sonuc.endsWith(u".kvmask"_s, Qt::CaseInsensitive)) {
    if (b_.maskeIceAktar) {
      auto m = b_.maskeIceAktar(sonuc);
      co_await std::move(m);
    } else {
      birKezYaz(u"DosyaTransfer/maske"_s, u"DosyaTransfer: maske servisi yok → maske paketi içe aktarılmadı."_s);
    }
  }
  std::optional<QString> thumb;
  if (b_.erisimLogla)
    b_.erisimLogla(boyut, gonderen, QFileInfo(sonuc).fileName(), false, sonuc);
  if (b_.transferBildir)
    b_.transferBildir(boyut, u"alinan"_s);
  // The file is already in place, so a failure to record it is only logged and the transfer still
  // counts as successful.
  if (b_.alinanKaydet) {
    try {
      auto k = b_.alinanKaydet(sonuc, gonderen);
      thumb = co_await std::move(k);
      yaz(id, u"alınan öğe DB'ye kaydedildi (kaynak: %1)."_s.arg(gonderen));
    } catch (const std::exception &e) {
      yaz(id, u"alınan öğeyi DB'ye kaydetme hatası: "_s + QString::fromUtf8(e.what()));
    }
  }
  if (!*canli)
    co_return;
  // topluTamamlandi passes over a completion that carries `dosyaYolu`, so a reception does not
  // count in a batch of sends.
  TransferTamamlandi son;
  son.transferId = id;
  son.basarili = true;
  son.dosyaYolu = sonuc;
  if (thumb && !thumb->isEmpty())
    son.thumbnailYolu = thumb;
  bitir(anahtar, std::move(son));
}

} // namespace kavilo
