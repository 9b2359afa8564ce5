// The account requests of a server connection: creation, sign-in, renewal with the
// password, removal, the fields that change, the device list of the account, adoption of
// a device, the pairing settings backup, the profile photo, relay credentials and the
// notices that are only kept.
//
// Every request with a reply kind gets one: a missing or wrong-typed field is
// "gecersiz", an account the connection does not have is "hesap", a password over the
// failure limit or a full password pool is "limit". Passwords are never logged; each
// check is (without the password), so that what an attack cost shows in the log.

#include "sunucu/sunucu_oturumu.h"

#include "cekirdek/hesap_kurallari.h"
#include "cekirdek/kripto.h"
#include "cekirdek/saat.h"
#include "sunucu/kimlik_saglayici.h"
#include "sunucu/sifre_havuzu.h"
#include "sunucu/sunucu_deposu.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <map>

namespace kavilo::sunucu {

namespace {

void _kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("Sunucu: ") + metin; }

const QString kGecersiz = QStringLiteral("gecersiz");
const QString kHesapYok = QStringLiteral("hesap");
const QString kLimit = QStringLiteral("limit");

// Success maps to a null string, so callers pass the result straight to yanitla next to `y ==
// HesapYazimi::tamam` without a branch of their own. A plain store error leaves the switch and
// shares the final "sunucu". There is no default label, so a compiler that checks enum switches
// can point out a new value that has no text here.
QString _yazimHatasi(HesapYazimi y) {
  switch (y) {
  case HesapYazimi::tamam:
    return {};
  case HesapYazimi::kullaniciAdiAlinmis:
    return QStringLiteral("kullanici_adi_alinmis");
  case HesapYazimi::epostaAlinmis:
    return QStringLiteral("eposta_alinmis");
  case HesapYazimi::telefonAlinmis:
    return QStringLiteral("telefon_alinmis");
  case HesapYazimi::hata:
    break;
  }
  return QStringLiteral("sunucu");
}

// Zero or a negative time means there is none and gives an empty text instead of a date in 1970. A
// time of 1000 gives "1970-01-01T00:00:01.000Z".
QString _zamanMetni(qint64 ms) {
  return ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs) : QString();
}

// A strict standard Base64 text; nothing for anything else.
std::optional<QByteArray> _base64(const QJsonValue &d) {
  if (!d.isString())
    return std::nullopt;
  // The abort flag is what makes this strict: by default Qt skips characters outside the alphabet
  // and decodes the rest. toLatin1 turns characters it cannot hold into '?', which is outside the
  // alphabet too, so they also fail. An empty text decodes to an empty array, not to nothing, so
  // callers test for emptiness themselves.
  auto r = QByteArray::fromBase64Encoding(d.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!r)
    return std::nullopt;
  return *r;
}

} // namespace

// ---- Password checks ----------------------------------------------------------------

qint64 SunucuOturumu::denemeGecikmesiMs(const DenemeYeri &y) {
  // An address that has not failed on this account is answered at once: the owner signs
  // in from anywhere else while someone guesses.
  if (y.hesapAdresSayisi == 0 || y.hesapSayisi < kBasarisizlikSiniri)
    return 0;
  // The wait doubles with each failure past the limit: at the limit it is kIlkGecikmeMs, three
  // failures later 8 times that, until kEnUzunGecikmeMs caps it. The test above keeps the
  // difference from going negative, and the bound of 16 keeps the shift itself from growing with
  // the count and overflowing.
  return std::min(kEnUzunGecikmeMs, kIlkGecikmeMs << std::min(y.hesapSayisi - kBasarisizlikSiniri, 16));
}

// Proves this connection's device id for an account whose password was just checked, or which was
// just created; the caller must have done that first. Three results: nothing when the id could not
// be proven, an empty text when it already was and the client keeps its key, otherwise the new
// key, which the caller must put in its reply.
QCoro::Task<std::optional<QString>> SunucuOturumu::anahtarKanitla(QString hesapId) {
  if (kanitli_)
    co_return QString();
  // The session can be destroyed while a coroutine waits, and the QPointer then turns null. Hence
  // the pattern in this file: after a co_await, test `ben` before touching a member. Parameters
  // are taken by value so that they live in the coroutine and not in the caller.
  QPointer<SunucuOturumu> ben(this);
  auto getir = depo_.cihazGetir(cihazId_);
  const std::optional<CihazKaydi> satir = co_await getir;
  if (!ben)
    co_return std::nullopt;
  // A bound key of another account's (or of no account's) device is never handed out.
  const bool bagli = satir && !satir->anahtarOzeti.isEmpty();
  if (bagli && (satir->hesapId.isEmpty() || satir->hesapId != hesapId))
    co_return std::nullopt;
  const QString anahtar = kripto::rastgeleHex(32);
  // The store gets the hash alone. The plain key exists only here and in the reply, so a key the
  // client loses cannot be looked up again, only replaced.
  const QString ozet = kripto::sha256Hex(anahtar.toUtf8());
  bool tamam = false;
  // A row that already has a key hash is renewed, one without is bound. The check above has made
  // sure that a renewed row belongs to hesapId.
  if (bagli) {
    auto yenile = depo_.anahtarYenile(cihazId_, ozet);
    tamam = co_await yenile;
  } else {
    auto bagla = depo_.anahtarBagla(cihazId_, ozet);
    tamam = co_await bagla;
  }
  if (!ben || !tamam)
    co_return std::nullopt;
  // Set only after the store has accepted the key. Marking the connection earlier would leave it
  // proven with a key that no row knows if the write failed.
  kanitli_ = true;
  harita_.koy(cihazId_, this);
  _kaydet(QStringLiteral("parola ile yeni anahtar (") + cihazId_ + u')');
  co_return anahtar;
}

// `donanim` is the hardware id to compare with. An empty one matches nothing, otherwise devices
// that reported no hardware id would all be shown as the same machine. hesapGiris relies on this
// and passes an empty id to suppress the match for a single device.
QJsonObject SunucuOturumu::hesapCihaziJson(const CihazKaydi &c, const QString &donanim) const {
  return {{QStringLiteral("cihazId"), c.cihazId},
          {QStringLiteral("ad"), c.cihazAdi},
          {QStringLiteral("platform"), c.platform},
          {QStringLiteral("sonGorulme"), _zamanMetni(c.sonGorulmeMs)},
          {QStringLiteral("donanimEslesme"), !donanim.isEmpty() && c.cihazDonanimId == donanim},
          {QStringLiteral("cevrimici"), harita_.cevrimiciMi(c.cihazId)}};
}

// ---- Creation and sign-in -----------------------------------------------------------

QCoro::Task<void> SunucuOturumu::hesapOlustur(QJsonObject m) {
  const QString tip = QStringLiteral("hesap_sonuc");
  const std::optional<QString> kullaniciAdi = zorunluMetin(m, QStringLiteral("kullaniciAdi"));
  const std::optional<QString> eposta = zorunluMetin(m, QStringLiteral("eposta"));
  const std::optional<QString> telefon = metinAlani(m, QStringLiteral("telefon"));
  const std::optional<QString> sifre = zorunluMetin(m, QStringLiteral("sifre"));
  // The message must name the same device as the connection. A missing or non-string cihazId reads
  // as an empty text and fails the comparison like a foreign id.
  if (!kullaniciAdi || !eposta || !telefon || !sifre || m.value(QStringLiteral("cihazId")).toString() != cihazId_) {
    yanitla(tip, false, kGecersiz);
    co_return;
  }
  // Names are brought to their stored form before the rules run, so what is checked is what is
  // written. The password is left exactly as typed, since trimming it here would make a later
  // sign-in with the same keys fail.
  const QString ad = kullaniciAdi->trimmed();
  const QString posta = eposta->trimmed().toLower();
  const QString tel = telefon->trimmed();
  // The first broken rule decides the answer, in the order user name, e-mail, phone, password.
  // These checks run before the hash so that a bad form takes no place in the password pool. An
  // empty phone is allowed.
  QString hata;
  if (!hesap::kullaniciAdiGecerliMi(ad))
    hata = QStringLiteral("kullanici_adi");
  else if (!hesap::epostaGecerliMi(posta))
    hata = QStringLiteral("eposta");
  else if (!tel.isEmpty() && !hesap::telefonGecerliMi(tel))
    hata = QStringLiteral("telefon");
  else if (!hesap::sifreGucluMu(*sifre))
    hata = QStringLiteral("sifre_zayif");
  if (!hata.isEmpty()) {
    yanitla(tip, false, hata);
    co_return;
  }
  QPointer<SunucuOturumu> ben(this);
  auto ozetle = baglam_.sifreler.ozetYap(*sifre);
  const std::optional<QString> ozet = co_await ozetle;
  if (!ben)
    co_return;
  if (!ozet) {
    yanitla(tip, false, kLimit);
    co_return;
  }
  // Positional initialisation: id, user name, e-mail, phone, password hash, photo flag. The id is
  // random and independent of the name, so it stays valid when hesapAlaniDegistir changes the user
  // name or the phone.
  HesapKaydi h{kripto::rastgeleHex(16), ad, posta, tel, *ozet, false};
  auto ekle = depo_.hesapEkle(h);
  const HesapYazimi y = co_await ekle;
  if (!ben)
    co_return;
  // Taken names are found by the insert itself, which says which field collided. No lookup comes
  // before it, so there is no gap in which two creations could both find a name free.
  if (y != HesapYazimi::tamam) {
    yanitla(tip, false, _yazimHatasi(y));
    co_return;
  }
  // The new account is the device's only once the device's id is proven here.
  auto kanit = anahtarKanitla(h.hesapId);
  const std::optional<QString> anahtar = co_await kanit;
  if (!ben)
    co_return;
  QJsonObject o{{QStringLiteral("tip"), tip},
                {QStringLiteral("ok"), true},
                {QStringLiteral("kullaniciId"), h.hesapId},
                {QStringLiteral("kullaniciAdi"), h.kullaniciAdi}};
  // A key, even an empty one, means the id is proven: the device row gets the account and the
  // connection holds it in hesapId_.
  if (anahtar) {
    auto yaz = depo_.cihazHesabiYaz(cihazId_, h.hesapId);
    co_await yaz;
    if (!ben)
      co_return;
    hesapId_ = h.hesapId;
    // Empty means the connection was proven before, so there is no new key to deliver and the
    // fields are left out.
    if (!anahtar->isEmpty()) {
      o.insert(QStringLiteral("oturumAnahtari"), *anahtar);
      o.insert(QStringLiteral("oturumCihazId"), cihazId_);
    }
  } else {
    // The account exists although the id could not be proven, so the reply is still ok. The
    // connection keeps the account in girisHesabi_ only and the device row stays as it was.
    girisHesabi_ = h.hesapId;
  }
  _kaydet(QStringLiteral("hesap oluşturuldu: ") + h.kullaniciAdi + QStringLiteral(" (") + cihazId_ + u')');
  cerceveGonder(cerceve(o));
}

QCoro::Task<void> SunucuOturumu::hesapGiris(QJsonObject m) {
  const QString tip = QStringLiteral("hesap_giris_sonuc");
  const std::optional<QString> kimlik = zorunluMetin(m, QStringLiteral("kimlik"));
  const std::optional<QString> sifre = zorunluMetin(m, QStringLiteral("sifre"));
  const std::optional<QString> donanim = metinAlani(m, QStringLiteral("cihazDonanimId"));
  const std::optional<bool> yeniCihaz = bayrakAlani(m, QStringLiteral("yeniCihaz"));
  if (!kimlik || !sifre || !donanim || !yeniCihaz || m.value(QStringLiteral("cihazId")).toString() != cihazId_) {
    yanitla(tip, false, kGecersiz);
    co_return;
  }
  QPointer<SunucuOturumu> ben(this);
  // No early answer for an unknown name: an empty `h` goes on to sifreSina, is counted as an
  // attempt and ends in "hatali", the same as a wrong password.
  auto bul = depo_.hesapBul(kimlik->trimmed());
  const std::optional<HesapKaydi> h = co_await bul;
  if (!ben)
    co_return;
  // Attempts count against the account whichever of its names was typed.
  auto sina = sifreSina(
      h, *sifre, h ? QStringLiteral("hesap:") + h->hesapId : QStringLiteral("giris:") + kimlik->trimmed().toLower());
  const std::optional<bool> dogru = co_await sina;
  if (!ben)
    co_return;
  // Nothing means the limit or a refused check, false means wrong. Past this point `h` has a
  // value, because sifreSina gives true only after checking the password of an account; the
  // dereferences below depend on that.
  if (!dogru || !*dogru) {
    yanitla(tip, false, dogru ? QStringLiteral("hatali") : kLimit);
    co_return;
  }
  auto kanit = anahtarKanitla(h->hesapId);
  const std::optional<QString> anahtar = co_await kanit;
  if (!ben)
    co_return;
  // A right password does not help when the device's key belongs to another account, or when the
  // new key could not be stored. Nothing has been written to the account's device list yet.
  if (!anahtar) {
    yanitla(tip, false, QStringLiteral("oturum"));
    co_return;
  }
  auto cihazlarGorevi = depo_.hesapCihazlari(h->hesapId);
  std::vector<CihazKaydi> cihazlar = co_await cihazlarGorevi;
  if (!ben)
    co_return;
  // Read before this sign-in changes the list. A device that is already on the account does not
  // count against the limit again, and the reply below uses the flag to spot an entry made just
  // now.
  const bool uye =
      std::any_of(cihazlar.begin(), cihazlar.end(), [&](const CihazKaydi &c) { return c.cihazId == cihazId_; });
  bool asildi = false;
  QString benimsenecek;
  // The limit does not refuse the sign-in, it only withholds the place. If the account is full, a
  // listed device takes the other branch as usual, while an unlisted one gets `cihazLimitiAsildi`,
  // is not written to the account and is held in girisHesabi_ alone.
  if (!uye && int(cihazlar.size()) >= kCihazLimiti) {
    asildi = true;
    // A likely earlier registration of the same hardware is offered for adoption unless the client
    // says it is a new device. The first offline match wins. Only its id is sent here; the key is
    // handed out by cihazBenimse, which checks again.
    if (!*yeniCihaz && !donanim->isEmpty())
      for (const CihazKaydi &c : cihazlar)
        if (c.cihazDonanimId == *donanim && !harita_.cevrimiciMi(c.cihazId)) {
          benimsenecek = c.cihazId;
          break;
        }
    girisHesabi_ = h->hesapId;
  } else {
    if (!uye) {
      auto yaz = depo_.cihazHesabiYaz(cihazId_, h->hesapId);
      co_await yaz;
      if (!ben)
        co_return;
      // Remembers that this id joined the account through this very sign-in. cihazBenimse gives
      // the place back only for such an id, not for one that was on the account before.
      girisleEklenen_ = cihazId_;
      // Read again so that the list in the reply and the pairing query below include the device
      // just added.
      auto yeniden = depo_.hesapCihazlari(h->hesapId);
      cihazlar = co_await yeniden;
      if (!ben)
        co_return;
    }
    // From here the account is held as the device's own; clearing the sign-in account keeps an old
    // value from outliving a later change of hesapId_.
    hesapId_ = h->hesapId;
    girisHesabi_.clear();
  }
  // The pairings of the account's devices, by the other side's account.
  QStringList kendi;
  for (const CihazKaydi &c : cihazlar)
    kendi << c.cihazId;
  auto eslesmelerGorevi = depo_.eslesmeler(kendi);
  const std::vector<EslesmeKaydi> eslesmeler = co_await eslesmelerGorevi;
  if (!ben)
    co_return;
  // Keyed by the account of the other side; devices without an account share the empty key.
  // Pairings with x and y of account K and with z of no account give two groups: K with two
  // devices and the empty one with one.
  std::map<QString, std::pair<qint64, QJsonArray>> gruplar;
  std::map<QString, std::optional<HesapKaydi>> hesaplar;
  for (const EslesmeKaydi &e : eslesmeler) {
    // If both sides are the account's own devices, cihazA is found first and cihazB is reported as
    // the other side.
    const QString karsi = kendi.contains(e.cihazA) ? e.cihazB : e.cihazA;
    auto getir = depo_.cihazGetir(karsi);
    const std::optional<CihazKaydi> c = co_await getir;
    if (!ben)
      co_return;
    // A pairing whose other device has no row any more is left out of the reply.
    if (!c)
      continue;
    auto &g = gruplar[c->hesapId];
    g.first = e.katman;
    g.second.append(QJsonObject{{QStringLiteral("cihazId"), c->cihazId},
                                {QStringLiteral("ad"), c->cihazAdi},
                                {QStringLiteral("platform"), c->platform},
                                {QStringLiteral("cevrimici"), harita_.cevrimiciMi(c->cihazId)}});
    // Each account is fetched once, however many of its devices are paired. A failed lookup is
    // kept as an empty entry, so it is not repeated either, and the group is then sent without a
    // user name.
    if (!c->hesapId.isEmpty() && !hesaplar.count(c->hesapId)) {
      auto hg = depo_.hesapGetir(c->hesapId);
      hesaplar[c->hesapId] = co_await hg;
      if (!ben)
        co_return;
    }
  }
  QJsonArray eslesmeDizisi;
  for (const auto &[kullanici, g] : gruplar) {
    // The count test covers the group without an account, which was never looked up, and keeps
    // operator[] from inserting an entry for it.
    const std::optional<HesapKaydi> karsiHesap = hesaplar.count(kullanici) ? hesaplar[kullanici] : std::nullopt;
    eslesmeDizisi.append(
        QJsonObject{{QStringLiteral("kullaniciId"), kullanici},
                    {QStringLiteral("kullaniciAdi"), karsiHesap ? karsiHesap->kullaniciAdi : QString()},
                    {QStringLiteral("isim"), QString()},
                    {QStringLiteral("profilFotoVar"), karsiHesap && karsiHesap->profilFotoVar},
                    {QStringLiteral("katman"), g.first},
                    {QStringLiteral("cihazlar"), g.second}});
  }
  // The entry this sign-in has just made is no earlier registration of this hardware: it
  // never reads as recognised.
  QJsonArray hesapCihazlari;
  for (const CihazKaydi &c : cihazlar)
    hesapCihazlari.append(hesapCihaziJson(c, !uye && c.cihazId == cihazId_ ? QString() : *donanim));
  QJsonObject o{{QStringLiteral("tip"), tip},
                {QStringLiteral("ok"), true},
                {QStringLiteral("kullaniciId"), h->hesapId},
                {QStringLiteral("kullaniciAdi"), h->kullaniciAdi},
                {QStringLiteral("eposta"), h->eposta},
                {QStringLiteral("telefon"), h->telefon},
                {QStringLiteral("profilFotoVar"), h->profilFotoVar},
                {QStringLiteral("cihazLimiti"), kCihazLimiti},
                {QStringLiteral("cihazLimitiAsildi"), asildi},
                {QStringLiteral("hesapCihazlari"), hesapCihazlari},
                {QStringLiteral("eslesmeler"), eslesmeDizisi}};
  // Present only when a device was found above, so its absence tells the client there is nothing
  // to adopt.
  if (!benimsenecek.isEmpty())
    o.insert(QStringLiteral("benimsenecekCihazId"), benimsenecek);
  if (!anahtar->isEmpty()) {
    o.insert(QStringLiteral("oturumAnahtari"), *anahtar);
    o.insert(QStringLiteral("oturumCihazId"), cihazId_);
  }
  _kaydet(QStringLiteral("giriş: ") + h->kullaniciAdi + QStringLiteral(" (") + cihazId_ +
          (asildi ? QStringLiteral(", cihaz sınırı dolu)") : QStringLiteral(")")));
  cerceveGonder(cerceve(o));
}

// Replaces the key of this connection's device for a client that can give the password. The
// account comes from the stored device row, not from what the connection believes it is signed in
// to, so the password has to be that of the device's owner.
QCoro::Task<void> SunucuOturumu::oturumYenile(QJsonObject m) {
  const QString tip = QStringLiteral("oturum_yenile_sonuc");
  const std::optional<QString> sifre = zorunluMetin(m, QStringLiteral("sifre"));
  if (!sifre || m.value(QStringLiteral("cihazId")).toString() != cihazId_) {
    yanitla(tip, false, kGecersiz);
    co_return;
  }
  QPointer<SunucuOturumu> ben(this);
  auto getir = depo_.cihazGetir(cihazId_);
  const std::optional<CihazKaydi> satir = co_await getir;
  if (!ben)
    co_return;
  std::optional<HesapKaydi> h;
  if (satir && !satir->hesapId.isEmpty()) {
    auto hg = depo_.hesapGetir(satir->hesapId);
    h = co_await hg;
    if (!ben)
      co_return;
  }
  // A device without an account is still counted, under its own id, so asking with one is not free
  // of the limit.
  auto sina = sifreSina(h, *sifre, h ? QStringLiteral("hesap:") + h->hesapId : QStringLiteral("cihaz:") + cihazId_);
  const std::optional<bool> dogru = co_await sina;
  if (!ben)
    co_return;
  if (!dogru || !*dogru) {
    // Three outcomes in order: no check was made ("limit"), the password of an existing account
    // was wrong ("hatali"), or the device has no account ("hesap"). In the last case sifreSina
    // gives false, so `h` is set whenever the code below runs.
    yanitla(tip, false, !dogru ? kLimit : h ? QStringLiteral("hatali") : kHesapYok);
    co_return;
  }
  // The password proved the account that owns the device: a new key replaces the old.
  const QString anahtar = kripto::rastgeleHex(32);
  auto yenile = depo_.anahtarYenile(cihazId_, kripto::sha256Hex(anahtar.toUtf8()));
  const bool tamam = co_await yenile;
  if (!ben)
    co_return;
  if (!tamam) {
    yanitla(tip, false, QStringLiteral("sunucu"));
    co_return;
  }
  hesapId_ = h->hesapId;
  _kaydet(QStringLiteral("oturum yenilendi (") + cihazId_ + u')');
  // The key is sent in its own frame ahead of the result, so that it has already gone out when the
  // client reads the ok.
  cerceveGonder(cerceve(QJsonObject{{QStringLiteral("tip"), QStringLiteral("oturum_anahtari")},
                                    {QStringLiteral("oturumAnahtari"), anahtar},
                                    {QStringLiteral("oturumCihazId"), cihazId_},
                                    {QStringLiteral("cihazId"), cihazId_}}));
  yanitla(tip, true);
}

// ---- Removal and changes ------------------------------------------------------------

QCoro::Task<std::optional<HesapKaydi>> SunucuOturumu::sifreyleHesap(QString tip, QString hesapId, QString sifre) {
  // Fetches the account and checks its password for requests that need both. On failure it has
  // already answered under `tip`, so a caller that gets nothing just returns; a second reply from
  // there would answer the request twice.
  QPointer<SunucuOturumu> ben(this);
  auto hg = depo_.hesapGetir(hesapId);
  std::optional<HesapKaydi> h = co_await hg;
  if (!ben)
    co_return std::nullopt;
  if (!h) {
    yanitla(tip, false, kHesapYok);
    co_return std::nullopt;
  }
  // The same counting name as in hesapGiris, so wrong passwords at sign-in, removal and password
  // change add up to one count per account.
  auto sina = sifreSina(h, sifre, QStringLiteral("hesap:") + hesapId);
  const std::optional<bool> dogru = co_await sina;
  if (!ben)
    co_return std::nullopt;
  if (!dogru || !*dogru) {
    yanitla(tip, false, dogru ? QStringLiteral("hatali") : kLimit);
    co_return std::nullopt;
  }
  co_return h;
}

// The one place where account passwords are checked. True is a match; false is a wrong password or
// no account; nothing means that no verdict was reached: over the limit, refused by the workers,
// or the session is gone. Callers must tell nothing from false, because they answer them
// differently.
QCoro::Task<std::optional<bool>> SunucuOturumu::sifreSina(std::optional<HesapKaydi> h, QString sifre, QString kimlik) {
  QPointer<SunucuOturumu> ben(this);
  // The store outlives the session, which may go while its check runs.
  SunucuDeposu &depo = depo_;
  // The attempt is counted before its check: parallel requests see each other's places.
  const qint64 simdi = saat().simdiMs();
  const QString hesapAnahtari = QStringLiteral("k:") + kimlik;
  // One attempt takes three places: this account from this address, the address across accounts,
  // and the account from anywhere. For account 7 and address P the names are "k:hesap:7@P", "a:P"
  // and "k:hesap:7". Only failures younger than kBasarisizlikPenceresiMs are counted.
  auto ayir =
      depo_.denemeAyir({hesapAnahtari + QStringLiteral("@") + genelIp_, QStringLiteral("a:") + genelIp_, hesapAnahtari},
                       simdi, simdi - kBasarisizlikPenceresiMs, kBasarisizlikSiniri, kAdresBasarisizlikSiniri);
  const DenemeYeri yer = co_await ayir;
  // Needs no `ben` test: it reads only the local `yer`.
  if (!yer.izin)
    co_return std::nullopt;
  // A session that is already gone skips the wait and goes straight to the withdrawal below, since
  // denemeGecikmesiMs and bekle belong to it.
  if (const qint64 gecikme = ben ? denemeGecikmesiMs(yer) : 0; gecikme > 0) {
    auto g = bekle(gecikme);
    co_await g;
  }
  // Gone before its check: the attempt was never made.
  if (!ben) {
    auto geri = depo.denemeGeriAl(yer.satirlar);
    co_await geri;
    co_return std::nullopt;
  }
  // Starts as a failure so that a missing account keeps its counted place without any password
  // work. Right password: true, withdrawn. Workers refuse: nothing, withdrawn. Wrong password or
  // no account: false, the place stays.
  std::optional<bool> dogru = false;
  if (h) {
    _kaydet(QStringLiteral("parola sınanıyor (") + uzak_ + u')');
    auto dogrula = baglam_.sifreler.dogrula(sifre, h->sifreOzeti);
    dogru = co_await dogrula;
  }
  // A right password, and a check the workers refused, are no failure.
  if (!dogru || *dogru) {
    auto geri = depo.denemeGeriAl(yer.satirlar);
    co_await geri;
  }
  // Tested only after the withdrawal, which goes through `depo`. The other order would leave a
  // right password counted as a failure whenever the client hung up during the check.
  if (!ben)
    co_return std::nullopt;
  co_return dogru;
}

QCoro::Task<void> SunucuOturumu::hesapSil(QJsonObject m) {
  const QString tip = QStringLiteral("hesap_sil_sonuc");
  const std::optional<QString> sifre = zorunluMetin(m, QStringLiteral("sifre"));
  if (!sifre) {
    yanitla(tip, false, kGecersiz);
    co_return;
  }
  // Copied before the first wait, so the password check and the removal act on the same account
  // even if the connection's account changes in between.
  const QString hesapId = hesap();
  if (hesapId.isEmpty()) {
    yanitla(tip, false, kHesapYok);
    co_return;
  }
  QPointer<SunucuOturumu> ben(this);
  auto kanit = sifreyleHesap(tip, hesapId, *sifre);
  const std::optional<HesapKaydi> h = co_await kanit;
  if (!ben || !h)
    co_return;
  auto sil = depo_.hesapSil(hesapId);
  const QStringList cihazlar = co_await sil;
  if (!ben)
    co_return;
  _kaydet(QStringLiteral("hesap silindi: ") + h->kullaniciAdi + QStringLiteral(" (%1 cihaz)").arg(cihazlar.size()));
  // Both holders of the account are cleared before the reply, so a request that follows the ok no
  // longer finds the removed account here.
  hesapId_.clear();
  girisHesabi_.clear();
  yanitla(tip, true);
  // The account's other connections end: their devices register anew, without it.
  for (const QString &c : cihazlar)
    if (c != cihazId_)
      harita_.hesapKapandi(c);
}

QCoro::Task<void> SunucuOturumu::sifreDegistir(QJsonObject m) {
  const QString tip = QStringLiteral("sifre_degistir_sonuc");
  const std::optional<QString> eski = zorunluMetin(m, QStringLiteral("eskiSifre"));
  const std::optional<QString> yeni = zorunluMetin(m, QStringLiteral("yeniSifre"));
  if (!eski || !yeni) {
    yanitla(tip, false, kGecersiz);
    co_return;
  }
  const QString hesapId = hesap();
  if (hesapId.isEmpty()) {
    yanitla(tip, false, kHesapYok);
    co_return;
  }
  // Comes before the check of the old password, so a weak new one costs neither an attempt nor
  // work in the pool.
  if (!hesap::sifreGucluMu(*yeni)) {
    yanitla(tip, false, QStringLiteral("sifre_zayif"));
    co_return;
  }
  QPointer<SunucuOturumu> ben(this);
  auto kanit = sifreyleHesap(tip, hesapId, *eski);
  const std::optional<HesapKaydi> h = co_await kanit;
  if (!ben || !h)
    co_return;
  // The second pool job of this request, after the check of the old password. If it is refused
  // nothing has been written, and the old password still holds.
  auto ozetle = baglam_.sifreler.ozetYap(*yeni);
  const std::optional<QString> ozet = co_await ozetle;
  if (!ben)
    co_return;
  if (!ozet) {
    yanitla(tip, false, kLimit);
    co_return;
  }
  auto yaz = depo_.hesapAlaniYaz(hesapId, HesapAlani::sifreOzeti, *ozet);
  const HesapYazimi y = co_await yaz;
  if (ben)
    yanitla(tip, y == HesapYazimi::tamam, _yazimHatasi(y));
}

// Serves two messages with one body: "telefon_degistir" changes the phone, and any other `tip` is
// taken as a change of the user name. The reply kind, the field read, the rule and the column all
// follow from that one flag and must stay in step.
QCoro::Task<void> SunucuOturumu::hesapAlaniDegistir(QString tip, QJsonObject m) {
  const bool telefon = tip == QLatin1String("telefon_degistir");
  const QString yanitTipi = telefon ? QStringLiteral("telefon_degistir_sonuc") : QStringLiteral("kullanici_adi_sonuc");
  const std::optional<QString> deger =
      zorunluMetin(m, telefon ? QStringLiteral("telefon") : QStringLiteral("kullaniciAdi"));
  if (!deger) {
    yanitla(yanitTipi, false, kGecersiz);
    co_return;
  }
  const QString d = deger->trimmed();
  if (hesap().isEmpty()) {
    yanitla(yanitTipi, false, kHesapYok);
    co_return;
  }
  // A phone that trims to nothing is accepted and written as empty, which removes it. A user name
  // has no such exception.
  if (telefon ? (!d.isEmpty() && !hesap::telefonGecerliMi(d)) : !hesap::kullaniciAdiGecerliMi(d)) {
    yanitla(yanitTipi, false, telefon ? QStringLiteral("telefon") : QStringLiteral("kullanici_adi"));
    co_return;
  }
  QPointer<SunucuOturumu> ben(this);
  auto yaz = depo_.hesapAlaniYaz(hesap(), telefon ? HesapAlani::telefon : HesapAlani::kullaniciAdi, d);
  const HesapYazimi y = co_await yaz;
  if (ben)
    yanitla(yanitTipi, y == HesapYazimi::tamam, _yazimHatasi(y));
}

QCoro::Task<void> SunucuOturumu::hesapDurum() {
  QPointer<SunucuOturumu> ben(this);
  std::optional<HesapKaydi> h;
  if (!hesap().isEmpty()) {
    auto hg = depo_.hesapGetir(hesap());
    h = co_await hg;
    if (!ben)
      co_return;
  }
  // Covers both a connection without an account and one whose account row no longer exists.
  if (!h) {
    yanitla(QStringLiteral("hesap_durum"), false, kHesapYok);
    co_return;
  }
  bool googleBagli = false;
  // Links are stored per issuer, so the question makes sense only for the configured provider;
  // without one the answer stays false.
  if (baglam_.kimlikSaglayici) {
    auto bag = depo_.kimlikBagliMi(h->hesapId, baglam_.kimlikSaglayici->yayinci());
    googleBagli = co_await bag;
    if (!ben)
      co_return;
  }
  // The phone itself is not sent, only whether there is one.
  cerceveGonder(cerceve(QJsonObject{{QStringLiteral("tip"), QStringLiteral("hesap_durum")},
                                    {QStringLiteral("ok"), true},
                                    {QStringLiteral("kullaniciId"), h->hesapId},
                                    {QStringLiteral("kullaniciAdi"), h->kullaniciAdi},
                                    {QStringLiteral("eposta"), h->eposta},
                                    {QStringLiteral("telefonVar"), !h->telefon.isEmpty()},
                                    {QStringLiteral("googleBagli"), googleBagli},
                                    {QStringLiteral("profilFotoVar"), h->profilFotoVar},
                                    {QStringLiteral("cihazLimiti"), kCihazLimiti}}));
}

// ---- The account's devices ----------------------------------------------------------

QCoro::Task<void> SunucuOturumu::cihazSil(QJsonObject m) {
  const QString tip = QStringLiteral("cihaz_sil_sonuc");
  const QJsonValue hedef = m.value(QStringLiteral("cihazId"));
  if (!cihazIdGecerliMi(hedef)) {
    yanitla(tip, false, kGecersiz);
    co_return;
  }
  if (hesap().isEmpty()) {
    yanitla(tip, false, kHesapYok);
    co_return;
  }
  QPointer<SunucuOturumu> ben(this);
  auto getir = depo_.cihazGetir(hedef.toString());
  const std::optional<CihazKaydi> c = co_await getir;
  if (!ben)
    co_return;
  // An unknown device and one of another account get the same answer, so the reply does not reveal
  // which ids exist. The account is read again after the wait, and the emptiness test keeps a
  // device without an account from matching a connection that has lost its own meanwhile.
  if (!c || c->hesapId.isEmpty() || c->hesapId != hesap()) {
    yanitla(tip, false, QStringLiteral("yetki"));
    co_return;
  }
  // An empty account takes the device off the list; the row itself is not deleted here.
  auto yaz = depo_.cihazHesabiYaz(c->cihazId, QString());
  co_await yaz;
  if (!ben)
    co_return;
  // The client removed the device it is speaking from, so the connection must stop holding the
  // account as the device's own.
  if (c->cihazId == cihazId_)
    hesapId_.clear();
  _kaydet(QStringLiteral("cihaz hesaptan çıkarıldı: ") + c->cihazId);
  yanitla(tip, true);
}

QCoro::Task<void> SunucuOturumu::cihazlarim() {
  QPointer<SunucuOturumu> ben(this);
  auto getir = depo_.hesapCihazlari(hesap());
  const std::vector<CihazKaydi> cihazlar = co_await getir;
  if (!ben)
    co_return;
  // The hardware id to compare with comes from this device's stored row, as the request carries
  // none. Without a row the id is empty and no device is marked as matching.
  auto benim = depo_.cihazGetir(cihazId_);
  const std::optional<CihazKaydi> ben_ = co_await benim;
  if (!ben)
    co_return;
  QJsonArray dizi;
  for (const CihazKaydi &c : cihazlar)
    dizi.append(hesapCihaziJson(c, ben_ ? ben_->cihazDonanimId : QString()));
  cerceveGonder(cerceve(QJsonObject{{QStringLiteral("tip"), QStringLiteral("cihazlarim_sonuc")},
                                    {QStringLiteral("cihazlar"), dizi},
                                    {QStringLiteral("limit"), kCihazLimiti}}));
}

// Gives a reinstalled client the identity of one of its account's offline devices by issuing a new
// key for that device's id. Refusals are only logged and send no frame.
QCoro::Task<void> SunucuOturumu::cihazBenimse(QJsonObject m) {
  const QJsonValue hedef = m.value(QStringLiteral("cihazId"));
  if (!cihazIdGecerliMi(hedef) || hesap().isEmpty()) {
    birKezBildir(9, QStringLiteral("cihaz_benimse: hesapsız ya da geçersiz, anahtar verilmedi"));
    co_return;
  }
  QPointer<SunucuOturumu> ben(this);
  auto getir = depo_.cihazGetir(hedef.toString());
  const std::optional<CihazKaydi> c = co_await getir;
  if (!ben)
    co_return;
  // Only an offline device of this account: never another's, never one that is in use.
  if (!c || c->hesapId != hesap() || harita_.cevrimiciMi(c->cihazId)) {
    _kaydet(QStringLiteral("cihaz_benimse reddedildi: ") + hedef.toString() + QStringLiteral(" (") + cihazId_ + u')');
    co_return;
  }
  const QString anahtar = kripto::rastgeleHex(32);
  // The adopted device's stored hash is set or replaced, so a key it had before no longer fits the
  // row. A device that never had a key has to be bound instead of renewed.
  auto yenile = c->anahtarOzeti.isEmpty() ? depo_.anahtarBagla(c->cihazId, kripto::sha256Hex(anahtar.toUtf8()))
                                          : depo_.anahtarYenile(c->cihazId, kripto::sha256Hex(anahtar.toUtf8()));
  const bool tamam = co_await yenile;
  // The new key must be stored before the connection's own place is given up. If the store fails,
  // both devices stay as they were.
  if (!ben || !tamam)
    co_return;
  // The id this installation signed in with was put on the account only a moment ago
  // and is given up now: it would hold one of the account's places for good.
  if (!girisleEklenen_.isEmpty() && girisleEklenen_ == cihazId_ && c->cihazId != cihazId_) {
    // With 4 devices before the sign-in, this id made it 5; giving it up brings the account back
    // to 4, with the adopted device among them.
    auto birak = depo_.cihazHesabiYaz(cihazId_, QString());
    co_await birak;
    if (!ben)
      co_return;
    girisleEklenen_.clear();
    // Copied before hesapId_ is cleared on the next line; the other order would lose the account.
    girisHesabi_ = hesapId_; // signed in still, until the client connects as the device
    hesapId_.clear();
    _kaydet(QStringLiteral("benimseyen kimlik hesaptan çıkarıldı: ") + cihazId_);
  }
  _kaydet(QStringLiteral("cihaz benimsendi: ") + c->cihazId + QStringLiteral(" (") + cihazId_ + u')');
  // The session id sent is that of the adopted device, not of this connection, which keeps its own
  // id until it ends.
  cerceveGonder(cerceve(QJsonObject{{QStringLiteral("tip"), QStringLiteral("oturum_anahtari")},
                                    {QStringLiteral("oturumAnahtari"), anahtar},
                                    {QStringLiteral("oturumCihazId"), c->cihazId},
                                    {QStringLiteral("cihazId"), c->cihazId}}));
}

// ---- Backup, photo, credentials -----------------------------------------------------

QCoro::Task<void> SunucuOturumu::eslesmeAyarYedekle(QJsonObject m) {
  const QJsonValue veri = m.value(QStringLiteral("veri"));
  if (!veri.isObject() || hesap().isEmpty()) {
    birKezBildir(10, QStringLiteral("eslesme_ayar_yedekle: hesapsız ya da nesne değil, saklanmadı"));
    co_return;
  }
  const QString metin = QString::fromUtf8(QJsonDocument(veri.toObject()).toJson(QJsonDocument::Compact));
  // Measured in UTF-8 bytes, since QString counts UTF-16 units: "ğ" is one unit but two bytes, so
  // the length of the text would let larger backups through.
  if (metin.toUtf8().size() > kAyarYedekSiniri) {
    _kaydet(QStringLiteral("eslesme_ayar_yedekle: 1 MiB üstü, saklanmadı (") + cihazId_ + u')');
    co_return;
  }
  // The backup is kept per account and device. Nothing of the session is used after the wait,
  // which is why there is no QPointer here.
  auto yaz = depo_.ayarYedekYaz(hesap(), cihazId_, metin, saat().simdiMs());
  co_await yaz;
}

QCoro::Task<void> SunucuOturumu::eslesmeAyarSorgu() {
  const QString tip = QStringLiteral("eslesme_ayar_sonuc");
  if (hesap().isEmpty()) {
    yanitla(tip, false, kHesapYok);
    co_return;
  }
  QPointer<SunucuOturumu> ben(this);
  auto getir = depo_.ayarYedekGetir(hesap(), cihazId_);
  const std::optional<QString> veri = co_await getir;
  if (!ben)
    co_return;
  QJsonObject o{{QStringLiteral("tip"), tip}, {QStringLiteral("ok"), true}};
  // Having no backup is not an error: the reply is ok without "veri", which a client can tell from
  // a stored empty object.
  if (veri)
    o.insert(QStringLiteral("veri"), QJsonDocument::fromJson(veri->toUtf8()).object());
  cerceveGonder(cerceve(o));
}

void SunucuOturumu::turnKimlik() {
  const QString tip = QStringLiteral("turn_kimlik_sonuc");
  if (ayarlar_.turnUrl.isEmpty() || ayarlar_.turnGizli.isEmpty()) {
    yanitla(tip, false, QStringLiteral("turn_yok"));
    return;
  }
  // The expiry is in Unix seconds while the clock gives milliseconds. At 1700000000000 ms with a
  // lifetime of 3600 s it is 1700003600.
  const qint64 bitis = saat().simdiMs() / 1000 + ayarlar_.turnSureSaniye;
  // The name carries the expiry and the account, or the device when there is no account. The
  // credential below is computed from this exact text and the secret, so the two must be sent as a
  // pair; the secret itself is not in the frame.
  const QString kullanici = turnKullaniciAdi(bitis, hesap().isEmpty() ? cihazId_ : hesap());
  _kaydet(QStringLiteral("turn_kimlik: ") + cihazId_);
  cerceveGonder(cerceve(QJsonObject{{QStringLiteral("tip"), tip},
                                    {QStringLiteral("ok"), true},
                                    {QStringLiteral("url"), ayarlar_.turnUrl},
                                    {QStringLiteral("username"), kullanici},
                                    {QStringLiteral("credential"), turnParolasi(ayarlar_.turnGizli, kullanici)},
                                    {QStringLiteral("ttl"), ayarlar_.turnSureSaniye}}));
}

QCoro::Task<void> SunucuOturumu::profilFotoYukle(QJsonObject m) {
  const std::optional<QByteArray> kucuk = _base64(m.value(QStringLiteral("sdBayt")));
  const QJsonValue tamDegeri = m.value(QStringLiteral("tamBayt"));
  std::optional<QByteArray> tam;
  // A missing or null full picture is allowed and leaves `tam` empty. One that is present but
  // unreadable rejects the whole upload, so a small picture is not stored with its large one
  // silently dropped.
  if (!tamDegeri.isUndefined() && !tamDegeri.isNull()) {
    tam = _base64(tamDegeri);
    if (!tam) {
      birKezBildir(11, QStringLiteral("profil_foto_yukle: geçersiz tamBayt, saklanmadı"));
      co_return;
    }
  }
  // The limits apply to the decoded bytes, not to the Base64 text, which is about a third longer.
  if (!kucuk || kucuk->isEmpty() || kucuk->size() > kKucukFotoSiniri ||
      (tam && (tam->isEmpty() || tam->size() > kTamFotoSiniri)) || hesap().isEmpty()) {
    birKezBildir(11, QStringLiteral("profil_foto_yukle: hesapsız, geçersiz ya da sınır üstü, saklanmadı"));
    co_return;
  }
  QPointer<SunucuOturumu> ben(this);
  auto yaz = depo_.fotoYaz(hesap(), *kucuk, tam);
  const bool tamam = co_await yaz;
  if (!ben || !tamam)
    co_return;
  auto cihazlarGorevi = depo_.hesapCihazlari(hesap());
  const std::vector<CihazKaydi> cihazlar = co_await cihazlarGorevi;
  if (!ben)
    co_return;
  // Built once for all devices. It says only that the photo changed and carries no picture, so it
  // stays small however many devices are told.
  const QString bildirim = cerceve(QJsonObject{{QStringLiteral("tip"), QStringLiteral("profil_foto_degisti")}});
  for (const CihazKaydi &c : cihazlar) {
    if (c.cihazId == cihazId_)
      continue;
    // Delivered one after the other. ulastir belongs to the session, so the loop ends as soon as
    // that is gone and the remaining devices are not told.
    auto ulas = ulastir(c.cihazId, bildirim);
    co_await ulas;
    if (!ben)
      co_return;
  }
}

// Handles notices that get no reply: a malformed one is dropped, and the client does not learn of
// it. Each kind writes its own row, and an unknown `tip` falls through without effect.
QCoro::Task<void> SunucuOturumu::kucukBildirim(QString tip, QJsonObject m) {
  QPointer<SunucuOturumu> ben(this);
  if (tip == QLatin1String("sozlesme_kabul")) {
    const QJsonValue surum = m.value(QStringLiteral("surum"));
    if (!surum.isDouble())
      co_return;
    // Clamped as a double before the cast, because converting a double outside the range of qint64
    // is undefined. 2.7 becomes 2, -5 becomes 0 and 1e12 becomes 1000000000.
    auto yaz = depo_.sozlesmeYaz(cihazId_, qint64(std::clamp(surum.toDouble(), 0.0, 1e9)));
    co_await yaz;
  } else if (tip == QLatin1String("ad_guncelle")) {
    const std::optional<QString> ad = zorunluMetin(m, QStringLiteral("cihazAdi"));
    if (!ad)
      co_return;
    auto yaz = depo_.cihazAdiYaz(cihazId_, *ad);
    co_await yaz;
  } else if (tip == QLatin1String("sikayet")) {
    // Only a signed-in account reports; who reports comes from the server's rows, and
    // each account files one complaint per device a day and 20 in all.
    const std::optional<SikayetIstegi> k = sikayetOku(m);
    if (!k || hesap().isEmpty()) {
      birKezBildir(16, QStringLiteral("sikayet: hesapsız ya da geçersiz, atıldı"));
      co_return;
    }
    SikayetKaydi kayit;
    kayit.gonderen = cihazId_;
    kayit.gonderenHesap = hesap();
    kayit.hedefCihaz = k->hedefCihazId;
    kayit.hedefKullanici = k->hedefKullaniciId;
    kayit.sebep = k->sebep;
    kayit.ogeler = QString::fromUtf8(QJsonDocument(k->ogeler).toJson(QJsonDocument::Compact));
    kayit.zamanMs = saat().simdiMs();
    // The reporter's user name and the target's account are looked up now and stored with the
    // complaint, so it can still be read after either changes. A missing row leaves the field
    // empty and does not stop the complaint.
    auto hesapGorevi = depo_.hesapGetir(kayit.gonderenHesap);
    const std::optional<HesapKaydi> h = co_await hesapGorevi;
    if (!ben)
      co_return;
    kayit.gonderenKullanici = h ? h->kullaniciAdi : QString();
    auto hedefGorevi = depo_.cihazGetir(kayit.hedefCihaz);
    const std::optional<CihazKaydi> hedef = co_await hedefGorevi;
    if (!ben)
      co_return;
    kayit.hedefHesap = hedef ? hedef->hesapId : QString();
    auto ekle = depo_.sikayetEkle(kayit);
    const SunucuDeposu::SikayetSonucu sonuc = co_await ekle;
    // Indexed by the number of the store's result, so the order must follow SikayetSonucu, and a
    // new result needs its text here or the index runs past the end.
    static const char *const kSonuclar[] = {"saklandı", "24 saat içinde tekrar, saklanmadı", "günlük sınır, saklanmadı",
                                            "saklanamadı"};
    _kaydet(QStringLiteral("sikayet: %1 → %2 (%3 kanıt): %4")
                .arg(cihazId_, kayit.hedefCihaz)
                .arg(k->ogeler.size())
                .arg(QString::fromUtf8(kSonuclar[int(sonuc)])));
  } else if (tip == QLatin1String("transfer_bildir")) {
    const QJsonValue yon = m.value(QStringLiteral("yon"));
    const QJsonValue bayt = m.value(QStringLiteral("bayt"));
    const QJsonValue sayi = m.value(QStringLiteral("ogeSayisi"));
    // The direction must be one of the two known words and the byte count above zero. The item
    // count may be absent but not of another type.
    if (!yon.isString() || !bayt.isDouble() || bayt.toDouble() <= 0 || (!sayi.isDouble() && !sayi.isUndefined()) ||
        (yon.toString() != QLatin1String("gonderilen") && yon.toString() != QLatin1String("alinan")))
      co_return;
    // Capped before the casts so that absurd numbers cannot overflow or distort the totals. A
    // missing item count becomes 1; 5000000 items are stored as 1000000 and 1e18 bytes as 1e15.
    auto ekle =
        depo_.transferEkle(cihazId_, yon.toString() == QLatin1String("gonderilen"),
                           qint64(std::min(bayt.toDouble(), 1e15)), qint64(std::clamp(sayi.toDouble(1), 0.0, 1e6)));
    co_await ekle;
  } else if (tip == QLatin1String("iletisim_haber")) {
    // A news push ("haber") would go out here; this server sends none: logged and dropped.
    birKezBildir(12, QStringLiteral("iletisim_haber: haber bildirimi gönderilmiyor, yok sayıldı"));
    // Logged only for a well-formed target id, and the kind is cut to 16 characters, so a client
    // cannot fill the log with text of its own.
    if (cihazIdGecerliMi(m.value(QStringLiteral("hedefCihazId"))))
      _kaydet(QStringLiteral("iletisim_haber: %1 → %2 (%3)")
                  .arg(cihazId_, m.value(QStringLiteral("hedefCihazId")).toString(),
                       m.value(QStringLiteral("tur")).toString().left(16)));
  }
}

} // namespace kavilo::sunucu
