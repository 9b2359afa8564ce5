// The file-offer service over in-memory connections and the in-memory relay, on a
// SahteSaat: two real services A and B against each other, and one service against a
// hand-driven peer X (a bare connection of the test) that sends too much, too little,
// stalls, closes, never acknowledges or never answers. Then the offers' bounds, the bad
// input, the names, the batch summary and its waves.

#include "servisler/internet/internet_dosya_transfer_servisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "destek/bellek_aktarici.h"
#include "destek/bellek_webrtc.h"
#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/iletisim/engel_servisi.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace kavilo;
using namespace kavilo::test;
using namespace Qt::StringLiterals;

namespace {

// Runs file offers from the signal to the file on disk and checks the results published, the
// folders and the signals sent back. Ortam gives each device name an Aktarici and, through ekle, a
// service on it whose streams are collected under that name. Es plays the other side by hand:
// teklif and yanit go through the signals, then the bytes, __EOF__ and __EOF_ACK__ through the
// channel. Time limits count on saat_, which a test moves itself, and queued work runs while
// bekleKadar, olaylariIsle or tamamla pumps events, so a check of an outcome comes after one of
// these.
QByteArray icerik(qint64 n, char tohum = 'a') {
  QByteArray b(n, Qt::Uninitialized);
  // Letters a to w, the same on every run: byte 0 is a, byte 1 is h, byte 251 is k. The slow term
  // i / 251 shifts the short pattern, so pieces of 65,536 bytes that are lost or swapped change
  // the content; a plain cycle could hide that.
  for (qint64 i = 0; i < n; ++i)
    b[i] = char(tohum + (i * 7 + i / 251) % 23);
  return b;
}

// Every file below `kok`, hidden ones included, as paths relative to it.
QStringList dosyalar(const QString &kok) {
  QStringList l;
  QDirIterator it(kok, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext())
    l << QDir(kok).relativeFilePath(it.next());
  // The iterator gives no fixed order, and callers compare the whole list.
  l.sort();
  return l;
}

// The order of the members matters: they are destroyed from the last to the first. The
// subscriptions go before the services, and the services before the Aktarici objects and the
// factory, which they hold by bare pointer. The clock's scope outlives them all.
struct Ortam {
  GeciciEv ev;
  SahteSaat saat_{1'750'000'000'000};
  SaatKapsami kapsam{saat_};
  BellekFabrika f;
  QTemporaryDir kaynak;
  // Bare pointers for finding a device by name, shared by all Aktarici objects; aktaricilar below
  // owns them.
  std::map<QString, Aktarici *> herkes;
  std::map<QString, std::unique_ptr<Aktarici>> aktaricilar;
  // The rows each service can look up, service name first and then device id. A device without an
  // entry is an unknown sender.
  std::map<QString, std::map<QString, Cihaz>> satirlar;
  std::map<QString, std::unique_ptr<InternetDosyaTransferServisi>> s;
  std::map<QString, QString> gelen; // device → its incoming folder
  std::map<QString, std::vector<TransferTamamlandi>> biten;
  std::map<QString, std::vector<DosyaTeklifi>> teklifler;
  std::map<QString, std::vector<QString>> ozetler;
  std::vector<Abonelik> abonelikler;
  // Read anew at each question, so a test may change it after ekle. The offers of the tests that
  // leave it at -1 are not refused for want of room.
  qint64 bosAlan = -1;
  // Copied into the service by ekle, so unlike bosAlan it has to be set before that call.
  std::function<bool(const QString &, const std::optional<Cihaz> &)> engelliMi;

  // Makes the device on first use and gives the same one afterwards, so a peer without a service
  // can send and receive signals as well.
  Aktarici &aktarici(const QString &ad) {
    auto &a = aktaricilar[ad];
    if (!a) {
      a = std::make_unique<Aktarici>();
      a->ben = ad;
      a->herkes = &herkes;
      herkes[ad] = a.get();
    }
    return *a;
  }
  // Starts the service and then subscribes, so biten, teklifler and ozetler hold what it publishes
  // from that moment on, in order. Call it once for a name.
  InternetDosyaTransferServisi &ekle(const QString &ad) {
    InternetDosyaTransferServisi::Bagimliliklar b;
    b.sinyal = &aktarici(ad);
    b.fabrika = &f;
    // The task starts at once and never suspends, so the captures are read while the closure is
    // certainly alive.
    b.cihazGetir = [this, ad](QString id) -> QCoro::Task<std::optional<Cihaz>> {
      auto &m = satirlar[ad];
      auto i = m.find(id);
      if (i == m.end())
        co_return std::nullopt;
      std::optional<Cihaz> c = i->second;
      co_return c;
    };
    // A folder under the temporary home for each service; files then lie in a subfolder named
    // after the sender.
    gelen[ad] = ev.yol() + u"/gelen_"_s + ad;
    b.gelenKlasor = [this, ad] { return gelen[ad]; };
    b.bosAlan = [this](QString) { return bosAlan; };
    b.engelliMi = engelliMi;
    s[ad] = std::make_unique<InternetDosyaTransferServisi>(b);
    InternetDosyaTransferServisi *sv = s[ad].get();
    sv->baslat();
    abonelikler.push_back(sv->tamamlananlar().dinle(nullptr, [this, ad](const TransferTamamlandi &t) {
      biten[ad].push_back(t);
    }));
    abonelikler.push_back(sv->gelenTeklifler().dinle(nullptr, [this, ad](const DosyaTeklifi &t) {
      teklifler[ad].push_back(t);
    }));
    abonelikler.push_back(sv->topluOzetler().dinle(nullptr, [this, ad](const QString &o) { ozetler[ad].push_back(o); }));
    return *sv;
  }
  // Accepts every offer B sees from now on.
  void hepsiniKabulEt(const QString &ad) {
    // Offers published before this call stay unanswered; TopluDalgalar relies on that and accepts
    // its first wave by hand.
    abonelikler.push_back(s[ad]->gelenTeklifler().dinle(nullptr, [this, ad](const DosyaTeklifi &t) {
      s[ad]->teklifiKabulEt(t.gonderenCihazId, t.transferId);
    }));
  }
  // Writing the same name again replaces the content, and the file is closed before the path is
  // used.
  QString dosya(const QString &ad, const QByteArray &veri) {
    const QString yol = kaynak.path() + u'/' + ad;
    QFile f(yol);
    f.open(QIODevice::WriteOnly);
    f.write(veri);
    return yol;
  }
  // The list of sent signals only grows during a test, so where several steps share an Ortam, the
  // tests compare the count before and after a step.
  std::vector<QJsonObject> gidenler(const QString &kimden, const QString &asama) {
    std::vector<QJsonObject> l;
    for (const auto &[h, v] : aktarici(kimden).giden)
      if (v.value(u"asama"_s).toString() == asama)
        l.push_back(v);
    return l;
  }
  // Goes straight into the receiver's stream. The signal does not show up in gidenler, and the
  // sender may be a name that has no Aktarici.
  void sinyal(const QString &kimden, const QString &kime, const QJsonObject &v) {
    aktarici(kime).sinyaller.yayinla(WebrtcSinyal{kimden, v});
  }
};

// sdp is taken by value because the coroutine may still need it after the signal that carried it
// is gone; pc has to outlive the task.
QCoro::Task<void> yanitUygula(WebrtcBaglantisi *pc, QString sdp) {
  auto g = pc->uzakTanimAyarla({sdp, u"answer"_s});
  co_await std::move(g);
}

// A bare peer of the test: one in-memory connection that offers a channel "dosya" and
// feeds it as told, or answers an offer and reads what comes.
struct Es {
  Ortam &o;
  QString ad;
  std::unique_ptr<WebrtcBaglantisi> pc;
  // Turns null when the channel is deleted, since its owner is the connection and not Es.
  QPointer<WebrtcVeriKanali> kanal;
  QByteArray alinan;
  bool eofGeldi = false, onayGeldi = false;
  Abonelik abonelik;
  // Built like the service's own ids, which end in an underscore and the target's name: the
  // clock's start of 1,750,000,000,000 ms written in microseconds, then _B.
  QString transferId = u"1750000000000000_B"_s;

  Es(Ortam &ortam, QString a) : o(ortam), ad(std::move(a)) {
    // Called for its effect: the name has to be registered before anyone sends to it.
    o.aktarici(ad);
    abonelik = o.aktarici(ad).sinyaller.dinle(nullptr, [this](const WebrtcSinyal &s) {
      const QString asama = s.veri.value(u"asama"_s).toString();
      // An answer means something only once teklifEt has made a connection; before that it is
      // passed over.
      if (asama == u"yanit"_s && pc)
        arkaPlandaBaslat(yanitUygula(pc.get(), s.veri.value(u"sdp"_s).toString()), u"test"_s);
    });
  }
  // Offers `boyut` bytes named `dosyaAdi` to `hedef`.
  void teklifEt(const QString &hedef, qint64 boyut, const QString &dosyaAdi = u"x.bin"_s) {
    pc = o.f.yap({});
    // Opened before the offer is made, because the offer has to announce a data channel for the
    // other side to get one.
    kanal = pc->kanalAc(u"dosya"_s);
    QObject::connect(kanal, &WebrtcVeriKanali::metinGeldi, kanal, [this](const QByteArray &m) {
      onayGeldi |= m == "__EOF_ACK__";
    });
    const std::optional<WebrtcTanim> t = tamamla(pc->teklifOlustur());
    o.aktarici(ad).webrtcSinyalGonder(hedef, {{u"asama"_s, u"teklif"_s},
                                              {u"transferId"_s, transferId},
                                              {u"sdp"_s, t->sdp},
                                              {u"sdpType"_s, u"offer"_s},
                                              {u"dosyaAdi"_s, dosyaAdi},
                                              {u"boyut"_s, boyut}});
  }
  bool acik() const { return kanal && kanal->durum() == WebrtcVeriKanali::Durum::acik; }
  // Answers the offer `v` from `kimden` and reads the channel.
  void yanitla(const QString &kimden, const QJsonObject &v, bool onayla) {
    pc = o.f.yap({});
    // Connected before the offer is applied, so that neither the channel nor its first bytes can
    // come before there is a reader.
    QObject::connect(pc.get(), &WebrtcBaglantisi::kanalGeldi, pc.get(), [this, onayla](WebrtcVeriKanali *k) {
      kanal = k;
      QObject::connect(k, &WebrtcVeriKanali::baytGeldi, k, [this](const QByteArray &b) { alinan += b; });
      QObject::connect(k, &WebrtcVeriKanali::metinGeldi, k, [this, k, onayla](const QByteArray &m) {
        if (m != "__EOF__")
          return;
        eofGeldi = true;
        // Without this reply the sender has all its bytes out and still waits; GonderimSonuclari
        // uses that for its silent and its closing receiver.
        if (onayla)
          k->metinGonder("__EOF_ACK__");
      });
    });
    EXPECT_TRUE(tamamla(pc->uzakTanimAyarla({v.value(u"sdp"_s).toString(), u"offer"_s})).isEmpty());
    const std::optional<WebrtcTanim> y = tamamla(pc->yanitOlustur());
    o.aktarici(ad).webrtcSinyalGonder(kimden, {{u"asama"_s, u"yanit"_s},
                                               {u"transferId"_s, v.value(u"transferId"_s)},
                                               {u"sdp"_s, y->sdp},
                                               {u"sdpType"_s, u"answer"_s}});
  }
};

TEST(DosyaTransfer, IkiServisDosyalarAktarirAyniAdIkinciKezNumaralanir) {
  Ortam o;
  o.ekle(u"A"_s);
  o.ekle(u"B"_s);
  o.hepsiniKabulEt(u"B"_s);
  const QByteArray foto = icerik(300'000), bos;
  for (int tur = 0; tur < 2; ++tur) {
    const auto id = tamamla(o.s[u"A"_s]->dosyaGonder(o.dosya(u"photo.jpg"_s, foto), u"B"_s));
    ASSERT_TRUE(id);
    ASSERT_TRUE(bekleKadar([&] { return o.biten[u"A"_s].size() == std::size_t(tur + 1); }));
    EXPECT_TRUE(o.biten[u"A"_s].back().basarili) << o.biten[u"A"_s].back().hata.value_or(QString()).toStdString();
    // The sender's record names no path; only the receiving side has a new file to point to.
    EXPECT_FALSE(o.biten[u"A"_s].back().dosyaYolu);
  }
  ASSERT_TRUE(bekleKadar([&] { return o.biten[u"B"_s].size() == 2; }));
  const QString k = o.gelen[u"B"_s] + u"/A"_s;
  EXPECT_EQ(o.biten[u"B"_s][0].dosyaYolu, k + u"/photo.jpg"_s);
  EXPECT_EQ(o.biten[u"B"_s][1].dosyaYolu, k + u"/photo (1).jpg"_s);
  for (const QString &ad : {u"photo.jpg"_s, u"photo (1).jpg"_s}) {
    QFile f(k + u'/' + ad);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), foto);
    // A received file must not be executable for the owner, the group or others.
    EXPECT_EQ(f.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther), QFile::Permissions());
  }
  // A file of no bytes lands too.
  ASSERT_TRUE(tamamla(o.s[u"A"_s]->dosyaGonder(o.dosya(u"bos.txt"_s, bos), u"B"_s)));
  ASSERT_TRUE(bekleKadar([&] { return o.biten[u"B"_s].size() == 3; }));
  EXPECT_TRUE(o.biten[u"B"_s][2].basarili);
  EXPECT_EQ(QFileInfo(k + u"/bos.txt"_s).size(), 0);
  // dosyalar lists hidden files too, so three means that no temporary file is left beside the
  // finished ones.
  EXPECT_TRUE(bekleKadar([&] { return dosyalar(k).size() == 3; })) << dosyalar(k).join(u", "_s).toStdString();
  // The sender ends once the acknowledgement is in, after the receiver.
  EXPECT_TRUE(bekleKadar([&] { return o.s[u"A"_s]->transferSayisi() == 0; }));
  EXPECT_EQ(o.s[u"B"_s]->transferSayisi(), 0);
}

// A receiver that acknowledged a file leaves the close to the sender: closing at once
// dropped the acknowledgement still in the transport, and the sender failed a file that
// had landed whole.
TEST(DosyaTransfer, AliciOnayYoldaykenKapatmaz) {
  Ortam o;
  // Keeps the acknowledgement on its way for a while after the receiver has its file, which is the
  // moment the receiver must not close in.
  o.f.yolSuresiMs = 40;
  o.ekle(u"A"_s);
  o.ekle(u"B"_s);
  o.hepsiniKabulEt(u"B"_s);
  const QByteArray veri = icerik(200'000);
  ASSERT_TRUE(tamamla(o.s[u"A"_s]->dosyaGonder(o.dosya(u"a.jpg"_s, veri), u"B"_s)));
  ASSERT_TRUE(bekleKadar([&] { return o.biten[u"A"_s].size() == 1 && o.biten[u"B"_s].size() == 1; }));
  EXPECT_TRUE(o.biten[u"B"_s][0].basarili);
  EXPECT_TRUE(o.biten[u"A"_s][0].basarili) << o.biten[u"A"_s][0].hata.value_or(QString()).toStdString();
  // The sender's close ends the receiver's wait: both ends closed well before the limit.
  EXPECT_TRUE(bekleKadar(
      [&] {
        // Every connection the factory made has to be closed or gone. saat_ stands still here, so
        // the closing must come from the other end and not from a time limit.
        for (const auto &[id, b] : o.f.baglantilar)
          if (b && !b->kapaliMi())
            return false;
        return true;
      },
      2000));
}

// What the receiver does with each way a sender can end a file: exactly the offered
// bytes land; anything else leaves no file, final or temporary.
TEST(DosyaTransfer, AlimSonuclari) {
  enum class Son { tam, birEksik, birFazla, durgun, kanalKapandi };
  struct Durum {
    const char *ad;
    Son son;
    const char *hata;
  };
  // hata is the start of the message expected; with none, the transfer must succeed.
  const Durum durumlar[] = {
      {"tam", Son::tam, nullptr},
      {"bir bayt eksik", Son::birEksik, "Eksik veri"},
      {"bir bayt fazla", Son::birFazla, "Beklenenden fazla veri"},
      {"30 s parça yok", Son::durgun, "Veri gelmedi"},
      {"dosyanın ortasında kapanış", Son::kanalKapandi, "Kanal kapandı"},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    // A fresh Ortam for each row, so that no file, offer or clock position is carried over.
    Ortam o;
    o.ekle(u"B"_s);
    o.hepsiniKabulEt(u"B"_s);
    Es x(o, u"X"_s);
    const qint64 boyut = 200'000;
    const QByteArray veri = icerik(boyut);
    x.teklifEt(u"B"_s, boyut);
    ASSERT_TRUE(bekleKadar([&] { return x.acik(); }));
    const auto parcala = [&](const QByteArray &b) {
      // 200,000 bytes make three pieces of 65,536 and one of 3,392; the row with one byte too many
      // has 3,393 in the last.
      for (qsizetype i = 0; i < b.size(); i += 65536)
        x.kanal->baytGonder(b.mid(i, 65536));
    };
    switch (d.son) {
    case Son::tam:
      parcala(veri);
      x.kanal->metinGonder("__EOF__");
      break;
    case Son::birEksik:
      // The end marker comes in order but after 199,999 bytes, so the marker alone must not make a
      // file complete.
      parcala(veri.left(boyut - 1));
      x.kanal->metinGonder("__EOF__");
      break;
    case Son::birFazla:
      parcala(veri + "!");
      x.kanal->metinGonder("__EOF__");
      break;
    case Son::durgun:
      parcala(veri.left(100'000));
      // Lets the pieces arrive before the clock jumps; the 30 s without data are meant to begin
      // after the last of them.
      olaylariIsle(50);
      o.saat_.ilerlet(30'001);
      break;
    case Son::kanalKapandi:
      parcala(veri.left(100'000));
      olaylariIsle(50);
      x.kanal->kapat();
      break;
    }
    ASSERT_TRUE(bekleKadar([&] { return !o.biten[u"B"_s].empty(); }));
    const TransferTamamlandi &t = o.biten[u"B"_s].front();
    EXPECT_TRUE(t.alinan);
    EXPECT_EQ(t.dosyaAdi, u"x.bin"_s);
    const QString k = o.gelen[u"B"_s] + u"/X"_s;
    if (!d.hata) {
      ASSERT_TRUE(t.basarili);
      QFile f(*t.dosyaYolu);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll(), veri);
      // Waited for apart from the receiver's result, since the acknowledgement still has to travel
      // back to X.
      EXPECT_TRUE(bekleKadar([&] { return x.onayGeldi; }));
      EXPECT_EQ(dosyalar(k), QStringList{u"x.bin"_s});
    } else {
      EXPECT_FALSE(t.basarili);
      EXPECT_TRUE(t.hata.value_or(QString()).startsWith(QString::fromUtf8(d.hata))) << t.hata->toStdString();
      // An acknowledgement here would make the sender report a file that the receiver has thrown
      // away.
      EXPECT_FALSE(x.onayGeldi);
      // The failure may be published before the temporary file is removed, hence a wait and not a
      // single look.
      EXPECT_TRUE(bekleKadar([&] { return dosyalar(k).isEmpty(); })) << dosyalar(k).join(u", "_s).toStdString();
    }
    EXPECT_EQ(o.s[u"B"_s]->transferSayisi(), 0);
  }
}

// How the sending side ends against a receiver that acknowledges, stays silent with the
// channel open, closes before acknowledging, refuses or never answers.
TEST(DosyaTransfer, GonderimSonuclari) {
  enum class Alici { onaylar, sessizAcik, onaysizKapatir, reddeder, yanitsiz };
  struct Durum {
    const char *ad;
    Alici alici;
    bool basarili;
    const char *hata;
  };
  // Silence on an open channel counts as success after 20 s, because the bytes and the end marker
  // are out. A close before the acknowledgement counts as failure, though the same bytes arrived.
  const Durum durumlar[] = {
      {"onay", Alici::onaylar, true, nullptr},
      {"açık kanalda 20 s sessizlik", Alici::sessizAcik, true, nullptr},
      {"onaydan önce kapanış", Alici::onaysizKapatir, false, "Alıcı onaylamadan"},
      {"red", Alici::reddeder, false, "Karşı taraf reddetti"},
      {"10 dakika yanıt yok", Alici::yanitsiz, false, "Karşı taraf yanıt vermedi"},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    Ortam o;
    o.ekle(u"A"_s);
    Es x(o, u"X"_s);
    const QByteArray veri = icerik(150'000);
    // The task ends with the id once the offer is out; the outcome follows later through
    // tamamlananlar.
    const auto id = tamamla(o.s[u"A"_s]->dosyaGonder(o.dosya(u"y.bin"_s, veri), u"X"_s));
    ASSERT_TRUE(id);
    ASSERT_TRUE(bekleKadar([&] { return !o.gidenler(u"A"_s, u"teklif"_s).empty(); }));
    const QJsonObject teklif = o.gidenler(u"A"_s, u"teklif"_s).front();
    EXPECT_EQ(teklif.value(u"boyut"_s).toInteger(), 150'000);
    EXPECT_EQ(teklif.value(u"dosyaAdi"_s).toString(), u"y.bin"_s);
    EXPECT_TRUE(teklif.value(u"transferId"_s).toString().endsWith(u"_X"_s));
    switch (d.alici) {
    case Alici::onaylar:
    case Alici::sessizAcik:
    case Alici::onaysizKapatir:
      x.yanitla(u"A"_s, teklif, d.alici == Alici::onaylar);
      ASSERT_TRUE(bekleKadar([&] { return x.eofGeldi; }));
      EXPECT_EQ(x.alinan, veri);
      if (d.alici == Alici::sessizAcik) {
        // 19,000 ms must not be enough; with the 1,100 added below it is 20,100, just past the
        // limit of 20 s.
        o.saat_.ilerlet(19'000);
        olaylariIsle(30);
        EXPECT_TRUE(o.biten[u"A"_s].empty());
        o.saat_.ilerlet(1'100);
      } else if (d.alici == Alici::onaysizKapatir) {
        x.pc->kapat();
      }
      break;
    case Alici::reddeder:
      // Names the transfer by its id and comes from X, the peer the offer went to; a red from
      // another device would have no effect.
      o.aktarici(u"X"_s).webrtcSinyalGonder(u"A"_s, {{u"asama"_s, u"red"_s}, {u"transferId"_s, *id}});
      break;
    case Alici::yanitsiz:
      // The same pair of steps around ten minutes: nothing at 599,000 ms, the failure at 600,100.
      o.saat_.ilerlet(599'000);
      olaylariIsle(30);
      EXPECT_TRUE(o.biten[u"A"_s].empty());
      o.saat_.ilerlet(1'100);
      break;
    }
    ASSERT_TRUE(bekleKadar([&] { return !o.biten[u"A"_s].empty(); }));
    const TransferTamamlandi &t = o.biten[u"A"_s].front();
    // Whatever the outcome, the transfer must also leave the sender's list, which is checked after
    // the message.
    EXPECT_EQ(t.basarili, d.basarili) << t.hata.value_or(QString()).toStdString();
    if (d.hata) {
      EXPECT_TRUE(t.hata.value_or(QString()).startsWith(QString::fromUtf8(d.hata))) << t.hata->toStdString();
    }
    EXPECT_EQ(o.s[u"A"_s]->transferSayisi(), 0);
  }
}

// A picture of exactly 40 MiB gets a preview in its offer, one byte more none; the
// preview is a JPEG whose longer side is 96 pixels.
TEST(DosyaTransfer, OnizlemeSiniri) {
  Ortam o;
  o.ekle(u"A"_s);
  QImage g(400, 200, QImage::Format_RGB32);
  g.fill(Qt::darkGreen);
  QByteArray jpeg;
  QBuffer b(&jpeg);
  b.open(QIODevice::WriteOnly);
  g.save(&b, "JPEG", 80);
  // Both files hold the same picture, so the size alone decides whether a preview is made.
  for (const qint64 boyut : {dosya_transfer::kOnizlemeSiniri, dosya_transfer::kOnizlemeSiniri + 1}) {
    SCOPED_TRACE(boyut);
    QByteArray veri = jpeg;
    veri.append(QByteArray(boyut - jpeg.size(), '\0')); // trailing bytes a decoder skips
    const std::size_t once = o.gidenler(u"A"_s, u"teklif"_s).size();
    // Nobody answers for X; the offer is read from the list of signals A has sent.
    ASSERT_TRUE(tamamla(o.s[u"A"_s]->dosyaGonder(o.dosya(u"resim.jpg"_s, veri), u"X"_s)));
    ASSERT_EQ(o.gidenler(u"A"_s, u"teklif"_s).size(), once + 1);
    const QJsonObject t = o.gidenler(u"A"_s, u"teklif"_s).back();
    EXPECT_EQ(t.contains(u"onizleme"_s), boyut == dosya_transfer::kOnizlemeSiniri);
    if (t.contains(u"onizleme"_s)) {
      const QImage on = QImage::fromData(QByteArray::fromBase64(t.value(u"onizleme"_s).toString().toLatin1()), "JPEG");
      // 400 by 200 scaled until the longer side is 96 gives 48 for the other, so the proportions
      // are kept.
      EXPECT_EQ(on.size(), QSize(96, 48));
    }
  }
}

// A well-formed offer, with the fields in ek put in or replaced. These offers are never accepted
// by the tests that use them, so any text does for sdp.
QJsonObject teklifSinyali(const QString &id, const QJsonObject &ek = {}) {
  QJsonObject v{{u"asama"_s, u"teklif"_s}, {u"transferId"_s, id}, {u"sdp"_s, u"bellek:999"_s},
                {u"sdpType"_s, u"offer"_s}, {u"dosyaAdi"_s, u"a.jpg"_s}, {u"boyut"_s, 10}};
  for (auto i = ek.begin(); i != ek.end(); ++i)
    v.insert(i.key(), i.value());
  return v;
}

// Offers that are malformed, known already, or over the bounds; and an expiry.
TEST(DosyaTransfer, TeklifSinirlariVeBozukGirdi) {
  struct Durum {
    const char *ad;
    QJsonObject veri;
    bool red;      // "red" goes back
    bool yayinlar; // the offer is published
  };
  QJsonObject idsiz = teklifSinyali(u"t"_s);
  // Without a usable id there is nothing a red could refer to, so this offer is dropped in
  // silence; the other malformed ones have an id and are refused.
  idsiz.insert(u"transferId"_s, 5);
  QJsonObject sdpsiz = teklifSinyali(u"t2"_s);
  sdpsiz.remove(u"sdp"_s);
  const QString buyukOnizleme = QString::fromLatin1(QByteArray(5 << 20, 'x').toBase64());
  // A size must be a whole number, not negative and not given as text. A preview that is broken or
  // too large costs only the preview: the offer is still published, without a picture.
  const Durum durumlar[] = {
      {"transferId sayı", idsiz, false, false},
      {"sdp yok", sdpsiz, true, false},
      {"sdpType answer", teklifSinyali(u"t3"_s, {{u"sdpType"_s, u"answer"_s}}), true, false},
      {"boyut 1e300", teklifSinyali(u"t4"_s, {{u"boyut"_s, 1e300}}), true, false},
      {"boyut metin", teklifSinyali(u"t5"_s, {{u"boyut"_s, u"12"_s}}), true, false},
      {"boyut -1", teklifSinyali(u"t6"_s, {{u"boyut"_s, -1}}), true, false},
      {"boyut 1.5", teklifSinyali(u"t7"_s, {{u"boyut"_s, 1.5}}), true, false},
      {"adda NUL", teklifSinyali(u"t8"_s, {{u"dosyaAdi"_s, u"a\u0000b"_s}}), true, false},
      {"adda satır sonu", teklifSinyali(u"t9"_s, {{u"dosyaAdi"_s, u"a\nb"_s}}), true, false},
      {"önizleme Base64 değil", teklifSinyali(u"t10"_s, {{u"onizleme"_s, u"%%%"_s}}), false, true},
      {"5 MiB önizleme", teklifSinyali(u"t11"_s, {{u"onizleme"_s, buyukOnizleme}}), false, true},
  };
  Ortam o;
  o.ekle(u"B"_s);
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    // One service sees all the rows, so each row is judged by what it adds to the counts.
    const std::size_t redOnce = o.gidenler(u"B"_s, u"red"_s).size();
    const std::size_t yayinOnce = o.teklifler[u"B"_s].size();
    o.sinyal(u"X"_s, u"B"_s, d.veri);
    olaylariIsle(30);
    EXPECT_EQ(o.gidenler(u"B"_s, u"red"_s).size(), redOnce + (d.red ? 1 : 0));
    ASSERT_EQ(o.teklifler[u"B"_s].size(), yayinOnce + (d.yayinlar ? 1 : 0));
    if (d.yayinlar) {
      EXPECT_FALSE(o.teklifler[u"B"_s].back().onizleme);
    }
  }

  // A known (sender, id) is ignored; the same id from another device is its own offer.
  const int once = o.s[u"B"_s]->bekleyenTeklifSayisi();
  // X has used t10 already and Y has not, so the two signals add one waiting offer and not two.
  // The first entry keeps its name a.jpg.
  o.sinyal(u"X"_s, u"B"_s, teklifSinyali(u"t10"_s, {{u"dosyaAdi"_s, u"baska.jpg"_s}}));
  o.sinyal(u"Y"_s, u"B"_s, teklifSinyali(u"t10"_s));
  olaylariIsle(30);
  EXPECT_EQ(o.s[u"B"_s]->bekleyenTeklifSayisi(), once + 1);
  EXPECT_EQ(o.teklifler[u"B"_s][0].dosyaAdi, u"a.jpg"_s);

  // 16 waiting per sender, 64 in all.
  for (int i = 0; i < 20; ++i)
    o.sinyal(u"Z"_s, u"B"_s, teklifSinyali(u"z"_s + QString::number(i)));
  olaylariIsle(30);
  int zBekleyen = 0;
  for (const DosyaTeklifi &t : o.teklifler[u"B"_s])
    zBekleyen += t.gonderenCihazId == u"Z"_s;
  // Z sent 20 and four found no place. With the two previews of X and the one offer of Y, 19 are
  // waiting now.
  EXPECT_EQ(zBekleyen, 16);
  for (int g = 0; g < 5; ++g)
    for (int i = 0; i < 16; ++i)
      o.sinyal(u"G"_s + QString::number(g), u"B"_s, teklifSinyali(u"g"_s + QString::number(i)));
  olaylariIsle(50);
  // Five senders with 16 each stay within their own bound, but only 45 of their 80 fit beside the
  // 19 already there.
  EXPECT_EQ(o.s[u"B"_s]->bekleyenTeklifSayisi(), 64);

  // Ten minutes unanswered: every waiting offer gets "red" and goes.
  const std::size_t red = o.gidenler(u"B"_s, u"red"_s).size();
  // A millisecond past the ten minutes, and no user has answered any of the 64.
  o.saat_.ilerlet(600'001);
  olaylariIsle(30);
  EXPECT_EQ(o.s[u"B"_s]->bekleyenTeklifSayisi(), 0);
  EXPECT_EQ(o.gidenler(u"B"_s, u"red"_s).size(), red + 64);
}

// Candidates can come before the offer they belong to, so they are kept for a while: 32 for one
// transfer, 256 in all, for 60 s.
TEST(DosyaTransfer, ErkenAdaylarSinirliVeSureli) {
  Ortam o;
  o.ekle(u"B"_s);
  const auto aday = [](const QString &id) {
    return QJsonObject{{u"asama"_s, u"aday"_s},
                       {u"transferId"_s, id},
                       {u"candidate"_s, QJsonObject{{u"candidate"_s, u"candidate:1 1 udp 1 10.77.1.2 9 typ host"_s},
                                                    {u"sdpMid"_s, u"0"_s},
                                                    {u"sdpMLineIndex"_s, 0}}}};
  };
  for (int i = 0; i < 40; ++i)
    o.sinyal(u"X"_s, u"B"_s, aday(u"t"_s));
  olaylariIsle(30);
  // 40 came for the same transfer; the last eight are over its bound.
  EXPECT_EQ(o.s[u"B"_s]->erkenAdaySayisi(), 32);
  for (int n = 0; n < 20; ++n)
    for (int i = 0; i < 20; ++i)
      o.sinyal(u"X"_s, u"B"_s, aday(u"u"_s + QString::number(n)));
  olaylariIsle(50);
  // 20 for each of 20 ids stay below 32, so the bound on the total is the one that stops them: 224
  // more fit beside the 32.
  EXPECT_EQ(o.s[u"B"_s]->erkenAdaySayisi(), 256);
  o.saat_.ilerlet(60'001);
  o.sinyal(u"X"_s, u"B"_s, aday(u"v"_s));
  olaylariIsle(30);
  // Only the new candidate is left; all 256 older ones have passed their time.
  EXPECT_EQ(o.s[u"B"_s]->erkenAdaySayisi(), 1);
}

// Signals of a running transfer from another device than its peer change nothing; the
// candidates that came before the acceptance are applied after it.
TEST(DosyaTransfer, YabanciSinyallerEtkisizErkenAdaylarUygulanir) {
  Ortam o;
  o.ekle(u"A"_s);
  o.ekle(u"B"_s);
  const auto id = tamamla(o.s[u"A"_s]->dosyaGonder(o.dosya(u"f.bin"_s, icerik(1000)), u"B"_s));
  ASSERT_TRUE(bekleKadar([&] { return !o.teklifler[u"B"_s].empty(); }));
  // Y knows the right id but is not the peer, so its refusal must not end the transfer, nor may
  // its answer be taken as B's.
  o.sinyal(u"Y"_s, u"A"_s, {{u"asama"_s, u"red"_s}, {u"transferId"_s, *id}});
  o.sinyal(u"Y"_s, u"A"_s, {{u"asama"_s, u"yanit"_s}, {u"transferId"_s, *id}, {u"sdp"_s, u"bellek:1"_s},
                            {u"sdpType"_s, u"answer"_s}});
  olaylariIsle(50);
  EXPECT_TRUE(o.biten[u"A"_s].empty());
  EXPECT_EQ(o.s[u"A"_s]->transferSayisi(), 1);
  // No events are pumped between this call and the signals below, so those fall into the time when
  // the acceptance has begun but is not finished.
  o.s[u"B"_s]->teklifiKabulEt(u"A"_s, *id);
  // Candidates that come while the acceptance makes its file and connection are applied
  // too (they were kept as early ones and never used).
  for (int i = 0; i < 3; ++i)
    o.sinyal(u"A"_s, u"B"_s,
             {{u"asama"_s, u"aday"_s},
              {u"transferId"_s, *id},
              {u"candidate"_s, QJsonObject{{u"candidate"_s, u"candidate:%1 1 udp 1 10.77.1.%1 9 typ host"_s.arg(i + 2)},
                                           {u"sdpMid"_s, u"0"_s},
                                           {u"sdpMLineIndex"_s, 0}}}});
  ASSERT_TRUE(bekleKadar([&] { return o.biten[u"A"_s].size() == 1 && o.biten[u"B"_s].size() == 1; }));
  EXPECT_TRUE(o.biten[u"A"_s][0].basarili);
  // The connections are numbered in the order they were made: A's for its offer, then B's on
  // acceptance.
  ASSERT_NE(o.f.bul(1), nullptr);
  ASSERT_NE(o.f.bul(2), nullptr);
  EXPECT_GE(o.f.bul(1)->eklenenAdaylar, 1); // A took B's candidate
  EXPECT_EQ(o.f.bul(2)->eklenenAdaylar, 4); // B took A's own and the three that came late
  // Applied candidates must also leave the early store, or they would go on filling its bounds.
  EXPECT_EQ(o.s[u"B"_s]->erkenAdaySayisi(), 0);
}

TEST(DosyaTransfer, AdlarKlasordenCikamaz) {
  struct Durum {
    QString verilen;
    QString beklenen;
  };
  // Both kinds of slash separate, and only the last part counts; when that is empty, one dot or
  // two dots, the name becomes dosya. The long name is cut before its ending: 251 letters and .jpg
  // make 255.
  const Durum durumlar[] = {
      {u"../x"_s, u"x"_s},           {u"..\\x"_s, u"x"_s},       {u"/etc/passwd"_s, u"passwd"_s},
      {u"a/../../b"_s, u"b"_s},      {u"a/b.jpg"_s, u"b.jpg"_s}, {u""_s, u"dosya"_s},
      {u".."_s, u"dosya"_s},         {u"x/."_s, u"dosya"_s},     {QString(300, u'a') + u".jpg"_s, QString(251, u'a') + u".jpg"_s},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.verilen.toStdString());
    EXPECT_EQ(dosya_transfer::adTemizle(d.verilen), d.beklenen);
  }
  // A control character is not removed: the whole name is turned down, and the offer with it.
  EXPECT_FALSE(dosya_transfer::adTemizle(u"a\u0000"_s));
  EXPECT_FALSE(dosya_transfer::adTemizle(u"a\u0007b"_s));
  // The bound is in bytes of UTF-8: each of the 200 letters takes two, so with the ending it is
  // 405 bytes, though only 205 characters.
  EXPECT_LE(dosya_transfer::adTemizle(QString(200, QChar(0x00e7)) + u".jpeg"_s)->toUtf8().size(), 255);

  // Whole transfers with such names land inside the incoming folder.
  Ortam o;
  o.ekle(u"B"_s);
  o.hepsiniKabulEt(u"B"_s);
  int n = 0;
  for (const QString &ad : {u"../x"_s, u"..\\y"_s, u"/etc/passwd"_s, u"a/../../b"_s}) {
    Es x(o, u"X"_s);
    // An id of its own for each round, since an offer is known by its sender and its id, and X
    // sends all four.
    x.transferId = u"id"_s + QString::number(++n);
    x.teklifEt(u"B"_s, 3, ad);
    ASSERT_TRUE(bekleKadar([&] { return x.acik(); }));
    x.kanal->baytGonder("abc");
    x.kanal->metinGonder("__EOF__");
    ASSERT_TRUE(bekleKadar([&] { return o.biten[u"B"_s].size() == std::size_t(n); }));
    ASSERT_TRUE(o.biten[u"B"_s].back().basarili);
    EXPECT_TRUE(o.biten[u"B"_s].back().dosyaYolu->startsWith(o.gelen[u"B"_s] + u"/X/"_s));
  }
  // Listed from the incoming folder itself, so a file that landed beside X would show up here.
  EXPECT_EQ(dosyalar(o.ev.yol() + u"/gelen_B"_s), (QStringList{u"X/b"_s, u"X/passwd"_s, u"X/x"_s, u"X/y"_s}));
}

TEST(DosyaTransfer, YerYoksaRedVePanelSatiri) {
  Ortam o;
  o.ekle(u"B"_s);
  // Both files are far smaller than the free 300 MiB and still only the smaller one is let in:
  // room has to remain beyond the file itself.
  o.bosAlan = 300LL << 20;
  o.sinyal(u"X"_s, u"B"_s, teklifSinyali(u"buyuk"_s, {{u"boyut"_s, double(50LL << 20)}}));
  o.sinyal(u"X"_s, u"B"_s, teklifSinyali(u"kucuk"_s, {{u"boyut"_s, double(40LL << 20)}}));
  olaylariIsle(50);
  ASSERT_EQ(o.gidenler(u"B"_s, u"red"_s).size(), 1u);
  EXPECT_EQ(o.gidenler(u"B"_s, u"red"_s)[0].value(u"transferId"_s).toString(), u"buyuk"_s);
  EXPECT_EQ(o.s[u"B"_s]->bekleyenTeklifSayisi(), 1);
}

// A blocked person's offers are refused from every device: blocked by the device id, or
// by the account of the sender's row (also a device that was blocked by its id alone).
TEST(DosyaTransfer, EngelliGonderenReddedilir) {
  Ortam o;
  TercihDeposu tercihler(o.ev.yol() + u"/tercihler.json"_s);
  EngelServisi engel(tercihler, nullptr, nullptr);
  ASSERT_TRUE(tamamla(engel.engelle(u"hesap-K"_s, u"Kişi"_s)));
  ASSERT_TRUE(tamamla(engel.engelle(u"CIHAZ-D"_s, u"Cihaz"_s)));
  // Set before ekle, which copies it into the service.
  o.engelliMi = [&](const QString &id, const std::optional<Cihaz> &satir) { return engel.cihazEngelliMi(id, satir); };
  o.ekle(u"B"_s);
  const auto satir = [&](const QString &id, const QString &hesap) {
    Cihaz c;
    c.cihazId = id;
    c.kullaniciId = hesap;
    o.satirlar[u"B"_s][id] = c;
  };
  // K1 and K2 share the blocked account and neither id is blocked itself. CIHAZ-D is blocked by
  // its id, while the account in its row is not.
  satir(u"K1"_s, u"hesap-K"_s);
  satir(u"K2"_s, u"hesap-K"_s);
  satir(u"CIHAZ-D"_s, u"hesap-D"_s);
  satir(u"SERBEST"_s, u"hesap-S"_s);
  struct Durum {
    const char *gonderen;
    bool red;
  };
  // SATIRSIZ has no row, so cihazGetir finds nothing and only the device id can be compared; its
  // offer goes through.
  for (const Durum d : {Durum{"K1", true}, Durum{"K2", true}, Durum{"CIHAZ-D", true}, Durum{"SATIRSIZ", false},
                        Durum{"SERBEST", false}}) {
    SCOPED_TRACE(d.gonderen);
    const std::size_t red = o.gidenler(u"B"_s, u"red"_s).size();
    const std::size_t yayin = o.teklifler[u"B"_s].size();
    o.sinyal(QString::fromLatin1(d.gonderen), u"B"_s, teklifSinyali(u"e-"_s + QString::fromLatin1(d.gonderen)));
    olaylariIsle(30);
    EXPECT_EQ(o.gidenler(u"B"_s, u"red"_s).size(), red + (d.red ? 1 : 0));
    // Exactly one of the two happens: a refused offer must not be shown to the user as well.
    EXPECT_EQ(o.teklifler[u"B"_s].size(), yayin + (d.red ? 0 : 1));
  }
}

// The batch summary: three files of which one is refused, and files that cannot be
// offered count as failed without stopping the others.
TEST(DosyaTransfer, TopluOzet) {
  Ortam o;
  o.ekle(u"A"_s);
  o.ekle(u"B"_s);
  int sira = 0;
  o.abonelikler.push_back(o.s[u"B"_s]->gelenTeklifler().dinle(nullptr, [&](const DosyaTeklifi &t) {
    // Refuses the second offer only. The files are offered in the order of the list, so that is
    // 2.bin.
    if (++sira == 2)
      o.s[u"B"_s]->teklifiReddet(t.gonderenCihazId, t.transferId);
    else
      o.s[u"B"_s]->teklifiKabulEt(t.gonderenCihazId, t.transferId);
  }));
  std::vector<std::optional<TopluGonderimDurumu>> durumlar;
  auto ab = o.s[u"A"_s]->topluDurum().dinle(nullptr, [&](const auto &d) { durumlar.push_back(d); });
  const QStringList uc{o.dosya(u"1.bin"_s, icerik(1000)), o.dosya(u"2.bin"_s, icerik(2000)),
                       o.dosya(u"3.bin"_s, icerik(3000))};
  // Unlike topluGonderimBaslat in the next test, this ends only when every file has an outcome,
  // and the results stand in the order of the list.
  const QList<DosyaGonderimi> sonuc = tamamla(o.s[u"A"_s]->topluGonder(uc, u"B"_s));
  ASSERT_EQ(sonuc.size(), 3);
  EXPECT_EQ(sonuc[0].sonuc, DosyaGonderimSonucu::gonderildi);
  EXPECT_EQ(sonuc[1].sonuc, DosyaGonderimSonucu::reddedildi);
  EXPECT_EQ(sonuc[2].sonuc, DosyaGonderimSonucu::gonderildi);
  ASSERT_EQ(o.ozetler[u"A"_s].size(), 1u);
  EXPECT_EQ(o.ozetler[u"A"_s][0],
            AppL10n::t(u"transfer_gonderildi_hata"_s, {{u"a"_s, u"2"_s}, {u"b"_s, u"3"_s}, {u"c"_s, u"1"_s}}));
  // The running state is cleared at the end, while the bytes and names of the last batch stay
  // readable.
  EXPECT_FALSE(o.s[u"A"_s]->topluDurum().deger());
  // 1000 + 2000 + 3000: the refused file counts too, so this is the size of the batch and not of
  // what arrived.
  EXPECT_EQ(o.s[u"A"_s]->sonTopluBayt(), 6000);
  EXPECT_EQ(o.s[u"A"_s]->sonTopluDosyalar(), (QStringList{u"1.bin"_s, u"2.bin"_s, u"3.bin"_s}));
  ASSERT_FALSE(durumlar.empty());
  ASSERT_TRUE(durumlar.front());
  EXPECT_TRUE(durumlar.front()->onayBekleniyor);
  EXPECT_EQ(durumlar.front()->toplam, 3);

  // Five files, two of them gone: three sent, two failed, all counted.
  const QStringList bes{o.dosya(u"4.bin"_s, icerik(10)), o.kaynak.path() + u"/yok1"_s, o.dosya(u"5.bin"_s, icerik(10)),
                        o.kaynak.path() + u"/yok2"_s, o.dosya(u"6.bin"_s, icerik(10))};
  // Moves the counter past 2, so that all three offers of this batch are accepted and only the
  // missing files fail.
  sira = 10;
  const QList<DosyaGonderimi> ikinci = tamamla(o.s[u"A"_s]->topluGonder(bes, u"B"_s));
  int basarisiz = 0;
  for (const auto &g : ikinci)
    basarisiz += g.sonuc == DosyaGonderimSonucu::basarisiz;
  EXPECT_EQ(basarisiz, 2);
  ASSERT_EQ(o.ozetler[u"A"_s].size(), 2u);
  EXPECT_EQ(o.ozetler[u"A"_s][1],
            AppL10n::t(u"transfer_gonderildi_hata"_s, {{u"a"_s, u"3"_s}, {u"b"_s, u"5"_s}, {u"c"_s, u"2"_s}}));

  // An empty list does nothing; a batch of empty files has a rate of 0.
  durumlar.clear();
  tamamla(o.s[u"A"_s]->topluGonderimBaslat({}, u"B"_s));
  // Not even a waiting state is published for an empty list, so a panel that follows topluDurum
  // does not flash up.
  EXPECT_TRUE(durumlar.empty());
  TopluGonderimDurumu bos;
  bos.toplam = 2;
  EXPECT_EQ(bos.oran(), 0.0);
}

// A batch of 40 offers 16 first (what a receiver keeps waiting from one sender); the
// next wave only once all of those ended.
TEST(DosyaTransfer, TopluDalgalar) {
  Ortam o;
  o.ekle(u"A"_s);
  o.ekle(u"B"_s);
  QStringList l;
  for (int i = 0; i < 40; ++i)
    l << o.dosya(u"d%1.bin"_s.arg(i), icerik(100));
  // Returns while the batch is still running; B has accepted nothing so far, so the first wave
  // stays open.
  tamamla(o.s[u"A"_s]->topluGonderimBaslat(l, u"B"_s));
  ASSERT_TRUE(bekleKadar([&] { return o.teklifler[u"B"_s].size() == 16; }));
  // Gives a seventeenth offer the time to appear; without this the next check could pass too
  // early.
  olaylariIsle(50);
  EXPECT_EQ(o.teklifler[u"B"_s].size(), 16u);
  EXPECT_EQ(o.gidenler(u"B"_s, u"red"_s).size(), 0u);
  // Loops over a copy: offers that come in meanwhile are appended to the same vector, which would
  // invalidate the iteration.
  for (const DosyaTeklifi &t : std::vector(o.teklifler[u"B"_s]))
    o.s[u"B"_s]->teklifiKabulEt(t.gonderenCihazId, t.transferId);
  // Needed before events are pumped again, otherwise the second wave would wait for an answer that
  // nobody gives.
  o.hepsiniKabulEt(u"B"_s);
  ASSERT_TRUE(bekleKadar([&] { return o.ozetler[u"A"_s].size() == 1; }, 20000));
  // Waves of 16, 16 and 8.
  EXPECT_EQ(o.teklifler[u"B"_s].size(), 40u);
  // With no failure the summary uses the text that carries only the number sent.
  EXPECT_EQ(o.ozetler[u"A"_s][0], AppL10n::t(u"transfer_gonderildi"_s, {{u"n"_s, u"40"_s}}));
}

} // namespace
