// Reactions (a code of the fixed set, or free emoji text) to a peer or inside a group,
// an admin's forwarding of them, and deleting records for oneself or for both sides.

#include "servisler/iletisim/iletisim_servisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "servisler/iletisim/engel_servisi.h"
#include "servisler/iletisim/iletisim_yollari.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QJsonArray>
#include <QPointer>

namespace kavilo {

namespace {

void _ifadeYaz(const QString &metin) { qInfo().noquote() << QStringLiteral("Iletisim: ") + metin; }

using IfadeBekcisi = QPointer<IletisimServisi>;

// Counted in UTF-16 units: an emoji outside the basic plane takes two, so at most 32 of those fit.
constexpr int kEmojiSiniri = 64;
// Upper bound on the forwarding targets taken from one incoming message.
constexpr int kAktarSiniri = 24;

// One of "if_01" … "if_24".
bool ifadeKoduMu(const QString &k) {
  // The length test comes first because the digit tests index positions 3 and 4. The range below
  // then rejects codes of the right shape but outside the set: "if_07" gives 7 and passes, "if_00"
  // and "if_25" do not.
  if (k.size() != 5 || !k.startsWith(u"if_") || !k[3].isDigit() || !k[4].isDigit())
    return false;
  const int n = k.mid(3).toInt();
  return n >= 1 && n <= 24;
}

// At most 64 UTF-16 units, no ASCII letter or digit.
bool emojiMetniMi(const QString &e) {
  if (e.isEmpty() || e.size() > kEmojiSiniri)
    return false;
  // Checking unit by unit is enough: the halves of a surrogate pair lie far above the ASCII
  // ranges, so an emoji is never mistaken for a letter or digit.
  for (QChar c : e) {
    const char16_t u = c.unicode();
    if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
      return false;
  }
  return true;
}

} // namespace

// ---- Sending ----

QCoro::Task<bool> IletisimServisi::ifadeGonder(QString cihazId, IfadeSecenekleri s) {
  if (!basladi_ || cihazId.isEmpty())
    co_return false;
  // A code takes precedence: when both fields are filled, `emojiler` is ignored.
  const bool kod = !s.ifadeKodu.isEmpty();
  const QString icerik = kod ? s.ifadeKodu : s.emojiler;
  // Content every receiver would drop is refused here, so it never waits for ever.
  if (kod ? !ifadeKoduMu(icerik) : !emojiMetniMi(icerik))
    co_return false;
  IfadeBekcisi ben(this);
  const QString kendi = b_.sinyal ? b_.sinyal->kendiCihazId() : QString();
  // A caller sending one reaction to several peers passes the same `grupIdOrtak` each time, which
  // ties the records together. The record id adds the recipient, so each peer still gets its own
  // row.
  const QString ortak = s.grupIdOrtak ? *s.grupIdOrtak : iletisim::grupKimligi(kendi, yeniMikro());
  const QString id = iletisim::kayitOnEki(ortak, cihazId, !s.kumeId.isEmpty()) + QStringLiteral("_0");
  const QDateTime simdi = saat().simdi();
  const QString tur = kod ? QStringLiteral("ifade") : QStringLiteral("emoji");
  auto c = IletisimKayitlariCompanion::insert(id, cihazId, QStringLiteral("giden"), ortak, tur,
                                              QStringLiteral("gonderiliyor"), simdi, simdi);
  c.icerik = icerik;
  c.kumeId = s.kumeId;
  auto ekle = b_.db->iletisim().iletisimYoksaEkle({c});
  const IletisimSorgulari::YoksaEkleSonucu r = co_await ekle;
  // The row is stored before anything is sent. If the id already exists, nothing new is written
  // and no message goes out.
  if (!ben || r.yeniler.isEmpty())
    co_return false;
  degisti(cihazId);
  QJsonObject m{{QStringLiteral("asama"), QStringLiteral("iletisim_ifade")},
                {QStringLiteral("id"), id},
                {QStringLiteral("grupId"), ortak},
                {QStringLiteral("tur"), tur},
                {QStringLiteral("icerik"), icerik},
                {QStringLiteral("zaman"), simdi.toMSecsSinceEpoch()},
                {QStringLiteral("kimlik"), benimKimlik().json()}};
  if (!s.kumeId.isEmpty()) {
    m.insert(QStringLiteral("kumeId"), s.kumeId);
    // In a group, the members this peer is to pass the reaction on to travel in `aktar`.
    // ifadeGeldi on the receiving side reads that list and starts ifadeAktar with it.
    auto hedefler = grup_->aktarHedefleri(s.kumeId, cihazId);
    const QStringList aktar = co_await hedefler;
    if (!ben)
      co_return true;
    if (!aktar.isEmpty())
      m.insert(QStringLiteral("aktar"), QJsonArray::fromStringList(aktar));
  }
  _ifadeYaz(QStringLiteral("[iletisim_ifade] %1: %2 gönderildi.").arg(cihazId, tur));
  // Without a signalling connection the result is still true: the record exists and remains in
  // `gonderiliyor`.
  if (b_.sinyal) {
    auto g = mesajGonder(cihazId, m, true);
    co_await g;
  }
  co_return true;
}

// ---- Receiving ----

QCoro::Task<void> IletisimServisi::ifadeGeldi(QString gonderen, QJsonObject veri, std::optional<Cihaz> satir) {
  // Handles both a peer's own reaction and one an admin passes on for another member. Membership,
  // authorship and content are checked before anything is stored; a message that fails is dropped
  // without an acknowledgement. Storing comes next, then the notification, and last the
  // acknowledgement and forwarding, which apply only to the sender's own reactions.
  IfadeBekcisi ben(this);
  const std::optional<QString> id = iletisim::idOku(veri.value(QStringLiteral("id")));
  if (!id)
    co_return;
  const QJsonValue kumeDegeri = veri.value(QStringLiteral("kumeId"));
  QString kumeId;
  if (!kumeDegeri.isUndefined() && !kumeDegeri.isNull()) {
    const std::optional<QString> k = iletisim::idOku(kumeDegeri);
    // A missing, null or empty `kumeId` means a one-to-one reaction. Text that is not a valid id
    // drops the message, since treating it as absent would put a group reaction into the private
    // conversation.
    if (!k && !kumeDegeri.toString().isEmpty())
      co_return;
    kumeId = k.value_or(QString());
  }
  if (!kumeId.isEmpty()) {
    auto uye = grup_->uyeMi(kumeId, gonderen);
    const bool uyeMi = co_await uye;
    if (!ben || !uyeMi)
      co_return;
  }
  const QString asil = veri.value(QStringLiteral("asil")).toString();
  QString yazar = gonderen;
  // `asil` names the original author. When it is empty or equals the sender, the message counts as
  // the sender's own.
  const bool aktarilmis = !asil.isEmpty() && asil != gonderen;
  if (aktarilmis) {
    const QString kendi = b_.sinyal ? b_.sinyal->kendiCihazId() : QString();
    // Forwarding exists only inside a group, and this device's own reaction coming back through an
    // admin must not be stored as an incoming one.
    if (kumeId.isEmpty() || asil == kendi)
      co_return;
    // Only a group admin may deliver a reaction in another member's name, and that author must be
    // a member too.
    auto yonetici = grup_->yoneticiMi(kumeId, gonderen);
    const bool yoneticiMi = co_await yonetici;
    if (!ben || !yoneticiMi)
      co_return;
    auto uye = grup_->uyeMi(kumeId, asil);
    const bool asilUye = co_await uye;
    if (!ben || !asilUye)
      co_return;
    // The author is checked for blocking by its device id and by every account it is
    // known under: its device row's, its member entry's and its source row's.
    auto asilOku = b_.db->cihazlar().cihazGetir(asil);
    const std::optional<Cihaz> asilSatir = co_await asilOku;
    if (!ben || engelliMi(asil, asilSatir))
      co_return;
    if (b_.engel) {
      auto uyelerOku = b_.db->iletisim().grupUyeleriGetir(kumeId);
      const std::vector<GrupUyesi> uyeler = co_await uyelerOku;
      if (!ben)
        co_return;
      for (const GrupUyesi &u : uyeler)
        if (u.cihazId == asil && b_.engel->engelliMi(u.kullaniciId))
          co_return;
      auto kaynakOku = b_.db->klasorler().kaynakCihazGetir(asil);
      const std::optional<KaynakCihaz> kaynak = co_await kaynakOku;
      if (!ben || (kaynak && b_.engel->engelliMi(kaynak->kullaniciId)))
        co_return;
    }
    yazar = asil;
  }
  // Any type other than "ifade" is treated as emoji, and the content must then fit that type.
  // Example: "if_03" sent without a type is dropped, because emojiMetniMi rejects its letters.
  const QString tur =
      veri.value(QStringLiteral("tur")).toString() == u"ifade" ? QStringLiteral("ifade") : QStringLiteral("emoji");
  const QJsonValue icerikDegeri = veri.value(QStringLiteral("icerik"));
  const QString icerik = icerikDegeri.isString() ? icerikDegeri.toString() : QString();
  if (tur == u"ifade" ? !ifadeKoduMu(icerik) : !emojiMetniMi(icerik))
    co_return;
  // The identity in the message describes the device that sent it. For a forwarded reaction that
  // is the admin and not the author, so it is not read.
  if (!aktarilmis)
    if (const std::optional<iletisim::Kimlik> k = iletisim::kimlikOku(veri.value(QStringLiteral("kimlik")))) {
      auto kaydet = kimlikKaydet(gonderen, *k, esliMi(satir));
      co_await kaydet;
      if (!ben)
        co_return;
    }
  const qint64 simdiMs = saat().simdiMs();
  const QDateTime zaman =
      QDateTime::fromMSecsSinceEpoch(iletisim::zamanOku(veri.value(QStringLiteral("zaman")), simdiMs));
  // Without a usable group id the record forms a group of its own, under its own id.
  QString grupId = iletisim::kisaMetinOku(veri.value(QStringLiteral("grupId")));
  if (grupId.isEmpty())
    grupId = *id;
  // Stored under the author and not the delivering admin, so a forwarded reaction belongs to the
  // member who made it. It starts as `indirildi` because its whole content came with the message.
  auto c =
      IletisimKayitlariCompanion::insert(*id, yazar, QStringLiteral("gelen"), grupId, tur, QStringLiteral("indirildi"),
                                         zaman, QDateTime::fromMSecsSinceEpoch(simdiMs));
  c.icerik = icerik;
  c.kumeId = kumeId;
  auto ekle = b_.db->iletisim().iletisimYoksaEkle({c});
  const IletisimSorgulari::YoksaEkleSonucu r = co_await ekle;
  if (!ben)
    co_return;
  // A repeated message finds its id already present: it raises no change and no second
  // notification, but still reaches the acknowledgement below.
  if (!r.yeniler.isEmpty()) {
    degisti(gonderen);
    if (yazar != gonderen)
      degisti(yazar);
    if (bildirimGoster) {
      QString baslik;
      if (kumeId.isEmpty()) {
        auto b = bildirimKimligi(gonderen);
        baslik = co_await b;
      } else {
        auto b = grup_->bildirimBasligi(kumeId, yazar);
        baslik = co_await b;
      }
      if (!ben)
        co_return;
      // The hook is tested again because it may have been cleared while the title was awaited. A
      // code is shown through its translation, so "if_07" looks up "iletisim_if_07"; emoji text is
      // shown as it is.
      if (bildirimGoster)
        bildirimGoster(gonderen, baslik, tur == u"ifade" ? AppL10n::t(QStringLiteral("iletisim_") + icerik) : icerik,
                       kumeId);
    }
  }
  // A forwarded copy is neither acknowledged nor passed on, which limits forwarding to a single
  // hop.
  if (aktarilmis)
    co_return;
  // Acknowledged when it is the sender's own (also a repeat), unless another peer's
  // record holds the id.
  if (r.eslesenler.contains(*id)) {
    auto g = mesajGonder(gonderen,
                         QJsonObject{{QStringLiteral("asama"), QStringLiteral("iletisim_alindi")},
                                     {QStringLiteral("ids"), QJsonArray{*id}}},
                         false);
    co_await g;
    if (!ben)
      co_return;
  }
  const QJsonValue aktar = veri.value(QStringLiteral("aktar"));
  if (aktar.isArray() && !kumeId.isEmpty()) {
    QStringList hedefler;
    for (const QJsonValue &v : aktar.toArray()) {
      if (hedefler.size() >= kAktarSiniri)
        break;
      // An entry that is not a string is turned into number text instead of being skipped, so it
      // also counts towards the limit. ifadeAktar later passes over targets that are not paired
      // members.
      hedefler << (v.isString() ? v.toString() : QString::number(v.toDouble(), 'g', 17));
    }
    // Runs in the background so that handling this message does not wait for every target. It does
    // not depend on the row being new, so a repeat from the sender is forwarded again.
    arkaPlandaBaslat(ifadeAktar(gonderen, kumeId, veri, hedefler), QStringLiteral("Iletisim"));
  }
}

// Passes a member's reaction on to the listed targets, one after another. A target that is
// unpaired, blocked or outside the group is skipped without stopping the rest.
QCoro::Task<void> IletisimServisi::ifadeAktar(QString gonderen, QString kumeId, QJsonObject veri,
                                              QStringList hedefler) {
  const QString grupId = iletisim::kisaMetinOku(veri.value(QStringLiteral("grupId")));
  // The forwarded ids are built from the group id, so a message without one cannot be passed on;
  // the fallback to the record id used in ifadeGeldi does not apply here.
  if (grupId.isEmpty())
    co_return;
  IfadeBekcisi ben(this);
  const QString kendi = b_.sinyal ? b_.sinyal->kendiCihazId() : QString();
  for (const QString &h : std::as_const(hedefler)) {
    if (h.isEmpty() || h == kendi || h == gonderen)
      continue;
    auto oku = b_.db->cihazlar().cihazGetir(h);
    const std::optional<Cihaz> satir = co_await oku;
    if (!ben)
      co_return;
    if (!esliMi(satir) || engelliMi(h, satir))
      continue;
    auto uye = grup_->uyeMi(kumeId, h);
    const bool uyeMi = co_await uye;
    if (!ben)
      co_return;
    if (!uyeMi)
      continue;
    // The id is the same on every attempt, so a repeat can be recognised by the receiver: group
    // "g1" and short id "ab" give "g1_ab_0". `asil` marks the message as forwarded, and it carries
    // neither `aktar` nor `kimlik`. Type and content are copied unchanged, having passed the
    // checks in ifadeGeldi.
    QJsonObject m{{QStringLiteral("asama"), QStringLiteral("iletisim_ifade")},
                  {QStringLiteral("id"), grupId + u'_' + iletisim::kisaKimlik(h) + QStringLiteral("_0")},
                  {QStringLiteral("grupId"), grupId},
                  {QStringLiteral("kumeId"), kumeId},
                  {QStringLiteral("asil"), gonderen},
                  {QStringLiteral("tur"), veri.value(QStringLiteral("tur"))},
                  {QStringLiteral("icerik"), veri.value(QStringLiteral("icerik"))},
                  {QStringLiteral("zaman"), veri.value(QStringLiteral("zaman"))}};
    auto g = mesajGonder(h, m, false);
    co_await g;
    if (!ben)
      co_return;
  }
}

// ---- Deleting ----

QCoro::Task<void> IletisimServisi::sil(QString cihazId, QStringList ids, bool herIkisi) {
  if (!basladi_ || ids.isEmpty())
    co_return;
  IfadeBekcisi ben(this);
  // The outgoing ones are read before the change, for the message to the peer.
  QStringList gidenler;
  if (herIkisi)
    for (const QString &id : std::as_const(ids)) {
      auto oku = b_.db->iletisim().iletisimKaydiGetir(id);
      const std::optional<IletisimKaydi> k = co_await oku;
      if (!ben)
        co_return;
      // The peer is asked to delete only what was sent to it from here. Incoming records in `ids`
      // are deleted on this side alone, which matches karsiSildi accepting deletions only for
      // records the requester sent.
      if (k && k->yon == u"giden" && k->esCihazId == cihazId)
        gidenler << id;
    }
  // Marked locally before the peer is told, so the deletion here does not depend on the peer being
  // reachable.
  auto isaretle = silindiIsaretle(ids);
  co_await isaretle;
  if (!ben)
    co_return;
  degisti(cihazId);
  _ifadeYaz(QStringLiteral("[sil] %1: %2 kayıt (%3 karşıda).").arg(cihazId).arg(ids.size()).arg(gidenler.size()));
  auto g = silMesajiGonder(cihazId, gidenler);
  co_await g;
}

// Rows are kept and only get the state `silindi`. The previous state is not checked, unlike in
// karsiSildi.
QCoro::Task<void> IletisimServisi::silindiIsaretle(QStringList ids) {
  IletisimKayitlariCompanion c;
  c.durum = QStringLiteral("silindi");
  auto guncelle = b_.db->iletisim().iletisimGuncelle(std::move(ids), c);
  co_await guncelle;
}

// The ids may be spread over several messages, which are sent in order; sending stops if the
// service goes away in between.
QCoro::Task<void> IletisimServisi::silMesajiGonder(QString es, QStringList ids) {
  IfadeBekcisi ben(this);
  std::vector<QJsonObject> mesajlar = iletisim::idMesajlari(QStringLiteral("iletisim_sil"), ids);
  for (QJsonObject &m : mesajlar) {
    auto g = mesajGonder(es, std::move(m), false);
    co_await g;
    if (!ben)
      co_return;
  }
}

QCoro::Task<void> IletisimServisi::silGrup(std::vector<IletisimKaydi> kayitlar, bool herIkisi) {
  if (!basladi_ || kayitlar.empty())
    co_return;
  IfadeBekcisi ben(this);
  QStringList ids;
  QStringList esler;
  // Collects the outgoing ids per peer, while `esler` keeps the order in which peers first appear,
  // since a QHash has none. Example: records a to P, b to Q and c to P give `esler` P, Q and the
  // lists P: a, c and Q: b.
  QHash<QString, QStringList> esIdleri;
  for (const IletisimKaydi &k : kayitlar) {
    ids << k.id;
    if (herIkisi && k.yon == u"giden") {
      if (!esIdleri.contains(k.esCihazId))
        esler << k.esCihazId;
      esIdleri[k.esCihazId] << k.id;
    }
  }
  auto isaretle = silindiIsaretle(ids);
  co_await isaretle;
  if (!ben)
    co_return;
  for (const QString &es : std::as_const(esler)) {
    auto g = silMesajiGonder(es, esIdleri.value(es));
    co_await g;
    if (!ben)
      co_return;
  }
  // One step of the counter covers the whole deletion, whatever the number of peers. It comes
  // after the messages, so observers hear of the change only once those have been handed over.
  degisimSayaci_.ayarla(degisimSayaci_.deger() + 1);
}

// Applies a peer's request to delete what it sent. Matching on peer and direction keeps it from
// touching outgoing records or those of others, including reactions it only forwarded, which are
// stored under their author.
QCoro::Task<void> IletisimServisi::karsiSildi(QString gonderen, QStringList ids) {
  if (ids.isEmpty())
    co_return;
  IfadeBekcisi ben(this);
  // Only what the sender itself sent: its records here are incoming.
  IletisimSorgulari::DurumDegisimi d;
  d.idler = ids;
  d.durum = QStringLiteral("silindi");
  // `silindi` is left out of the list, so a repeated request changes no row and raises no change.
  d.eskiDurumlar =
      QStringList{QStringLiteral("bekliyor"),   QStringLiteral("indiriliyor"),  QStringLiteral("indirildi"),
                  QStringLiteral("reddedildi"), QStringLiteral("suresi_doldu"), QStringLiteral("hata"),
                  QStringLiteral("kapatildi")};
  d.esCihazId = gonderen;
  d.yon = QStringLiteral("gelen");
  auto degistir = b_.db->iletisim().iletisimDurumDegistir(d);
  const QStringList degisen = co_await degistir;
  if (!ben || degisen.isEmpty())
    co_return;
  _ifadeYaz(QStringLiteral("[iletisim_sil] %1: %2 kayıt silindi.").arg(gonderen).arg(degisen.size()));
  degisti(gonderen);
}

} // namespace kavilo
