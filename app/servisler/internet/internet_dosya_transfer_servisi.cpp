/*
 * Keeps the table of running transfers: connects each peer connection and its data channel to a
 * Transfer record, watches for deadlines and ends the record. Handlers hold a key and a generation
 * number instead of a pointer and look the record up on each event, so a late event of an ended
 * transfer finds nothing. Failures pass from basarisiz to bitir, which marks the record, has
 * temizle release it, wakes a waiter and publishes the outcome. After baslat, the published
 * progress and outcomes also feed the byte counter and the batch state. The helpers near the top
 * check the values of an offer.
 */
#include "servisler/internet/internet_dosya_transfer_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "platform/indirme_dosyasi.h"
#include "platform/webrtc_baglantisi.h"
#include "platform/yazmadan_tasima.h"
#include "servisler/internet/internet_dosya_transfer_ic.h"
#include "servisler/internet/internet_senkron_servisi.h"

#include <QDir>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kavilo {

using namespace dosya_transfer;

InternetDosyaTransferServisi *internetDosyaTransfer = nullptr;

namespace {

QString onek(const QString &id) { return u"DosyaTransfer[%1]: "_s.arg(id); }

QJsonObject adayNesnesi(const WebrtcAday &a) {
  return QJsonObject{{u"candidate"_s, a.candidate}, {u"sdpMid"_s, a.sdpMid}, {u"sdpMLineIndex"_s, a.sdpMLineIndex}};
}

} // namespace

namespace dosya_transfer {

void yaz(const QString &id, const QString &metin) { qInfo().noquote() << onek(id) + metin; }

QString anahtarYap(const QString &gonderen, const QString &id) { return gonderen + u'\n' + id; }
// A sending key has no newline: indexOf gives -1 and the whole key comes back. "a\n42" gives "42",
// and "42" gives "42" too.
QString anahtarKimligi(const QString &anahtar) { return anahtar.mid(anahtar.indexOf(u'\n') + 1); }

// Every write, clean-up and final rename of received files runs here, one job at a time
// in submission order, so the pieces of a file land in order without a lock.
QThreadPool &yaziHavuzu() {
  // Allocated on first use and not deleted, so no static destructor takes the pool away while a
  // late clean-up is being queued.
  static QThreadPool *h = [] {
    auto *p = new QThreadPool;
    p->setMaxThreadCount(1);
    // A negative expiry keeps the single thread alive between jobs.
    p->setExpiryTimeout(-1);
    return p;
  }();
  return *h;
}

} // namespace dosya_transfer

double TopluGonderimDurumu::oran() const {
  // An empty batch gives 0 instead of a division by zero; 50 of 200 bytes give 0.25.
  if (toplamBayt < 1)
    return 0;
  return qBound(0.0, double(gonderilenBayt) / double(toplamBayt), 1.0);
}

namespace dosya_transfer {

std::optional<QString> adTemizle(const QString &ad) {
  for (const QChar c : ad)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
      return std::nullopt;
  // Without a separator both searches give -1, so the cut starts at 0 and keeps the whole name.
  // "a/b\c.txt" gives "c.txt"; "a/" leaves nothing and becomes "dosya" below.
  QString son = ad.mid(qMax(ad.lastIndexOf(u'/'), ad.lastIndexOf(u'\\')) + 1);
  if (son.isEmpty() || son == u"."_s || son == u".."_s)
    son = u"dosya"_s;
  if (son.toUtf8().size() <= 255)
    return son;
  // A dot in first place does not start an extension: ".profil" is all stem.
  const qsizetype nokta = son.lastIndexOf(u'.');
  QString uzanti = nokta > 0 ? son.mid(nokta) : QString();
  // An extension over 32 bytes, dot included, counts as part of the stem, so a long tail after a
  // dot cannot use up the 255 bytes.
  if (uzanti.toUtf8().size() > 32)
    uzanti.clear();
  QString govde = uzanti.isEmpty() ? son : son.left(nokta);
  // The limit is in UTF-8 bytes while chop removes UTF-16 units, so the size is measured again
  // after each cut. 300 times "a" with ".txt" is 304 bytes; 49 cuts leave 251 + 4 = 255.
  while (!govde.isEmpty() && (govde + uzanti).toUtf8().size() > 255) {
    govde.chop(1);
    // Cutting the low half of a surrogate pair leaves a lone high half, which is not valid text,
    // so it goes too.
    if (!govde.isEmpty() && govde.back().isHighSurrogate())
      govde.chop(1);
  }
  return govde + uzanti;
}

std::optional<qint64> boyutOku(const QJsonValue &v) {
  if (!v.isDouble())
    return std::nullopt;
  const double d = v.toDouble();
  // The negated comparison refuses NaN as well as negatives. 9.0e15 lies below 2^53, so each whole
  // number accepted is exact as a double and fits the cast; 12.5 fails the floor test.
  if (!(d >= 0) || d != std::floor(d) || d > 9.0e15)
    return std::nullopt;
  return qint64(d);
}

std::optional<QByteArray> onizlemeCoz(const QJsonValue &v) {
  // Bounds the text before any decoding: 65536 * 4 / 3 + 8 = 87389 characters, and 64 KiB needs
  // 87384 with padding. A text of 87388 could still decode to 65541 bytes, hence the second size
  // check below.
  if (!v.isString() || v.toString().size() > kOnizlemeEnCok * 4 / 3 + 8)
    return std::nullopt;
  const auto r = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!r || r.decoded.isEmpty() || r.decoded.size() > kOnizlemeEnCok)
    return std::nullopt;
  return r.decoded;
}

} // namespace dosya_transfer

QString gelenDosyaKlasoruYolu() { return QDir::homePath() + u"/Pictures/KAVILO Gelen Dosyalar"_s; }

namespace {
// Shared by all service objects and raised before use, so a live transfer never has 0 and a key
// used again gets a new number.
quint64 sonNesil = 0;
}

InternetDosyaTransferServisi::InternetDosyaTransferServisi(Bagimliliklar b, QObject *ebeveyn)
    : QObject(ebeveyn), b_(std::move(b)) {}

// The flag goes down first: a suspended coroutine holds its own copy and reads it after resuming,
// before it touches this object.
InternetDosyaTransferServisi::~InternetDosyaTransferServisi() {
  *canli_ = false;
  abonelikler_.clear();
  // Closing a connection reports its end at once: nothing of it reaches this object any
  // more, and the table is not walked while a report would change it.
  auto hepsi = std::move(transferler_);
  transferler_.clear();
  for (const auto &pc : emekliler_)
    QObject::disconnect(pc.get(), nullptr, this, nullptr);
  for (auto &[a, t] : hepsi) {
    if (t->kanal)
      QObject::disconnect(t->kanal.data(), nullptr, this, nullptr);
    if (t->pc) {
      QObject::disconnect(t->pc.get(), nullptr, this, nullptr);
      t->pc->kapat();
    }
    if (!t->gonderen && !t->gecici.isEmpty() && !t->yerinde) {
      // The job owns the writer and a copy of the path and uses nothing of this object, so it may
      // run after the destructor has returned.
      yaziHavuzu().start([yazici = std::move(t->yazici), gecici = t->gecici]() mutable {
        yazici.reset();
        IndirmeDosyasi::sil(gecici);
      });
    }
  }
}

void InternetDosyaTransferServisi::baslat() {
  // The flag is set before the client is checked, so a later call does nothing even when the first
  // found no client.
  if (std::exchange(basladi_, true))
    return;
  if (b_.sinyal == nullptr) {
    birKezYaz(u"DosyaTransfer: sinyal istemcisi yok → dosya teklifleri alınmıyor."_s);
    return;
  }
  abonelikler_.push_back(b_.sinyal->webrtcSinyalleri().dinle(this, [this](const WebrtcSinyal &s) {
    arkaPlandaBaslat(sinyalAlindi(s), u"DosyaTransfer"_s);
  }));
  abonelikler_.push_back(ilerlemeler_.dinle(this, [this](const TransferIlerleme &i) {
    // Progress carries running totals, so only the growth is counted: 100, 250, 250 add 100, 150
    // and 0. A new id starts at 0, and its entry goes when the transfer ends.
    qint64 &sayilan = sayilanBaytlar_[i.transferId];
    if (i.aktarilan > sayilan) {
      if (b_.baytSay)
        b_.baytSay(i.aktarilan - sayilan);
      sayilan = i.aktarilan;
    }
    topluIlerleme(i);
  }));
  abonelikler_.push_back(tamamlananlar_.dinle(this, [this](const TransferTamamlandi &t) {
    sayilanBaytlar_.erase(t.transferId);
    topluTamamlandi(t);
  }));
}

int InternetDosyaTransferServisi::erkenAdaySayisi() const {
  int n = 0;
  for (const auto &[k, v] : erkenAdaylar_)
    n += int(v.size());
  return n;
}

std::optional<QString> InternetDosyaTransferServisi::cakismasizYol(const QString &klasor, const QString &ad) {
  // The namespace is needed: the bare name would find this member and recurse.
  return kavilo::cakismasizYol(klasor, ad);
}

void InternetDosyaTransferServisi::sinyalGonder(const QString &hedef, const QJsonObject &veri) {
  if (b_.sinyal)
    b_.sinyal->webrtcSinyalGonder(hedef, veri);
}

// ---- Connections ----

QCoro::Task<WebrtcAyarlari> InternetDosyaTransferServisi::iceSunuculari() {
  WebrtcAyarlari a;
  a.stunAdresleri = b_.stunAdresleri;
  const QString ortam = qEnvironmentVariable("KAVILO_STUN");
  // The variable replaces the configured list instead of adding to it; empty parts are skipped, so
  // "a,,b" gives two addresses.
  if (!ortam.isEmpty())
    a.stunAdresleri = ortam.split(u',', Qt::SkipEmptyParts);
  a.yalnizRelay = qEnvironmentVariable("KAVILO_ICE_YALNIZ_RELAY") == u"1"_s;
  // A peer that dies fails ICE, so nothing waits for it for ever.
  a.canliTutmaDenetimi = true;
  if (b_.sinyal != nullptr && b_.sinyal->bagliMi()) {
    // The service may be destroyed during the wait. The local copy keeps the flag readable, and
    // after the wait only locals are used. Without a usable answer the settings go back with no
    // TURN address.
    auto canli = canli_;
    auto al = b_.sinyal->turnKimlikAl();
    const std::optional<QJsonObject> turn = co_await std::move(al);
    if (*canli && turn && turn->value(u"url"_s).isString()) {
      a.turnAdresi = turn->value(u"url"_s).toString();
      a.turnKullanici = turn->value(u"username"_s).toString();
      a.turnParola = turn->value(u"credential"_s).toString();
    }
  }
  co_return a;
}

// Returns a borrowed pointer, valid until temizle removes the record. The handlers read karsi and
// gonderen at the time of the event, so the caller must fill them before the connection starts to
// report.
InternetDosyaTransferServisi::Transfer *InternetDosyaTransferServisi::baglantiKur(const QString &anahtar,
                                                                                   std::unique_ptr<WebrtcBaglantisi> pc) {
  auto t = std::make_unique<Transfer>();
  t->nesil = ++sonNesil;
  t->anahtar = anahtar;
  t->id = anahtarKimligi(anahtar);
  t->pc = std::move(pc);
  WebrtcBaglantisi *p = t->pc.get();
  Transfer *ham = t.get();
  transferler_[anahtar] = std::move(t);
  const quint64 nesil = ham->nesil;
  auto bu = [this, anahtar, nesil]() -> Transfer * {
    auto i = transferler_.find(anahtar);
    return i == transferler_.end() || i->second->nesil != nesil ? nullptr : i->second.get();
  };
  auto adaySayisi = std::make_shared<int>(0);
  connect(p, &WebrtcBaglantisi::yerelAdayBulundu, this, [this, bu, adaySayisi](const WebrtcAday &a) {
    Transfer *t = bu();
    if (!t)
      return;
    sinyalGonder(t->karsi, {{u"asama"_s, u"aday"_s}, {u"transferId"_s, t->id}, {u"candidate"_s, adayNesnesi(a)}});
    yaz(t->id, u"%1. ICE adayı gönderildi."_s.arg(++*adaySayisi));
  });
  const auto durum = [this, bu](bool bagli, bool basarisizMi, bool kapali) {
    Transfer *t = bu();
    if (!t || t->bitti)
      return;
    // Past the acknowledgement (or the end mark on the receiving side) the end of the
    // connection is expected.
    if ((t->gonderen && t->onay->deger().value_or(false)) || (!t->gonderen && t->eofGeldi))
      return;
    // After the end mark the sender's wait for the acknowledgement reports it.
    if (t->gonderen && t->eofGonderildi && (basarisizMi || kapali)) {
      // Only the wait is answered here; ending the transfer as well would report it from two
      // places.
      t->onay->tamamla(false);
      return;
    }
    if (bagli) {
      if (t->izleme)
        t->izleme->durdur();
      // The receiver waits for the first piece (the sender may wait for a free stream).
      if (!t->gonderen && t->aktarilan == 0)
        izle(t->anahtar, kTeklifOmruMs, u"Veri gelmedi (zaman aşımı)"_s);
    } else if (basarisizMi) {
      basarisiz(t->anahtar, u"Bağlantı kurulamadı (ICE başarısız)"_s);
    } else if (kapali) {
      basarisiz(t->anahtar, u"Bağlantı kapandı"_s);
    }
  };
  // The ICE state never reports a close here; that comes only from the connection's own state
  // below.
  connect(p, &WebrtcBaglantisi::iceDurumuDegisti, this, [durum](WebrtcBaglantisi::IceDurumu d) {
    durum(d == WebrtcBaglantisi::IceDurumu::bagli || d == WebrtcBaglantisi::IceDurumu::tamamlandi,
          d == WebrtcBaglantisi::IceDurumu::basarisiz, false);
  });
  connect(p, &WebrtcBaglantisi::durumDegisti, this, [durum](WebrtcBaglantisi::Durum d) {
    durum(d == WebrtcBaglantisi::Durum::bagli, d == WebrtcBaglantisi::Durum::basarisiz,
          d == WebrtcBaglantisi::Durum::kapali);
  });
  return ham;
}

void InternetDosyaTransferServisi::kanalBagla(const QString &anahtar, WebrtcVeriKanali *kanal) {
  auto i = transferler_.find(anahtar);
  if (i == transferler_.end() || kanal == nullptr)
    return;
  Transfer &t = *i->second;
  // The record does not own the channel; the QPointer turns null when the channel is deleted.
  t.kanal = kanal;
  const quint64 nesil = t.nesil;
  auto bu = [this, anahtar, nesil]() -> Transfer * {
    auto j = transferler_.find(anahtar);
    return j == transferler_.end() || j->second->nesil != nesil ? nullptr : j->second.get();
  };
  if (t.gonderen) {
    kanal->tamponEsigiAyarla(kTamponAlt);
    connect(kanal, &WebrtcVeriKanali::metinGeldi, this, [bu](const QByteArray &m) {
      if (Transfer *t = bu(); t && m == "__EOF_ACK__")
        t->onay->tamamla(true);
    });
  } else {
    connect(kanal, &WebrtcVeriKanali::baytGeldi, this,
            [this, anahtar, bu](const QByteArray &v) {
              if (bu())
                baytGeldi(anahtar, v);
            });
    connect(kanal, &WebrtcVeriKanali::metinGeldi, this, [this, anahtar, bu](const QByteArray &m) {
      Transfer *t = bu();
      // Once eofGeldi is set, a repeated end mark does not start a second finish.
      if (t && m == "__EOF__" && !t->eofGeldi)
        arkaPlandaBaslat(alimiBitir(anahtar), u"DosyaTransfer"_s);
    });
  }
  const auto durum = [this, anahtar, bu](WebrtcVeriKanali::Durum d) {
    Transfer *t = bu();
    if (!t || t->bitti)
      return;
    // The exchange is reached only for an open channel of a sender, so streaming starts once even
    // if the open state is reported again.
    if (d == WebrtcVeriKanali::Durum::acik && t->gonderen && !std::exchange(t->akisBasladi, true)) {
      arkaPlandaBaslat(gonderimiAkit(anahtar), u"DosyaTransfer"_s);
    } else if (d == WebrtcVeriKanali::Durum::kapali || d == WebrtcVeriKanali::Durum::kapaniyor) {
      if (t->gonderen) {
        // Streaming notices it on its own; a close before the acknowledgement fails.
        t->onay->tamamla(false);
        // Before streaming starts the transfer is failed directly from here.
        if (!t->akisBasladi)
          basarisiz(anahtar, u"Kanal kapandı"_s);
      } else if (!t->eofGeldi) {
        basarisiz(anahtar, u"Kanal kapandı"_s);
      }
    }
  };
  connect(kanal, &WebrtcVeriKanali::durumDegisti, this, durum);
  // A channel may already be open or closed when it arrives, and that change will not be signalled
  // again, so its present state is handled by hand.
  if (kanal->durum() != WebrtcVeriKanali::Durum::baglaniyor)
    durum(kanal->durum());
}

void InternetDosyaTransferServisi::izle(const QString &anahtar, qint64 ms, const QString &neden) {
  auto i = transferler_.find(anahtar);
  if (i == transferler_.end())
    return;
  Transfer &t = *i->second;
  // One timer is reused, so a transfer has a single deadline at a time.
  if (!t.izleme)
    t.izleme = saat().zamanlayiciYap();
  const quint64 nesil = t.nesil;
  t.izleme->baslat(ms, false, [this, anahtar, neden, nesil] {
    auto j = transferler_.find(anahtar);
    if (j != transferler_.end() && j->second->nesil == nesil)
      basarisiz(anahtar, neden);
  });
}

void InternetDosyaTransferServisi::basarisiz(const QString &anahtar, const QString &neden) {
  auto i = transferler_.find(anahtar);
  if (i == transferler_.end() || i->second->bitti)
    return;
  yaz(i->second->id, neden);
  TransferTamamlandi t;
  t.transferId = i->second->id;
  t.hata = neden;
  bitir(anahtar, std::move(t));
}

void InternetDosyaTransferServisi::bitir(const QString &anahtar, TransferTamamlandi olay) {
  auto i = transferler_.find(anahtar);
  if (i == transferler_.end() || i->second->bitti)
    return;
  Transfer &t = *i->second;
  // Set before the clean-up, so a report arriving on the way cannot end the transfer a second
  // time.
  t.bitti = true;
  olay.alinan = !t.gonderen;
  olay.karsiCihazId = t.karsi;
  olay.dosyaAdi = t.dosyaAdi;
  if (t.gonderen) {
    olay.dosyaYolu.reset();
    olay.thumbnailYolu.reset();
  }
  // The key may be a reference into the record itself (the connection handler passes t->anahtar),
  // so nothing after this call may read it, nor t.
  temizle(anahtar);
  if (auto b = bitisler_.find(olay.transferId); b != bitisler_.end()) {
    // Stored before the waiter is woken, so it finds the result; without a waiter nothing is
    // stored.
    sonuclar_[olay.transferId] = olay;
    b->second->tamamla();
    bitisler_.erase(b);
  }
  tamamlananlar_.yayinla(olay);
}

void InternetDosyaTransferServisi::temizle(const QString &anahtar) {
  auto i = transferler_.find(anahtar);
  if (i == transferler_.end())
    return;
  // Out of the table first, while the local pointer keeps the record alive to the end of this
  // method.
  std::unique_ptr<Transfer> t = std::move(i->second);
  transferler_.erase(i);
  if (t->izleme)
    t->izleme->durdur();
  if (!t->gonderen && !t->gecici.isEmpty() && !t->yerinde) {
    // After the writes queued before it: the temporary goes.
    yaziHavuzu().start([yazici = std::move(t->yazici), gecici = t->gecici]() mutable {
      yazici.reset();
      IndirmeDosyasi::sil(gecici);
    });
  }
  // Only a sender that took a streaming place gives one back; otherwise the count for the peer
  // would go wrong.
  if (t->gonderen && t->yerAldi)
    akisYeriBirak(t->karsi);
  if (t->pc) {
    // The channel's last message leaves before the close: closed a moment later, kept a
    // while since a finishing coroutine may still hold a channel. A receiver that
    // acknowledged its file waits for the sender to close (the acknowledgement has
    // arrived then), at most kOnayKapanisMs: a queue the library reports empty may still
    // be on its way through the transport, and a close here drops it, so that the
    // sender fails a file that landed whole.
    WebrtcBaglantisi *pc = t->pc.get();
    QPointer<WebrtcVeriKanali> k = t->kanal;
    const bool onayladi = !t->gonderen && t->yerinde;
    if (onayladi && k && k->durum() == WebrtcVeriKanali::Durum::acik)
      connect(k, &WebrtcVeriKanali::durumDegisti, pc, [pc](WebrtcVeriKanali::Durum d) {
        if (d == WebrtcVeriKanali::Durum::kapali)
          pc->kapat();
      });
    // The wait is 5000 ms after an acknowledgement, 500 ms with bytes still queued, else 0, which
    // still defers the close to the event loop. With pc as context, the timer dies with the
    // connection.
    QTimer::singleShot(onayladi ? int(kOnayKapanisMs) : k && k->tamponMiktari() > 0 ? 500 : 0, pc,
                       [pc] { pc->kapat(); });
    emekliler_.push_back(std::move(t->pc));
    // Past 16 the oldest closed one goes; one still open (a receiver waiting for its
    // sender) only past 64.
    while (emekliler_.size() > 16) {
      auto kapali = std::find_if(emekliler_.begin(), emekliler_.end(),
                                 [](const auto &e) { return e->durum() == WebrtcBaglantisi::Durum::kapali; });
      // With 17 kept and none closed the loop stops; with 65 and none closed the front one goes
      // and 64 remain.
      if (kapali == emekliler_.end() && emekliler_.size() <= 64)
        break;
      emekliler_.erase(kapali != emekliler_.end() ? kapali : emekliler_.begin());
    }
  }
}

// ---- The process's service ----

void internetDosyaTransferiBaslat() {
  static bool basladi = false;
  if (basladi)
    return;
  if (internetDosyaTransfer == nullptr) {
    birKezYaz(u"Baslangic: internet dosya aktarımı yok → atlandı."_s);
    return;
  }
  // Set only once a service exists, so a call that came too early can be repeated.
  basladi = true;
  internetDosyaTransfer->baslat();
}

} // namespace kavilo
