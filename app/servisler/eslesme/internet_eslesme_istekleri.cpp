// The requests of InternetEslesmeServisi: account operations, pairing requests and their
// answers, the invitation text, people search, user information and presence.
//
// Replies carry no request id: requests of one reply kind go one after another
// (yanitliIstek), so an answer never completes another call's request.

#include "servisler/internet/internet_eslesme_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/json_metni.h"
#include "cekirdek/kripto.h"
#include "cekirdek/saat.h"
#include "cekirdek/sirali_json.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "platform/tercih_deposu.h"
#include "servisler/internet/profil_foto_servisi.h"

#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace kavilo {

namespace {

// Uses the same prefix as the handler of pairing events, so both sides of a pairing read as one
// trail in the log.
void _kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("InternetEslesme: ") + metin; }

// The error word set on this side when no answer arrived: offline, not sent or timed out. Callers
// cannot tell these apart by it.
const QString kBaglanti = QStringLiteral("baglanti");
// Must equal InternetEslesmeIsleyicisi::kBeklemedeIlkTercihi: the handler writes entries under
// this key and this file deletes them.
const QString kBeklemedeIlk = QStringLiteral("eslesme_beklemede_ilk");
// Shortest time between two iletisim_haber notices to the same device.
constexpr qint64 kHaberAraligiMs = 45'000;
// 160 × 1024 bytes, counted before base64; a photo of that size becomes 218,456 characters in the
// message.
constexpr qint64 kTamFotoSiniri = 163'840;
constexpr qsizetype kDavetSiniri = 64 * 1024;

// Keeps "missing or not a string" apart from an empty string, which toString() alone would merge.
std::optional<QString> _metinYa(const QJsonObject &m, const char *ad) {
  const QJsonValue d = m.value(QLatin1String(ad));
  if (!d.isString())
    return std::nullopt;
  return d.toString();
}

// Values other than 1 and 2 are sent as "kendim". The receiver's kategoriKatmani maps the words
// back: 1 → "aile" → 1, and "kendim" → 0.
QString _kategoriMetni(int kategori) {
  switch (kategori) {
  case 1:
    return QStringLiteral("aile");
  case 2:
    return QStringLiteral("arkadas");
  default:
    return QStringLiteral("kendim");
  }
}

// A number sent as text, such as "3", gives the default; a fraction is cut, so 2.9 becomes 2.
int _tamsayi(const QJsonValue &d, int varsayilan) { return d.isDouble() ? int(d.toDouble()) : varsayilan; }

// Filled by position, so the order here must follow the struct's fields. Missing members become
// empty or false, with no check that an id is present.
BulunanCihaz _bulunanCihaz(const QJsonObject &o) {
  return {o.value(QStringLiteral("cihazId")).toString(), o.value(QStringLiteral("ad")).toString(),
          o.value(QStringLiteral("platform")).toString(), o.value(QStringLiteral("cevrimici")).toBool()};
}

HesapCihaz _hesapCihazi(const QJsonObject &o) {
  return {o.value(QStringLiteral("cihazId")).toString(), o.value(QStringLiteral("ad")).toString(),
          o.value(QStringLiteral("platform")).toString(), o.value(QStringLiteral("donanimEslesme")).toBool(),
          o.value(QStringLiteral("cevrimici")).toBool()};
}

// A missing or non-array value gives an empty list; entries that are not objects are skipped and
// the rest keep the server's order.
QList<HesapCihaz> _hesapCihazlari(const QJsonValue &d) {
  QList<HesapCihaz> l;
  for (const QJsonValue &c : d.toArray())
    if (c.isObject())
      l.append(_hesapCihazi(c.toObject()));
  return l;
}

// One JSON member "key":value in its compact form.
void _uyeEkle(QByteArray &o, const QString &ad, const QJsonValue &deger) {
  // A length over 1 means a member already follows the opening brace, so a comma is due.
  if (o.size() > 1)
    o += ',';
  jsonMetniEkle(o, ad);
  o += ':';
  // QJsonDocument writes only arrays and objects, so a bare value is wrapped in an array and the
  // brackets are cut off: [true] has 6 bytes, and the 4 from index 1 are true.
  const QByteArray dizi = QJsonDocument(QJsonArray{deger}).toJson(QJsonDocument::Compact);
  o += dizi.mid(1, dizi.size() - 2); // [deger] → deger
}

} // namespace

// ---- The order of requests of one kind -----------------------------------------------

QCoro::Task<std::optional<QJsonObject>> InternetEslesmeServisi::yanitliIstek(QString yanitTipi, QJsonObject istek,
                                                                             qint64 sureMs) {
  // One queue per reply type, shared by pointer so that it survives while a waiting request or the
  // releaser below still holds it.
  std::shared_ptr<IstekSirasi> sira = siralar_.value(yanitTipi);
  if (!sira) {
    sira = std::make_shared<IstekSirasi>();
    siralar_.insert(yanitTipi, sira);
  }
  // Waiters are served in order of arrival. With A running and B and C waiting, the end of A wakes
  // B, the end of B wakes C, and the end of C marks the queue free.
  if (sira->mesgul) {
    auto bitis = std::make_shared<TekSeferlikBitis>();
    sira->bekleyenler.push_back(bitis);
    auto bekleme = bitis->bekle();
    co_await bekleme;
  }
  // Already true for a woken waiter: the flag is not cleared when a turn is handed on, so a
  // newcomer cannot slip in before the waiter resumes.
  sira->mesgul = true;
  // Whatever happens below, the next request of this kind gets its turn.
  struct Birakici {
    // Runs on each way out of the coroutine, including a failed send, and uses only its own
    // pointer to the queue, not the service. Without it one failed request would block its kind
    // for good.
    std::shared_ptr<IstekSirasi> s;
    ~Birakici() {
      if (s->bekleyenler.empty()) {
        s->mesgul = false;
        return;
      }
      std::shared_ptr<TekSeferlikBitis> sonraki = s->bekleyenler.front();
      // Removed before it is woken: if the waiter resumes at once and finishes, its own release
      // must see the next in line, not itself.
      s->bekleyenler.erase(s->bekleyenler.begin());
      sonraki->tamamla();
    }
  } birakici{sira};
  // The slot is registered before sending so that a quick answer finds it, and only once the turn
  // has come, because the map holds a single slot per reply type.
  auto yuva = std::make_shared<YanitYuvasi>();
  yanitYuvalari_.insert(yanitTipi, yuva);
  if (!gonder(istek)) {
    // Removes the slot only if it is still this request's, so a newer one under the same type is
    // left alone.
    if (yanitYuvalari_.value(yanitTipi) == yuva)
      yanitYuvalari_.remove(yanitTipi);
    co_return std::nullopt;
  }
  // The time limit starts after sending. Time spent in the queue comes on top, so a second 15'000
  // ms request behind a silent first one can take about 30 s.
  auto bekleme = YanitYuvasi::bekle(yuva, sureMs);
  std::optional<QJsonObject> yanit = co_await bekleme;
  co_return yanit;
}

// With bekle the call gives a missing connection a chance to come up; without it an offline call
// fails at once. Being offline, a failed send and a time-out all end in none.
QCoro::Task<std::optional<QJsonObject>> InternetEslesmeServisi::hesapIstegi(QString yanitTipi, QJsonObject istek,
                                                                            qint64 sureMs, bool bekle) {
  QPointer<InternetEslesmeServisi> ben(this);
  if (!bagli()) {
    if (!bekle)
      co_return std::nullopt;
    auto baglanti = baglantiBekle(15);
    const bool geldi = co_await baglanti;
    // The object may have been destroyed during the wait, and yanitliIstek works on its members.
    if (!ben || !geldi)
      co_return std::nullopt;
  }
  auto istegi = yanitliIstek(yanitTipi, istek, sureMs);
  std::optional<QJsonObject> yanit = co_await istegi;
  co_return yanit;
}

// Reduces an answer to an error word and a success flag. Only a JSON true counts as success: 1,
// "true" or a missing "ok" give false. No answer gives kBaglanti.
QCoro::Task<KisaSonuc> InternetEslesmeServisi::kisaIstek(QString yanitTipi, QJsonObject istek, qint64 sureMs,
                                                         bool bekle) {
  auto istegi = hesapIstegi(yanitTipi, istek, sureMs, bekle);
  const std::optional<QJsonObject> y = co_await istegi;
  if (!y)
    co_return KisaSonuc{kBaglanti, false};
  co_return KisaSonuc{_metinYa(*y, "hata"), y->value(QStringLiteral("ok")) == QJsonValue(true)};
}

// Overwrites both values, and a missing member becomes empty, so the callers here use it only
// after a successful answer. The user name is kept in lower case, as in kullaniciAdiAyarla.
void InternetEslesmeServisi::hesapAl(const QJsonObject &yanit) {
  kullaniciId_ = yanit.value(QStringLiteral("kullaniciId")).toString();
  kullaniciAdi_ = yanit.value(QStringLiteral("kullaniciAdi")).toString().toLower();
}

// ---- Accounts --------------------------------------------------------------------------

QCoro::Task<HesapOlusturSonuc> InternetEslesmeServisi::hesapOlustur(QString eposta, QString kullaniciAdi, QString sifre,
                                                                    QString telefon) {
  // Waits for a connection if there is none, and on success makes the new account this device's
  // account at once, so later requests already run under it.
  QPointer<InternetEslesmeServisi> ben(this);
  QJsonObject istek{{QStringLiteral("tip"), QStringLiteral("hesap_olustur")},
                    {QStringLiteral("cihazId"), cihazId_},
                    {QStringLiteral("oturumDestek"), true},
                    {QStringLiteral("cihazAdi"), cihazAdi_},
                    {QStringLiteral("platform"), platform_},
                    {QStringLiteral("cihazDonanimId"), cihazDonanimId_},
                    {QStringLiteral("eposta"), eposta},
                    {QStringLiteral("telefon"), telefon},
                    {QStringLiteral("kullaniciAdi"), kullaniciAdi},
                    {QStringLiteral("sifre"), sifre}};
  auto istegi = hesapIstegi(QStringLiteral("hesap_sonuc"), istek, 15'000, true);
  const std::optional<QJsonObject> y = co_await istegi;
  // If the service is gone, even an answer that arrived is reported as a connection error, because
  // the account could no longer be adopted.
  if (!ben || !y)
    co_return HesapOlusturSonuc{kBaglanti, {}, {}, false};
  HesapOlusturSonuc s{_metinYa(*y, "hata"), _metinYa(*y, "kullaniciAdi"), _metinYa(*y, "kullaniciId"),
                      y->value(QStringLiteral("ok")) == QJsonValue(true)};
  if (s.ok)
    hesapAl(*y);
  co_return s;
}

// Signs in by kimlik and sifre. The answer's fields are filled in for a refusal too, so the caller
// can still show, for instance, the device list and limit; the account is adopted only on success.
QCoro::Task<HesapGirisSonuc> InternetEslesmeServisi::hesapGiris(QString kimlik, QString sifre, bool yeniCihaz) {
  QPointer<InternetEslesmeServisi> ben(this);
  QJsonObject istek{{QStringLiteral("tip"), QStringLiteral("hesap_giris")},
                    {QStringLiteral("cihazId"), cihazId_},
                    {QStringLiteral("oturumDestek"), true},
                    {QStringLiteral("cihazAdi"), cihazAdi_},
                    {QStringLiteral("platform"), platform_},
                    {QStringLiteral("cihazDonanimId"), cihazDonanimId_},
                    {QStringLiteral("kimlik"), kimlik},
                    {QStringLiteral("sifre"), sifre}};
  // The member is present only when wanted; otherwise it is left out rather than sent as false.
  if (yeniCihaz)
    istek.insert(QStringLiteral("yeniCihaz"), true);
  auto istegi = hesapIstegi(QStringLiteral("hesap_giris_sonuc"), istek, 15'000, true);
  const std::optional<QJsonObject> y = co_await istegi;
  HesapGirisSonuc s;
  if (!ben || !y) {
    s.hata = kBaglanti;
    co_return s;
  }
  s.ok = y->value(QStringLiteral("ok")) == QJsonValue(true);
  s.hata = _metinYa(*y, "hata");
  s.benimsenecekCihazId = _metinYa(*y, "benimsenecekCihazId");
  // A missing or non-numeric limit is read as 2, the same default as in cihazlarimSorgu and
  // googleHesapSorgu.
  s.cihazLimiti = _tamsayi(y->value(QStringLiteral("cihazLimiti")), 2);
  s.cihazLimitiAsildi = y->value(QStringLiteral("cihazLimitiAsildi")).toBool();
  s.eposta = _metinYa(*y, "eposta");
  s.telefon = _metinYa(*y, "telefon");
  s.kullaniciAdi = _metinYa(*y, "kullaniciAdi");
  s.kullaniciId = _metinYa(*y, "kullaniciId");
  s.profilFotoVar = y->value(QStringLiteral("profilFotoVar")).toBool();
  s.hesapCihazlari = _hesapCihazlari(y->value(QStringLiteral("hesapCihazlari")));
  // A missing list simply gives no entries. A person is kept even when none of their devices can
  // be read.
  for (const QJsonValue &e : y->value(QStringLiteral("eslesmeler")).toArray()) {
    if (!e.isObject())
      continue;
    const QJsonObject o = e.toObject();
    HesapEslesme h{o.value(QStringLiteral("kullaniciId")).toString(), _tamsayi(o.value(QStringLiteral("katman")), 0), {}};
    for (const QJsonValue &c : o.value(QStringLiteral("cihazlar")).toArray())
      if (c.isObject())
        h.cihazlar.append(_bulunanCihaz(c.toObject()));
    s.eslesmeler.append(h);
  }
  if (s.ok)
    hesapAl(*y);
  co_return s;
}

// Hands back the kisaIstek task directly, as there is nothing to do after the answer; the
// arguments are copied into that task. The local account id and name are not cleared here, so that
// is left to the caller.
QCoro::Task<KisaSonuc> InternetEslesmeServisi::hesapSil(QString sifre) {
  return kisaIstek(QStringLiteral("hesap_sil_sonuc"),
                   {{QStringLiteral("tip"), QStringLiteral("hesap_sil")}, {QStringLiteral("sifre"), sifre}}, 15'000,
                   false);
}

// Fails at once when offline instead of waiting, so the user gets an answer promptly; nothing is
// changed locally.
QCoro::Task<KisaSonuc> InternetEslesmeServisi::sifreDegistir(QString eskiSifre, QString yeniSifre) {
  return kisaIstek(QStringLiteral("sifre_degistir_sonuc"),
                   {{QStringLiteral("tip"), QStringLiteral("sifre_degistir")},
                    {QStringLiteral("eskiSifre"), eskiSifre},
                    {QStringLiteral("yeniSifre"), yeniSifre}},
                   12'000, false);
}

QCoro::Task<KisaSonuc> InternetEslesmeServisi::telefonDegistir(QString telefon) {
  return kisaIstek(QStringLiteral("telefon_degistir_sonuc"),
                   {{QStringLiteral("tip"), QStringLiteral("telefon_degistir")}, {QStringLiteral("telefon"), telefon}},
                   10'000, false);
}

// A coroutine, unlike its neighbours, because it must act on the answer: the local name changes
// only after the server accepted it. The caller's spelling is lowered for storage but sent as
// given.
QCoro::Task<KisaSonuc> InternetEslesmeServisi::kullaniciAdiAyarla(QString kullaniciAdi) {
  QPointer<InternetEslesmeServisi> ben(this);
  auto istek = kisaIstek(QStringLiteral("kullanici_adi_sonuc"),
                         {{QStringLiteral("tip"), QStringLiteral("kullanici_adi_ayarla")},
                          {QStringLiteral("kullaniciAdi"), kullaniciAdi}},
                         8'000, false);
  const KisaSonuc sonuc = co_await istek;
  // A name the server refused is not the account's: the next registration keeps the old one.
  if (sonuc.ok && ben)
    kullaniciAdi_ = kullaniciAdi.toLower();
  co_return sonuc;
}

// A refusal and a missing answer both give none; a returned object therefore always has "ok" true.
QCoro::Task<std::optional<QJsonObject>> InternetEslesmeServisi::hesapDurumSorgu() {
  auto istegi =
      hesapIstegi(QStringLiteral("hesap_durum"), {{QStringLiteral("tip"), QStringLiteral("hesap_durum_sorgu")}}, 10'000, false);
  std::optional<QJsonObject> y = co_await istegi;
  if (!y || y->value(QStringLiteral("ok")) != QJsonValue(true))
    co_return std::nullopt;
  co_return y;
}

// Waits for a connection if needed. It only asks the server; the local device row is not touched
// here.
QCoro::Task<KisaSonuc> InternetEslesmeServisi::cihazSil(QString cihazId) {
  return kisaIstek(QStringLiteral("cihaz_sil_sonuc"),
                   {{QStringLiteral("tip"), QStringLiteral("cihaz_sil")}, {QStringLiteral("cihazId"), cihazId}}, 10'000,
                   true);
}

// Without an answer the result is a default one, so an empty list alone does not prove that the
// account has no devices. The "ok" member is not consulted.
QCoro::Task<CihazListesiSonuc> InternetEslesmeServisi::cihazlarimSorgu() {
  auto istegi = hesapIstegi(QStringLiteral("cihazlarim_sonuc"),
                            {{QStringLiteral("tip"), QStringLiteral("cihazlarim_sorgu")}}, 10'000, true);
  const std::optional<QJsonObject> y = co_await istegi;
  if (!y)
    co_return CihazListesiSonuc{};
  co_return CihazListesiSonuc{_hesapCihazlari(y->value(QStringLiteral("cihazlar"))),
                              _tamsayi(y->value(QStringLiteral("limit")), 2)};
}

// Three outcomes: none when no answer came, an empty object when the server answered without
// usable data, else the stored settings. Keep the first two apart, or a lost connection would look
// like "nothing stored".
QCoro::Task<std::optional<QJsonObject>> InternetEslesmeServisi::eslesmeAyarSorgu() {
  auto istegi = hesapIstegi(QStringLiteral("eslesme_ayar_sonuc"),
                            {{QStringLiteral("tip"), QStringLiteral("eslesme_ayar_sorgu")}}, 15'000, true);
  const std::optional<QJsonObject> y = co_await istegi;
  if (!y)
    co_return std::nullopt;
  const QJsonValue veri = y->value(QStringLiteral("veri"));
  if (y->value(QStringLiteral("ok")) == QJsonValue(true) && veri.isObject())
    co_return veri.toObject();
  co_return QJsonObject{};
}

// Gives relay credentials from the cache, from a request already under way, or from a new request,
// in that order. A burst of callers thus sends one message and shares one answer.
QCoro::Task<std::optional<QJsonObject>> InternetEslesmeServisi::turnKimlikAl() {
  if (turnOnbellek_) {
    // "<expiry>:<user>": reused while the expiry is more than 600 s ahead.
    const QString kullanici = turnOnbellek_->value(QStringLiteral("username")).toString();
    bool sayi = false;
    // For "1700000000:u" at time 1699999300 the remaining 700 s allow reuse; at 1699999400 exactly
    // 600 remain and new credentials are asked for. A user name without a leading number is never
    // reused.
    const qint64 bitis = kullanici.section(u':', 0, 0).toLongLong(&sayi);
    if (sayi && bitis - saat().simdiMs() / 1000 > 600) {
      // A copy: g++ 12 moves a member named in co_return, which emptied the cache.
      const std::optional<QJsonObject> onbellekteki = turnOnbellek_;
      co_return onbellekteki;
    }
  }
  // Tested after the cache, so credentials that are still valid are returned even while offline.
  if (!bagli())
    co_return std::nullopt;
  // Keeps its own pointer: the first caller clears turnIstegi_ before waking the waiters, who then
  // read the result from this shared object.
  if (std::shared_ptr<TurnIstegi> suren = turnIstegi_) {
    auto bekleme = suren->bitis->bekle();
    co_await bekleme;
    // Shared by every waiter: a copy each (QCoro moves from a non-const value in co_return).
    const std::optional<QJsonObject> &sonuc = suren->sonuc;
    co_return sonuc;
  }
  auto istek = std::make_shared<TurnIstegi>();
  istek->bitis = std::make_shared<TekSeferlikBitis>();
  // Set before the first suspension below, so a call arriving meanwhile joins this request instead
  // of sending another.
  turnIstegi_ = istek;
  QPointer<InternetEslesmeServisi> ben(this);
  // Fetched before sending, so the answer has a place to arrive.
  std::shared_ptr<YanitYuvasi> yuva = turnKimlikYuvasi();
  std::optional<QJsonObject> sonuc;
  if (gonder({{QStringLiteral("tip"), QStringLiteral("turn_kimlik_al")}})) {
    auto bekleme = YanitYuvasi::bekle(yuva, 3'000);
    sonuc = co_await bekleme;
  }
  if (ben) {
    if (turnYuvasi_ == yuva)
      turnYuvasi_.reset();
    // A failed attempt leaves the old cache entry in place; its expiry test still decides whether
    // it is used.
    if (sonuc)
      turnOnbellek_ = sonuc;
    if (turnIstegi_ == istek)
      turnIstegi_.reset();
  }
  // Outside the test above on purpose: the waiters must be woken even if the service was
  // destroyed. The result is stored first because they read it as soon as they resume.
  istek->sonuc = sonuc;
  istek->bitis->tamamla();
  co_return sonuc;
}

// Takes over another device id: the field changes first, so whatever is sent from here on uses the
// new id, then the server is told and the device registers again.
QCoro::Task<void> InternetEslesmeServisi::cihazBenimse(QString cihazId) {
  QPointer<InternetEslesmeServisi> ben(this);
  cihazId_ = cihazId;
  auto yuva = std::make_shared<YanitYuvasi>();
  // Registered before sending, like the other reply slots, so a fast answer is not missed.
  benimseYuvasi_ = yuva;
  gonder({{QStringLiteral("tip"), QStringLiteral("cihaz_benimse")},
          {QStringLiteral("cihazId"), cihazId},
          {QStringLiteral("oturumDestek"), true}});
  auto bekleme = YanitYuvasi::bekle(yuva, 10'000);
  const std::optional<QJsonObject> y = co_await bekleme;
  if (!ben)
    co_return;
  if (!y)
    _kaydet(QStringLiteral("benimse — oturum anahtarı gelmedi"));
  // A second call may have put its own slot here during the wait; that one must stay.
  if (benimseYuvasi_ == yuva)
    benimseYuvasi_.reset();
  // Also done when no answer came, because cihazId_ has already changed and the registration has
  // to follow it.
  auto yeniden = yenidenKaydol();
  co_await yeniden;
}

// ---- Notices ---------------------------------------------------------------------------

void InternetEslesmeServisi::sozlesmeKabulBildir() {
  // Sent without waiting for an answer, and the result of the send is not looked at.
  gonder({{QStringLiteral("tip"), QStringLiteral("sozlesme_kabul")}, {QStringLiteral("surum"), 6}});
}

// The name is kept even if the notice cannot be sent, so later sign-ins, pairing requests and
// invitations carry it anyway.
void InternetEslesmeServisi::adGuncelleBildir(const QString &cihazAdi) {
  cihazAdi_ = cihazAdi;
  gonder({{QStringLiteral("tip"), QStringLiteral("ad_guncelle")}, {QStringLiteral("cihazAdi"), cihazAdi}});
}

// Offline, the notice is held back with one entry per target. Two renames of X to "Ada" and then
// "Ece" leave only "Ece". When the list is full, targets already in it are still updated while new
// ones are dropped.
void InternetEslesmeServisi::adBildir(const QString &hedefCihazId, const QString &yeniAd) {
  if (bagli()) {
    gonder(adBildirIstegi(hedefCihazId, yeniAd));
    return;
  }
  const auto eski = std::find_if(bekleyenAdBildirimleri_.begin(), bekleyenAdBildirimleri_.end(),
                                 [&](const auto &b) { return b.first == hedefCihazId; });
  if (eski != bekleyenAdBildirimleri_.end())
    eski->second = yeniAd;
  else if (bekleyenAdBildirimleri_.size() < kBekleyenAdEnFazla)
    bekleyenAdBildirimleri_.emplace_back(hedefCihazId, yeniAd);
}

QJsonObject InternetEslesmeServisi::adBildirIstegi(const QString &hedefCihazId, const QString &yeniAd) {
  return {{QStringLiteral("tip"), QStringLiteral("ad_bildir")},
          {QStringLiteral("hedefCihazId"), hedefCihazId},
          {QStringLiteral("yeniAd"), yeniAd}};
}

void InternetEslesmeServisi::profilBildir(const QString &hedefCihazId) {
  gonder({{QStringLiteral("tip"), QStringLiteral("profil_bildir")}, {QStringLiteral("hedefCihazId"), hedefCihazId}});
}

// True means only that the message could be sent; whether the server stored the settings is not
// known here.
bool InternetEslesmeServisi::eslesmeAyarYedekle(const QJsonObject &veri) {
  return gonder({{QStringLiteral("tip"), QStringLiteral("eslesme_ayar_yedekle")}, {QStringLiteral("veri"), veri}});
}

// The small photo is sent in any case; a problem with the full one only leaves tamBayt out.
void InternetEslesmeServisi::profilFotoYukle(const QByteArray &sdBayt) {
  if (!bagli())
    return;
  QJsonObject m{{QStringLiteral("tip"), QStringLiteral("profil_foto_yukle")},
                {QStringLiteral("sdBayt"), QString::fromLatin1(sdBayt.toBase64())}};
  // The full photo only when it is small enough; larger, missing or unreadable: none.
  QFile tam(ProfilFotoServisi::ornek.benimTamYolu());
  if (tam.open(QIODevice::ReadOnly) && tam.size() >= 1 && tam.size() <= kTamFotoSiniri) {
    // Reads one byte beyond the limit: if the file grew after the size test, 163,841 bytes arrive
    // and the next test rejects them instead of sending a cut-off photo.
    const QByteArray bayt = tam.read(kTamFotoSiniri + 1);
    if (!bayt.isEmpty() && bayt.size() <= kTamFotoSiniri)
      m.insert(QStringLiteral("tamBayt"), QString::fromLatin1(bayt.toBase64()));
  }
  gonder(m);
}

bool InternetEslesmeServisi::sikayetGonder(const QString &hedefCihazId, const QString &hedefKullaniciId,
                                           const QJsonArray &ogeler, const QString &sebep) {
  if (!bagli())
    return false;
  // Built with SiraliJson because QJsonObject sorts its keys; here the members keep the order in
  // which they are added, and the finished text is sent as it is.
  SiraliJson m = SiraliJson::nesne();
  m.ekle(QStringLiteral("tip"), SiraliJson::metin(QStringLiteral("sikayet")));
  m.ekle(QStringLiteral("hedefCihazId"), SiraliJson::metin(hedefCihazId));
  m.ekle(QStringLiteral("hedefKullaniciId"), SiraliJson::metin(hedefKullaniciId));
  m.ekle(QStringLiteral("sebep"), SiraliJson::metin(sebep));
  // Each evidence object as {ad, tur, boyut}, in that order.
  SiraliJson dizi = SiraliJson::dizi();
  // Entries that are not objects are dropped without failing the report; missing text becomes
  // empty and a missing size 0.
  for (const QJsonValue &v : ogeler) {
    if (!v.isObject())
      continue;
    const QJsonObject o = v.toObject();
    SiraliJson e = SiraliJson::nesne();
    e.ekle(QStringLiteral("ad"), SiraliJson::metin(o.value(QStringLiteral("ad")).toString()));
    e.ekle(QStringLiteral("tur"), SiraliJson::metin(o.value(QStringLiteral("tur")).toString()));
    e.ekle(QStringLiteral("boyut"), SiraliJson::sayi(qint64(o.value(QStringLiteral("boyut")).toDouble())));
    dizi.ekle(e);
  }
  m.ekle(QStringLiteral("ogeler"), dizi);
  return metinGonder(QString::fromUtf8(m.sikisik()));
}

void InternetEslesmeServisi::transferBildir(qint64 bayt, const QString &yon) {
  // Empty or negative amounts are not reported, so callers need not check for themselves.
  if (bayt <= 0)
    return;
  gonder({{QStringLiteral("tip"), QStringLiteral("transfer_bildir")},
          {QStringLiteral("yon"), yon},
          {QStringLiteral("bayt"), bayt},
          {QStringLiteral("ogeSayisi"), 1}});
}

// Limits notices per target, whatever their tur: after one at 0 ms, another at 44'999 is dropped
// and one at 45'000 goes out. A dropped notice does not restart the period.
void InternetEslesmeServisi::iletisimHaberGonder(const QString &hedefCihazId, const QString &tur) {
  const qint64 simdi = saat().simdiMs();
  auto it = sonHaberZamanlari_.find(hedefCihazId);
  if (it != sonHaberZamanlari_.end() && simdi - *it < kHaberAraligiMs)
    return;
  // Recorded before sending and without regard to its result, so a failed send also uses up the
  // period.
  sonHaberZamanlari_.insert(hedefCihazId, simdi);
  gonder({{QStringLiteral("tip"), QStringLiteral("iletisim_haber")},
          {QStringLiteral("hedefCihazId"), hedefCihazId},
          {QStringLiteral("tur"), tur}});
}

// ---- Pairing requests ------------------------------------------------------------------

std::optional<QString> InternetEslesmeServisi::sifreOzeti(const QString &cihazId, const QString &sifre) {
  // Hashes prefix, device id, ':' and the trimmed password, so the same password gives another
  // digest for another device. A blank password gives none and is treated as no password. Changing
  // the prefix, order or trimming changes every digest.
  const QString temiz = sifre.trimmed();
  if (temiz.isEmpty())
    return std::nullopt;
  return kripto::sha256Hex(QByteArray(kSifreOzetiOnEki) + cihazId.toUtf8() + ':' + temiz.toUtf8());
}

// The common sender of the four request kinds. alan names the field that carries the target, a
// device id or an account id.
void InternetEslesmeServisi::eslesmeIstegiGonder(const QString &alan, const QString &hedef, int kategori,
                                                 const std::optional<QString> &ozet, bool kurtarma) {
  QJsonObject m{{QStringLiteral("tip"), QStringLiteral("eslesme_istegi")},
                {alan, hedef},
                {QStringLiteral("kategori"), _kategoriMetni(kategori)}};
  // A recovery request carries neither the device name nor a password digest; a digest passed in
  // with it would be ignored.
  if (kurtarma) {
    m.insert(QStringLiteral("hesapKurtarma"), true);
  } else {
    m.insert(QStringLiteral("cihazAdi"), cihazAdi_);
    if (ozet)
      m.insert(QStringLiteral("sifreOzet"), *ozet);
  }
  gonder(m);
}

// The digest is made from this device's id, not the target's. The request is recorded as pending
// before it is sent, so an answer can be matched, and it stays pending even if the send fails.
void InternetEslesmeServisi::eslesmeIsteGonder(const QString &hedefCihazId, int kategori,
                                               const std::optional<QString> &sifre) {
  const std::optional<QString> ozet = sifre ? sifreOzeti(cihazId_, *sifre) : std::nullopt;
  bekleyenEkle(hedefCihazId, kategori, ozet);
  eslesmeIstegiGonder(QStringLiteral("hedefCihazId"), hedefCihazId, kategori, ozet, false);
}

// Pending under the account id, since the answering device is not known yet. A later eslesmeIptal
// must therefore be given this same id.
void InternetEslesmeServisi::eslesmeIsteGonderKullanici(const QString &hedefKullaniciId, int kategori,
                                                        const std::optional<QString> &sifre) {
  bekleyeKoy(hedefKullaniciId, kategori);
  const std::optional<QString> ozet = sifre ? sifreOzeti(cihazId_, *sifre) : std::nullopt;
  eslesmeIstegiGonder(QStringLiteral("hedefKullaniciId"), hedefKullaniciId, kategori, ozet, false);
}

// Keyed by the device id, which is what the handler compares with when it looks for crossing
// recovery requests.
void InternetEslesmeServisi::hesapKurtarmaEsleCihaz(const QString &hedefCihazId, int kategori) {
  bekleyeKoy(hedefCihazId, kategori);
  eslesmeIstegiGonder(QStringLiteral("hedefCihazId"), hedefCihazId, kategori, std::nullopt, true);
}

// As this one is keyed by the account id, the handler's crossing test, which looks for the
// sender's device id, does not find it.
void InternetEslesmeServisi::hesapKurtarmaEsle(const QString &hedefKullaniciId, int kategori) {
  bekleyeKoy(hedefKullaniciId, kategori);
  eslesmeIstegiGonder(QStringLiteral("hedefKullaniciId"), hedefKullaniciId, kategori, std::nullopt, true);
}

// Answers a request, waiting for a connection if there is none. None means "no pairing to store":
// the send failed or the answer was a refusal. Only an acceptance that went out returns the token,
// and the caller stores exactly that one.
QCoro::Task<std::optional<QString>> InternetEslesmeServisi::eslesmeYanitVer(QString eslesmeId, bool kabul) {
  QPointer<InternetEslesmeServisi> ben(this);
  // Fresh for each acceptance, so two pairings do not share a token; a refusal has none.
  const QString token = kabul ? kripto::rastgeleHex(32) : QString();
  if (!bagli()) {
    auto bekleme = baglantiBekle(15);
    const bool geldi = co_await bekleme;
    if (!ben || !geldi) {
      _kaydet(QStringLiteral("eşleşme yanıtı gönderilemedi (bağlantı yok)."));
      co_return std::nullopt;
    }
  }
  QJsonObject m{{QStringLiteral("tip"), QStringLiteral("eslesme_yaniti")},
                {QStringLiteral("eslesmeId"), eslesmeId},
                {QStringLiteral("kabul"), kabul}};
  if (kabul)
    m.insert(QStringLiteral("guvenToken"), token);
  // A token the peer never hears of would be a pairing only this side believes in.
  if (!gonder(m) || !kabul)
    co_return std::nullopt;
  co_return token;
}

// Withdraws locally first and then tells the server, so the request disappears from the published
// list even when offline. hedefId must be the key under which the request was recorded.
void InternetEslesmeServisi::eslesmeIptal(const QString &hedefId) {
  std::erase_if(bekleyenKategoriler_, [&](const auto &e) { return e.first == hedefId; });
  sifreOzetleri_.remove(hedefId);
  bekleyenYayinla();
  gonder({{QStringLiteral("tip"), QStringLiteral("eslesme_iptal")}, {QStringLiteral("hedefCihazId"), hedefId}});
  // Also clears the waiting time; otherwise a later answer could pass as one to a recorded
  // request, and a new request would inherit the old age.
  arkaPlandaBaslat(ilkIstekZamaniSil(hedefId), QStringLiteral("InternetEslesme"));
}

// Takes the id by value because it runs in the background after its caller has returned. Removes
// all entries of the target, not just the first.
QCoro::Task<void> InternetEslesmeServisi::ilkIstekZamaniSil(QString hedefId) {
  const std::optional<QStringList> liste = tercihler_.metinListesi(kBeklemedeIlk);
  if (!liste)
    co_return;
  QStringList kalan = *liste;
  // The bar belongs to the prefix: without it, deleting "A1" would also remove "A12|100".
  const QString onEk = hedefId + u'|';
  kalan.removeIf([&](const QString &e) { return e.startsWith(onEk); });
  // Nothing matched, so a needless write is avoided.
  if (kalan.size() == liste->size())
    co_return;
  auto yaz = tercihler_.metinListesiYaz(kBeklemedeIlk, kalan);
  co_await yaz;
}

void InternetEslesmeServisi::bekleyenAdYaz(const QString &hedefId, const QString &ad) {
  // A late answer to a cancelled request must not add a name for something no longer pending; an
  // empty name does not replace a known one.
  if (ad.isEmpty() || !bekleyenBul(hedefId))
    return;
  bekleyenAdlar_.insert(hedefId, ad);
  bekleyenYayinla();
}

// ---- Invitation --------------------------------------------------------------------------

QString InternetEslesmeServisi::davetMetniUret(const QList<std::pair<QString, QJsonValue>> &ek) const {
  // Starts from three fixed members and lets ek replace one in place or append a new one. With ek
  // {cihazAdi: "Ofis", x: 1} the order is tip, cihazId, cihazAdi with the value "Ofis", then x.
  QList<std::pair<QString, QJsonValue>> uyeler{{QStringLiteral("tip"), QStringLiteral("kavilo_davet_v2")},
                                               {QStringLiteral("cihazId"), cihazId_},
                                               {QStringLiteral("cihazAdi"), cihazAdi_}};
  for (const auto &[ad, deger] : ek) {
    auto it = std::find_if(uyeler.begin(), uyeler.end(), [&](const auto &u) { return u.first == ad; });
    if (it != uyeler.end())
      it->second = deger;
    else
      uyeler.append({ad, deger});
  }
  // Written by hand, because QJsonObject would sort the members and lose this order.
  QByteArray o("{");
  for (const auto &[ad, deger] : uyeler)
    _uyeEkle(o, ad, deger);
  o += '}';
  return QString::fromUtf8(o);
}

// Reads an invitation text, and gives none for anything too large, malformed, of another tip or
// without a usable device id. The other members are passed on unchecked, so the caller has to test
// those it uses.
std::optional<QJsonObject> InternetEslesmeServisi::davetiCoz(const QString &metin) {
  if (metin.size() > kDavetSiniri)
    return std::nullopt;
  const QByteArray bayt = metin.toUtf8();
  // The first test spares converting a huge text, but UTF-8 can be longer than the character
  // count: 40,000 letters "ş" pass it and are then refused here at 80,000 bytes.
  if (bayt.size() > kDavetSiniri)
    return std::nullopt;
  QJsonParseError hata{};
  const QJsonDocument d = QJsonDocument::fromJson(bayt, &hata);
  if (hata.error != QJsonParseError::NoError || !d.isObject())
    return std::nullopt;
  QJsonObject o = d.object();
  if (o.value(QStringLiteral("tip")) != QJsonValue(QStringLiteral("kavilo_davet_v2")))
    return std::nullopt;
  const QJsonValue id = o.value(QStringLiteral("cihazId"));
  // The id may also arrive as a JSON number and is then turned into text, 12345 into "12345"; 17
  // digits are enough to keep a double exact. Other types leave it empty and are refused below.
  QString metinId;
  if (id.isString())
    metinId = id.toString();
  else if (id.isDouble())
    metinId = QString::number(id.toDouble(), 'g', 17);
  if (metinId.isEmpty())
    return std::nullopt;
  // Written back as text, so callers can read it with toString() whichever form it arrived in.
  o.insert(QStringLiteral("cihazId"), metinId);
  return o;
}

// ---- People --------------------------------------------------------------------------------

void InternetEslesmeServisi::kullaniciAra(const QString &sorgu) {
  // Only sends the search; the hits do not come back through this call.
  gonder({{QStringLiteral("tip"), QStringLiteral("kullanici_ara")}, {QStringLiteral("sorgu"), sorgu}});
}

// Callers asking with the same key share one reply slot, though each sends its own message.
// Offline gives none at once, with no wait for a connection.
QCoro::Task<std::optional<QJsonObject>> InternetEslesmeServisi::kullaniciBilgi(QString anahtar, QJsonObject istek) {
  if (!bagli())
    co_return std::nullopt;
  std::shared_ptr<YanitYuvasi> yuva = kullaniciBilgiBekleyenleri_.value(anahtar);
  // An answered slot can still be in the map until its waiter resumes; joining it would return the
  // older answer, so a new one is made.
  if (!yuva || yuva->yanitlandiMi())
    yuva = kullaniciBilgiBekleyeni(anahtar);
  gonder(istek);
  QPointer<InternetEslesmeServisi> ben(this);
  auto bekleme = YanitYuvasi::bekle(yuva, 8'000);
  std::optional<QJsonObject> y = co_await bekleme;
  // Another caller may have replaced the slot meanwhile; only the one waited on here is removed.
  if (ben && kullaniciBilgiBekleyenleri_.value(anahtar) == yuva)
    kullaniciBilgiBekleyenleri_.remove(anahtar);
  // An answer over the server's rate says only that; it is none like a time-out.
  if (y && y->value(QStringLiteral("limit")) == QJsonValue(true))
    co_return std::nullopt;
  co_return y;
}

// Uses the bare account id as the key; device queries carry a prefix, so both fit in one map.
QCoro::Task<std::optional<QJsonObject>> InternetEslesmeServisi::kullaniciBilgiSorgu(QString kullaniciId) {
  return kullaniciBilgi(kullaniciId, {{QStringLiteral("tip"), QStringLiteral("kullanici_bilgi_sorgu")},
                                      {QStringLiteral("kullaniciId"), kullaniciId}});
}

// The "cihaz:" prefix keeps a device id from sharing a slot with an account id of the same text.
// The handler's adCoz uses this query to find a sender's name.
QCoro::Task<std::optional<QJsonObject>> InternetEslesmeServisi::kullaniciBilgiSorguCihazdan(QString cihazId) {
  return kullaniciBilgi(QStringLiteral("cihaz:") + cihazId, {{QStringLiteral("tip"), QStringLiteral("kullanici_bilgi_sorgu")},
                                                            {QStringLiteral("hedefCihazId"), cihazId}});
}

// ---- Presence ------------------------------------------------------------------------------

void InternetEslesmeServisi::adresSorgula(const QString &hedefCihazId) {
  gonder({{QStringLiteral("tip"), QStringLiteral("adres_sorgu")}, {QStringLiteral("hedefCihazId"), hedefCihazId}});
}

void InternetEslesmeServisi::adresSorgulaToplu(const QStringList &hedefler) {
  // An empty query would bring nothing back, so none is sent.
  if (hedefler.isEmpty())
    return;
  gonder({{QStringLiteral("tip"), QStringLiteral("adres_sorgu_toplu")},
          {QStringLiteral("hedefler"), QJsonArray::fromStringList(hedefler)}});
}

// None means unknown or older than 60 s and must not be read as offline; an entry exactly 60'000
// ms old still counts.
std::optional<bool> InternetEslesmeServisi::sunucuCevrimiciMi(const QString &cihazId) const {
  auto it = sunucuDurumlari_.find(cihazId);
  if (it == sunucuDurumlari_.end() || saat().simdiMs() - it->t > 60'000)
    return std::nullopt;
  return it->cevrimici;
}

// Trusts the entry three times longer than sunucuCevrimiciMi. An offline, sleeping entry 90 s old
// gives none there and true here; a device last seen online is never reported as sleeping.
bool InternetEslesmeServisi::sunucuUyuyorMu(const QString &cihazId) const {
  auto it = sunucuDurumlari_.find(cihazId);
  if (it == sunucuDurumlari_.end() || saat().simdiMs() - it->t > 180'000 || it->cevrimici)
    return false;
  return it->uyuyor;
}

// For callers needing a nearly current state: after 6 s the entry counts as none. The pair holds
// the state first and its time second.
std::optional<CevrimiciDurumu> InternetEslesmeServisi::tazeDurum(const QString &cihazId) const {
  auto it = tazeDurumlar_.find(cihazId);
  if (it == tazeDurumlar_.end() || saat().simdiMs() - it->second > 6'000)
    return std::nullopt;
  return it->first;
}

// The environment variable wins over the preference, which wins over the primary server's address.
// A value of spaces alone counts as unset. The result is empty when none of the three is present.
QString InternetEslesmeServisi::hesapApiAdresi() const {
  QString adres = qEnvironmentVariable("KAVILO_API_URL").trimmed();
  if (adres.isEmpty())
    adres = tercihler_.metin(QStringLiteral("hesap_api_url")).value_or(QString()).trimmed();
  if (adres.isEmpty() && !birincil_.isEmpty()) {
    // Only the scheme is replaced; host, port and path stay as they are in the primary address.
    QUrl u(birincil_);
    u.setScheme(QStringLiteral("https"));
    adres = u.toString();
  }
  // Trailing slashes are removed, however many, so that a path can be appended without doubling
  // them.
  while (adres.endsWith(u'/'))
    adres.chop(1);
  return adres;
}

} // namespace kavilo

namespace kavilo {

// ---- Sign-in with an ID token and the NAT test ------------------------------------------

QCoro::Task<GoogleHesapSonuc> InternetEslesmeServisi::googleHesapSorgu(QString idToken) {
  // Asks about the account behind the token without signing in: hesapAl is not called, so this
  // device's account stays as it was.
  GoogleHesapSonuc sonuc;
  // Preset for the case without an answer; an answer replaces it with its own error word, or with
  // none.
  sonuc.hata = kBaglanti;
  auto istegi = hesapIstegi(QStringLiteral("google_hesap_sonuc"),
                            {{QStringLiteral("tip"), QStringLiteral("google_hesap_sorgu")},
                             {QStringLiteral("idToken"), idToken},
                             {QStringLiteral("cihazDonanimId"), cihazDonanimId_}},
                            15'000, false);
  const std::optional<QJsonObject> y = co_await istegi;
  if (!y)
    co_return sonuc;
  sonuc.ok = y->value(QStringLiteral("ok")).toBool();
  sonuc.var = y->value(QStringLiteral("var")).toBool();
  sonuc.kullaniciAdi = y->value(QStringLiteral("kullaniciAdi")).toString();
  sonuc.bagli = y->value(QStringLiteral("bagli")).toBool();
  sonuc.hata = _metinYa(*y, "hata");
  sonuc.kullaniciId = y->value(QStringLiteral("kullaniciId")).toString();
  sonuc.profilFotoVar = y->value(QStringLiteral("profilFotoVar")).toBool();
  sonuc.cihazLimiti = _tamsayi(y->value(QStringLiteral("cihazLimiti")), 2);
  sonuc.cihazlar = _hesapCihazlari(y->value(QStringLiteral("cihazlar")));
  co_return sonuc;
}

// Fails at once when offline; once sent, it waits up to 20 s for the answer.
QCoro::Task<KisaSonuc> InternetEslesmeServisi::googleBagla(QString idToken) {
  return kisaIstek(QStringLiteral("google_bagla_sonuc"),
                   {{QStringLiteral("tip"), QStringLiteral("google_bagla")}, {QStringLiteral("idToken"), idToken}},
                   20'000, false);
}

void InternetEslesmeServisi::udpEndpointBildir(const UdpAdres &adres) {
  // Dropped when offline and not queued, unlike the name notices in adBildir, so the caller has to
  // report again after reconnecting.
  if (bagli())
    gonder({{QStringLiteral("tip"), QStringLiteral("udp_endpoint_bildir")},
            {QStringLiteral("ip"), adres.ip},
            {QStringLiteral("port"), adres.port}});
}

void InternetEslesmeServisi::natTestIste(const QString &hedefCihazId) {
  // Only starts the test when connected; a request made offline is dropped without a sign to the
  // caller.
  if (bagli())
    gonder({{QStringLiteral("tip"), QStringLiteral("nat_test_iste")}, {QStringLiteral("hedefCihazId"), hedefCihazId}});
}

} // namespace kavilo
