// The relayed signals of InternetDosyaTransferServisi: "teklif", "yanit", "aday" and
// "red", the checks of an incoming offer and the candidates that came early.

#include "servisler/internet/internet_dosya_transfer_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "servisler/aktarim_olaylari.h"
#include "servisler/internet/internet_dosya_transfer_ic.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kavilo {

using namespace dosya_transfer;

namespace {

// Turns one JSON candidate into a WebrtcAday, or nothing when the value is unusable. Callers
// dereference the result of a second read without a check, so this must stay free of side effects
// and give the same answer for the same object.
std::optional<WebrtcAday> adayOku(const QJsonValue &v) {
  if (!v.isObject())
    return std::nullopt;
  const QJsonObject o = v.toObject();
  const QJsonValue c = o.value(u"candidate"_s);
  // The limit counts UTF-8 bytes, not characters, so 600 two-byte letters (1200 bytes) are
  // refused.
  if (!c.isString() || c.toString().toUtf8().size() > 1024)
    return std::nullopt;
  WebrtcAday a;
  a.candidate = c.toString();
  a.sdpMid = o.value(u"sdpMid"_s).toString();
  const QJsonValue satir = o.value(u"sdpMLineIndex"_s);
  // A missing or null index leaves the field at its default. A present one must be a whole number
  // from 0 to 1024: 2 is taken, while 1.5, -1 and the text "2" refuse the whole candidate.
  if (!satir.isUndefined() && !satir.isNull()) {
    const double d = satir.toDouble(-1);
    if (!satir.isDouble() || d < 0 || d > 1024 || d != std::floor(d))
      return std::nullopt;
    a.sdpMLineIndex = int(d);
  }
  return a;
}

} // namespace

// ---- Signals ----

QCoro::Task<void> InternetDosyaTransferServisi::sinyalAlindi(WebrtcSinyal s) {
  const QString asama = s.veri.value(u"asama"_s).toString();
  const QJsonValue id = s.veri.value(u"transferId"_s);
  static const QStringList bizim{u"teklif"_s, u"yanit"_s, u"aday"_s, u"red"_s};
  // Signals of other kinds end here silently. The final else below relies on this filter: whatever
  // reaches it can only be "red".
  if (!bizim.contains(asama) || !id.isString())
    co_return;
  qInfo().noquote() << u"DosyaTransfer: sinyal geldi (%1, aşama=%2, transferId=%3)"_s.arg(s.gonderenCihazId, asama,
                                                                                         id.toString());
  if (asama == u"teklif"_s) {
    auto g = teklifGeldi(s.gonderenCihazId, s.veri);
    co_await std::move(g);
  } else if (asama == u"yanit"_s) {
    auto g = yanitGeldi(s.gonderenCihazId, s.veri);
    co_await std::move(g);
  } else if (asama == u"aday"_s) {
    auto g = adayGeldi(s.gonderenCihazId, s.veri);
    co_await std::move(g);
  } else {
    const QString tid = id.toString();
    auto i = transferler_.find(tid);
    // Only the sending side's entry, keyed by the plain id, can be ended by a "red", and only by
    // the device the file was going to.
    if (i == transferler_.end() || !i->second->gonderen || i->second->karsi != s.gonderenCihazId)
      co_return;
    yaz(tid, u"karşı taraf reddetti."_s);
    TransferTamamlandi t;
    t.transferId = tid;
    t.hata = u"Karşı taraf reddetti"_s;
    bitir(tid, std::move(t));
  }
}

// The parameters are taken by value because the coroutine still uses them after its suspensions,
// when the caller's objects may be gone.
QCoro::Task<void> InternetDosyaTransferServisi::teklifGeldi(QString gonderen, QJsonObject veri) {
  const QString id = veri.value(u"transferId"_s).toString();
  const QString anahtar = anahtarYap(gonderen, id);
  // A repeated offer gets no "red": the sender would take that as a refusal and end the transfer
  // that the first copy started.
  if (teklifler_.count(anahtar) || transferler_.count(anahtar)) {
    yaz(id, u"aynı teklif ikinci kez geldi — yok sayıldı."_s);
    co_return;
  }
  const auto red = [&](const QString &neden) {
    yaz(id, u"teklif reddedildi (%1)."_s.arg(neden));
    sinyalGonder(gonderen, {{u"asama"_s, u"red"_s}, {u"transferId"_s, id}});
  };
  const QJsonValue sdp = veri.value(u"sdp"_s);
  if (!sdp.isString() || veri.value(u"sdpType"_s) != u"offer"_s) {
    red(u"tanım yok"_s);
    co_return;
  }
  qint64 boyut = 0;
  // A missing size is not an error and stays 0; a size that is present but unreadable refuses the
  // offer.
  if (veri.contains(u"boyut"_s)) {
    const auto b = boyutOku(veri.value(u"boyut"_s));
    if (!b) {
      red(u"boyut geçersiz"_s);
      co_return;
    }
    boyut = *b;
  }
  const QJsonValue adDegeri = veri.value(u"dosyaAdi"_s);
  const auto ad = adTemizle(adDegeri.isString() ? adDegeri.toString() : QString());
  if (!ad) {
    red(u"ad geçersiz"_s);
    co_return;
  }
  // This copy lives in the coroutine frame, so it can be read after an await even if the service
  // is gone. Check it before touching any member again.
  auto canli = canli_;
  if (!b_.engelliMi) {
    birKezYaz(u"DosyaTransfer/engel"_s, u"DosyaTransfer: engellenenler listesi yok → kimse engelli sayılmıyor."_s);
  } else {
    // Blocked by the device id or by the account of its row: every device of the person.
    std::optional<Cihaz> satir;
    if (b_.cihazGetir) {
      auto g = b_.cihazGetir(gonderen);
      satir = co_await std::move(g);
      if (!*canli)
        co_return;
    }
    if (b_.engelliMi(gonderen, satir)) {
      red(u"gönderen engelli"_s);
      co_return;
    }
  }
  DosyaTeklifi t;
  t.gonderenCihazId = gonderen;
  t.transferId = id;
  t.dosyaAdi = *ad;
  t.boyut = boyut;
  // A preview that can't be decoded is left out, and the offer goes on without it.
  if (const auto o = onizlemeCoz(veri.value(u"onizleme"_s)))
    t.onizleme = QString::fromLatin1(o->toBase64());
  if (veri.value(u"ek"_s).isObject())
    t.ek = veri.value(u"ek"_s).toObject();

  // Room for it: the folder it would land in, its free space less the margin.
  auto klasorGorevi = hedefKlasor(gonderen);
  const QString klasor = co_await std::move(klasorGorevi);
  // The same offer may have been registered while the folder was being looked up, so the check is
  // repeated. No await follows until the offer is in the map, which keeps this check and the
  // limits below valid at insertion.
  if (!*canli || teklifler_.count(anahtar) || transferler_.count(anahtar))
    co_return;
  int gonderenin = 0;
  // Inside this loop t is a map entry and hides the offer built above.
  for (const auto &[k, t] : teklifler_)
    gonderenin += t->teklif.gonderenCihazId == gonderen;
  if (gonderenin >= kGondereninTeklifleri || int(teklifler_.size()) >= kTumTeklifler) {
    red(u"bekleyen teklif sınırı"_s);
    co_return;
  }
  // The target folder may not exist yet, so this climbs to the nearest existing one: with only /a
  // present, /a/b/c becomes /a/b, then /a. A path that is its own parent ends the climb with an
  // empty text.
  QString var = klasor;
  while (!var.isEmpty() && !QFileInfo(var).isDir())
    var = QFileInfo(var).path() == var ? QString() : QFileInfo(var).path();
  const qint64 bos = b_.bosAlan ? b_.bosAlan(var) : QStorageInfo(var).bytesAvailable();
  // A negative free space counts as unknown and skips the check. The margin applies to size 0 too:
  // one byte less free than the margin gives 0 > -1, a refusal.
  if (bos >= 0 && boyut > bos - kBosAlanPayi) {
    red(u"yer yok"_s);
    aktarim::olay(AppL10n::t(u"transfer_yer_yok"_s, {{u"ad"_s, *ad}}), true);
    co_return;
  }

  auto tk = std::make_unique<Teklif>();
  // Copied, not moved, because t is still read below for the hook, the log and the stream.
  tk->teklif = t;
  tk->tanim = WebrtcTanim{sdp.toString(), u"offer"_s};
  // Early candidates join the offer before it enters the map, so those arriving later are appended
  // behind them and the order of arrival is kept.
  auto erken = erkenAdaylar_.find(anahtar);
  if (erken != erkenAdaylar_.end()) {
    for (auto &[ms, a] : erken->second)
      tk->adaylar.push_back(a);
    erkenAdaylar_.erase(erken);
  }
  tk->omur = saat().zamanlayiciYap();
  tk->omur->baslat(kTeklifOmruMs, false, [this, anahtar, gonderen, id] {
    if (!teklifler_.count(anahtar))
      return;
    yaz(id, u"teklif 10 dakikada yanıtlanmadı — reddedildi."_s);
    teklifSil(anahtar);
    sinyalGonder(gonderen, {{u"asama"_s, u"red"_s}, {u"transferId"_s, id}});
  });
  // Registered before the hook is awaited, so that candidates arriving meanwhile find the offer
  // instead of going to the early queue.
  teklifler_[anahtar] = std::move(tk);

  // An offer whose extra data carries "iletisimId" is decided by the hook and never published: a
  // returned target accepts it, an empty result refuses it.
  if (t.ek && t.ek->contains(u"iletisimId"_s) && teklifKabulKancasi) {
    auto kanca = teklifKabulKancasi(t);
    const std::optional<QString> hedef = co_await std::move(kanca);
    if (!*canli)
      co_return;
    if (hedef)
      teklifiKabulEt(gonderen, id, *hedef);
    else
      teklifiReddet(gonderen, id);
    co_return;
  }
  yaz(id, u"teklif geldi (%1, %2, %3 bayt)."_s.arg(gonderen, t.dosyaAdi).arg(t.boyut));
  gelenTeklifler_.yayinla(t);
}

void InternetDosyaTransferServisi::teklifSil(const QString &anahtar) { teklifler_.erase(anahtar); }

QCoro::Task<void> InternetDosyaTransferServisi::yanitGeldi(QString gonderen, QJsonObject veri) {
  const QString id = veri.value(u"transferId"_s).toString();
  // Looked up by the plain id, the key of the sending side; a receiving transfer is keyed by
  // sender and id together.
  auto i = transferler_.find(id);
  if (i == transferler_.end() || !i->second->pc) {
    yaz(id, u"yanıt geldi ama bu transferId için bir bağlantımız yok (zaten temizlenmiş olabilir)."_s);
    co_return;
  }
  Transfer &t = *i->second;
  if (!t.gonderen || t.karsi != gonderen || t.yanitAlindi)
    co_return;
  const QJsonValue sdp = veri.value(u"sdp"_s);
  if (!sdp.isString() || veri.value(u"sdpType"_s) != u"answer"_s)
    co_return;
  yanitlananlar_.insert(id);
  // The first answer within a batch ends its waiting for approval; later ones find the flag
  // already cleared.
  if (topluTransferler_.contains(id) && topluDurum_.deger() && topluDurum_.deger()->onayBekleniyor) {
    TopluGonderimDurumu d = *topluDurum_.deger();
    d.onayBekleniyor = false;
    topluDurum_.ayarla(d);
  }
  izle(id, kIzlemeMs, u"Bağlantı kurulamadı (zaman aşımı)"_s);
  // Set before the await, so a second answer arriving during it is dropped by the check above.
  t.yanitAlindi = true;
  const quint64 nesil = t.nesil;
  auto canli = canli_;
  const WebrtcTanim uzak{sdp.toString(), u"answer"_s};
  auto uygula = t.pc->uzakTanimAyarla(uzak);
  const QString hata = co_await std::move(uygula);
  if (!*canli)
    co_return;
  auto j = transferler_.find(id);
  // The entry may have been removed or replaced under the same id during the await; a different
  // nesil means this answer belongs to the earlier one.
  if (j == transferler_.end() || j->second->nesil != nesil)
    co_return;
  if (!hata.isEmpty()) {
    basarisiz(id, u"Yanıt uygulanamadı: "_s + hata);
    co_return;
  }
  // Until this is set, adayGeldi queues candidates in the transfer. Setting it first and then
  // draining the queue leaves none behind.
  j->second->uzakTanimVar = true;
  auto g = adaylariUygula(id);
  co_await std::move(g);
}

QCoro::Task<void> InternetDosyaTransferServisi::adayGeldi(QString gonderen, QJsonObject veri) {
  const QString id = veri.value(u"transferId"_s).toString();
  const QJsonValue aday = veri.value(u"candidate"_s);
  // Checked before anything is stored, so the raw objects queued here can be read again later
  // without failing.
  if (!adayOku(aday))
    co_return;
  const QJsonObject a = aday.toObject();
  // The sending side's transfer (keyed by id), or the receiving side's (sender, id).
  QString anahtar;
  if (auto i = transferler_.find(id); i != transferler_.end()) {
    if (i->second->karsi != gonderen)
      co_return;
    anahtar = id;
  } else if (transferler_.count(anahtarYap(gonderen, id))) {
    anahtar = anahtarYap(gonderen, id);
  }
  if (anahtar.isEmpty()) {
    const QString k = anahtarYap(gonderen, id);
    if (auto t = teklifler_.find(k); t != teklifler_.end()) {
      if (int(t->second->adaylar.size()) < kKimlikBasinaAday)
        t->second->adaylar.push_back(a);
      co_return;
    }
    // Before any offer: kept a while, bounded.
    const qint64 simdi = saat().monotonMs();
    int toplam = 0;
    for (auto e = erkenAdaylar_.begin(); e != erkenAdaylar_.end();) {
      auto &v = e->second;
      // Each early candidate sweeps the lists of all senders, dropping expired entries and
      // counting the rest for the overall limit.
      v.erase(std::remove_if(v.begin(), v.end(), [&](const auto &p) { return simdi - p.first > kErkenAdayOmruMs; }),
              v.end());
      toplam += int(v.size());
      e = v.empty() ? erkenAdaylar_.erase(e) : std::next(e);
    }
    // Indexing creates an empty list for a new key. When the overall limit then refuses the
    // candidate, that list is erased again, so refused keys don't pile up in the map.
    auto &liste = erkenAdaylar_[k];
    if (int(liste.size()) >= kKimlikBasinaAday || toplam >= kTumAdaylar) {
      if (liste.empty())
        erkenAdaylar_.erase(k);
      co_return;
    }
    yaz(id, u"aday geldi ama bağlantı henüz yok, kuyruğa alındı."_s);
    liste.emplace_back(simdi, a);
    co_return;
  }
  // Indexing can't create an entry here, since the key was set only after it was found in the map.
  Transfer &t = *transferler_[anahtar];
  if (!t.uzakTanimVar) {
    if (int(t.adaylar.size()) < kKimlikBasinaAday)
      t.adaylar.push_back(a);
    co_return;
  }
  const quint64 nesil = t.nesil;
  auto canli = canli_;
  auto ekle = t.pc->adayEkle(*adayOku(a));
  const bool eklendi = co_await std::move(ekle);
  if (!*canli || eklendi)
    co_return;
  auto j = transferler_.find(anahtar);
  // A candidate the connection did not take goes back to the queue, but only if the same transfer
  // is still there and has room.
  if (j != transferler_.end() && j->second->nesil == nesil && int(j->second->adaylar.size()) < kKimlikBasinaAday) {
    yaz(anahtarKimligi(anahtar), u"aday eklenemedi, kuyruğa alındı."_s);
    j->second->adaylar.push_back(a);
  }
}

QCoro::Task<void> InternetDosyaTransferServisi::adaylariUygula(QString anahtar) {
  auto i = transferler_.find(anahtar);
  if (i == transferler_.end())
    co_return;
  const quint64 nesil = i->second->nesil;
  // The queue is moved out first, because adayGeldi may append to the transfer's own list during
  // the awaits, which would invalidate a loop running over it.
  std::vector<QJsonObject> liste = std::move(i->second->adaylar);
  i->second->adaylar.clear();
  auto canli = canli_;
  for (const QJsonObject &a : liste) {
    auto j = transferler_.find(anahtar);
    if (!*canli || j == transferler_.end() || j->second->nesil != nesil)
      co_return;
    auto ekle = j->second->pc->adayEkle(*adayOku(a));
    co_await std::move(ekle);
  }
}

} // namespace kavilo
