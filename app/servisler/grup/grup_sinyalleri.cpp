// The group signals: routing into each group's queue, invitations, answers, states and
// leave requests.

#include "servisler/grup/grup_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/sirali_json.h"
#include "servisler/iletisim/iletisim_mesajlari.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QJsonArray>
#include <QPointer>

namespace kavilo {

namespace {

using SinyalBekci = QPointer<GrupServisi>;

const QString kSinyalBileseni = QStringLiteral("GrupServisi");

// The group a signal belongs to, for its queue ("" when it cannot be told).
QString sinyalKumesi(const QString &asama, const QJsonObject &veri) {
  // An answer or a leave request names its group directly in `kume`; a value that is not a string
  // gives "", which makes the caller drop the signal.
  if (asama == u"grup_yanit" || asama == u"grup_ayril") {
    const QJsonValue k = veri.value(QStringLiteral("kume"));
    return k.isString() ? k.toString() : QString();
  }
  // The remaining queued signals carry a whole signed state, so the group is read from that state.
  // One that does not parse yields "" and is dropped before any queue is entered.
  if (const auto i = ImzaliGrupDurumu::coz(veri.value(QStringLiteral("durum"))))
    return i->d.kume;
  return {};
}

} // namespace

void GrupServisi::sinyalGeldi(const QString &gonderenCihazId, const QString &asama, const QJsonObject &veri) {
  if (!basladi_)
    return;
  // Control returns to the caller at once and the signal is handled in the background. Several
  // signals can therefore be under way together, and only the group queue taken in `sinyalIsle`
  // keeps those of one group apart.
  arkaPlandaBaslat(sinyalIsle(gonderenCihazId, asama, veri), kSinyalBileseni);
}

QCoro::Task<void> GrupServisi::sinyalIsle(QString gonderen, QString asama, QJsonObject veri) {
  if (!basladi_ || gonderen.isEmpty() || gonderen == kendiId())
    co_return;
  // The service can be destroyed while a coroutine is suspended. The guard then reads null, so it
  // is tested after an await before members are used again.
  SinyalBekci ben(this);
  try {
    // A restore query concerns no single group and its reply is handed over whole, so both are
    // handled before the step that picks one group's queue.
    if (asama == u"grup_sorgu") {
      auto g = sorguGeldi(gonderen);
      co_await g;
      co_return;
    }
    if (asama == u"grup_geri") {
      auto g = geriGeldi(gonderen, veri);
      co_await g;
      co_return;
    }
    if (asama != u"grup_davet" && asama != u"grup_yanit" && asama != u"grup_durum" && asama != u"grup_ayril" &&
        asama != u"grup_anahtar_yenile")
      co_return;
    const QString kume = sinyalKumesi(asama, veri);
    if (kume.isEmpty())
      co_return;
    // `kilit` has to live until the handler has finished, since the queue is freed with it. The
    // handlers rely on holding it: what they read about the group stays true until they write.
    auto kilitBekle = siraBekle(kume);
    auto kilit = co_await kilitBekle;
    if (!ben)
      co_return;
    if (asama == u"grup_davet") {
      auto g = davetGeldi(gonderen, veri);
      co_await g;
    } else if (asama == u"grup_yanit") {
      auto g = yanitGeldi(gonderen, veri);
      co_await g;
    } else if (asama == u"grup_durum") {
      auto g = durumGeldi(gonderen, veri);
      co_await g;
    } else if (asama == u"grup_ayril") {
      auto g = ayrilmaGeldi(gonderen, veri);
      co_await g;
    } else {
      auto g = yenilemeGeldi(gonderen, veri);
      co_await g;
    }
  } catch (...) {
    // An exception ends here, so one bad signal only costs its own handling; unwinding has already
    // released the group's queue by then.
    qWarning().noquote() << QStringLiteral("GrupServisi[%1]: %2").arg(asama, hataMetni(std::current_exception()));
  }
}

// ---- Invitations ----

QCoro::Task<void> GrupServisi::davetGeldi(QString gonderen, QJsonObject veri) {
  SinyalBekci ben(this);
  auto guven = guvenilir(gonderen);
  if (!co_await guven || !ben)
    co_return;
  const auto imzali = ImzaliGrupDurumu::coz(veri.value(QStringLiteral("durum")));
  const auto id = iletisim::idOku(veri.value(QStringLiteral("id")));
  if (!imzali || !id)
    co_return;
  const GrupDurumu &d = imzali->d;
  // The pairing layer must fit the kind of group: `aile` needs a device on layer 1, any other kind
  // one on layer 2. A sender with no device row cannot invite.
  auto satirOku = b_.db->cihazlar().cihazGetir(gonderen);
  const std::optional<Cihaz> cihaz = co_await satirOku;
  if (!ben || !cihaz || cihaz->katman != (d.tur == u"aile" ? 1 : 2))
    co_return;
  // Only the signer itself can invite with a state; the same state passed on by another member is
  // dropped.
  if (d.imzalayan != gonderen)
    co_return;
  // Judged as a first version, with trust already settled above and no held state. The comparison
  // with a held version follows separately below, because a closed or left group may still have
  // one.
  auto kural = GrupKurali::degerlendir(true, *imzali, std::nullopt);
  if (co_await kural != GrupKabulSonucu::kabul || !ben)
    co_return;

  auto grupOku = b_.db->iletisim().grupGetir(d.kume);
  const std::optional<Grup> grup = co_await grupOku;
  auto kayitOku = b_.db->iletisim().iletisimKaydiGetir(*id);
  const bool kayitVar = (co_await kayitOku).has_value();
  if (!ben)
    co_return;
  // A known record id, or a group that is already active or pending, writes nothing and goes
  // straight to the acknowledgement at the end.
  bool yeni = !kayitVar && (!grup || (grup->durum != u"aktif" && grup->durum != u"bekliyor"));
  // A closed or left group comes back only with a newer version than the one held: a
  // replayed old invitation must not roll it back.
  if (yeni && grup) {
    // With version 5 held, an invitation carrying 5 is ignored and one carrying 6 reopens the
    // group. If the held text does not parse there is nothing to compare and the invitation
    // stands.
    if (const auto tutulan = ImzaliGrupDurumu::coz(grup->imzaliDurum.toUtf8()); tutulan && d.surum <= tutulan->d.surum)
      yeni = false;
  }
  if (yeni) {
    const QDateTime simdi = saat().simdi();
    // A returning group keeps its first creation time. The row waits as `bekliyor` with the signed
    // state stored.
    GruplarCompanion g = GruplarCompanion::insert(d.kume, d.ad, d.tur, d.kurucuCihazId().value_or(QString()),
                                                  grup ? grup->olusturma : simdi, simdi);
    g.simge = d.simge;
    g.surum = d.surum;
    g.durum = QStringLiteral("bekliyor");
    g.imzaliDurum = QString::fromUtf8(imzali->json());
    auto yaz = b_.db->iletisim().grupKaydet(g);
    co_await yaz;
    auto icerik = SiraliJson::nesne();
    icerik.ekle(QStringLiteral("kume"), SiraliJson::metin(d.kume))
        .ekle(QStringLiteral("ad"), SiraliJson::metin(d.ad))
        .ekle(QStringLiteral("simge"), SiraliJson::metin(d.simge))
        .ekle(QStringLiteral("tur"), SiraliJson::metin(d.tur))
        .ekle(QStringLiteral("durum"), SiraliJson::ham(imzali->json()));
    auto k = IletisimKayitlariCompanion::insert(*id, gonderen, QStringLiteral("gelen"), *id,
                                                QStringLiteral("grup_davet"), QStringLiteral("bekliyor"), simdi, simdi);
    k.kumeId = d.kume;
    k.icerik = QString::fromUtf8(icerik.sikisik());
    auto ekle = b_.db->iletisim().iletisimYoksaEkle({k});
    const auto eklenen = co_await ekle;
    if (!ben)
      co_return;
    if (b_.iletisim)
      b_.iletisim->degisti(gonderen);
    degisti();
    // The notification depends on the record really having been inserted, so a repeated invitation
    // does not alert the user twice.
    if (!eklenen.yeniler.isEmpty()) {
      QString baslik;
      if (b_.iletisim) {
        auto ad = b_.iletisim->esAdi(gonderen);
        baslik = co_await ad;
        if (!ben)
          co_return;
      }
      if (bildirimGoster)
        bildirimGoster(gonderen, baslik, d.simge + u' ' + d.ad, QString());
      else
        birKezYaz(QStringLiteral("GrupServisi/bildirim"),
                  QStringLiteral("GrupServisi: bildirim kancası yok → bildirim gösterilmedi."));
    }
  }
  // Sent for repeats too: if an earlier acknowledgement was lost, the inviter's record would
  // otherwise stay pending and be sent again.
  auto git = sinyalYolla(gonderen, QJsonObject{{QStringLiteral("asama"), QStringLiteral("iletisim_alindi")},
                                          {QStringLiteral("ids"), QJsonArray{*id}}});
  co_await git;
}

QCoro::Task<void> GrupServisi::yanitGeldi(QString gonderen, QJsonObject veri) {
  SinyalBekci ben(this);
  const QString kume = veri.value(QStringLiteral("kume")).toString();
  // Without an admin's context here the answer is ignored, since this device could not sign the
  // version that admits the new member.
  auto baglamOku = yoneticiBaglam(kume);
  const auto baglam = co_await baglamOku;
  if (!ben || !baglam)
    co_return;
  auto uyelerOku = b_.db->iletisim().grupUyeleriGetir(kume);
  const std::vector<GrupUyesi> satirlar = co_await uyelerOku;
  if (!ben)
    co_return;
  std::optional<GrupUyesi> davetli;
  // Only a device whose row is still `davetli` can answer, so an answer without an open invitation
  // changes nothing.
  for (const GrupUyesi &u : satirlar)
    if (u.cihazId == gonderen && u.durum == u"davetli")
      davetli = u;
  if (!davetli)
    co_return;

  // Only a literal JSON true accepts; a missing or differently typed value counts as a refusal.
  const bool kabul = veri.value(QStringLiteral("kabul")) == QJsonValue(true);
  // Counted when the answer arrives, not when the invitation went out: 7 members plus this one
  // make 8 and fit, 8 plus one make 9 and are too many.
  const bool dolu = int(baglam->durum.uyeler.size()) + 1 > kEnCokUye;
  const QString pk = veri.value(QStringLiteral("pk")).toString();
  // A key that is not base64 of 32 bytes would enter the signed state for good.
  if (kabul && !dolu && !grup_json::base64Coz(pk, 32))
    co_return;

  IletisimSorgulari::IletisimSorgusu s;
  s.esCihazId = gonderen;
  s.yon = QStringLiteral("giden");
  s.kumeId = kume;
  s.grupDahil = true;
  auto kayitlarOku = b_.db->iletisim().iletisimSorgu(s);
  // Invitation record ids start with the group and the first eight characters of the device: group
  // `k1` and device `abcdef123456` give `gd_k1_abcdef12`. Each matching record is closed, so
  // several invitations to one device end together.
  const QString onEk = QStringLiteral("gd_") + kume + u'_' + gonderen.left(8);
  QStringList idler;
  for (const IletisimKaydi &k : co_await kayitlarOku)
    if (k.tur == u"grup_davet" && k.id.startsWith(onEk))
      idler << k.id;
  if (!ben)
    co_return;
  if (!idler.isEmpty()) {
    IletisimKayitlariCompanion c;
    // An acceptance that finds the group full is recorded as `reddedildi`, just like a refusal.
    c.durum = kabul && !dolu ? QStringLiteral("indirildi") : QStringLiteral("reddedildi");
    auto yaz = b_.db->iletisim().iletisimGuncelle(idler, c);
    co_await yaz;
    if (!ben)
      co_return;
    if (b_.iletisim)
      b_.iletisim->degisti(gonderen);
  }

  if (kabul && !dolu) {
    // The inviter's own row first; the answer's self-asserted identity fills blanks only.
    const QJsonObject kimlik = veri.value(QStringLiteral("kimlik")).toObject();
    auto ya = [](const QString &satir, const QJsonValue &v) {
      return !satir.isEmpty() ? satir : (v.isString() ? v.toString() : QString());
    };
    // The newcomer always enters as a plain member, whatever the answer says; from the answer come
    // only the key and the names missing in the row.
    GrupUyesiDurum yeni{gonderen,
                        ya(davetli->kullaniciId, kimlik.value(QStringLiteral("kullaniciId"))),
                        ya(davetli->kullaniciAdi, kimlik.value(QStringLiteral("kullaniciAdi"))),
                        ya(davetli->cihazAdi, kimlik.value(QStringLiteral("ad"))),
                        GrupUyesiDurum::kUye,
                        pk};
    std::vector<GrupUyesiDurum> uyeler = baglam->durum.uyeler;
    uyeler.push_back(yeni);
    const auto sonraki = baglam->durum.yeniSurum(kendiId(), {.uyeler = std::move(uyeler)});
    if (!sonraki)
      co_return;
    // The variant for code already inside the queue: `yeniDurumYay` would wait for the queue this
    // handler is holding.
    auto yay = siradaYeniDurumYay(*sonraki, {});
    co_await yay;
    co_return;
  }
  // Reached by a refusal and by an acceptance into a full group. The invited row goes, but no new
  // version is made, because the signed member list never held this device.
  auto sil = b_.db->iletisim().grupUyesiSil(kume, gonderen);
  co_await sil;
  if (ben)
    degisti();
}

// ---- States and leave requests ----

QCoro::Task<void> GrupServisi::durumGeldi(QString gonderen, QJsonObject veri) {
  SinyalBekci ben(this);
  const auto imzali = ImzaliGrupDurumu::coz(veri.value(QStringLiteral("durum")));
  if (!imzali)
    co_return;
  const QString kume = imzali->d.kume;
  auto grupOku = b_.db->iletisim().grupGetir(kume);
  const std::optional<Grup> grup = co_await grupOku;
  // A state signal cannot create a group: without a row, or with a closed one, it is ignored.
  if (!ben || !grup || grup->durum == u"kapali")
    co_return;
  const auto tutulanImzali = ImzaliGrupDurumu::coz(grup->imzaliDurum.toUtf8());
  const std::optional<GrupDurumu> tutulan = tutulanImzali ? std::optional<GrupDurumu>(tutulanImzali->d) : std::nullopt;
  // A device that left takes versions by the rules only while its held one still lists it
  // (the one without it ends its leave requests); it forwards nothing.
  const bool ayrilmis = grup->durum == u"cikarildi";
  if (ayrilmis && (!tutulan || !tutulan->uye(kendiId())))
    co_return;

  // A renewal of ours racing another admin's version of the same number: yield to it
  // (when validly signed by an admin of ours) and renew again from it, so that every
  // device ends on one state holding the new key.
  const QString kendi = kendiId();
  // The digests must differ, so our own renewal coming back, or an identical state, does not start
  // another renewal.
  if (tutulan && tutulan->imzalayan == kendi && yenilendiMi(kume) && imzali->d.surum == tutulan->surum &&
      imzali->d.imzalayan != kendi && imzali->d.ozet() != tutulan->ozet()) {
    const auto imzalayan = tutulan->uye(imzali->d.imzalayan);
    GrupDurumu esit = *tutulan;
    // If both versions are number 7, the copy of ours is set to 6, so the rules see 7 as its
    // successor instead of refusing it as old.
    esit.surum = imzali->d.surum - 1; // judged as the next version of ours
    auto kural = GrupKurali::degerlendir(true, *imzali, esit);
    if (imzalayan && imzalayan->yoneticiMi() && co_await kural == GrupKabulSonucu::kabul && ben) {
      auto uygula = yerelUygula(*imzali);
      co_await uygula;
      if (!ben)
        co_return;
      auto git = yay(*imzali, {}, {gonderen});
      co_await git;
      if (!ben)
        co_return;
      // Runs after the other version has been applied, because the renewal builds on it: adopting
      // 7 leads to a renewed 8.
      auto yenile = anahtarYenile(kume, imzali->d, false);
      co_await yenile;
      co_return;
    }
    if (!ben)
      co_return;
  }

  auto guven = guvenilir(gonderen);
  const bool guvenli = co_await guven;
  if (!ben)
    co_return;
  // The ordinary path, also taken when the yielding above did not apply. An untrusted sender is
  // passed to the rules as such rather than dropped here.
  auto kural = GrupKurali::degerlendir(guvenli, *imzali, tutulan);
  if (co_await kural != GrupKabulSonucu::kabul || !ben)
    co_return;
  auto uygula = yerelUygula(*imzali);
  co_await uygula;
  if (!ben || ayrilmis)
    co_return;
  auto git = yay(*imzali, {}, {gonderen});
  co_await git;
}

QCoro::Task<void> GrupServisi::ayrilmaGeldi(QString gonderen, QJsonObject veri) {
  SinyalBekci ben(this);
  const QString kume = veri.value(QStringLiteral("kume")).toString();
  auto baglamOku = yoneticiBaglam(kume);
  const auto baglam = co_await baglamOku;
  if (!ben || !baglam)
    co_return;
  // Any member but the founder (a leaving founder hands over first, then asks).
  const auto ayrilan = baglam->durum.uye(gonderen);
  // Dropping the founder here would leave the group without one.
  if (!ayrilan || ayrilan->r == GrupUyesiDurum::kKurucu)
    co_return;
  std::vector<GrupUyesiDurum> uyeler;
  for (const GrupUyesiDurum &u : baglam->durum.uyeler)
    if (u.c != gonderen)
      uyeler.push_back(u);
  // Only the member list changes; the other fields carry over from the held version. Without a
  // next version nothing is written or sent.
  const auto sonraki = baglam->durum.yeniSurum(kendiId(), {.uyeler = std::move(uyeler)});
  if (!sonraki)
    co_return;
  // The leaver gets it too: it ends its leave requests.
  auto yay = siradaYeniDurumYay(*sonraki, {gonderen});
  co_await yay;
}

} // namespace kavilo
