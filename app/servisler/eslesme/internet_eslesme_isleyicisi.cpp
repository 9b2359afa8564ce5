/*
 * Turns incoming pairing requests and the server's answers to own requests into stored device
 * rows. baslat subscribes to the client; each event then runs as a background coroutine. Both the
 * accept path and the confirmation path save the row first and then share one chain: settings
 * restore, LAN refresh, layer notice, photo and wizard, the last two of which need the row to
 * exist. The list of first "waiting" times in the preferences is shared with the client, which
 * also deletes from it. This object can be destroyed during a co_await, so a QPointer is tested
 * before members are touched again.
 */
#include "servisler/eslesme/internet_eslesme_isleyicisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "platform/tercih_deposu.h"
#include "servisler/eslesme/eslesme_ayar_yedek_servisi.h"
#include "servisler/eslesme/kendi_cihazlar_oto_eslesme.h"
#include "servisler/iletisim/engel_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "servisler/yedek/bekleyen_gonderim_servisi.h"
#include "servisler/yedek/uzak_indeks_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDateTime>
#include <QJsonArray>
#include <QPointer>
#include <QUrl>

namespace kavilo {

namespace {

void _kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("InternetEslesme: ") + metin; }

// The key, not the text, identifies the missing part: the accept and confirmation paths both pass
// "katman" and so count as the same notice.
void _yok(const char *anahtar, const QString &metin) {
  birKezYaz(QStringLiteral("InternetEslesmeIsleyicisi/") + QLatin1String(anahtar),
            QStringLiteral("InternetEslesme: ") + metin);
}

} // namespace

// The client, database and preferences are held by reference and must outlive this object; the
// hooks are moved in and may be empty.
InternetEslesmeIsleyicisi::InternetEslesmeIsleyicisi(InternetEslesmeServisi &istemci, Veritabani &db,
                                                     TercihDeposu &tercihler, Kancalar kancalar, QObject *ebeveyn)
    : QObject(ebeveyn), istemci_(istemci), db_(db), tercihler_(tercihler), kancalar_(std::move(kancalar)) {}

InternetEslesmeIsleyicisi::~InternetEslesmeIsleyicisi() = default;

void InternetEslesmeIsleyicisi::baslat() {
  // A second call must not subscribe again, or one request would be answered and stored twice.
  if (!abonelikler_.empty())
    return;
  // The coroutine takes its argument by value, so the event object may vanish as soon as this
  // callback returns.
  abonelikler_.push_back(istemci_.gelenIstekler().dinle(this, [this](const GelenEslesmeIstegi &i) {
    arkaPlandaBaslat(internetEslesmeIstegiGeldi(i), QStringLiteral("InternetEslesme"));
  }));
  abonelikler_.push_back(istemci_.eslesmeSonuclari().dinle(this, [this](const EslesmeSonucInternet &s) {
    arkaPlandaBaslat(internetEslesmeSonucu(s), QStringLiteral("InternetEslesme"));
  }));
  abonelikler_.push_back(istemci_.eslesmeIptalleri().dinle(this, [this](const QString &eslesmeId) {
    if (kancalar_.iptalGeldi)
      arkaPlandaBaslat(kancalar_.iptalGeldi(eslesmeId), QStringLiteral("InternetEslesme"));
  }));
}

// Layer 0 marks an own device and is also what an unknown category yields, so it is granted only
// on a matching, non-empty account. "kendim" from account U2 on a device of U1 gives 2, from U1 it
// gives 0; "aile" gives 1 from either. With no account here, two empty ids do not count as a
// match.
int InternetEslesmeIsleyicisi::istekKatmani(const GelenEslesmeIstegi &istek, const QString &kendiHesap) {
  const int katman = kategoriKatmani(istek.kategori);
  if (katman == 0 && (kendiHesap.isEmpty() || istek.gonderenKullaniciId != kendiHesap))
    return 2;
  return katman;
}

// The comparison is exact and case-sensitive. An unknown word falls to 0, the most trusted layer,
// so a request's result should pass through istekKatmani before it is stored.
int InternetEslesmeIsleyicisi::kategoriKatmani(const QString &kategori) {
  if (kategori == QLatin1String("aile") || kategori == QLatin1String("ailem"))
    return 1;
  if (kategori == QLatin1String("arkadas") || kategori == QLatin1String("arkadaslar"))
    return 2;
  return 0;
}

// Entries have the form "id|milliseconds". {"A|100", "A|200"} gives 200 for A, while {"A|100",
// "A|x"} gives none, because the last matching entry decides even when its time is unreadable.
std::optional<qint64> InternetEslesmeIsleyicisi::ilkZaman(const QStringList &liste, const QString &hedef) {
  std::optional<qint64> zaman;
  bool bulundu = false;
  for (const QString &e : liste) {
    // Splitting at the last bar lets an id contain one itself; position 0 (empty id) and -1 (no
    // bar) are both skipped.
    const qsizetype ayrac = e.lastIndexOf(u'|');
    if (ayrac <= 0 || e.left(ayrac) != hedef)
      continue;
    bool sayi = false;
    const qint64 t = e.mid(ayrac + 1).toLongLong(&sayi);
    bulundu = true;
    zaman = sayi ? std::optional<qint64>(t) : std::nullopt;
  }
  return bulundu ? zaman : std::nullopt;
}

// ---- An incoming request -----------------------------------------------------------

QCoro::Task<QString> InternetEslesmeIsleyicisi::adCoz(GelenEslesmeIstegi istek) {
  // The name is sought in steps: the one in the request, then the server's entry for that device,
  // then "@" plus the handle, then a fixed text. A name equal to the device id counts as no name,
  // both here and in the server's answer.
  QString ad = istek.gonderenKullaniciAdi.trimmed();
  if (ad.isEmpty() || ad == istek.gonderenCihazId) {
    QPointer<InternetEslesmeIsleyicisi> ben(this);
    auto sor = istemci_.kullaniciBilgiSorguCihazdan(istek.gonderenCihazId);
    const std::optional<QJsonObject> bilgi = co_await sor;
    // The empty result is not shown anywhere: the caller tests its own pointer next and stops as
    // well.
    if (!ben)
      co_return QString();
    if (bilgi)
      for (const QJsonValue &c : bilgi->value(QStringLiteral("cihazlar")).toArray()) {
        const QJsonObject o = c.toObject();
        // The answer may list several devices of the account; those with another id are passed
        // over so that a sibling's name is not taken.
        if (!c.isObject() || o.value(QStringLiteral("cihazId")).toString() != istek.gonderenCihazId)
          continue;
        const QString bulunan = o.value(QStringLiteral("ad")).toString().trimmed();
        if (!bulunan.isEmpty() && bulunan != istek.gonderenCihazId)
          ad = bulunan;
      }
  }
  if (ad.isEmpty() || ad == istek.gonderenCihazId)
    ad = istek.gonderenHandle.isEmpty() ? QStringLiteral("Bilinmeyen cihaz") : QStringLiteral("@") + istek.gonderenHandle;
  co_return ad;
}

// Decides between refusing, accepting silently and handing over to the conversation. The request
// is a copy, so clearing its recovery flag below also changes how every later step here treats it.
QCoro::Task<void> InternetEslesmeIsleyicisi::internetEslesmeIstegiGeldi(GelenEslesmeIstegi istek) {
  QPointer<InternetEslesmeIsleyicisi> ben(this);
  auto cozum = adCoz(istek);
  const QString ad = co_await cozum;
  if (!ben)
    co_return;
  // A recovery request counts as one only from this device's own account; from anyone
  // else it is an ordinary request the user answers.
  if (istek.hesapKurtarma &&
      (istemci_.kullaniciId().isEmpty() || istek.gonderenKullaniciId != istemci_.kullaniciId())) {
    _kaydet(QStringLiteral("başka hesaptan kurtarma isteği olağan istek sayıldı: ") + istek.gonderenCihazId);
    istek.hesapKurtarma = false;
  }
  // Stays false when no block list exists, so the request then goes on as one from a sender who is
  // not blocked.
  bool reddet = false;
  if (istek.hesapKurtarma)
    reddet = KendiCihazlarOtoEslesme::cikarildiMi(tercihler_, istek.gonderenCihazId);
  else if (const EngelServisi *engel = EngelServisi::ornek())
    // A blocked person (by account, else by device; either listed) is refused at once,
    // with no record and no notice.
    reddet = engel->engelliMi(istek.gonderenKullaniciId) || engel->engelliMi(istek.gonderenCihazId);
  else
    _yok("engel", QStringLiteral("engel listesi yok → engelli gönderen denetlenmedi."));
  if (reddet && !istek.hesapKurtarma)
    _kaydet(QStringLiteral("engelli gönderenin eşleşme isteği reddedildi: ") + istek.gonderenCihazId);
  if (reddet) {
    // A refusal yields no token, so the result is dropped; the request's life ends with this
    // answer.
    auto yanit = istemci_.eslesmeYanitVer(istek.eslesmeId, false);
    co_await yanit;
    co_return;
  }
  if (istek.hesapKurtarma) {
    // Both sides asked each other: the request of the smaller device id wins, so both
    // end with the one token of that request.
    const auto &giden = istemci_.bekleyenKategoriler();
    // Own requests are keyed by the id they were sent to. Only one addressed to a device id can
    // match here; one addressed to an account id is not seen as crossing.
    const bool capraz = std::any_of(giden.begin(), giden.end(),
                                    [&](const auto &e) { return e.first == istek.gonderenCihazId; });
    // With ids "A1" and "B2", A1 refuses the incoming request and keeps its own, while B2 finds
    // "B2" < "A1" false, cancels its own and accepts. Both sides must use this same comparison, or
    // both requests would be refused or both accepted.
    if (capraz && istemci_.cihazId() < istek.gonderenCihazId) {
      _kaydet(QStringLiteral("çapraz eşleşme isteği: bizimki geçerli, gelen reddedildi: ") + istek.gonderenCihazId);
      auto yanit = istemci_.eslesmeYanitVer(istek.eslesmeId, false);
      co_await yanit;
      co_return;
    }
    // The own request is withdrawn before accepting, so it is no longer pending when the new token
    // goes out.
    if (capraz)
      istemci_.eslesmeIptal(istek.gonderenCihazId);
    auto kabul = eslesmeIstegiKabulEt(istek, ad);
    co_await kabul;
    co_return;
  }
  if (!kancalar_.istegiKaydet) {
    _yok("iletisim", QStringLiteral("sohbet servisi yok → eşleşme isteği sunucuda bekliyor."));
    co_return;
  }
  auto kaydet = kancalar_.istegiKaydet(istek, ad);
  co_await kaydet;
}

// The answer goes out before the row is written, so a failed send leaves no trace here. Once the
// row is saved the result is true even if this object is destroyed during a later step, because
// the pairing itself stands.
QCoro::Task<bool> InternetEslesmeIsleyicisi::eslesmeIstegiKabulEt(GelenEslesmeIstegi istek, QString ad) {
  QPointer<InternetEslesmeIsleyicisi> ben(this);
  auto yanit = istemci_.eslesmeYanitVer(istek.eslesmeId, true);
  const std::optional<QString> token = co_await yanit;
  if (!ben)
    co_return false;
  if (!token) {
    _kaydet(QStringLiteral("eşleşme kabulü gönderilemedi → kaydedilmedi: ") + istek.gonderenCihazId);
    co_return false;
  }
  // A stranger never becomes an own device (the answer carries no layer).
  const int katman = istekKatmani(istek, istemci_.kullaniciId());
  CihazlarCompanion c = CihazlarCompanion::insert(istek.gonderenCihazId, ad);
  c.katman = katman;
  c.guvenToken = *token;
  c.sonIp = QString();
  c.sonGorulme = QDateTime::currentDateTime();
  c.eslesmeKoptu = false;
  c.kullaniciId = istek.gonderenKullaniciId;
  c.kullaniciAdi = istek.gonderenHandle;
  auto kaydet = db_.cihazlar().cihazKaydet(c);
  // Must finish before the steps below: the photo download updates this row, and
  // eslesmeSonrasiAyarlariAc reads it back and does nothing without it.
  co_await kaydet;
  if (!ben)
    co_return true;
  _kaydet(QStringLiteral("eşleşme kabul edildi: ") + istek.gonderenCihazId + QStringLiteral(" (katman %1)").arg(katman));
  auto ayar = ayarYedeginiUygula(istek.gonderenCihazId, istek.gonderenKullaniciId);
  const bool sessiz = co_await ayar;
  if (!ben)
    co_return true;
  if (lanAg) {
    auto yenile = lanAg->senkronSunucusuYenile();
    co_await yenile;
    if (!ben)
      co_return true;
  }
  if (InternetSenkronYolu *i = internetSenkronYolu())
    i->katmanBildir(istek.gonderenCihazId, katman);
  else
    _yok("katman", QStringLiteral("internet senkronu yok → katman bildirilmedi."));
  // The photo address is built from the account id, so a peer without an account has none to
  // fetch.
  if (!istek.gonderenKullaniciId.isEmpty())
    profilFotoGetir(istek.gonderenCihazId, istek.gonderenKullaniciId);
  // The dialog is asked for only when the user accepted an ordinary request and the settings
  // restore did not report a silent pairing.
  auto sonra = eslesmeSonrasiAyarlariAc(istek.gonderenCihazId, !istek.hesapKurtarma && !sessiz);
  co_await sonra;
  co_return true;
}

// ---- The result of an own request --------------------------------------------------

QCoro::Task<void> InternetEslesmeIsleyicisi::beklemedeIsle(EslesmeSonucInternet sonuc) {
  // Handles a "waiting" answer. The first one for a target records the current time; a later one
  // withdraws the request once the limit has passed. With "X|1000" recorded, an answer at
  // 604'801'000 is exactly at the limit and withdraws it, one a millisecond earlier does not.
  const QString hedef = sonuc.hedefCihazId.value_or(QString());
  if (hedef.isEmpty())
    co_return;
  if (kancalar_.gidenSonuc)
    arkaPlandaBaslat(kancalar_.gidenSonuc(hedef, sonuc.durum), QStringLiteral("InternetEslesme"));
  // Has an effect only while the target is pending in the client and the answer carries a name.
  istemci_.bekleyenAdYaz(hedef, sonuc.yanitlayanCihazAdi.value_or(QString()));
  const QString anahtar = QString::fromLatin1(kBeklemedeIlkTercihi);
  QStringList liste = tercihler_.metinListesi(anahtar).value_or(QStringList());
  const qint64 simdi = QDateTime::currentMSecsSinceEpoch();
  const std::optional<qint64> ilk = ilkZaman(liste, hedef);
  if (!ilk) {
    // ilkZaman also gives none for an entry whose time is unreadable, so the list is searched by
    // prefix to avoid adding a second entry for the same target.
    if (std::none_of(liste.begin(), liste.end(), [&](const QString &e) { return e.startsWith(hedef + u'|'); })) {
      liste << hedef + u'|' + QString::number(simdi);
      auto yaz = tercihler_.metinListesiYaz(anahtar, liste);
      co_await yaz;
    }
    co_return;
  }
  if (simdi - *ilk < kBeklemeSiniriMs)
    co_return;
  // The entry is dropped before the cancel; the cleanup that eslesmeIptal starts then normally
  // finds nothing left to remove.
  liste.removeIf([&](const QString &e) { return e.startsWith(hedef + u'|'); });
  QPointer<InternetEslesmeIsleyicisi> ben(this);
  auto yaz = tercihler_.metinListesiYaz(anahtar, liste);
  co_await yaz;
  if (!ben)
    co_return;
  istemci_.eslesmeIptal(hedef);
  _kaydet(QStringLiteral("7 gündür yanıtsız eşleşme isteği geri çekildi: ") +
          sonuc.yanitlayanCihazAdi.value_or(hedef));
}

// Every final answer with a responder is reported and its waiting entries are cleared; only an
// approval with a token that also passes the checks on whether and by whom it was asked reaches
// the database.
QCoro::Task<void> InternetEslesmeIsleyicisi::internetEslesmeSonucu(EslesmeSonucInternet sonuc) {
  if (sonuc.durum == QLatin1String("beklemede")) {
    auto isle = beklemedeIsle(sonuc);
    co_await isle;
    co_return;
  }
  if (!sonuc.yanitlayanCihazId)
    co_return;
  const QString r = *sonuc.yanitlayanCihazId;
  const QString u = sonuc.yanitlayanKullaniciId.value_or(QString());
  // Was it asked? The client's pending request, else (after a restart) the first
  // "waiting" answer recorded for the responder or the original target.
  const QStringList ilkler = tercihler_.metinListesi(QString::fromLatin1(kBeklemedeIlkTercihi)).value_or(QStringList());
  // Works on the list as read above. That read has to precede the ilkIstekZamaniSil calls below,
  // which delete the very entries proving that the request was made.
  const auto kayitli = [&](const QString &h) {
    return !h.isEmpty() &&
           std::any_of(ilkler.begin(), ilkler.end(), [&](const QString &e) { return e.startsWith(h + u'|'); });
  };
  const bool beklemedeKayitli = kayitli(r) || kayitli(sonuc.hedefCihazId.value_or(QString()));
  // Told of refusals as well as approvals, and before the checks below. The original target is
  // preferred over the responder, since the request was recorded under it.
  if (kancalar_.gidenSonuc)
    arkaPlandaBaslat(kancalar_.gidenSonuc(sonuc.hedefCihazId.value_or(r), sonuc.durum),
                     QStringLiteral("InternetEslesme"));
  else
    _yok("gidenSonuc", QStringLiteral("sohbet servisi yok → giden eşleşme sonucu sohbete yazılmadı."));
  arkaPlandaBaslat(istemci_.ilkIstekZamaniSil(r), QStringLiteral("InternetEslesme"));
  // The responder can differ from the id the request was sent to, and the entry may be under
  // either, so both are cleared.
  if (sonuc.hedefCihazId && *sonuc.hedefCihazId != r)
    arkaPlandaBaslat(istemci_.ilkIstekZamaniSil(*sonuc.hedefCihazId), QStringLiteral("InternetEslesme"));
  // A refusal or an approval without a token ends here, already reported and cleaned up.
  if (sonuc.durum != QLatin1String("onaylandi") || !sonuc.guvenToken || sonuc.guvenToken->isEmpty())
    co_return;
  if (!sonuc.istenenKatman && !beklemedeKayitli) {
    _kaydet(QStringLiteral("istenmemiş eşleşme onayı yok sayıldı: ") + r);
    co_return;
  }
  // After a restart the requested layer is unknown and only the answer's word remains. A claimed
  // layer 0 from U2 on a device of U1 is dropped, while layer 2 from the same sender passes. An
  // empty account fails even when this device has none either.
  if (!sonuc.istenenKatman && sonuc.katman == 0 && (u.isEmpty() || u != istemci_.kullaniciId())) {
    _kaydet(QStringLiteral("başka hesaptan kendi cihazı katmanında onay yok sayıldı: ") + r);
    co_return;
  }
  QPointer<InternetEslesmeIsleyicisi> ben(this);
  CihazlarCompanion c = CihazlarCompanion::insert(r, sonuc.yanitlayanCihazAdi.value_or(QStringLiteral("Cihaz")));
  c.katman = sonuc.katman;
  c.guvenToken = *sonuc.guvenToken;
  c.sonIp = QString();
  c.sonGorulme = QDateTime::currentDateTime();
  c.eslesmeKoptu = false;
  c.kullaniciId = u;
  c.kullaniciAdi = sonuc.yanitlayanHandle.value_or(QString());
  auto kaydet = db_.cihazlar().cihazKaydet(c);
  // As on the accept path, the row must be in place before the photo, the refresh and the wizard
  // use it.
  co_await kaydet;
  if (!ben)
    co_return;
  _kaydet(QStringLiteral("eşleşme onaylandı: ") + r + QStringLiteral(" (katman %1)").arg(sonuc.katman));
  if (!u.isEmpty())
    profilFotoGetir(r, u);
  auto ayar = ayarYedeginiUygula(r, u);
  const bool sessiz = co_await ayar;
  if (!ben)
    co_return;
  if (lanAg) {
    auto yenile = lanAg->senkronSunucusuYenile();
    co_await yenile;
    if (!ben)
      co_return;
  }
  if (InternetSenkronYolu *i = internetSenkronYolu())
    i->katmanBildir(r, sonuc.katman);
  else
    _yok("katman", QStringLiteral("internet senkronu yok → katman bildirilmedi."));
  // Unlike the accept path, no recovery flag is consulted: the restore's answer alone decides
  // about the dialog.
  auto sonra = eslesmeSonrasiAyarlariAc(r, !sessiz);
  co_await sonra;
}

// ---- After a pairing ---------------------------------------------------------------

QCoro::Task<bool> InternetEslesmeIsleyicisi::ayarYedeginiUygula(QString cihazId, QString kullaniciId) {
  // A false result also covers the case where the restore service has not started, so the wizard
  // then asks as for a new person.
  EslesmeAyarYedekServisi &y = EslesmeAyarYedekServisi::ornek();
  if (!y.basladi()) {
    _yok("ayarYedek", QStringLiteral("eşleşme ayarı yedeği başlamadı → ayarlar geri yüklenmedi."));
    co_return false;
  }
  // An empty account id is passed as none, so it is not mistaken for an account whose id is empty.
  auto kur = y.eslesmeKuruldu(cihazId, kullaniciId.isEmpty() ? std::nullopt : std::optional<QString>(kullaniciId));
  co_return co_await kur;
}

// Runs detached, so the pairing does not wait for the download. The lambda captures nothing: a
// coroutine reads captures through the lambda object, which is gone after this statement, whereas
// parameters live in the coroutine itself.
void InternetEslesmeIsleyicisi::profilFotoGetir(const QString &cihazId, const QString &kullaniciId) {
  const std::optional<QUrl> adres = ProfilFotoServisi::avatarAdresi(istemci_.hesapApiAdresi(), kullaniciId);
  if (!adres)
    return;
  arkaPlandaBaslat(
      [](QPointer<InternetEslesmeIsleyicisi> ben, Veritabani &db, QString cihazId, QString adres) -> QCoro::Task<void> {
        auto indir = ProfilFotoServisi::ornek.uzakIndir(cihazId, adres);
        const std::optional<QString> yol = co_await indir;
        // The database reference is used only while this object still exists; without a downloaded
        // path the row keeps what it had.
        if (!ben || !yol)
          co_return;
        auto yaz = db.cihazlar().cihazProfilFotoGuncelle(cihazId, *yol);
        co_await yaz;
      }(this, db_, cihazId, adres->toString()),
      QStringLiteral("InternetEslesme"));
}

// Reads the stored row for the name and account, then starts the log entry, the pending sends and
// the index refresh in the background before opening the wizard, so none of them waits for the
// user. A missing row skips all of it.
QCoro::Task<void> InternetEslesmeIsleyicisi::eslesmeSonrasiAyarlariAc(QString cihazId, bool dialog) {
  QPointer<InternetEslesmeIsleyicisi> ben(this);
  auto getir = db_.cihazlar().cihazGetir(cihazId);
  const std::optional<Cihaz> cihaz = co_await getir;
  if (!ben || !cihaz)
    co_return;
  IletisimLogServisi::Ekleme e;
  e.sayacaYaz = false;
  arkaPlandaBaslat(IletisimLogServisi::instance.ekle(cihaz->ad, LogTur::eslesme, LogYon::gonder, e),
                   QStringLiteral("InternetEslesme"));
  arkaPlandaBaslat(
      [](QString cihazId, QString kullaniciId) -> QCoro::Task<void> {
        auto baslat = BekleyenGonderimServisi::instance().eslesmeKuruldu(
            cihazId, kullaniciId.isEmpty() ? std::nullopt : std::optional<QString>(kullaniciId));
        co_await baslat;
      }(cihaz->cihazId, cihaz->kullaniciId),
      QStringLiteral("InternetEslesme"));
  // The device is copied into the coroutine, while the database is passed by reference and must
  // outlive this background work.
  arkaPlandaBaslat(
      [](Veritabani &db, Cihaz c) -> QCoro::Task<void> {
        auto tazele = eslesmeSonrasiIndeksTazele(db, c);
        co_await tazele;
      }(db_, *cihaz),
      QStringLiteral("InternetEslesme"));
  if (!kancalar_.eslesmeSonrasi) {
    _yok("sihirbaz", QStringLiteral("eşleşme sihirbazı yok → eşleşme sonrası ayarlar açılmadı."));
    co_return;
  }
  auto ac = kancalar_.eslesmeSonrasi(cihazId, dialog);
  co_await ac;
}

} // namespace kavilo
