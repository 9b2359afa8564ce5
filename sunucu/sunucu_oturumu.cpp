/*
 * Turns the text frames of one WebSocket connection into registrations, store work and relays to
 * other devices. metinGeldi is the entry: a plain signal goes straight to duzAktar, other frames
 * are parsed by coz and offered to hemenIsle, and what needs the store runs in isle, which then
 * drains gelenler_. Three flags steer everything: kayitli_ (a kayit was answered), kanitli_ (the
 * device sits in harita_) and kapali_ (no more input or output). A kayit has to come first, since
 * cihazId_, the relay prefixes and the map entry depend on it. Coroutines may outlive this object,
 * so those that go on using its state after a wait hold a QPointer to it and check that first.
 */
#include "sunucu/sunucu_oturumu.h"

#include "sunucu/push_gonderici.h"

#include "cekirdek/gorev.h"
#include "cekirdek/kripto.h"
#include "cekirdek/saat.h"
#include "sunucu/push_gonderici.h"
#include "sunucu/sunucu_deposu.h"
#include "sunucu/websocket_baglantisi.h"
#include "sunucu/websocket_cercevesi.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace kavilo::sunucu {

namespace {

// Frames that wait behind a registration; beyond this the connection is closed.
constexpr std::size_t kEnFazlaBekleyen = 512;

void _kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("Sunucu: ") + metin; }

// Builds the answer to a kayit. A new key is put in only when one was just bound; this is the one
// time it leaves the server in clear, because kayitIsle gives the store just its SHA-256.
QJsonObject _kayitOnay(const QString &cihazId, bool gecersiz, const QString &yeniAnahtar) {
  QJsonObject o{{QStringLiteral("tip"), QStringLiteral("kayit_onay")},
                {QStringLiteral("cihazId"), cihazId},
                {QStringLiteral("oturumCihazId"), cihazId},
                {QStringLiteral("oturumGecersiz"), gecersiz}};
  if (!yeniAnahtar.isEmpty())
    o.insert(QStringLiteral("oturumAnahtari"), yeniAnahtar);
  return o;
}

} // namespace

// ayarlar_ is this connection's own copy, and kova_ is built from it, so ayarlar_ must stay
// declared before kova_ in the class. The two question buckets hold 20 and refill at 20 / 60 per
// second: after a burst of 20, one more is allowed about every 3 seconds.
SunucuOturumu::SunucuOturumu(WebSocketBaglantisi *baglanti, SunucuBaglami &baglam, QObject *ebeveyn)
    : QObject(ebeveyn), baglanti_(baglanti), baglam_(baglam), depo_(baglam.depo), harita_(baglam.harita),
      ayarlar_(baglam.ayarlar), kova_(ayarlar_.hizKapasitesi, ayarlar_.hizSaniyede),
      aramaKovasi_(kAramaDakikada, kAramaDakikada / 60.0), bilgiKovasi_(kAramaDakikada, kAramaDakikada / 60.0) {
  // The peer address is kept as text now because log lines and the device row need it later, when
  // the socket may already be gone.
  genelIp_ = adresMetni(baglanti->uzakAdres());
  uzak_ = genelIp_ + u':' + QString::number(baglanti->uzakPort());
  baglanti->metinAlicisiYap(this);
  connect(baglanti, &WebSocketBaglantisi::ikiliGeldi, this,
          [this] { birKezBildir(1, QStringLiteral("ikili çerçeve atıldı")); });
  connect(baglanti, &WebSocketBaglantisi::kapandi, this, &SunucuOturumu::kapandi);
  kayitZamanlayici_ = saat().zamanlayiciYap();
  // kayitIsle stops this timer; the test of kayitli_ keeps a late firing from closing a registered
  // connection.
  kayitZamanlayici_->baslat(ayarlar_.kayitSuresiMs, false, [this] {
    if (!kayitli_)
      kapat(QStringLiteral("süresinde geçerli kayit gelmedi"));
  });
}

// The connection may outlive the session. Its text receiver is a plain pointer that Qt does not
// clear by itself, so it is reset here. The map entry is removed only while kanitli_ holds,
// otherwise it may belong to a newer connection of the same device.
SunucuOturumu::~SunucuOturumu() {
  if (baglanti_) {
    baglanti_->metinAlicisiYap(nullptr);
    baglanti_->disconnect(this);
  }
  if (kanitli_)
    harita_.kaldir(cihazId_, this);
}

// Logs each kind of event once per connection, so a peer that repeats a bad frame cannot fill the
// log. `bit` is a position in the mask: 3 sets the value 8. A new kind needs a number not yet in
// use, or it silences the other one; kinds that share a number on purpose, such as the two
// rate-limit messages with 8, are logged once between them.
void SunucuOturumu::birKezBildir(int bit, const QString &metin) {
  if (bildirilenler_ & (1 << bit))
    return;
  bildirilenler_ |= 1 << bit;
  _kaydet(metin + QStringLiteral(" (") + (cihazId_.isEmpty() ? uzak_ : cihazId_) + u')');
}

void SunucuOturumu::cerceveGonder(const QString &cerceve) {
  if (!kapali_ && baglanti_)
    baglanti_->metinGonder(cerceve.toUtf8());
}

void SunucuOturumu::parcaliGonder(std::initializer_list<QByteArrayView> utf8) {
  if (!kapali_ && baglanti_)
    baglanti_->parcaliMetinGonder(utf8);
}

// Called when another connection registers the same device. With kanitli_ cleared, neither kapandi
// nor the destructor removes the newcomer's map entry, and kapandi writes no last-seen time.
void SunucuOturumu::yerindenEdildi() {
  // The map already holds the new connection: this one leaves it without touching it.
  kanitli_ = false;
  kapat(QStringLiteral("aynı cihaz yeniden kayıt oldu"));
}

// Leaves the map at once instead of waiting for the socket to close, so no relay reaches a device
// whose account is gone. The cleared flag also keeps kapandi from writing a last-seen time for it.
void SunucuOturumu::hesapKapandi() {
  kanitli_ = false;
  harita_.kaldir(cihazId_, this);
  kapat(QStringLiteral("hesap silindi"));
}

void SunucuOturumu::yanitla(const QString &tip, bool ok, const QString &hata) {
  QJsonObject o{{QStringLiteral("tip"), tip}, {QStringLiteral("ok"), ok}};
  if (!hata.isEmpty())
    o.insert(QStringLiteral("hata"), hata);
  cerceveGonder(cerceve(o));
}

// The arguments are taken by value because the coroutine can still need them after the caller's
// strings are gone. The store gets the frame only if the map could not deliver it.
QCoro::Task<void> SunucuOturumu::ulastir(QString hedef, QString cerceve) {
  if (harita_.teslimEt(hedef, cerceve))
    co_return;
  auto sakla = depo_.bildirimEkle(hedef, cerceve, saat().simdiMs(), kBildirimSiniri);
  co_await sakla;
}

// Repeated calls do nothing, so the first reason is the one logged and sent. This only starts the
// close: the object lives on until kapandi, but from here on incoming frames are ignored and
// outgoing ones dropped.
void SunucuOturumu::kapat(const QString &neden) {
  if (kapali_)
    return;
  _kaydet(QStringLiteral("bağlantı kapatılıyor: ") + neden + QStringLiteral(" (") +
          (cihazId_.isEmpty() ? uzak_ : cihazId_) + u')');
  // A peer that does not answer the close handshake is cut off by the connection.
  if (baglanti_)
    baglanti_->kapat(ws_kod::kKuralIhlali, neden);
  kapali_ = true;
}

// Runs when the socket has really closed, whether or not kapat began it.
void SunucuOturumu::kapandi() {
  kapali_ = true;
  if (kanitli_) {
    kanitli_ = false;
    harita_.kaldir(cihazId_, this);
    // The lambda captures nothing: the store and the id are passed as arguments and so live in the
    // coroutine's own frame. Captures would belong to the temporary lambda and be gone when the
    // coroutine resumes, and this session may be deleted before the write ends.
    arkaPlandaBaslat(
        [](SunucuDeposu &d, QString id) -> QCoro::Task<void> {
          auto yaz = d.sonGorulmeYaz(id, saat().simdiMs());
          co_await yaz;
        }(depo_, cihazId_),
        QStringLiteral("Sunucu"));
  }
  // Deletion waits for the event loop, because this slot can be reached from inside one of the
  // object's own calls, such as kapat.
  deleteLater();
}

void SunucuOturumu::metinGeldi(const QByteArray &metin) {
  if (kapali_)
    return;
  // This test comes before any parsing or relaying. A signal that took the quick path while a
  // kayit is still waiting would overtake it and be judged as unregistered. With 512 frames
  // waiting, the next one closes the connection.
  if (isleniyor_) {
    // A registration or a store write runs: the frame waits its turn.
    if (gelenler_.size() >= kEnFazlaBekleyen) {
      kapat(QStringLiteral("çok sayıda bekleyen çerçeve"));
      return;
    }
    gelenler_.push_back(metin);
    return;
  }
  // The busiest frame, a signal to relay, is mostly forwarded as it came, unparsed.
  if (kanitli_) {
    // A frame that is not in the plain form is no error; it falls through to the full parser
    // below.
    if (const std::optional<DuzSinyal> s = duzSinyalOku(metin)) {
      duzAktar(*s);
      return;
    }
  }
  std::optional<QJsonObject> m = coz(metin);
  if (!m)
    return;
  // Most frames (relays, heartbeats) are answered at once; only those that wait for the
  // store go through the ordered queue.
  if (!hemenIsle(*m))
    arkaPlandaBaslat(isle(std::move(*m)), QStringLiteral("Sunucu"));
}

// Gives back the frame's object, or nothing when the frame is to be dropped. The peer gets no
// answer to a dropped frame and the connection stays open.
std::optional<QJsonObject> SunucuOturumu::coz(const QByteArray &metin) {
  QJsonParseError hata{};
  const QJsonDocument belge = QJsonDocument::fromJson(metin, &hata);
  if (hata.error != QJsonParseError::NoError || !belge.isObject()) {
    birKezBildir(2, QStringLiteral("JSON nesnesi olmayan çerçeve atıldı"));
    return std::nullopt;
  }
  // The limit is on the bytes of the whole frame, not on the complaint's text, and applies to this
  // type alone.
  if (metin.size() > kEnBuyukSikayet && belge.object().value(QStringLiteral("tip")) == QLatin1String("sikayet")) {
    birKezBildir(17, QStringLiteral("64 KiB üstü sikayet atıldı"));
    return std::nullopt;
  }
  return belge.object();
}

namespace {

// Frames answered from the store, in arrival order behind one another.
bool _depolu(const QString &tip) {
  // A type listed here must also have its branch in depoluIsle; without one it ends in
  // kucukBildirim, as sozlesme_kabul, ad_guncelle, sikayet, transfer_bildir and iletisim_haber do.
  // A type that is neither listed here nor handled in hemenIsle is dropped without a word.
  static const QSet<QString> tipler{
      QStringLiteral("kayit"),            QStringLiteral("yerel_adres_bildir"),   QStringLiteral("hesap_olustur"),
      QStringLiteral("hesap_giris"),      QStringLiteral("oturum_yenile"),        QStringLiteral("hesap_sil"),
      QStringLiteral("sifre_degistir"),   QStringLiteral("telefon_degistir"),     QStringLiteral("kullanici_adi_ayarla"),
      QStringLiteral("hesap_durum_sorgu"), QStringLiteral("cihaz_sil"),           QStringLiteral("cihazlarim_sorgu"),
      QStringLiteral("eslesme_ayar_yedekle"), QStringLiteral("eslesme_ayar_sorgu"), QStringLiteral("cihaz_benimse"),
      QStringLiteral("sozlesme_kabul"),   QStringLiteral("ad_guncelle"),          QStringLiteral("profil_foto_yukle"),
      QStringLiteral("sikayet"),          QStringLiteral("transfer_bildir"),      QStringLiteral("iletisim_haber"),
      QStringLiteral("eslesme_istegi"),   QStringLiteral("eslesme_yaniti"),       QStringLiteral("eslesme_iptal"),
      QStringLiteral("kullanici_ara"),    QStringLiteral("kullanici_bilgi_sorgu"), QStringLiteral("adres_sorgu"),
      QStringLiteral("adres_sorgu_toplu"), QStringLiteral("udp_endpoint_bildir"), QStringLiteral("nat_test_iste"),
      QStringLiteral("google_hesap_sorgu"), QStringLiteral("google_bagla")};
  return tipler.contains(tip);
}

// What a connection without a proven key may still ask: to prove itself with a password.
bool _kanitsizIzinli(const QString &tip) {
  return tip == QLatin1String("kayit") || tip == QLatin1String("hesap_giris") ||
         tip == QLatin1String("hesap_olustur") || tip == QLatin1String("oturum_yenile") ||
         tip == QLatin1String("google_hesap_sorgu");
}

} // namespace

// Returns true when the frame is finished with, which includes dropped ones. The order of the
// tests is the access rule: kayit passes in any state, everything else needs a registration, a
// heartbeat needs no more than that, and the rest needs a proven key or a place in
// _kanitsizIzinli.
bool SunucuOturumu::hemenIsle(const QJsonObject &m) {
  const QString tip = m.value(QStringLiteral("tip")).toString();
  if (tip == QLatin1String("kayit"))
    return false;
  if (!kayitli_) {
    birKezBildir(3, QStringLiteral("kayıttan önce gelen çerçeve atıldı"));
    return true;
  }
  if (tip == QLatin1String("nabiz")) {
    // The same text every time: made once.
    static const QString kNabizYaniti = cerceve(QJsonObject{{QStringLiteral("tip"), QStringLiteral("nabiz_yanit")}});
    cerceveGonder(kNabizYaniti);
    return true;
  }
  if (!kanitli_ && !_kanitsizIzinli(tip)) {
    birKezBildir(5, QStringLiteral("oturumu geçersiz bağlantının isteği atıldı"));
    return true;
  }
  if (_depolu(tip))
    return false;
  if (tip == QLatin1String("webrtc_sinyal") || tip == QLatin1String("ag_degisti_bildir") ||
      tip == QLatin1String("ad_bildir") || tip == QLatin1String("profil_bildir")) {
    aktar(tip, m);
  } else if (tip == QLatin1String("turn_kimlik_al")) {
    turnKimlik();
  }
  return true;
}

// Runs as the single worker of the connection: isleniyor_ makes metinGeldi queue frames instead of
// starting a second one.
QCoro::Task<void> SunucuOturumu::isle(QJsonObject ilk) {
  isleniyor_ = true;
  QPointer<SunucuOturumu> ben(this);
  std::optional<QJsonObject> m = std::move(ilk);
  while (m) {
    // Once the connection is closing, the frames still queued are abandoned.
    if (kapali_)
      break;
    const QString tip = m->value(QStringLiteral("tip")).toString();
    // Asked again for queued frames, since the state may have changed while they waited: a relay
    // sent right behind a kayit is judged here with kayitli_ and kanitli_ already set.
    if (hemenIsle(*m)) {
      // answered already (or dropped)
    } else {
      auto gorev = depoluIsle(tip, *m);
      co_await gorev;
    }
    // The wait may have outlived the session, so this must come before any member is touched,
    // kapali_ included.
    if (!ben)
      co_return;
    m.reset();
    // Skips queued frames that coz rejects, so one bad frame does not end the worker with good
    // ones behind it. When the queue runs dry, m stays empty and the outer loop ends.
    while (!m && !gelenler_.empty()) {
      const QByteArray metin = std::move(gelenler_.front());
      gelenler_.pop_front();
      m = coz(metin);
    }
  }
  // There is no wait between finding the queue empty and this line, so on the single event loop no
  // frame can slip into the queue and be left there.
  isleniyor_ = false;
}

QCoro::Task<void> SunucuOturumu::depoluIsle(QString tip, QJsonObject m) {
  // Holds the one handler chosen below, so that its task stays alive until the wait at the end is
  // over. `m` is moved into that handler and must not be read afterwards.
  std::optional<QCoro::Task<void>> g;
  if (tip == QLatin1String("kayit"))
    g.emplace(kayitIsle(std::move(m)));
  else if (tip == QLatin1String("yerel_adres_bildir"))
    g.emplace(yerelAdresIsle(std::move(m)));
  else if (tip == QLatin1String("hesap_olustur"))
    g.emplace(hesapOlustur(std::move(m)));
  else if (tip == QLatin1String("hesap_giris"))
    g.emplace(hesapGiris(std::move(m)));
  else if (tip == QLatin1String("oturum_yenile"))
    g.emplace(oturumYenile(std::move(m)));
  else if (tip == QLatin1String("hesap_sil"))
    g.emplace(hesapSil(std::move(m)));
  else if (tip == QLatin1String("sifre_degistir"))
    g.emplace(sifreDegistir(std::move(m)));
  else if (tip == QLatin1String("telefon_degistir") || tip == QLatin1String("kullanici_adi_ayarla"))
    g.emplace(hesapAlaniDegistir(tip, std::move(m)));
  else if (tip == QLatin1String("hesap_durum_sorgu"))
    g.emplace(hesapDurum());
  else if (tip == QLatin1String("cihaz_sil"))
    g.emplace(cihazSil(std::move(m)));
  else if (tip == QLatin1String("cihazlarim_sorgu"))
    g.emplace(cihazlarim());
  else if (tip == QLatin1String("eslesme_ayar_yedekle"))
    g.emplace(eslesmeAyarYedekle(std::move(m)));
  else if (tip == QLatin1String("eslesme_ayar_sorgu"))
    g.emplace(eslesmeAyarSorgu());
  else if (tip == QLatin1String("cihaz_benimse"))
    g.emplace(cihazBenimse(std::move(m)));
  else if (tip == QLatin1String("profil_foto_yukle"))
    g.emplace(profilFotoYukle(std::move(m)));
  else if (tip == QLatin1String("eslesme_istegi"))
    g.emplace(eslesmeIstegi(std::move(m)));
  else if (tip == QLatin1String("eslesme_yaniti"))
    g.emplace(eslesmeYaniti(std::move(m)));
  else if (tip == QLatin1String("eslesme_iptal"))
    g.emplace(eslesmeIptal(std::move(m)));
  else if (tip == QLatin1String("kullanici_ara"))
    g.emplace(kullaniciAra(std::move(m)));
  else if (tip == QLatin1String("kullanici_bilgi_sorgu"))
    g.emplace(kullaniciBilgi(std::move(m)));
  else if (tip == QLatin1String("udp_endpoint_bildir"))
    g.emplace(udpUcNoktasiBildir(std::move(m)));
  else if (tip == QLatin1String("nat_test_iste"))
    g.emplace(natTestIste(std::move(m)));
  else if (tip == QLatin1String("google_hesap_sorgu"))
    g.emplace(googleHesapSorgu(std::move(m)));
  else if (tip == QLatin1String("google_bagla"))
    g.emplace(googleBagla(std::move(m)));
  else if (tip == QLatin1String("adres_sorgu") || tip == QLatin1String("adres_sorgu_toplu")) {
    QStringList hedefler;
    // A single target that is not a valid id leaves the list empty, and adresSorgu is still called
    // with it.
    if (tip == QLatin1String("adres_sorgu")) {
      if (cihazIdGecerliMi(m.value(QStringLiteral("hedefCihazId"))))
        hedefler << m.value(QStringLiteral("hedefCihazId")).toString();
    } else {
      // The first 500 ids of the list; what is not an id is skipped.
      for (const QJsonValue &h : m.value(QStringLiteral("hedefler")).toArray()) {
        if (hedefler.size() >= kTopluSorguSiniri)
          break;
        if (cihazIdGecerliMi(h))
          hedefler << h.toString();
      }
    }
    g.emplace(adresSorgu(hedefler));
  } else
    g.emplace(kucukBildirim(tip, std::move(m)));
  co_await *g;
}

// Decides whether the connection may act as the device it names. A bound key must be presented.
// With no key bound, a client that supports keys is given a new one, and one that does not is
// accepted as it is. The outcome sets kanitli_ and with it the place in the map.
QCoro::Task<void> SunucuOturumu::kayitIsle(QJsonObject m) {
  const std::optional<KayitIstegi> k = kayitOku(m);
  if (!k) {
    birKezBildir(4, QStringLiteral("geçersiz kayit atıldı"));
    co_return;
  }
  // The id is fixed for the life of the connection: the map entry and the cached relay prefixes
  // are built from it. Repeating a kayit with the same id is allowed.
  if (kayitli_ && k->cihazId != cihazId_) {
    kapat(QStringLiteral("başka kimlikle ikinci kayit"));
    co_return;
  }
  QPointer<SunucuOturumu> ben(this);
  auto getir = depo_.cihazGetir(k->cihazId);
  std::optional<CihazKaydi> satir = co_await getir;
  // If the connection closed during the wait, kapandi may already have cleaned up; going on would
  // put a dead connection on the map.
  if (!ben || kapali_)
    co_return;
  QString yeniAnahtar;
  bool kanitli = false;
  if (satir && !satir->anahtarOzeti.isEmpty()) {
    // The store keeps the digest in hex, so the presented key is hashed the same way. The
    // comparison takes constant time, so its duration does not tell how much of the digest
    // matched.
    kanitli = !k->oturumAnahtari.isEmpty() &&
              kripto::sabitZamanliEsit(kripto::sha256Hex(k->oturumAnahtari.toUtf8()).toLatin1(), satir->anahtarOzeti.toLatin1());
  } else if (k->oturumDestek) {
    // 32 random bytes become a key of 64 hex characters. If the store does not bind it, the key is
    // thrown away and the registration is answered as invalid.
    const QString anahtar = QString::fromLatin1(kripto::rastgeleBaytlar(32).toHex());
    auto bagla = depo_.anahtarBagla(k->cihazId, kripto::sha256Hex(anahtar.toUtf8()));
    const bool baglandi = co_await bagla;
    if (!ben || kapali_)
      co_return;
    kanitli = baglandi;
    if (baglandi)
      yeniAnahtar = anahtar;
  } else {
    // An id without a bound key registers without one.
    kanitli = true;
  }
  // Stopped for an unproven registration too: that connection stays open so that it can still sign
  // in.
  kayitZamanlayici_->durdur();
  cihazId_ = k->cihazId;
  kayitli_ = true;
  if (baglanti_)
    baglanti_->kayitOldu();
  if (!kanitli) {
    // A connection that was proven and now repeats its kayit without the right key loses its place
    // on the map.
    if (kanitli_) {
      kanitli_ = false;
      harita_.kaldir(cihazId_, this);
    }
    _kaydet(QStringLiteral("kayit: oturum geçersiz (") + cihazId_ + u')');
    cerceveGonder(cerceve(_kayitOnay(cihazId_, true, {})));
    co_return;
  }
  // A repeated kayit refreshes the row and is confirmed again, but does not run baglandiktan a
  // second time.
  const bool ilk = !kanitli_;
  kanitli_ = true;
  hesapId_ = satir ? satir->hesapId : QString();
  harita_.koy(cihazId_, this);
  if (ilk)
    _kaydet(QStringLiteral("kayit: ") + cihazId_ + (yeniAnahtar.isEmpty() ? QString() : QStringLiteral(" (yeni anahtar)")));
  // Sent before the row is written, so the client does not wait for that write.
  cerceveGonder(cerceve(_kayitOnay(cihazId_, false, yeniAnahtar)));
  // hesapId and anahtarOzeti are left unset on purpose of the rule that a kayit cannot choose its
  // account or key; kullaniciId is just what the client claims. The public address and the time
  // come from the server's side.
  CihazKaydi bilgi;
  bilgi.cihazId = k->cihazId;
  bilgi.cihazAdi = k->cihazAdi;
  bilgi.platform = k->platform;
  bilgi.cihazDonanimId = k->cihazDonanimId;
  bilgi.kullaniciId = k->kullaniciId;
  bilgi.kullaniciAdi = k->kullaniciAdi;
  bilgi.dil = k->dil;
  bilgi.yerelIp = k->yerelIp;
  bilgi.yerelPort = k->yerelPort;
  bilgi.altAg = k->altAg;
  bilgi.sonGorulmeMs = saat().simdiMs();
  bilgi.genelIp = genelIp_;
  auto yaz = depo_.bilgiYaz(std::move(bilgi));
  co_await yaz;
  if (!ben || kapali_ || !ilk)
    co_return;
  auto sonra = baglandiktan();
  co_await sonra;
}

// Relays a parsed frame to one other device. The sender's id is taken from the connection, never
// from the frame, so a device cannot speak in another's name.
void SunucuOturumu::aktar(const QString &tip, const QJsonObject &m) {
  if (!kanitli_) {
    birKezBildir(5, QStringLiteral("oturumu geçersiz bağlantının aktarımı atıldı"));
    return;
  }
  const QJsonValue hedefDegeri = m.value(QStringLiteral("hedefCihazId"));
  if (!cihazIdGecerliMi(hedefDegeri)) {
    birKezBildir(6, tip + QStringLiteral(": geçersiz hedefCihazId atıldı"));
    return;
  }
  const QString hedef = hedefDegeri.toString();
  // A frame to oneself is dropped before it costs anything from the rate limit.
  if (hedef == cihazId_)
    return;
  if (tip == QLatin1String("webrtc_sinyal")) {
    // The busiest frame: its text is put together from the signal's own, without a
    // second object (the same bytes as cerceve() of the whole frame).
    const QJsonValue veri = m.value(QStringLiteral("veri"));
    if (!veri.isObject()) {
      birKezBildir(7, QStringLiteral("webrtc_sinyal: nesne olmayan veri atıldı"));
      return;
    }
    // Taken after the checks above, so a malformed signal uses up no allowance. With the default
    // settings a burst of 200 passes, and an empty bucket is full again after 200 / 50 = 4
    // seconds.
    if (ayarlar_.hizSiniri && !kova_.al(saat().simdiMs())) {
      birKezBildir(8, QStringLiteral("aktarım hız sınırı aşıldı, fazlası atılıyor"));
      return;
    }
    if (sinyalOnEki_.isEmpty())
      sinyalOnEki_ = aktarmaOnEki(QStringLiteral("webrtc_sinyal_geldi"), cihazId_);
    // A wake-up is tried only when the target could not be reached and both push parts are set up.
    // The signal itself is not kept for later.
    if (!harita_.teslimEt(hedef, aktarmaCercevesi(sinyalOnEki_, veri.toObject())) && baglam_.push &&
        baglam_.pushHafizasi)
      arkaPlandaBaslat(uyandir(cihazId_, hedef), QStringLiteral("Sunucu"));
    return;
  }
  // `ad_bildir` goes out as `ad_bildir_geldi`. The frame is built anew, so apart from yeniAd
  // nothing the sender wrote is passed on.
  QJsonObject giden{{QStringLiteral("tip"), tip + QStringLiteral("_geldi")}, {QStringLiteral("gonderenCihazId"), cihazId_}};
  if (tip == QLatin1String("ad_bildir")) {
    const std::optional<QString> ad = metinAlani(m, QStringLiteral("yeniAd"));
    if (!ad || ad->isEmpty())
      return;
    giden.insert(QStringLiteral("yeniAd"), *ad);
  }
  if (ayarlar_.hizSiniri && !kova_.al(saat().simdiMs())) {
    birKezBildir(8, QStringLiteral("aktarım hız sınırı aşıldı, fazlası atılıyor"));
    return;
  }
  // The result is ignored: unlike a signal, these notices are simply lost when the target is
  // offline.
  harita_.teslimEt(hedef, cerceve(giden));
}

QCoro::Task<void> SunucuOturumu::uyandir(QString gonderen, QString hedef) {
  auto karar = uyandirmaKarari(baglam_.depo, harita_, *baglam_.pushHafizasi, *baglam_.push, gonderen, hedef,
                               saat().simdiMs());
  const QString sonuc = co_await std::move(karar);
  // Other outcomes are left out of the log.
  if (sonuc == u"gonderildi" || sonuc == u"alinmadi")
    qInfo().noquote() << QStringLiteral("Sunucu: uyandırma (%1) → %2: %3").arg(baglam_.push->saglayici(), hedef, sonuc);
}

// Does the work of aktar's signal branch without building a JSON object.
void SunucuOturumu::duzAktar(const DuzSinyal &s) {
  // The text form of the target is made again only when the target changes. The raw bytes are
  // copied, because they have to last beyond this frame for the next comparison.
  if (s.hedef != QByteArrayView(sonHedefHam_)) {
    sonHedefHam_ = s.hedef.toByteArray();
    sonHedef_ = QString::fromLatin1(s.hedef);
  }
  const QString &hedef = sonHedef_;
  if (hedef == cihazId_)
    return;
  // The same bucket as in aktar, so mixing plain and other signals gives a sender no extra
  // allowance.
  if (ayarlar_.hizSiniri && !kova_.al(saat().simdiMs())) {
    birKezBildir(8, QStringLiteral("aktarım hız sınırı aşıldı, fazlası atılıyor"));
    return;
  }
  if (sinyalOnEkiUtf8_.isEmpty())
    sinyalOnEkiUtf8_ = aktarmaOnEki(QStringLiteral("webrtc_sinyal_geldi"), cihazId_).toUtf8();
  // The frame goes out in three pieces: the prefix opens the object and ends where the data
  // belongs, the data follows untouched, and the last brace closes the object.
  if (!harita_.parcaliTeslimEt(hedef, {sinyalOnEkiUtf8_, s.veri, "}"}) && baglam_.push && baglam_.pushHafizasi)
    arkaPlandaBaslat(uyandir(cihazId_, hedef), QStringLiteral("Sunucu"));
}

// Stores the local address a device reports after its registration. Nothing is sent back, even
// when the frame is ignored.
QCoro::Task<void> SunucuOturumu::yerelAdresIsle(QJsonObject m) {
  if (!kanitli_)
    co_return;
  const std::optional<QString> ip = metinAlani(m, QStringLiteral("yerelIp"));
  const std::optional<QString> altAg = metinAlani(m, QStringLiteral("altAg"));
  const QJsonValue port = m.value(QStringLiteral("yerelPort"));
  // A missing or null port is accepted and stored as no port, but a port of another type, such as
  // the text "8080", voids the whole frame.
  if (!ip || !altAg || (!port.isDouble() && !port.isUndefined() && !port.isNull()))
    co_return;
  std::optional<qint64> p;
  // Clamped as a double before the cast, so a huge number cannot overflow: 70000 becomes 65535, -1
  // becomes 0, and 8080.9 is cut to 8080.
  if (port.isDouble())
    p = static_cast<qint64>(std::clamp(port.toDouble(), 0.0, 65535.0));
  auto yaz = depo_.yerelAdresYaz(cihazId_, *ip, p, *altAg);
  co_await yaz;
}

} // namespace kavilo::sunucu
