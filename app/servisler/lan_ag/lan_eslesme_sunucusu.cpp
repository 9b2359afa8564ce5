/*
 * Runs the pairing port: each accepted socket gets a coroutine that reads one JSON line and passes
 * it to pairing by code, to re-pairing or to a detached notice. The current code, the handlers and
 * the set of connections are shared in Ic, and the coroutines hold a share of it so that it
 * outlives the server object while they wait. A request by code can succeed only after
 * qrEslesmeVerisiUret has made a code. Handlers are tested again after a wait, since the
 * destructor empties them.
 */
#include "servisler/lan_ag/lan_eslesme_sunucusu.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/kripto.h"
#include "cekirdek/lan_tel_sifreleme.h"
#include "cekirdek/saat.h"
#include "servisler/ag_baglanti_servisi.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_soket.h"
#include "servisler/lan/tcp_baglanti_kumesi.h"
#include "servisler/lan/tcp_cerceve_okuyucu.h"

#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <utility>

namespace kavilo {

namespace le = lan_eslesme;

namespace {

// Waits fall only between tries, so a port that stays taken costs 9 x 500 ms = 4.5 s of waiting
// before baslat gives up.
constexpr int kBaglamaDenemesi = 10;
constexpr qint64 kBaglamaAralikMs = 500;
// Where the UDP step of the own-address search "connects" (no datagram is sent).
constexpr auto kCozumleyiciAdresi = "9.9.9.9";
constexpr quint16 kCozumleyiciPortu = 53;

void yaz(const QString &satir) { qInfo().noquote() << QStringLiteral("LanEslesmeServisi: ") + satir; }

} // namespace

// Must be created by make_shared, as the constructor does: shared_from_this throws on an object
// that no shared_ptr owns.
struct LanEslesmeSunucusu::Ic : std::enable_shared_from_this<LanEslesmeSunucusu::Ic> {
  // One code and what happened to it. Requests that matched it hold it while they wait
  // for the user, so that a code that paired refuses the others.
  struct Kod {
    QString metin;
    // End time in ms on the clock of saat(). At exactly this millisecond the code is already
    // invalid.
    qint64 bitisMs = 0;
    int hata = 0;
    // Requests that matched this code share the object, so they see the flag even after `kod` has
    // been reset or replaced.
    bool kullanildi = false;
  };

  QString sunucuId;
  QString sunucuAd;
  Isleyiciler isleyiciler;
  std::unique_ptr<QTcpServer> dinleyici4;
  std::unique_ptr<QTcpServer> dinleyici6;
  bool basladi = false;
  // Null before the first code and once it is used or voided. An expired code stays here until
  // then or until it is replaced, so ask gecerliKod rather than test this pointer.
  std::shared_ptr<Kod> kod;
  TcpBaglantiKumesi baglantilar{kDogrulanmamisEnFazla, kKaynakBasinaEnFazla,
                                QStringLiteral("LanEslesmeServisi: ilk satırını bekleyen bağlantı sınırı aşıldı, "
                                               "fazlası kapatılıyor")};

  std::shared_ptr<Kod> gecerliKod() const {
    if (kod && !kod->kullanildi && saat().simdiMs() < kod->bitisMs)
      return kod;
    return nullptr;
  }

  // A wrong code, a refusal or an approval not given in time: five void the code.
  void hataSay(const std::shared_ptr<Kod> &k) {
    // Null counts nothing, so callers can pass on the result of gecerliKod as it is. The first
    // four failures stop at the count, the fifth goes on. The last test keeps a late refusal under
    // a replaced code from voiding the new one.
    if (!k || ++k->hata < kEnFazlaHata || kod != k)
      return;
    kod.reset();
    yaz(QStringLiteral("kod %1 başarısız denemeden sonra geçersiz kılındı.").arg(kEnFazlaHata));
  }

  void yeniBaglanti(QTcpServer *d);
  QCoro::Task<void> baglantiIsle(QTcpSocket *soket, QString kaynak);
  QCoro::Task<void> kodlaEslesme(QTcpSocket &s, QJsonObject m);
  QCoro::Task<void> tekrarEslesme(QTcpSocket &s, QJsonObject m, QString adres);
  QCoro::Task<void> bildirim(QString tip, QJsonObject m, QString adres);
};

void LanEslesmeSunucusu::Ic::yeniBaglanti(QTcpServer *d) {
  // Started detached, so a peer that is slow to send its line does not hold up the next
  // connection.
  baglantilar.kabulEt(d, [this](QTcpSocket *s, QString kaynak) {
    arkaPlandaBaslat(baglantiIsle(s, std::move(kaynak)), QStringLiteral("LanEslesmeServisi"));
  });
}

QCoro::Task<void> LanEslesmeSunucusu::Ic::baglantiIsle(QTcpSocket *soket, QString kaynak) {
  const std::shared_ptr<Ic> ben = shared_from_this();
  TcpBaglantiKumesi::Bekleme bekleme(baglantilar, kaynak);
  try {
    TcpCerceveOkuyucu okuyucu(soket, TcpCerceveOkuyucu::kDogrulamaOncesiSinir);
    QCoro::Task<std::optional<QJsonObject>> okuma = okuyucu.oku(kIlkSatirSuresiMs);
    const std::optional<QJsonObject> m = co_await std::move(okuma);
    // The line is in, so the place among the waiting connections is given back now. Held any
    // longer, it would be blocked while the user decides, and other devices could be turned away.
    bekleme.birak();
    if (m) {
      // A message without a type becomes the empty text, which matches no branch: the connection
      // closes without an answer.
      const QString tip = lan_senkron::mesajTipi(*m).value_or(QString());
      if (tip == QLatin1StringView(le::tip::pairingRequestQr)) {
        // The socket goes by reference, which holds because this coroutine awaits the callee and
        // deletes the socket only at its end.
        QCoro::Task<void> g = kodlaEslesme(*soket, *m);
        co_await std::move(g);
      } else if (tip == QLatin1StringView(le::tip::tekrarEslesmeIstegi)) {
        // The address handed on for the test is the source of the connection, not a field that the
        // message fills in.
        QCoro::Task<void> g = tekrarEslesme(*soket, *m, kaynak);
        co_await std::move(g);
      } else if (tip == QLatin1StringView(le::tip::unpair) || tip == QLatin1StringView(le::tip::adBildir) ||
                 tip == QLatin1StringView(le::tip::katmanBildir) || tip == QLatin1StringView(le::tip::katmanIstegi) ||
                 tip == QLatin1StringView(le::tip::katmanYanit)) {
        // The connection closes at once; the notice is acted on after its address test.
        arkaPlandaBaslat(bildirim(tip, *m, kaynak), QStringLiteral("LanEslesmeServisi"));
      }
    }
  } catch (const std::exception &) {
    // A time-out, a line over the limit, malformed JSON or a wrongly typed field: the
    // connection ends without an answer.
  }
  // Needed for the path where reading threw before the earlier call.
  bekleme.birak();
  // Taken out of the set while the pointer is still valid, and only then closed and deleted.
  baglantilar.kapandi(soket);
  kapatVeSil(soket);
}

QCoro::Task<void> LanEslesmeSunucusu::Ic::kodlaEslesme(QTcpSocket &s, QJsonObject m) {
  const std::shared_ptr<Ic> ben = shared_from_this();
  // The fields are read before the code is compared. A wrongly typed one throws to baglantiIsle,
  // so such a request gets no answer and does not count as a failure of the code.
  const QString cihazId = le::metinOku(m, QLatin1StringView("cihaz_id"));
  const QString ad = le::metinOku(m, QLatin1StringView("cihaz_ad"), QString::fromUtf8(le::kBilinmeyenCihaz));
  // A missing layer counts as 0, the own device.
  const qint64 katman = le::katmanOku(m).value_or(0);
  const QString gelenKod = le::metinOku(m, QLatin1StringView("qr_kod"));
  const auto reddet = [&s](const char *mesaj) { tcpJsonGonder(s, le::pairingRejected(QString::fromUtf8(mesaj))); };

  // Holds the code that was in force on arrival, since `kod` may change during the waits below.
  // The end time is tested only here: a request that came in at 119 s can still be approved after
  // 120 s.
  const std::shared_ptr<Kod> k = gecerliKod();
  if (!k || !kripto::sabitZamanliEsit(gelenKod.toUtf8(), k->metin.toUtf8())) {
    // A null `k` means that no code was in force. Missing, expired and wrong codes get the same
    // text, so the answer does not tell them apart.
    hataSay(k);
    reddet(le::kKodGecersiz);
    co_return;
  }
  // The code was right, so this refusal is not counted and the code stays in force. A device that
  // sends the server's own id is refused too.
  if (!isleyiciler.eslesmeKaydet || cihazId.isEmpty() || cihazId == sunucuId) {
    reddet(le::kKayitYapamiyor);
    co_return;
  }
  // Without an onayIste handler the right code alone is enough.
  bool onay = true;
  if (isleyiciler.onayIste) {
    tcpJsonGonder(s, le::pairingPending());
    QCoro::Task<bool> soru = isleyiciler.onayIste(ad, katman);
    onay = co_await std::move(soru);
  }
  if (!onay) {
    hataSay(k);
    reddet(le::kReddetti);
    co_return;
  }
  // The server went while the user was asked: its handlers are cleared, nothing is stored.
  if (!isleyiciler.eslesmeKaydet)
    co_return;
  // A code pairs one device: a request that waited while another one paired is refused.
  if (k->kullanildi) {
    reddet(le::kKodGecersiz);
    co_return;
  }
  if (s.state() != QAbstractSocket::ConnectedState) {
    // Nobody would receive the token: nothing is stored.
    yaz(QStringLiteral("istek sahibi onaydan önce ayrıldı, eşleşme kaydedilmedi."));
    // An approval that reaches nobody counts like a refusal, so the code survives four of them and
    // is void at the fifth.
    hataSay(k);
    co_return;
  }
  // Set before the storing is awaited. Nothing suspends between the test of the flag and this
  // line, so of two approved requests only one gets past. If the storing then fails the code stays
  // spent, and a new one is needed.
  k->kullanildi = true;
  if (kod == k)
    kod.reset();
  LanEslesmeKaydi kayit{cihazId, ad, rastgeleGuvenToken(), adresMetni(s.peerAddress()), katman};
  bool kaydedildi = false;
  // A handler that throws ends like one that returns false: the requester gets a refusal instead
  // of a bare close.
  try {
    // The handler takes its own copy of the record, so the token sent below is the same one that
    // was stored.
    QCoro::Task<bool> kaydetme = isleyiciler.eslesmeKaydet(kayit);
    kaydedildi = co_await std::move(kaydetme);
  } catch (const std::exception &e) {
    yaz(QStringLiteral("eşleşme kaydedilemedi: ") + QString::fromUtf8(e.what()));
  }
  if (!kaydedildi) {
    reddet(le::kKayitYapamiyor);
    co_return;
  }
  tcpJsonGonder(s, le::pairingApproved(kayit.guvenToken, sunucuId, sunucuAd));
  yaz(QStringLiteral("%1 (%2) kodla eşleşti (katman %3).").arg(kayit.ad, kayit.cihazId).arg(kayit.katman));
  // Tested only now because the handlers may have been emptied during the storing.
  if (isleyiciler.eslesmeTamamlandi)
    isleyiciler.eslesmeTamamlandi(kayit);
}

QCoro::Task<void> LanEslesmeSunucusu::Ic::tekrarEslesme(QTcpSocket &s, QJsonObject m, QString adres) {
  const std::shared_ptr<Ic> ben = shared_from_this();
  const QString cihazId = le::metinOku(m, QLatin1StringView("cihaz_id"));
  const QString ad = le::metinOku(m, QLatin1StringView("cihaz_ad"), QStringLiteral("Cihaz"));
  bool gecerli = false;
  // An empty id or a missing handler leaves `gecerli` false and so ends in the same refusal as a
  // failed address test.
  if (!cihazId.isEmpty() && isleyiciler.tekrarEslesmeIste && isleyiciler.adresGecerliMi) {
    QCoro::Task<bool> test = isleyiciler.adresGecerliMi(cihazId, adres);
    gecerli = co_await std::move(test);
  }
  // The handler is looked at again because the address test may have waited. This refusal leaves
  // out the server's id and name, which go only to an address that passed.
  if (!gecerli || !isleyiciler.tekrarEslesmeIste) {
    tcpJsonGonder(s, le::tekrarEslesmeYanit(false, std::nullopt, std::nullopt));
    co_return;
  }
  tcpJsonGonder(s, le::pairingPending());
  QCoro::Task<std::optional<QString>> soru = isleyiciler.tekrarEslesmeIste(cihazId, ad);
  const std::optional<QString> token = co_await std::move(soru);
  // The token decides the answer: none means refused, with the server's id and name still
  // included.
  tcpJsonGonder(s, le::tekrarEslesmeYanit(token.has_value(), token, std::pair{sunucuId, sunucuAd}));
}

// Takes its arguments by value because it runs detached and outlives the frame of the connection
// that read the message.
QCoro::Task<void> LanEslesmeSunucusu::Ic::bildirim(QString tip, QJsonObject m, QString adres) {
  const std::shared_ptr<Ic> ben = shared_from_this();
  try {
    // The fields are read before the kind is looked at, so a bad one drops the notice even where
    // it is not used: an unpair with "katman" 5 is ignored.
    const QString cihazId = le::metinOku(m, QLatin1StringView("cihaz_id"));
    const QString yeniAd = le::metinOku(m, QLatin1StringView("yeni_ad"));
    const std::optional<qint64> katman = le::katmanOku(m);
    const std::optional<bool> onay = le::mantikOku(m, QLatin1StringView("onay"));
    if (cihazId.isEmpty() || !isleyiciler.adresGecerliMi)
      co_return;
    QCoro::Task<bool> test = isleyiciler.adresGecerliMi(cihazId, adres);
    if (!co_await std::move(test))
      co_return;
    // A reference, not a copy: handlers emptied during the address test are seen as empty here.
    const Isleyiciler &h = isleyiciler;
    if (tip == QLatin1StringView(le::tip::unpair)) {
      if (h.eslesmeKoptu)
        h.eslesmeKoptu(cihazId);
    } else if (tip == QLatin1StringView(le::tip::adBildir)) {
      if (h.adBildirimi && !yeniAd.isEmpty())
        h.adBildirimi(cihazId, yeniAd);
    } else if (tip == QLatin1StringView(le::tip::katmanBildir)) {
      if (h.katmanBildirimi && katman)
        h.katmanBildirimi(cihazId, *katman);
    } else if (tip == QLatin1StringView(le::tip::katmanIstegi)) {
      if (h.katmanIstegi && katman)
        h.katmanIstegi(cihazId, *katman);
    } else if (tip == QLatin1StringView(le::tip::katmanYanit)) {
      // Both the layer and the answer must be present. A missing one is not taken as layer 0 or as
      // a refusal.
      if (h.katmanYaniti && katman && onay)
        h.katmanYaniti(cihazId, *katman, *onay);
    }
  } catch (const MesajTurHatasi &) {
    // A wrongly typed field or an unknown layer: the notice is dropped.
  }
}

LanEslesmeSunucusu::LanEslesmeSunucusu(QString sunucuId, QString sunucuAd, Isleyiciler isleyiciler)
    : ic_(std::make_shared<Ic>()) {
  ic_->sunucuId = std::move(sunucuId);
  ic_->sunucuAd = std::move(sunucuAd);
  ic_->isleyiciler = std::move(isleyiciler);
}

LanEslesmeSunucusu::~LanEslesmeSunucusu() {
  // Handlers of the owner must not run after it: a connection still waiting ends quietly.
  ic_->isleyiciler = Isleyiciler{};
  // Closed here because coroutines still waiting can keep Ic, and with it the listeners, alive
  // after this destructor.
  for (auto *d : {ic_->dinleyici4.get(), ic_->dinleyici6.get()})
    if (d)
      d->close();
  // Comes after the handlers were emptied, so a coroutine that the cut wakes up finds none to
  // call.
  ic_->baglantilar.hepsiniKes();
}

// Gives the live set, so an exchange that is waiting also finds a changed handler when it resumes.
LanEslesmeSunucusu::Isleyiciler &LanEslesmeSunucusu::isleyiciler() { return ic_->isleyiciler; }

void LanEslesmeSunucusu::adAyarla(QString sunucuAd) { ic_->sunucuAd = std::move(sunucuAd); }

// dinleyici4 is the main listener, also for a bound LAN address. The IPv6 one is optional and not
// counted.
bool LanEslesmeSunucusu::dinliyorMu() const { return ic_->dinleyici4 && ic_->dinleyici4->isListening(); }

int LanEslesmeSunucusu::dogrulanmamisSayisi() const { return ic_->baglantilar.dogrulanmamis(); }

bool LanEslesmeSunucusu::kodGecerliMi() const { return ic_->gecerliKod() != nullptr; }

QCoro::Task<bool> LanEslesmeSunucusu::baslat() {
  const std::shared_ptr<Ic> ic = ic_;
  // Set before the first wait, so a second call during the retries does not bind again. It returns
  // the state of that moment, false while the first is still trying. The flag stays set after a
  // failed start.
  if (std::exchange(ic->basladi, true))
    co_return dinliyorMu();
  const std::optional<QHostAddress> adres = lanAdresi();
  auto d = std::make_unique<QTcpServer>();
  QString hata;
  for (int deneme = 1; deneme <= kBaglamaDenemesi; ++deneme) {
    if (d->listen(adres.value_or(QHostAddress(QHostAddress::AnyIPv4)), le::kPort))
      break;
    hata = d->errorString();
    if (deneme < kBaglamaDenemesi)
      co_await bekle(kBaglamaAralikMs);
  }
  if (!d->isListening()) {
    yaz(QStringLiteral("port bağlanamadı — ") + hata);
    co_return false;
  }
  // Ic owns the listeners, so a strong share inside their own connections would be a cycle that
  // keeps both alive for ever.
  const auto bagla = [zayif = std::weak_ptr<Ic>(ic)](QTcpServer *p) {
    QObject::connect(p, &QTcpServer::newConnection, p, [zayif, p] {
      if (const std::shared_ptr<Ic> i = zayif.lock())
        i->yeniBaglanti(p);
    });
  };
  bagla(d.get());
  ic->dinleyici4 = std::move(d);
  // Only without a bound address. A failure here is ignored, as the IPv4 listener is already
  // running.
  if (!adres) {
    auto d6 = std::make_unique<QTcpServer>();
    if (d6->listen(QHostAddress::AnyIPv6, le::kPort)) {
      bagla(d6.get());
      ic->dinleyici6 = std::move(d6);
    }
  }
  yaz(QStringLiteral("34801 portunda dinleniyor."));
  co_return true;
}

QCoro::Task<std::optional<le::QrEslesmeVerisi>> LanEslesmeSunucusu::qrEslesmeVerisiUret() {
  const std::shared_ptr<Ic> ic = ic_;
  QCoro::Task<std::optional<QString>> arama = kendiIpv4Bul();
  const std::optional<QString> ip = co_await std::move(arama);
  if (!ip) {
    ic->kod.reset();
    yaz(QStringLiteral("yerel IPv4 adresi bulunamadı, kod üretilmedi."));
    co_return std::nullopt;
  }
  // A fresh object instead of new values in the old one: requests waiting under the earlier code
  // keep their own state, and their failures do not count against this code.
  auto k = std::make_shared<Ic::Kod>();
  k->metin = rastgeleEslesmeKodu();
  // The lifetime starts after the address search, so a slow search does not shorten it.
  k->bitisMs = saat().simdiMs() + kKodSuresiMs;
  ic->kod = k;
  co_return le::QrEslesmeVerisi{*ip, le::kPort, ic->sunucuId, ic->sunucuAd, k->metin, k->bitisMs};
}

QString rastgeleEslesmeKodu() {
  QString kod;
  // Byte 137 gives the digit 7, byte 253 is skipped. Without the skipping, 250 to 255 would make 0
  // to 5 more frequent. Another round is drawn only when fewer than six of the eight bytes were
  // usable.
  while (kod.size() < 6) {
    // 250 is the largest multiple of 10 a byte holds: bytes from it on are drawn again.
    for (const char c : kripto::rastgeleBaytlar(8)) {
      // char may be signed: a byte such as 253 would then be negative and pass the test below.
      const auto b = uchar(c);
      if (b < 250 && kod.size() < 6)
        kod += QChar(u'0' + b % 10);
    }
  }
  return kod;
}

QCoro::Task<std::optional<QString>> kendiIpv4Bul() {
  // A bound IPv6 address is passed over, since the QR data needs an IPv4 one.
  if (const std::optional<QHostAddress> a = lanAdresi(); a && a->protocol() == QAbstractSocket::IPv4Protocol)
    co_return a->toString();
  QCoro::Task<std::optional<QString>> ag = AgBaglantiServisi::yerelIpv4();
  const std::optional<QString> duyurulan = co_await std::move(ag);
  if (duyurulan && !duyurulan->isEmpty())
    co_return duyurulan;
  // A UDP "connection" only chooses the route and its local address.
  QUdpSocket u;
  u.connectToHost(QHostAddress(QString::fromLatin1(kCozumleyiciAdresi)), kCozumleyiciPortu);
  const QHostAddress yerel = u.localAddress();
  u.abort();
  const QString metin = yerel.protocol() == QAbstractSocket::IPv4Protocol ? yerel.toString() : QString();
  // Loopback and the any-address mean nothing to another device. Without a route the local address
  // is null and the text stays empty.
  if (!metin.isEmpty() && metin.contains(u'.') && !yerel.isLoopback() && yerel != QHostAddress::AnyIPv4)
    co_return metin;
  co_return std::nullopt;
}

} // namespace kavilo
