// The user's group operations: founding, inviting, answering, withdrawing, leaving,
// removing, roles, handing over the founder role, renaming, closing, deleting the archive
// and sending to the group. Each runs in its group's queue and checks this device's rights
// against the state held there before it writes or sends anything.

#include "servisler/grup/grup_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/sirali_json.h"
#include "indeks/dosya_turleri.h"
#include "platform/gizli_depo.h"
#include "servisler/iletisim/iletisim_mesajlari.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>

namespace kavilo {

namespace {

using IslemBekci = QPointer<GrupServisi>;

const QString kIslemBileseni = QStringLiteral("GrupServisi");

// Base 36 keeps ids short: 35 becomes `z` and 36 becomes `10`.
QString tabanOtuzAlti(qint64 n) { return QString::number(n, 36); }

// `aile` groups take devices of `katman` 1; every other type, an unknown one included, takes 2.
int beklenenKatman(const QString &tur) { return tur == u"aile" ? 1 : 2; }

// The row as it is, for a rewrite of some of its columns.
GruplarCompanion grupSatiriKopya(const Grup &g) {
  // insert takes the required columns and the four below are carried over by hand. Callers then
  // change `durum` and `guncelleme` on the copy, so a value missed here would not reach their
  // rewrite.
  GruplarCompanion c = GruplarCompanion::insert(g.kumeId, g.ad, g.tur, g.kurucuCihazId, g.olusturma, g.guncelleme);
  c.simge = g.simge;
  c.surum = g.surum;
  c.durum = g.durum;
  c.imzaliDurum = g.imzaliDurum;
  return c;
}

// The row of a device that has not accepted yet. Role and key are left unset, as it has no entry
// in the signed state.
GrupUyeleriCompanion davetliSatiri(const QString &kume, const Cihaz &c, const QDateTime &katilma) {
  GrupUyeleriCompanion u = GrupUyeleriCompanion::insert(kume, c.cihazId, katilma);
  u.kullaniciId = c.kullaniciId;
  u.kullaniciAdi = c.kullaniciAdi;
  u.cihazAdi = c.ad;
  u.durum = QStringLiteral("davetli");
  return u;
}

// The invitation record of one invited device (`icerik` keys in their fixed order).
IletisimKayitlariCompanion davetKaydi(const ImzaliGrupDurumu &imzali, const QString &cihazId, const QDateTime &simdi) {
  const qint64 ms = simdi.toMSecsSinceEpoch();
  // For group `g1`, short device id `ab` and time 5000 the id is `gd_g1_ab_5000`. davetiGeriCek
  // finds invitations by the `gd_<group>_` start, so the order of the parts must stay.
  const QString id = QStringLiteral("gd_") + imzali.d.kume + u'_' + iletisim::kisaKimlik(cihazId) + u'_' +
                     QString::number(ms);
  auto icerik = SiraliJson::nesne();
  // `durum` is embedded as raw JSON, not as a quoted string: davetYanitla hands this value
  // straight to ImzaliGrupDurumu::coz.
  icerik.ekle(QStringLiteral("kume"), SiraliJson::metin(imzali.d.kume))
      .ekle(QStringLiteral("ad"), SiraliJson::metin(imzali.d.ad))
      .ekle(QStringLiteral("simge"), SiraliJson::metin(imzali.d.simge))
      .ekle(QStringLiteral("tur"), SiraliJson::metin(imzali.d.tur))
      .ekle(QStringLiteral("durum"), SiraliJson::ham(imzali.json()))
      .ekle(QStringLiteral("zaman"), SiraliJson::sayi(ms));
  auto k = IletisimKayitlariCompanion::insert(id, cihazId, QStringLiteral("giden"), id, QStringLiteral("grup_davet"),
                                              QStringLiteral("gonderiliyor"), simdi, simdi);
  k.kumeId = imzali.d.kume;
  k.icerik = QString::fromUtf8(icerik.sikisik());
  return k;
}

} // namespace

// Gives strictly rising microsecond stamps within the process, even for two calls in one
// millisecond or after the clock is set back. With the last stamp 5000000 and the clock still at
// 5000 ms, the result is max(5000001, 5000000) = 5000001.
qint64 GrupServisi::yeniMikro() {
  sonMikro_ = std::max(sonMikro_ + 1, saat().simdiMs() * 1000);
  return sonMikro_;
}

// Groups still being joined count like active ones; left and closed ones do not. `haric` leaves
// out the group that is just being answered.
int GrupServisi::aktifGrupSayisi(const std::vector<Grup> &gruplar, const QString &haric) {
  int n = 0;
  for (const Grup &g : gruplar)
    if (g.kumeId != haric && (g.durum == u"aktif" || g.durum == u"bekliyor"))
      ++n;
  return n;
}

std::optional<QString> GrupServisi::adDenetle(const QString &ad) {
  const QString t = ad.trimmed();
  // The limit applies to the trimmed name and counts UTF-16 units, so most emoji take two.
  if (t.isEmpty() || t.size() > kAdSiniri)
    return std::nullopt;
  return t;
}

// ---- Founding ----

QCoro::Task<GrupSonucu> GrupServisi::grupKur(QString ad, QString simge, QString tur, QStringList cihazlar) {
  // Founds a group in which this device is the only signed member and the chosen devices are
  // merely invited. The devices and limits are checked before the key is made, so that a refusal
  // up to there leaves nothing to undo.
  IslemBekci ben(this);
  const auto temiz = adDenetle(ad);
  if (!temiz)
    co_return GrupSonucu::hataIle(QStringLiteral("ad"));
  if (cihazlar.isEmpty())
    co_return GrupSonucu::hataIle(QStringLiteral("uye_yok"));
  auto gruplarOku = b_.db->iletisim().tumGruplar();
  const std::vector<Grup> gruplar = co_await gruplarOku;
  if (!ben)
    co_return GrupSonucu::hataIle(QStringLiteral("yetki"));
  if (aktifGrupSayisi(gruplar) >= kEnCokAktifGrup)
    co_return GrupSonucu::hataIle(QStringLiteral("limit_grup"));
  // The added one is the founder, which may not appear in the list itself.
  if (cihazlar.size() + 1 > kEnCokUye)
    co_return GrupSonucu::hataIle(QStringLiteral("limit_uye"));
  const QString kendi = kendiId();
  QStringList tekil;
  std::vector<Cihaz> satirlar;
  for (const QString &c : std::as_const(cihazlar)) {
    // A repeated device is passed over, so it gets one row and one invitation.
    if (tekil.contains(c))
      continue;
    tekil << c;
    auto oku = b_.db->cihazlar().cihazGetir(c);
    const std::optional<Cihaz> satir = co_await oku;
    if (!ben)
      co_return GrupSonucu::hataIle(QStringLiteral("yetki"));
    // One unsuitable device refuses the whole founding. This device itself is refused with the
    // same code as an unknown one.
    if (!satir || c == kendi)
      co_return GrupSonucu::hataIle(QStringLiteral("eslesme_yok"));
    auto g = guvenilir(c);
    const bool tamam = co_await g;
    if (!ben)
      co_return GrupSonucu::hataIle(QStringLiteral("yetki"));
    if (!tamam)
      co_return GrupSonucu::hataIle(QStringLiteral("eslesme_yok"));
    // The device must be of the level the group type asks for: 1 for `aile`, else 2.
    if (satir->katman != beklenenKatman(tur))
      co_return GrupSonucu::hataIle(QStringLiteral("tur_uyumsuz"));
    satirlar.push_back(*satir);
  }

  const QDateTime simdi = saat().simdi();
  const qint64 mikro = yeniMikro();
  // With the short id `ab` and the stamp 46656, which is 36 cubed, the id is `ab_1000`. The rising
  // stamp keeps two groups founded in the same millisecond apart.
  const QString kume = iletisim::kisaKimlik(kendi) + u'_' + tabanOtuzAlti(mikro);
  auto kilitBekle = siraBekle(kume);
  auto kilit = co_await kilitBekle;
  if (!ben)
    co_return GrupSonucu::hataIle(QStringLiteral("yetki"));
  // The key must exist before the state is built, because the founder's entry carries its public
  // half.
  auto al = anahtarAl(kume);
  const std::optional<GrupAnahtari> anahtar = co_await al;
  if (!ben)
    co_return GrupSonucu::hataIle(QStringLiteral("yetki"));
  if (!anahtar)
    co_return GrupSonucu::hataIle(QStringLiteral("kayit"));
  const iletisim::Kimlik kimlik = b_.iletisim ? b_.iletisim->benimKimlik() : iletisim::Kimlik{};
  GrupDurumu d;
  d.kume = kume;
  d.surum = 1;
  d.ad = *temiz;
  d.simge = simge.isEmpty() ? GrupDurumu::kVarsayilanSimge : simge;
  d.tur = tur;
  // Just the founder is listed. The invited devices exist as `davetli` rows and invitation
  // records, not in the signed members.
  d.uyeler = {GrupUyesiDurum{kendi, kimlik.kullaniciId, kimlik.kullaniciAdi, kimlik.ad, GrupUyesiDurum::kKurucu,
                             anahtar->acikAnahtar}};
  d.imzalayan = kendi;
  // The same moment as in the id, brought from microseconds to milliseconds.
  d.zaman = mikro / 1000;
  auto imzala = GrupImza::imzala(d, *anahtar);
  const ImzaliGrupDurumu imzali = co_await imzala;
  if (!ben)
    co_return GrupSonucu::hataIle(QStringLiteral("yetki"));

  // The row, the founder, the invited rows and the invitations: one transaction.
  GruplarCompanion g = GruplarCompanion::insert(kume, d.ad, d.tur, kendi, simdi, simdi);
  g.simge = d.simge;
  g.surum = d.surum;
  g.durum = QStringLiteral("aktif");
  // The signed text is kept whole beside the plain columns; later operations decode the group from
  // it.
  g.imzaliDurum = QString::fromUtf8(imzali.json());
  GrupUyeleriCompanion kurucu = GrupUyeleriCompanion::insert(kume, kendi, simdi);
  kurucu.kullaniciId = kimlik.kullaniciId;
  kurucu.kullaniciAdi = kimlik.kullaniciAdi;
  kurucu.cihazAdi = kimlik.ad;
  kurucu.rol = GrupUyesiDurum::kKurucu;
  kurucu.acikAnahtar = anahtar->acikAnahtar;
  kurucu.durum = QStringLiteral("aktif");
  std::vector<GrupUyeleriCompanion> davetliler;
  IletisimSorgulari::GrupUygulamaEki ek;
  for (const Cihaz &c : satirlar) {
    davetliler.push_back(davetliSatiri(kume, c, simdi));
    // The invitation holds the complete signed state, so an invitee can apply it without asking
    // for it first.
    ek.kayitlar.push_back(davetKaydi(imzali, c.cihazId, simdi));
  }
  // A coroutine may not `co_await` inside a catch handler, so the failure is kept in this flag and
  // the clean-up, which has to wait, runs after it.
  bool yazildi = true;
  try {
    auto yaz = b_.db->iletisim().grupUygula(g, {kurucu}, std::move(davetliler), std::move(ek));
    co_await yaz;
  } catch (...) {
    qWarning().noquote() << QStringLiteral("GrupServisi[grupKur]: %1").arg(hataMetni(std::current_exception()));
    yazildi = false;
  }
  if (!yazildi) {
    if (ben) {
      // The key was made before the write. It is taken back from memory and from the secret store,
      // or a seed would remain for a group that does not exist.
      anahtarlar_.remove(kume);
      if (b_.gizli) {
        auto sil = b_.gizli->sil(anahtarKey(kume));
        co_await sil;
      }
    }
    co_return GrupSonucu::hataIle(QStringLiteral("kayit"));
  }
  // The transaction is through, so the founding is reported as done even if the service went away
  // meanwhile.
  if (!ben)
    co_return GrupSonucu{kume, std::nullopt};
  for (const Cihaz &c : satirlar) {
    if (b_.iletisim) {
      b_.iletisim->degisti(c.cihazId);
      // Delivery runs in the background, so founding does not wait for the invited devices to be
      // reachable.
      arkaPlandaBaslat(b_.iletisim->esIcinBekleyenleriIsle(c.cihazId), kIslemBileseni);
    }
  }
  degisti();
  co_return GrupSonucu{kume, std::nullopt};
}

// ---- Inviting ----

QCoro::Task<std::optional<ImzaliGrupDurumu>> GrupServisi::imzaliTazele(YoneticiBaglami baglam) {
  // Invitees take an invitation only when its signer sent it: a version another admin
  // signed is signed again by this device first (held + 1, only the signer and the time).
  IslemBekci ben(this);
  // Returns the held state when this device signed it, otherwise the newly published one. Empty
  // means there is nothing to put into an invitation.
  auto oku = imzaliOku(baglam.durum.kume);
  const auto tutulan = co_await oku;
  if (!ben || !tutulan)
    co_return std::nullopt;
  if (tutulan->d.imzalayan == kendiId())
    co_return tutulan;
  // An empty change set: held version 7 by another admin becomes version 8 by this device with the
  // same members, name and roles.
  auto yeni = baglam.durum.yeniSurum(kendiId(), {});
  if (!yeni)
    co_return std::nullopt;
  auto yay = siradaYeniDurumYay(*yeni, {});
  co_return co_await yay;
}

// Invites one more device. imzaliTazele may publish a new version, so it runs after all the
// checks; a refused invitation then leaves the group's version as it was.
QCoro::Task<GrupSonucu> GrupServisi::davetEt(QString kumeId, QString cihazId) {
  IslemBekci ben(this);
  auto kilitBekle = siraBekle(kumeId);
  auto kilit = co_await kilitBekle;
  if (!ben)
    co_return GrupSonucu::hataIle(QStringLiteral("yetki"));
  auto oku = imzaliOku(kumeId);
  const auto tutulan = co_await oku;
  if (!ben)
    co_return GrupSonucu::hataIle(QStringLiteral("yetki"));
  // Asked before the rights, so that an unknown group is told apart from missing rights.
  if (!tutulan)
    co_return GrupSonucu::hataIle(QStringLiteral("grup_yok"));
  // A left or closed group, or a plain member: no rights (an `aktif` row and an admin entry).
  auto baglamOku = yoneticiBaglam(kumeId);
  const auto baglam = co_await baglamOku;
  if (!ben || !baglam)
    co_return GrupSonucu::hataIle(QStringLiteral("yetki"));
  auto uyelerOku = b_.db->iletisim().grupUyeleriGetir(kumeId);
  const std::vector<GrupUyesi> satirlar = co_await uyelerOku;
  if (!ben)
    co_return GrupSonucu::hataIle(QStringLiteral("yetki"));
  int bekleyen = 0;
  // Open invitations reserve a place. An earlier one to the same device is left out, otherwise
  // inviting it again would count it twice.
  for (const GrupUyesi &u : satirlar)
    if (u.durum == u"davetli" && u.cihazId != cihazId)
      ++bekleyen;
  // With 5 members and 2 other open invitations the sum is 5 + 2 + 1 = 8, and 8 must not exceed
  // kEnCokUye.
  if (int(baglam->durum.uyeler.size()) + bekleyen + 1 > kEnCokUye)
    co_return GrupSonucu::hataIle(QStringLiteral("limit_uye"));
  if (baglam->durum.uye(cihazId))
    co_return GrupSonucu::hataIle(QStringLiteral("zaten_uye"));
  auto cihazOku = b_.db->cihazlar().cihazGetir(cihazId);
  const std::optional<Cihaz> satir = co_await cihazOku;
  if (!ben)
    co_return GrupSonucu::hataIle(QStringLiteral("yetki"));
  if (!satir)
    co_return GrupSonucu::hataIle(QStringLiteral("eslesme_yok"));
  auto g = guvenilir(cihazId);
  const bool tamam = co_await g;
  if (!ben)
    co_return GrupSonucu::hataIle(QStringLiteral("yetki"));
  if (!tamam)
    co_return GrupSonucu::hataIle(QStringLiteral("eslesme_yok"));
  // The type comes from the signed state, so later invitations follow the same level rule as the
  // founding.
  if (satir->katman != beklenenKatman(baglam->durum.tur))
    co_return GrupSonucu::hataIle(QStringLiteral("tur_uyumsuz"));
  auto tazele = imzaliTazele(*baglam);
  const auto imzali = co_await tazele;
  if (!ben)
    co_return GrupSonucu::hataIle(QStringLiteral("yetki"));
  if (!imzali)
    co_return GrupSonucu::hataIle(QStringLiteral("kayit"));
  const QDateTime simdi = saat().simdi();
  auto uyeYaz = b_.db->iletisim().grupUyesiKaydet(davetliSatiri(kumeId, *satir, simdi));
  co_await uyeYaz;
  // Built from what imzaliTazele returned and not from `tutulan`, whose signer may be another
  // admin.
  auto kayitYaz = b_.db->iletisim().iletisimKaydet(davetKaydi(*imzali, cihazId, simdi));
  co_await kayitYaz;
  if (!ben)
    co_return GrupSonucu{kumeId, std::nullopt};
  if (b_.iletisim) {
    b_.iletisim->degisti(cihazId);
    arkaPlandaBaslat(b_.iletisim->esIcinBekleyenleriIsle(cihazId), kIslemBileseni);
  }
  degisti();
  co_return GrupSonucu{kumeId, std::nullopt};
}

// ---- Answering ----

QCoro::Task<bool> GrupServisi::yanitGonder(IletisimKaydi kayit, QString hedef) {
  // Sends an acceptance with the public key and identity that an admin needs for the new member's
  // entry. `hedef` is separate from the record's inviter because a repeat may go to another admin;
  // refusals are sent by davetYanitla itself.
  IslemBekci ben(this);
  auto al = anahtarAl(kayit.kumeId);
  const auto anahtar = co_await al;
  if (!ben || !anahtar)
    co_return false;
  const iletisim::Kimlik k = b_.iletisim ? b_.iletisim->benimKimlik() : iletisim::Kimlik{};
  auto git = sinyalYolla(hedef, QJsonObject{{QStringLiteral("asama"), QStringLiteral("grup_yanit")},
                                            {QStringLiteral("kume"), kayit.kumeId},
                                            {QStringLiteral("kabul"), true},
                                            {QStringLiteral("pk"), anahtar->acikAnahtar},
                                            {QStringLiteral("kimlik"), QJsonObject{{QStringLiteral("kullaniciId"), k.kullaniciId},
                                                                                   {QStringLiteral("kullaniciAdi"), k.kullaniciAdi},
                                                                                   {QStringLiteral("ad"), k.ad}}}});
  co_return co_await git;
}

QCoro::Task<bool> GrupServisi::kayitlariVar(QString kumeId) {
  // Records of the group's conversation other than its invitations.
  IletisimSorgulari::IletisimSorgusu s;
  s.kumeId = kumeId;
  s.grupDahil = true;
  auto oku = b_.db->iletisim().iletisimSorgu(s);
  // Any record that is not an invitation shows an earlier membership, whose conversation must be
  // kept when an invitation is refused or a pending joining is given up.
  for (const IletisimKaydi &k : co_await oku)
    if (k.tur != u"grup_davet")
      co_return true;
  co_return false;
}

// Accepts or refuses a received invitation; an empty result means success. Accepting applies the
// invitation's state here, then sends the acceptance. Refusing tells the inviter and clears the
// group away unless an older conversation hangs on it.
QCoro::Task<GrupServisi::Hata> GrupServisi::davetYanitla(IletisimKaydi kayit, bool kabul) {
  IslemBekci ben(this);
  const QString gecersiz = QStringLiteral("gecersiz");
  if (kayit.tur != u"grup_davet" || kayit.yon != u"gelen" || kayit.durum != u"bekliyor")
    co_return gecersiz;
  const QJsonDocument belge = QJsonDocument::fromJson(kayit.icerik.toUtf8());
  if (!belge.isObject())
    co_return gecersiz;
  const auto imzali = ImzaliGrupDurumu::coz(belge.object().value(QStringLiteral("durum")));
  if (!imzali)
    co_return gecersiz;
  const QString kume = imzali->d.kume;
  // yanitGonder takes the group from the record, so a blank one is filled from the signed state.
  if (kayit.kumeId.isEmpty())
    kayit.kumeId = kume;
  // The queue belongs to a group, so it can be entered only after the state has told which one.
  auto kilitBekle = siraBekle(kume);
  auto kilit = co_await kilitBekle;
  if (!ben)
    co_return gecersiz;
  // Read again inside the queue: another answer may have gone meanwhile.
  auto tekrarOku = b_.db->iletisim().iletisimKaydiGetir(kayit.id);
  const auto guncel = co_await tekrarOku;
  if (!ben || !guncel || guncel->durum != u"bekliyor")
    co_return gecersiz;
  const QString davetEden = kayit.esCihazId;
  if (kabul) {
    auto gruplarOku = b_.db->iletisim().tumGruplar();
    const std::vector<Grup> gruplar = co_await gruplarOku;
    if (!ben)
      co_return gecersiz;
    // This group is left out of the count because its row may exist already from an earlier answer
    // or membership.
    if (aktifGrupSayisi(gruplar, kume) >= kEnCokAktifGrup)
      co_return QStringLiteral("limit_grup");
    auto al = anahtarAl(kume);
    const auto anahtar = co_await al;
    if (!ben)
      co_return gecersiz;
    if (!anahtar)
      co_return QStringLiteral("kayit");
    // Applied before the record changes: if the process ends in between, the record is still
    // `bekliyor` and the invitation can be answered again.
    auto uygula = yerelUygula(*imzali, true);
    co_await uygula;
    IletisimKayitlariCompanion c;
    // `indirildi` marks an accepted invitation. bekleyenleriYenidenGonder looks for this status
    // while the group row is `bekliyor`.
    c.durum = QStringLiteral("indirildi");
    auto yaz = b_.db->iletisim().iletisimGuncelle({kayit.id}, c);
    co_await yaz;
    if (!ben)
      co_return std::nullopt;
    auto git = yanitGonder(kayit, davetEden);
    // The result is not needed: an acceptance that did not get through is sent again later by
    // bekleyenleriYenidenGonder.
    co_await git;
    if (!ben)
      co_return std::nullopt;
    if (b_.iletisim)
      b_.iletisim->degisti(davetEden);
    degisti();
    co_return std::nullopt;
  }
  IletisimKayitlariCompanion c;
  // Stored before the signal goes, so the refusal holds here even when the inviter cannot be
  // reached.
  c.durum = QStringLiteral("reddedildi");
  auto yaz = b_.db->iletisim().iletisimGuncelle({kayit.id}, c);
  co_await yaz;
  if (!ben)
    co_return std::nullopt;
  auto git = sinyalYolla(davetEden, QJsonObject{{QStringLiteral("asama"), QStringLiteral("grup_yanit")},
                                                {QStringLiteral("kume"), kume},
                                                {QStringLiteral("kabul"), false}});
  co_await git;
  if (!ben)
    co_return std::nullopt;
  if (b_.iletisim)
    b_.iletisim->degisti(davetEden);
  // A re-invitation into a group whose conversation this device keeps: back to `cikarildi`,
  // the old records stay.
  auto var = kayitlariVar(kume);
  const bool eskiVar = co_await var;
  if (!ben)
    co_return std::nullopt;
  if (eskiVar) {
    auto satirOku = b_.db->iletisim().grupGetir(kume);
    // The row is optional: with none stored there is nothing to set back, and the records stay as
    // they are.
    if (const auto satir = co_await satirOku; satir && ben) {
      GruplarCompanion g = grupSatiriKopya(*satir);
      g.durum = QStringLiteral("cikarildi");
      g.guncelleme = saat().simdi();
      auto kaydet = b_.db->iletisim().grupKaydet(g);
      co_await kaydet;
    }
    if (ben)
      degisti();
    co_return std::nullopt;
  }
  // With no conversation to keep, the records stored under the group, its row and its key all go.
  // The queue is already held here, hence the inner variant.
  auto sil = siradaArsivSil(kume);
  co_await sil;
  co_return std::nullopt;
}

// Withdraws an open invitation on this device: its outgoing records are closed and the invited row
// is deleted. No signal is sent from here.
QCoro::Task<GrupServisi::Hata> GrupServisi::davetiGeriCek(QString kumeId, QString cihazId) {
  IslemBekci ben(this);
  auto kilitBekle = siraBekle(kumeId);
  auto kilit = co_await kilitBekle;
  if (!ben)
    co_return QStringLiteral("yetki");
  auto baglamOku = yoneticiBaglam(kumeId);
  const auto baglam = co_await baglamOku;
  if (!ben || !baglam)
    co_return QStringLiteral("yetki");
  IletisimSorgulari::IletisimSorgusu s;
  s.esCihazId = cihazId;
  s.yon = QStringLiteral("giden");
  // Just the invitations that are still open; one already answered or closed keeps its status.
  s.durumlar = QStringList{QStringLiteral("gonderiliyor"), QStringLiteral("ulasti")};
  s.grupDahil = true;
  auto oku = b_.db->iletisim().iletisimSorgu(s);
  // The closing underscore matters: without it group `ab_1` would also match the invitations of
  // group `ab_12`.
  const QString onEk = QStringLiteral("gd_") + kumeId + u'_';
  QStringList idler;
  for (const IletisimKaydi &k : co_await oku)
    if (k.tur == u"grup_davet" && k.id.startsWith(onEk))
      idler << k.id;
  if (!ben)
    co_return std::nullopt;
  if (!idler.isEmpty()) {
    IletisimKayitlariCompanion c;
    c.durum = QStringLiteral("kapatildi");
    auto yaz = b_.db->iletisim().iletisimGuncelle(idler, c);
    co_await yaz;
  }
  // Runs even when no record was open, because the `davetli` row alone takes a place in davetEt's
  // count.
  auto sil = b_.db->iletisim().grupUyesiSil(kumeId, cihazId);
  co_await sil;
  if (!ben)
    co_return std::nullopt;
  if (b_.iletisim)
    b_.iletisim->degisti(cihazId);
  degisti();
  co_return std::nullopt;
}

// ---- Leaving ----

QCoro::Task<void> GrupServisi::ayrilmaGonder(GrupDurumu durum, QString yalniz) {
  // Asks the admins listed in `durum` to remove this device. With `yalniz` set only that member is
  // asked, and nothing goes if it is not an admin.
  IslemBekci ben(this);
  const QString kendi = kendiId();
  for (const GrupUyesiDurum &u : durum.uyeler) {
    // Plain members are passed over: removing a member takes a new version signed by an admin.
    if (u.c == kendi || !u.yoneticiMi() || (!yalniz.isEmpty() && u.c != yalniz))
      continue;
    auto git = sinyalYolla(u.c, QJsonObject{{QStringLiteral("asama"), QStringLiteral("grup_ayril")},
                                            {QStringLiteral("kume"), durum.kume}});
    co_await git;
    if (!ben)
      co_return;
  }
}

// Leaves the group in one of three ways. A joining still pending is dropped, a last member deletes
// the group, and anyone else asks the admins for removal and keeps the archive as `cikarildi`. A
// founder hands its role over before asking.
QCoro::Task<void> GrupServisi::ayril(QString kumeId) {
  IslemBekci ben(this);
  auto kilitBekle = siraBekle(kumeId);
  auto kilit = co_await kilitBekle;
  if (!ben)
    co_return;
  auto satirOku = b_.db->iletisim().grupGetir(kumeId);
  const std::optional<Grup> satir = co_await satirOku;
  // A closed or left group: nothing (its archive goes only through arsivSil).
  if (!ben || !satir || satir->durum == u"kapali" || satir->durum == u"cikarildi")
    co_return;
  const QString kendi = kendiId();
  const auto tutulan = ImzaliGrupDurumu::coz(satir->imzaliDurum.toUtf8());
  const auto benim = tutulan ? tutulan->d.uye(kendi) : std::nullopt;
  // Not being listed in the held state means that no version has taken this device in yet.
  if (!tutulan || !benim) {
    // Joining still pending: nothing goes; the conversation of an earlier membership stays.
    auto var = kayitlariVar(kumeId);
    const bool eskiVar = co_await var;
    if (!ben)
      co_return;
    if (!eskiVar) {
      auto sil = siradaArsivSil(kumeId);
      co_await sil;
      co_return;
    }
    IletisimSorgulari::IletisimSorgusu s;
    s.kumeId = kumeId;
    s.yon = QStringLiteral("gelen");
    // Both the unanswered and the accepted invitations are turned to `reddedildi`, so
    // bekleyenleriYenidenGonder finds no acceptance to repeat.
    s.durumlar = QStringList{QStringLiteral("bekliyor"), QStringLiteral("indirildi")};
    s.grupDahil = true;
    auto oku = b_.db->iletisim().iletisimSorgu(s);
    QStringList idler;
    for (const IletisimKaydi &k : co_await oku)
      if (k.tur == u"grup_davet")
        idler << k.id;
    if (!ben)
      co_return;
    if (!idler.isEmpty()) {
      IletisimKayitlariCompanion c;
      c.durum = QStringLiteral("reddedildi");
      auto yaz = b_.db->iletisim().iletisimGuncelle(idler, c);
      co_await yaz;
    }
  } else {
    std::vector<GrupUyesiDurum> digerleri;
    for (const GrupUyesiDurum &u : tutulan->d.uyeler)
      if (u.c != kendi)
        digerleri.push_back(u);
    // Nobody is left who could sign a removal, so the group is deleted here at once.
    if (digerleri.empty()) {
      auto sil = siradaArsivSil(kumeId);
      co_await sil;
      co_return;
    }
    // The state whose admins are asked. After a hand-over it must be the new one: the successor
    // may be a plain member in the old state, and ayrilmaGonder would pass it over.
    GrupDurumu bildirilen = tutulan->d;
    if (benim->r == GrupUyesiDurum::kKurucu) {
      // The founder hands over first (v+1: the successor founder, itself an admin, so that
      // the version is valid everywhere), then asks that version's admins to remove it.
      const auto ardil = GrupKurali::yeniKurucu(tutulan->d, kendi);
      std::vector<GrupUyesiDurum> uyeler = tutulan->d.uyeler;
      // If yeniKurucu picks B, version 4 with founder A and member B becomes version 5 with
      // founder B and admin A. Both roles change in one version, so none exists with two founders
      // or without one.
      for (GrupUyesiDurum &u : uyeler) {
        if (ardil && u.c == *ardil)
          u.r = GrupUyesiDurum::kKurucu;
        else if (u.c == kendi)
          u.r = GrupUyesiDurum::kYonetici;
      }
      const auto sonraki = tutulan->d.yeniSurum(kendi, {.uyeler = std::move(uyeler)});
      if (!sonraki)
        co_return;
      auto yay = siradaYeniDurumYay(*sonraki, {});
      const auto yayilan = co_await yay;
      if (!ben)
        co_return;
      if (!yayilan) // nothing signed (no key): stay, rather than leave the group without a founder
        co_return;
      bildirilen = yayilan->d;
    }
    auto git = ayrilmaGonder(bildirilen);
    co_await git;
    if (!ben)
      co_return;
  }
  // Read again because the hand-over may have stored a newer version. A copy of the first `satir`
  // would put the old signed state back.
  auto tekrar = b_.db->iletisim().grupGetir(kumeId);
  const std::optional<Grup> son = co_await tekrar;
  if (!ben || !son)
    co_return;
  GruplarCompanion g = grupSatiriKopya(*son);
  // The kept signed state still lists this device, and that is what makes
  // bekleyenleriYenidenGonder repeat the leave request.
  g.durum = QStringLiteral("cikarildi");
  g.guncelleme = saat().simdi();
  auto yaz = b_.db->iletisim().grupKaydet(g);
  co_await yaz;
  if (ben)
    degisti();
}

// ---- Members, roles, name, closing ----

QCoro::Task<GrupServisi::Hata> GrupServisi::cikar(QString kumeId, QString cihazId) {
  // Removes a member by publishing a version without it.
  IslemBekci ben(this);
  auto kilitBekle = siraBekle(kumeId);
  auto kilit = co_await kilitBekle;
  if (!ben)
    co_return QStringLiteral("yetki");
  auto baglamOku = yoneticiBaglam(kumeId);
  const auto b = co_await baglamOku;
  if (!ben || !b)
    co_return QStringLiteral("yetki");
  const auto hedef = b->durum.uye(cihazId);
  if (!hedef)
    co_return QStringLiteral("uye_yok");
  // The founder cannot be removed, and this device goes through ayril, which also handles the
  // hand-over.
  if (hedef->r == GrupUyesiDurum::kKurucu || cihazId == kendiId())
    co_return QStringLiteral("yetki");
  // Admins may remove plain members, but an admin can be removed by the founder alone.
  if (hedef->yoneticiMi() && b->ben.r != GrupUyesiDurum::kKurucu)
    co_return QStringLiteral("yetki");
  std::vector<GrupUyesiDurum> uyeler;
  for (const GrupUyesiDurum &u : b->durum.uyeler)
    if (u.c != cihazId)
      uyeler.push_back(u);
  // The removed device is passed along separately because the new member list no longer names it.
  auto yay = siradaDegisiklikYay(b->durum, {.uyeler = std::move(uyeler)}, {cihazId});
  co_return co_await yay;
}

// Gives or, with `yap` false, takes away the admin role; reserved to the founder.
QCoro::Task<GrupServisi::Hata> GrupServisi::yoneticiYap(QString kumeId, QString cihazId, bool yap) {
  IslemBekci ben(this);
  auto kilitBekle = siraBekle(kumeId);
  auto kilit = co_await kilitBekle;
  if (!ben)
    co_return QStringLiteral("yetki");
  auto baglamOku = yoneticiBaglam(kumeId);
  const auto b = co_await baglamOku;
  if (!ben || !b || b->ben.r != GrupUyesiDurum::kKurucu)
    co_return QStringLiteral("yetki");
  const auto hedef = b->durum.uye(cihazId);
  // The founder's entry is refused here, so this method cannot leave the group without one; that
  // role moves through kurucuDevret or ayril.
  if (!hedef || hedef->r == GrupUyesiDurum::kKurucu)
    co_return QStringLiteral("uye_yok");
  std::vector<GrupUyesiDurum> uyeler = b->durum.uyeler;
  for (GrupUyesiDurum &u : uyeler)
    if (u.c == cihazId)
      u.r = yap ? GrupUyesiDurum::kYonetici : GrupUyesiDurum::kUye;
  auto yay = siradaDegisiklikYay(b->durum, {.uyeler = std::move(uyeler)});
  co_return co_await yay;
}

// Hands the founder role to another member, whatever its present role, and keeps this device as an
// admin.
QCoro::Task<GrupServisi::Hata> GrupServisi::kurucuDevret(QString kumeId, QString cihazId) {
  IslemBekci ben(this);
  auto kilitBekle = siraBekle(kumeId);
  auto kilit = co_await kilitBekle;
  if (!ben)
    co_return QStringLiteral("yetki");
  auto baglamOku = yoneticiBaglam(kumeId);
  const auto b = co_await baglamOku;
  // Handing over to oneself is refused: the loop below would change no role.
  if (!ben || !b || b->ben.r != GrupUyesiDurum::kKurucu || cihazId == kendiId())
    co_return QStringLiteral("yetki");
  if (!b->durum.uye(cihazId))
    co_return QStringLiteral("uye_yok");
  std::vector<GrupUyesiDurum> uyeler = b->durum.uyeler;
  // Both entries change in the same version: founder A and member B become admin A and founder B.
  // Published one by one, there would be a version with two founders or with none.
  for (GrupUyesiDurum &u : uyeler) {
    if (u.c == cihazId)
      u.r = GrupUyesiDurum::kKurucu;
    else if (u.c == kendiId())
      u.r = GrupUyesiDurum::kYonetici;
  }
  auto yay = siradaDegisiklikYay(b->durum, {.uyeler = std::move(uyeler)});
  co_return co_await yay;
}

// Sets the group's name and symbol. Any admin may do it, unlike the role changes.
QCoro::Task<GrupServisi::Hata> GrupServisi::adDegistir(QString kumeId, QString ad, QString simge) {
  IslemBekci ben(this);
  auto kilitBekle = siraBekle(kumeId);
  auto kilit = co_await kilitBekle;
  if (!ben)
    co_return QStringLiteral("yetki");
  auto baglamOku = yoneticiBaglam(kumeId);
  const auto b = co_await baglamOku;
  if (!ben || !b)
    co_return QStringLiteral("yetki");
  // Checked after the rights, so a caller without them gets `yetki` even for a bad name.
  const auto temiz = adDenetle(ad);
  if (!temiz)
    co_return QStringLiteral("ad");
  // An empty `simge` sets the default symbol; it does not keep the present one.
  const auto sonraki = b->durum.yeniSurum(
      kendiId(), {.ad = *temiz, .simge = simge.isEmpty() ? GrupDurumu::kVarsayilanSimge : simge});
  if (!sonraki)
    co_return QStringLiteral("yetki");
  auto yay = siradaYeniDurumYay(*sonraki, {});
  co_await yay;
  co_return std::nullopt;
}

// Closes the group for everyone by publishing a version with the status `kapali`. Nothing is
// deleted here: the records stay until arsivSil.
QCoro::Task<GrupServisi::Hata> GrupServisi::grupSil(QString kumeId) {
  IslemBekci ben(this);
  auto kilitBekle = siraBekle(kumeId);
  auto kilit = co_await kilitBekle;
  if (!ben)
    co_return QStringLiteral("yetki");
  auto baglamOku = yoneticiBaglam(kumeId);
  const auto b = co_await baglamOku;
  if (!ben || !b || b->ben.r != GrupUyesiDurum::kKurucu)
    co_return QStringLiteral("yetki");
  auto yay = siradaDegisiklikYay(b->durum, {.durum = QStringLiteral("kapali")});
  co_return co_await yay;
}

// ---- The archive ----

QCoro::Task<void> GrupServisi::arsivSil(QString kumeId) {
  // Enters the group's queue and leaves the work to siradaArsivSil, which other operations call
  // from inside the queue.
  IslemBekci ben(this);
  auto kilitBekle = siraBekle(kumeId);
  auto kilit = co_await kilitBekle;
  if (!ben)
    co_return;
  auto sil = siradaArsivSil(kumeId);
  co_await sil;
}

// Deletes the group's records, its row and its key, then tells the listeners. The caller must
// already hold the group's queue; it is not taken here because ayril and davetYanitla call this
// while holding it.
QCoro::Task<void> GrupServisi::siradaArsivSil(QString kumeId) {
  IslemBekci ben(this);
  IletisimSorgulari::IletisimSorgusu s;
  s.kumeId = kumeId;
  s.grupDahil = true;
  auto oku = b_.db->iletisim().iletisimSorgu(s);
  QStringList idler;
  // The peers are collected before the delete, as they can no longer be read from the records
  // afterwards. The set gives one notification for each peer.
  QSet<QString> esler;
  for (const IletisimKaydi &k : co_await oku) {
    idler << k.id;
    esler.insert(k.esCihazId);
  }
  if (!ben)
    co_return;
  if (!idler.isEmpty()) {
    auto silKayit = b_.db->iletisim().iletisimSilKalici(idler);
    co_await silKayit;
  }
  auto silGrup = b_.db->iletisim().grupSil(kumeId);
  co_await silGrup;
  if (!ben)
    co_return;
  // Removed from memory and from the secret store: a leftover in either would make anahtarYenile
  // believe that a key still exists if the group is restored.
  anahtarlar_.remove(kumeId);
  if (b_.gizli) {
    auto silAnahtar = b_.gizli->sil(anahtarKey(kumeId));
    co_await silAnahtar;
    if (!ben)
      co_return;
  }
  if (b_.iletisim) {
    // The group's own conversation and those of its peers may both have shown the deleted records.
    b_.iletisim->degisti(kumeId);
    for (const QString &e : std::as_const(esler))
      b_.iletisim->degisti(e);
  }
  degisti();
}

// ---- Sending to the group ----

QCoro::Task<bool> GrupServisi::yazabilir(QString kumeId) {
  // Whether this device may write to the group. Both tests are needed: the row tells whether the
  // group was left or closed here, the signed state whether this device is a member.
  auto oku = b_.db->iletisim().grupGetir(kumeId);
  const std::optional<Grup> g = co_await oku;
  if (!g || g->durum != u"aktif")
    co_return false;
  const auto i = ImzaliGrupDurumu::coz(g->imzaliDurum.toUtf8());
  co_return i && i->d.uye(kendiId()).has_value();
}

// Sends files to every recipient of the group and returns how many recipients got something, not
// how many files: 2 files to 3 recipients give at most 3.
QCoro::Task<int> GrupServisi::gonder(QString kumeId, QStringList dosyalar) {
  IslemBekci ben(this);
  if (dosyalar.isEmpty() || !b_.iletisim)
    co_return 0;
  auto yaz = yazabilir(kumeId);
  if (!co_await yaz || !ben)
    co_return 0;
  auto al = alicilar(kumeId);
  const QStringList kime = co_await al;
  if (!ben || kime.isEmpty())
    co_return 0;
  // Each file's preview once, for every recipient.
  IletisimServisi::GonderimSecenekleri secenek;
  secenek.kumeId = kumeId;
  // One id for the whole call, shared by the copies for all recipients. yeniMikro makes it differ
  // from the id of the next call.
  secenek.grupIdOrtak = iletisim::grupKimligi(kendiId(), yeniMikro());
  secenek.kullaniciEylemi = true;
  for (const QString &f : std::as_const(dosyalar)) {
    const QFileInfo fi(f);
    // A path that is not a regular file gets no preview, and one listed twice is handled once. The
    // map's key is the absolute path.
    if (!fi.isFile() || secenek.onizlemeler.contains(fi.absoluteFilePath()))
      continue;
    // If the file is a known item, its stored thumbnail path is offered to onizlemeUret; otherwise
    // an empty path goes.
    auto ogeOku = b_.db->ogeler().yerelOgeYoldan(fi.absoluteFilePath());
    const std::optional<Oge> oge = co_await ogeOku;
    if (!ben)
      co_return 0;
    const QString tur = DosyaTurleri::turBul(fi.fileName()).value_or(QStringLiteral("diger"));
    auto uret = IletisimServisi::onizlemeUret(fi.absoluteFilePath(), oge ? oge->thumbnailYolu : QString(), tur);
    const QString onizleme = co_await uret;
    if (!ben)
      co_return 0;
    secenek.onizlemeler.insert(fi.absoluteFilePath(), onizleme);
  }
  int n = 0;
  for (const QString &c : kime) {
    // Either may go away during a wait. The count so far is returned, since those sends have
    // already happened.
    if (!ben || !b_.iletisim)
      co_return n;
    auto git = b_.iletisim->gonder(c, dosyalar, secenek);
    if (co_await git > 0)
      ++n;
  }
  co_return n;
}

// Sends an expression the way gonder sends files: the same right to write, one id shared by all
// recipients, and the number of recipients reached as the result.
QCoro::Task<int> GrupServisi::ifadeGonder(QString kumeId, QString ifadeKodu, QString emojiler) {
  IslemBekci ben(this);
  if (!b_.iletisim)
    co_return 0;
  auto yaz = yazabilir(kumeId);
  if (!co_await yaz || !ben)
    co_return 0;
  auto al = alicilar(kumeId);
  const QStringList kime = co_await al;
  if (!ben || kime.isEmpty())
    co_return 0;
  IletisimServisi::IfadeSecenekleri s;
  s.ifadeKodu = ifadeKodu;
  s.emojiler = emojiler;
  s.kumeId = kumeId;
  s.grupIdOrtak = iletisim::grupKimligi(kendiId(), yeniMikro());
  int n = 0;
  for (const QString &c : kime) {
    if (!ben || !b_.iletisim)
      co_return n;
    auto git = b_.iletisim->ifadeGonder(c, s);
    if (co_await git)
      ++n;
  }
  co_return n;
}

// ---- What is sent again ----

QCoro::Task<void> GrupServisi::bekleyenleriYenidenGonder(QString yalniz) {
  // Repeats what an admin may not have received: leave requests of groups left here and
  // acceptances of groups still being joined. With `yalniz` set, as when that device comes online,
  // only it is addressed.
  IslemBekci ben(this);
  if (!b_.sinyal || !b_.sinyal->bagliMi())
    co_return;
  auto oku = b_.db->iletisim().tumGruplar();
  const std::vector<Grup> gruplar = co_await oku;
  const QString kendi = kendiId();
  // Wall-clock time, because it is compared with the stored `guncelleme` of the records.
  const qint64 simdi = saat().simdiMs();
  for (const Grup &g : gruplar) {
    if (!ben)
      co_return;
    const auto i = ImzaliGrupDurumu::coz(g.imzaliDurum.toUtf8());
    if (!i)
      continue;
    // As long as the held state lists this device the removal has not arrived, so the request is
    // repeated. Once it is no longer listed, nothing more goes.
    if (g.durum == u"cikarildi" && i->d.uye(kendi)) {
      // The held version first (a leaving founder's hand-over), then the request.
      if (yalniz.isEmpty() || i->d.uye(yalniz)) {
        // For `yalniz` B in a group of A, B and C the two lists are [B] and [A, C]; without
        // `yalniz` both are empty.
        auto durum = yay(*i, yalniz.isEmpty() ? QStringList{} : QStringList{yalniz},
                         yalniz.isEmpty() ? QStringList{} : [&] {
                           QStringList l;
                           for (const GrupUyesiDurum &u : i->d.uyeler)
                             if (u.c != yalniz)
                               l << u.c;
                           return l;
                         }());
        co_await durum;
        if (!ben)
          co_return;
      }
      auto git = ayrilmaGonder(i->d, yalniz);
      co_await git;
      // A left group has no acceptance to repeat, so the part below is skipped.
      continue;
    }
    if (g.durum != u"bekliyor")
      continue;
    IletisimSorgulari::IletisimSorgusu s;
    s.kumeId = g.kumeId;
    s.yon = QStringLiteral("gelen");
    // davetYanitla gives accepted invitations this status; those the user has not answered are
    // still `bekliyor` and are not picked up.
    s.durumlar = QStringList{QStringLiteral("indirildi")};
    s.grupDahil = true;
    auto kayitOku = b_.db->iletisim().iletisimSorgu(s);
    const std::vector<IletisimKaydi> kayitlar = co_await kayitOku;
    for (const IletisimKaydi &k : kayitlar) {
      if (!ben)
        co_return;
      // The age runs from the record's last change. At exactly kYanitTekrarMs the acceptance still
      // goes; beyond that it is no longer repeated.
      if (k.tur != u"grup_davet" || simdi - k.guncelleme.toMSecsSinceEpoch() > kYanitTekrarMs)
        continue;
      QString hedef = k.esCihazId;
      if (!yalniz.isEmpty()) {
        // When one device is addressed it need not be the inviter: any admin of the held state can
        // take the acceptance, a plain member cannot. Without `yalniz` it goes to the inviter.
        const auto o = i->d.uye(yalniz);
        if (!o || !o->yoneticiMi())
          continue;
        hedef = yalniz;
      }
      auto git = yanitGonder(k, hedef);
      co_await git;
    }
  }
}

// The last step of the member, role and closing operations: derives the next version from `durum`
// and publishes it. The caller must hold the group's queue and have read `durum` inside it, or the
// new version could be built on an outdated one. `ek` names devices beyond the new member list.
QCoro::Task<GrupServisi::Hata> GrupServisi::siradaDegisiklikYay(GrupDurumu durum, GrupDurumu::Degisiklik degisiklik,
                                                               QStringList ek) {
  const auto sonraki = durum.yeniSurum(kendiId(), std::move(degisiklik));
  // No version can be derived from this change, which callers get as missing rights; an empty
  // result means success.
  if (!sonraki)
    co_return QStringLiteral("yetki");
  auto yay = siradaYeniDurumYay(*sonraki, std::move(ek));
  co_await yay;
  co_return std::nullopt;
}

} // namespace kavilo
