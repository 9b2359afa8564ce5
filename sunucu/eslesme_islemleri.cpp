// Pairing requests, people search and presence on a server connection.
//
// A request gets a new `eslesmeId` and the server's own sender fields (the device row's
// account and handle, never what the frame claims); one per requester and target is kept
// until it is answered or withdrawn, and re-sent ones are neither stored nor delivered
// again (the requester hears "beklemede" each time). An id in `hedefCihazId` that names
// an account and no device is a request to that user. The target gets the request now or
// at its next connection; the answer counts only from a device the request was for and
// waits for the requester to connect; the pairing is recorded without the token.
// `hesapKurtarma` passes only between devices of one account.
//
// Presence, the local address and online flags in search results go only to devices
// that may see them: a pairing the server recorded, the same account, or two devices that
// each asked about the other (pairings made on a LAN the server never saw); the local
// address only behind the same public address. Search and user information: 20 a minute
// per connection, then empty answers.

#include "sunucu/sunucu_oturumu.h"

#include "cekirdek/gorev.h"
#include "cekirdek/kripto.h"
#include "cekirdek/saat.h"
#include "sunucu/sunucu_deposu.h"

#include <QJsonArray>
#include <QPointer>

namespace kavilo::sunucu {

namespace {

void _kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("Sunucu: ") + metin; }

// How long after its last sighting adresSorgu() still reports an offline device as sleeping rather
// than gone.
constexpr qint64 kUykuMs = 24 * 3600'000;

} // namespace

// ---- Delivering a request -----------------------------------------------------------

QCoro::Task<QStringList> SunucuOturumu::istekAlicilari(IstekKaydi istek) {
  // The request is taken by value, so it lives in the coroutine's frame across the wait. A request
  // to a device has that one recipient; one to an account goes to the devices the account has now,
  // which may include the requester's own, so callers skip that one.
  if (!istek.hedefHesap)
    co_return QStringList{istek.hedef};
  auto getir = depo_.hesapCihazlari(istek.hedef);
  const std::vector<CihazKaydi> cihazlar = co_await getir;
  QStringList l;
  for (const CihazKaydi &c : cihazlar)
    l << c.cihazId;
  co_return l;
}

QCoro::Task<std::optional<QString>> SunucuOturumu::istekCercevesi(IstekKaydi istek, QString aliciHesap) {
  auto getir = depo_.cihazGetir(istek.gonderen);
  const std::optional<CihazKaydi> gonderen = co_await getir;
  // Without the sender's row there is nobody to name: no frame, and the callers pass over the
  // request.
  if (!gonderen)
    co_return std::nullopt;
  // Stays empty for a sender without an account, whose handle then goes out as "".
  std::optional<HesapKaydi> h;
  if (!gonderen->hesapId.isEmpty()) {
    auto hg = depo_.hesapGetir(gonderen->hesapId);
    h = co_await hg;
  }
  // The name sent with the request comes before the one in the device row. `hesapKurtarma` also
  // needs a non-empty account: two devices without one both have "" and would otherwise count as
  // the same account. The recipient's account decides it, so the frame is made for one recipient
  // and cannot be shared among accounts.
  QJsonObject o{{QStringLiteral("tip"), QStringLiteral("eslesme_istegi_geldi")},
                {QStringLiteral("eslesmeId"), istek.eslesmeId},
                {QStringLiteral("gonderenCihazId"), istek.gonderen},
                {QStringLiteral("gonderenKullaniciId"), gonderen->hesapId},
                {QStringLiteral("gonderenKullaniciAdi"), istek.cihazAdi.isEmpty() ? gonderen->cihazAdi : istek.cihazAdi},
                {QStringLiteral("gonderenHandle"), h ? h->kullaniciAdi : QString()},
                {QStringLiteral("kategori"), istek.kategori},
                {QStringLiteral("hesapKurtarma"),
                 istek.hesapKurtarma && !gonderen->hesapId.isEmpty() && gonderen->hesapId == aliciHesap},
                {QStringLiteral("zaman"), istek.zamanMs}};
  if (!istek.sifreOzet.isEmpty())
    o.insert(QStringLiteral("sifreOzet"), istek.sifreOzet);
  co_return cerceve(o);
}

QCoro::Task<void> SunucuOturumu::baglandiktan() {
  // The session can be deleted during any co_await. `ben` turns null then, so it is tested after
  // each wait before a member is touched; `kapali_` covers a session that still exists but has
  // closed.
  QPointer<SunucuOturumu> ben(this);
  const QString id = cihazId_;
  auto al = depo_.bildirimleriAl(id);
  const QStringList bildirimler = co_await al;
  if (!ben || kapali_)
    co_return;
  // Stored notices go out first, then waiting requests, and only then do others hear that this
  // device is online.
  for (const QString &b : bildirimler)
    cerceveGonder(b);
  auto istekler = depo_.hedefIstekleri(id, hesapId_);
  const std::vector<IstekKaydi> bekleyen = co_await istekler;
  if (!ben || kapali_)
    co_return;
  for (const IstekKaydi &i : bekleyen) {
    if (i.gonderen == id)
      continue; // its own request to its account
    auto yap = istekCercevesi(i, hesapId_);
    const std::optional<QString> c = co_await yap;
    if (!ben || kapali_)
      co_return;
    // A request whose sender no longer has a row is passed over, and the rest still go out.
    if (c)
      cerceveGonder(*c);
  }
  auto eslesikler = depo_.eslesikCihazlar(id);
  const QSet<QString> gorenler = co_await eslesikler;
  if (!ben || kapali_)
    co_return;
  // The same for every viewer, so it is built once.
  const QString cevrimici =
      cerceve(QJsonObject{{QStringLiteral("tip"), QStringLiteral("cihaz_cevrimici")}, {QStringLiteral("cihazId"), id}});
  // The result is ignored: a viewer that is offline has no use for this later, so nothing is kept
  // for it.
  for (const QString &g : gorenler)
    harita_.teslimEt(g, cevrimici);
}

// ---- Requests, answers, withdrawals -------------------------------------------------

QCoro::Task<void> SunucuOturumu::eslesmeIstegi(QJsonObject m) {
  const QJsonValue cihazHedefi = m.value(QStringLiteral("hedefCihazId"));
  const QJsonValue kullaniciHedefi = m.value(QStringLiteral("hedefKullaniciId"));
  const std::optional<QString> kategori = metinAlani(m, QStringLiteral("kategori"));
  const std::optional<QString> cihazAdi = metinAlani(m, QStringLiteral("cihazAdi"));
  const std::optional<QString> sifreOzet = metinAlani(m, QStringLiteral("sifreOzet"));
  const std::optional<bool> kurtarma = bayrakAlani(m, QStringLiteral("hesapKurtarma"));
  // A valid device field wins when both targets are given; the user field counts only without one.
  const bool cihazaMi = cihazIdGecerliMi(cihazHedefi);
  // One bad field drops the whole frame, and the requester gets no answer.
  if ((!cihazaMi && !cihazIdGecerliMi(kullaniciHedefi)) || !kategori || !cihazAdi || !sifreOzet || !kurtarma) {
    birKezBildir(13, QStringLiteral("eslesme_istegi: geçersiz alan, atıldı"));
    co_return;
  }
  const QString hedef = cihazaMi ? cihazHedefi.toString() : kullaniciHedefi.toString();
  // A device cannot pair with itself; dropped without an answer.
  if (hedef == cihazId_)
    co_return;
  QPointer<SunucuOturumu> ben(this);
  // A device id, or an account's id where no device has it.
  bool hedefHesap = !cihazaMi;
  if (cihazaMi) {
    auto getir = depo_.cihazGetir(hedef);
    const std::optional<CihazKaydi> c = co_await getir;
    if (!ben)
      co_return;
    // No device row under this id makes it an account's id, which the next step looks up.
    hedefHesap = !c;
  }
  std::optional<HesapKaydi> hedefinHesabi;
  if (hedefHesap) {
    auto hg = depo_.hesapGetir(hedef);
    hedefinHesabi = co_await hg;
    if (!ben)
      co_return;
  }
  QJsonObject sonuc{{QStringLiteral("tip"), QStringLiteral("eslesme_sonuc")}, {QStringLiteral("hedefCihazId"), hedef}};
  // Neither a device nor an account has the id. The refusal names it under the field that matches
  // the one the requester used, even if the id was tried as an account too.
  if (hedefHesap && !hedefinHesabi) {
    sonuc.insert(QStringLiteral("durum"), QStringLiteral("reddedildi"));
    sonuc.insert(QStringLiteral("sebep"), QStringLiteral("bulunamadi"));
    sonuc.insert(cihazaMi ? QStringLiteral("yanitlayanCihazId") : QStringLiteral("yanitlayanKullaniciId"), hedef);
    cerceveGonder(cerceve(sonuc));
    co_return;
  }
  // Counted before the new request is stored, so the number covers only the earlier ones.
  auto say = depo_.gonderenIstekSayisi(cihazId_);
  const int bekleyen = co_await say;
  if (!ben)
    co_return;
  // The sender is this session's own device, whatever the frame says. The category is normalised
  // here, before it is stored, so recipients and the answer get the same form.
  IstekKaydi yeni{kripto::rastgeleHex(16), cihazId_, hedef,  hedefHesap,          kategoriDuzelt(*kategori),
                  *cihazAdi,               *sifreOzet, *kurtarma, saat().simdiMs()};
  auto ekle = depo_.istekEkle(yeni);
  const std::optional<std::pair<IstekKaydi, bool>> kayit = co_await ekle;
  if (!ben || !kayit)
    co_return;
  // Only istekEkle() tells whether the request is new, so the limit is applied after storing and
  // the extra row is deleted again. With as many waiting as the limit allows, a re-sent request
  // still hears "beklemede", while a new one is refused.
  if (kayit->second && bekleyen >= kBekleyenIstekSiniri) {
    // Over the limit of waiting requests: this one goes no further.
    auto sil = depo_.istekSil(kayit->first.eslesmeId);
    co_await sil;
    if (!ben)
      co_return;
    sonuc.insert(QStringLiteral("durum"), QStringLiteral("reddedildi"));
    sonuc.insert(QStringLiteral("sebep"), QStringLiteral("limit"));
    cerceveGonder(cerceve(sonuc));
    co_return;
  }
  if (kayit->second) {
    _kaydet(QStringLiteral("eşleşme isteği: ") + cihazId_ + QStringLiteral(" → ") + hedef);
    // From here on the stored row counts, not `yeni`.
    auto alicilar = istekAlicilari(kayit->first);
    const QStringList liste = co_await alicilar;
    if (!ben)
      co_return;
    for (const QString &a : liste) {
      // Offline recipients are left out here; baglandiktan() hands them the waiting request when
      // they connect.
      if (a == cihazId_ || !harita_.cevrimiciMi(a))
        continue;
      // The recipient's account is needed for `hesapKurtarma`, so each recipient gets a frame of
      // its own.
      auto getir = depo_.cihazGetir(a);
      const std::optional<CihazKaydi> alici = co_await getir;
      if (!ben)
        co_return;
      auto yap = istekCercevesi(kayit->first, alici ? alici->hesapId : QString());
      const std::optional<QString> c = co_await yap;
      if (!ben)
        co_return;
      // The device may have gone offline during the waits. teslimEt() then returns false, and the
      // stored request reaches it at its next connection.
      if (c)
        harita_.teslimEt(a, *c);
    }
  }
  sonuc.insert(QStringLiteral("durum"), QStringLiteral("beklemede"));
  // The id of the stored row, so that a requester who sends again is given the id that the answer
  // will carry.
  sonuc.insert(QStringLiteral("eslesmeId"), kayit->first.eslesmeId);
  // Only a request to an account has a handle to show; for a device target the field is left out.
  if (hedefinHesabi)
    sonuc.insert(QStringLiteral("yanitlayanCihazAdi"), QStringLiteral("@") + hedefinHesabi->kullaniciAdi);
  cerceveGonder(cerceve(sonuc));
}

QCoro::Task<void> SunucuOturumu::eslesmeYaniti(QJsonObject m) {
  const std::optional<QString> eslesmeId = zorunluMetin(m, QStringLiteral("eslesmeId"));
  const QJsonValue kabul = m.value(QStringLiteral("kabul"));
  const std::optional<QString> token = metinAlani(m, QStringLiteral("guvenToken"));
  // An acceptance must bring a token, while a refusal may come with an empty one.
  if (!eslesmeId || !kabul.isBool() || !token || (kabul.toBool() && token->isEmpty())) {
    birKezBildir(14, QStringLiteral("eslesme_yaniti: geçersiz alan, atıldı"));
    co_return;
  }
  QPointer<SunucuOturumu> ben(this);
  auto getir = depo_.istekGetir(*eslesmeId);
  const std::optional<IstekKaydi> istek = co_await getir;
  if (!ben)
    co_return;
  // Only a device the request was for answers it.
  const bool benim = istek && istek->gonderen != cihazId_ && (istek->hedefHesap ? (!hesapId_.isEmpty() && istek->hedef == hesapId_)
                                                 : istek->hedef == cihazId_);
  // An unknown id, someone else's request and the requester's own request to its account all end
  // here without an answer to the sender, so the frame does not reveal whether the id exists.
  if (!benim) {
    birKezBildir(15, QStringLiteral("eslesme_yaniti: bu cihaza gelmemiş istek, atıldı"));
    co_return;
  }
  // Deleting the row settles who answers. If two devices of an account reply at once, both may
  // have read the request, but only the one whose delete succeeds goes on; the other stops before
  // a pairing is recorded.
  auto sil = depo_.istekSil(istek->eslesmeId);
  const bool silindi = co_await sil;
  if (!ben || !silindi)
    co_return;
  // The pairing joins the requester to the device that answered, also when the request named an
  // account.
  if (kabul.toBool()) {
    auto kaydet = depo_.eslesmeKaydet({istek->gonderen, cihazId_, kategoriKatmani(istek->kategori)});
    co_await kaydet;
    if (!ben)
      co_return;
  }
  auto benimSatir = depo_.cihazGetir(cihazId_);
  const std::optional<CihazKaydi> yanitlayan = co_await benimSatir;
  if (!ben)
    co_return;
  // A device without an account answers with an empty handle.
  std::optional<HesapKaydi> h;
  if (!hesapId_.isEmpty()) {
    auto hg = depo_.hesapGetir(hesapId_);
    h = co_await hg;
    if (!ben)
      co_return;
  }
  // `hedefCihazId` repeats the target as it was asked for, so the requester can match the answer:
  // a request to account A answered by device D carries A there and D in `yanitlayanCihazId`.
  QJsonObject o{{QStringLiteral("tip"), QStringLiteral("eslesme_sonuc")},
                {QStringLiteral("durum"), kabul.toBool() ? QStringLiteral("onaylandi") : QStringLiteral("reddedildi")},
                {QStringLiteral("eslesmeId"), istek->eslesmeId},
                {QStringLiteral("yanitlayanCihazId"), cihazId_},
                {QStringLiteral("yanitlayanCihazAdi"), yanitlayan ? yanitlayan->cihazAdi : QString()},
                {QStringLiteral("yanitlayanKullaniciId"), hesapId_},
                {QStringLiteral("yanitlayanHandle"), h ? h->kullaniciAdi : QString()},
                {QStringLiteral("kategori"), istek->kategori},
                {QStringLiteral("hedefCihazId"), istek->hedef},
                {QStringLiteral("kurtarma"), istek->hesapKurtarma}};
  // Passed on only with an acceptance; a token sent along with a refusal is dropped.
  if (kabul.toBool())
    o.insert(QStringLiteral("guvenToken"), *token);
  _kaydet(QStringLiteral("eşleşme yanıtı: ") + cihazId_ + QStringLiteral(" → ") + istek->gonderen +
          (kabul.toBool() ? QStringLiteral(" (onay)") : QStringLiteral(" (ret)")));
  // Nothing of the session is used after this wait, so `ben` needs no further check.
  auto ulas = ulastir(istek->gonderen, cerceve(o));
  co_await ulas;
}

QCoro::Task<void> SunucuOturumu::eslesmeIptal(QJsonObject m) {
  const QJsonValue hedef = m.value(QStringLiteral("hedefCihazId"));
  // Without a valid target there is no request to look for; no answer is sent.
  if (!cihazIdGecerliMi(hedef))
    co_return;
  QPointer<SunucuOturumu> ben(this);
  // Found by requester and target, not by `eslesmeId`. The requester is this session's device, so
  // a device can withdraw only its own requests.
  auto geriAl = depo_.istekGeriAl(cihazId_, hedef.toString());
  const std::optional<IstekKaydi> istek = co_await geriAl;
  if (!ben || !istek)
    co_return;
  // Worked out anew: for an account these are its devices of now, not those it had when the
  // request was made.
  auto alicilar = istekAlicilari(*istek);
  const QStringList liste = co_await alicilar;
  if (!ben)
    co_return;
  const QString c = cerceve(QJsonObject{{QStringLiteral("tip"), QStringLiteral("eslesme_iptal_geldi")},
                                        {QStringLiteral("eslesmeId"), istek->eslesmeId}});
  for (const QString &a : liste) {
    if (a == cihazId_)
      continue;
    // Through ulastir() rather than the map alone, unlike the request itself: that stays in the
    // store for a recipient to fetch, while the withdrawn row is gone.
    auto ulas = ulastir(a, c);
    co_await ulas;
    if (!ben)
      co_return;
  }
}

// ---- People -------------------------------------------------------------------------

QCoro::Task<void> SunucuOturumu::kullaniciAra(QJsonObject m) {
  // Stays empty for an unfit query or one over the rate; the answer goes out all the same, so the
  // asker is not left waiting.
  QJsonArray sonuclar;
  const QJsonValue sorgu = m.value(QStringLiteral("sorgu"));
  const QString onEk = sorgu.isString() ? sorgu.toString().trimmed().toLower() : QString();
  QPointer<SunucuOturumu> ben(this);
  // The length is tested before the bucket, so a query that is too short uses up none of the
  // allowance: " Al " becomes "al", two characters, and gets the empty list without a trip to the
  // store.
  if (onEk.size() >= 3 && onEk.size() <= 64 && aramaKovasi_.al(saat().simdiMs())) {
    auto ara = depo_.kullaniciAra(onEk, kAramaSonucSiniri);
    const std::vector<BulunanHesap> bulunanlar = co_await ara;
    if (!ben)
      co_return;
    // Fetched once for the whole result, then consulted for each device.
    auto eslesikler = depo_.eslesikCihazlar(cihazId_);
    const QSet<QString> gorebildiklerim = co_await eslesikler;
    if (!ben)
      co_return;
    for (const BulunanHesap &b : bulunanlar) {
      QJsonArray cihazlar;
      // `cevrimici` is false both for a device that is offline and for one this device may not
      // see, so the asker cannot tell the two apart.
      for (const CihazKaydi &c : b.cihazlar)
        cihazlar.append(QJsonObject{
            {QStringLiteral("cihazId"), c.cihazId},
            {QStringLiteral("ad"), c.cihazAdi},
            {QStringLiteral("platform"), c.platform},
            {QStringLiteral("cevrimici"), gorebildiklerim.contains(c.cihazId) && harita_.cevrimiciMi(c.cihazId)}});
      sonuclar.append(QJsonObject{{QStringLiteral("kullaniciId"), b.hesap.hesapId},
                                  {QStringLiteral("kullaniciAdi"), b.hesap.kullaniciAdi},
                                  {QStringLiteral("isim"), QString()},
                                  {QStringLiteral("profilFotoVar"), b.hesap.profilFotoVar},
                                  {QStringLiteral("cihazlar"), cihazlar}});
    }
  }
  cerceveGonder(cerceve(
      QJsonObject{{QStringLiteral("tip"), QStringLiteral("kullanici_ara_sonuc")}, {QStringLiteral("sonuclar"), sonuclar}}));
}

QCoro::Task<void> SunucuOturumu::kullaniciBilgi(QJsonObject m) {
  const QJsonValue cihaz = m.value(QStringLiteral("hedefCihazId"));
  const QJsonValue kullanici = m.value(QStringLiteral("kullaniciId"));
  // A valid device id takes precedence over a user id.
  const bool cihazdan = cihazIdGecerliMi(cihaz);
  if (!cihazdan && !cihazIdGecerliMi(kullanici))
    co_return; // no key to answer under
  QJsonObject o{{QStringLiteral("tip"), QStringLiteral("kullanici_bilgi_sonuc")}};
  // The key asked for goes in before the rate check, so that the limited and the not-found answers
  // can be matched to their question too.
  if (cihazdan)
    o.insert(QStringLiteral("hedefCihazId"), cihaz.toString());
  else
    o.insert(QStringLiteral("kullaniciId"), kullanici.toString());
  if (!bilgiKovasi_.al(saat().simdiMs())) {
    // Over the rate: an empty answer that says so (a "not found" would break pairings).
    o.insert(QStringLiteral("limit"), true);
    cerceveGonder(cerceve(o));
    co_return;
  }
  QPointer<SunucuOturumu> ben(this);
  // Known at once when asked by user; when asked by device it stays empty until the device row
  // gives it.
  QString hesapId = cihazdan ? QString() : kullanici.toString();
  std::optional<CihazKaydi> c;
  if (cihazdan) {
    auto getir = depo_.cihazGetir(cihaz.toString());
    c = co_await getir;
    if (!ben)
      co_return;
    if (c)
      hesapId = c->hesapId;
  }
  std::optional<HesapKaydi> h;
  if (!hesapId.isEmpty()) {
    auto hg = depo_.hesapGetir(hesapId);
    h = co_await hg;
    if (!ben)
      co_return;
  }
  // One of the two is enough: a device without an account is still answered, with empty user
  // fields.
  if (!h && !c) {
    o.insert(QStringLiteral("bulunamadi"), true);
    cerceveGonder(cerceve(o));
    co_return;
  }
  QJsonArray cihazlar;
  // With an account, all its devices are listed, even if the question named just one of them. They
  // carry no online flag here.
  if (h) {
    auto getir = depo_.hesapCihazlari(h->hesapId);
    const std::vector<CihazKaydi> hesapCihazlari = co_await getir;
    if (!ben)
      co_return;
    for (const CihazKaydi &k : hesapCihazlari)
      cihazlar.append(QJsonObject{{QStringLiteral("cihazId"), k.cihazId}, {QStringLiteral("ad"), k.cihazAdi}});
  } else {
    // `c` is set here: there is no account, and the case with neither has already returned.
    cihazlar.append(QJsonObject{{QStringLiteral("cihazId"), c->cihazId}, {QStringLiteral("ad"), c->cihazAdi}});
  }
  // When asked by user, this replaces the value put in above under the same key.
  o.insert(QStringLiteral("kullaniciId"), h ? h->hesapId : QString());
  o.insert(QStringLiteral("kullaniciAdi"), h ? h->kullaniciAdi : QString());
  o.insert(QStringLiteral("isim"), QString());
  o.insert(QStringLiteral("profilFotoVar"), h && h->profilFotoVar);
  o.insert(QStringLiteral("cihazlar"), cihazlar);
  cerceveGonder(cerceve(o));
}

// ---- Presence -----------------------------------------------------------------------

QCoro::Task<void> SunucuOturumu::adresSorgu(QStringList hedefler) {
  if (hedefler.isEmpty())
    co_return;
  QPointer<SunucuOturumu> ben(this);
  // One trip to the store: the question recorded, then the rows of the targets this
  // device may see.
  auto sor = depo_.adresSorusu(cihazId_, hedefler, saat().simdiMs());
  // A target missing from this table is one the device may not see or the store has no row for.
  const QHash<QString, CihazKaydi> gorebildiklerim = co_await sor;
  if (!ben)
    co_return;
  // One moment for the whole list, so all targets are judged by the same time.
  const qint64 simdi = saat().simdiMs();
  // The loop has no co_await, so the one check of `ben` above covers it.
  for (const QString &hedef : hedefler) {
    const auto c = gorebildiklerim.constFind(hedef);
    // Still answered, so that each target gets a reply, but with every flag false and no address.
    if (c == gorebildiklerim.cend()) {
      cerceveGonder(adresYaniti(hedef, false, false, false));
      continue;
    }
    const bool cevrimici = harita_.cevrimiciMi(hedef);
    // For an online device the address of its live connection counts; for an offline one, the last
    // address in its row.
    const QString genel = cevrimici ? harita_.genelAdres(hedef) : c->genelIp;
    // The test for empty matters: two unknown addresses would otherwise compare equal and pass for
    // one network.
    const bool ayniAg = !genel.isEmpty() && genel == genelIp_;
    // Last seen 3 hours ago is 10,800,000 ms, below the 86,400,000 of a day, so it counts as
    // sleeping; 30 hours ago does not. A time of 0 never does.
    const bool uyuyor = !cevrimici && c->sonGorulmeMs > 0 && simdi - c->sonGorulmeMs < kUykuMs;
    const bool yerel = ayniAg && !c->yerelIp.isEmpty();
    // The local address is handed over as a pointer, null when it must not be told. It points into
    // `gorebildiklerim`, which outlives the call.
    cerceveGonder(adresYaniti(hedef, cevrimici, uyuyor, ayniAg, yerel ? &c->yerelIp : nullptr, c->yerelPort));
    // A device asking for an offline one it may reach is about to talk to it: a wake-up.
    if (!cevrimici && baglam_.push && baglam_.pushHafizasi)
      arkaPlandaBaslat(uyandir(cihazId_, hedef), QStringLiteral("Sunucu"));
  }
}

} // namespace kavilo::sunucu
