// Pairing requests between people who found each other on the signalling server, kept
// as records of the conversation with the other device: an incoming request ("eslesme_
// {server id}") is answered here, an outgoing one ("eslesme_giden_{target}") shows its
// outcome. These records raise the change counter without marking the conversation
// changed (they are never written to conversation files).
//
// An acceptance answers the server first: the record turns `indirildi` only once the
// answer went out, else it stays `bekliyor`. A request in the own-devices group from
// another account is kept in the friends group, so a stranger never becomes an own
// device. The password digest is never logged.

#include "servisler/iletisim/iletisim_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/saat.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/iletisim/engel_servisi.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QJsonDocument>
#include <QPointer>

namespace kavilo {

namespace {

void _eslesmeYaz(const QString &metin) { qInfo().noquote() << QStringLiteral("Iletisim: ") + metin; }

using EslesmeBekcisi = QPointer<IletisimServisi>;

// Anything unrecognised, the empty string included, falls to "kendim". For incoming requests that
// is the group eslesmeIstegiKaydet checks against the own account, so an unknown value from
// another account ends up as "arkadas" there.
QString _kategori(const QString &k) {
  if (k == u"aile" || k == u"ailem")
    return QStringLiteral("aile");
  if (k == u"arkadas" || k == u"arkadaslar")
    return QStringLiteral("arkadas");
  return QStringLiteral("kendim");
}

QString _json(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// The answer form of a request: without the password digest.
QJsonObject _yanitBicimi(const GelenEslesmeIstegi &i) {
  // Written over the stored content once a request is answered, which drops `sifreOzet` from the
  // record. `eslesmeId` has to stay, because eslesmeIstegiCoz rejects content without it.
  return {{QStringLiteral("eslesmeId"), i.eslesmeId},
          {QStringLiteral("kategori"), i.kategori},
          {QStringLiteral("kullaniciId"), i.gonderenKullaniciId},
          {QStringLiteral("handle"), i.gonderenHandle}};
}

} // namespace

// ---- Incoming ----

QCoro::Task<bool> IletisimServisi::eslesmeIstegiKaydet(GelenEslesmeIstegi istek, QString gorunenAd) {
  // The service can be destroyed while a coroutine is suspended. Each method here therefore holds
  // a QPointer to it and tests that after a co_await, before touching a member again.
  EslesmeBekcisi ben(this);
  auto hazir = dbHazirBekle();
  const bool basladi = co_await hazir;
  if (!ben || !basladi || istek.eslesmeId.isEmpty() || istek.gonderenCihazId.isEmpty())
    co_return false;
  QString kategori = _kategori(istek.kategori);
  const QString hesap = b_.ayarlar ? b_.ayarlar->kullaniciId() : QString();
  // "kendim" stands only when the own account is known and equals the sender's. With no account
  // signed in `hesap` is empty, so nothing can be confirmed and the request is kept as "arkadas".
  // Example: own account "A", sender "B", category "kendim" gives "arkadas"; sender "A" keeps
  // "kendim".
  if (kategori == u"kendim" && (hesap.isEmpty() || istek.gonderenKullaniciId != hesap)) {
    _eslesmeYaz(QStringLiteral("başka hesaptan kendi cihazı isteği arkadaş olarak kaydedildi: ") +
                istek.gonderenCihazId);
    kategori = QStringLiteral("arkadas");
  }
  const QString id = eslesmeKayitId(istek.eslesmeId);
  const QDateTime simdi = saat().simdi();
  // A time of zero or below counts as not given and is replaced by the local clock.
  const QDateTime zaman = istek.zaman >= 1 ? QDateTime::fromMSecsSinceEpoch(istek.zaman) : simdi;
  auto c = IletisimKayitlariCompanion::insert(id, istek.gonderenCihazId, QStringLiteral("gelen"), id,
                                              QStringLiteral("eslesme"), QStringLiteral("bekliyor"), zaman, simdi);
  c.dosyaAdi = gorunenAd;
  c.icerik = _json({{QStringLiteral("eslesmeId"), istek.eslesmeId},
                    {QStringLiteral("kategori"), kategori},
                    {QStringLiteral("sifreOzet"), istek.sifreOzet},
                    {QStringLiteral("kullaniciId"), istek.gonderenKullaniciId},
                    {QStringLiteral("handle"), istek.gonderenHandle}});
  auto ekle = b_.db->iletisim().iletisimYoksaEkle({c});
  const IletisimSorgulari::YoksaEkleSonucu r = co_await ekle;
  // The record id is derived from `eslesmeId`, so a request delivered twice maps to the same id.
  // The second insert reports no new row, and the caller gets false without another change being
  // raised.
  if (!ben || r.yeniler.isEmpty())
    co_return false;
  _eslesmeYaz(QStringLiteral("eşleşme isteği kaydedildi: ") + istek.gonderenCihazId);
  degisti(QString());
  co_return true;
}

// Closes a request its sender has withdrawn. Only an incoming record still in `bekliyor` moves, so
// a withdrawal that arrives after the answer leaves the answered record as it is.
QCoro::Task<void> IletisimServisi::eslesmeIptalGeldi(QString eslesmeId) {
  if (eslesmeId.isEmpty())
    co_return;
  EslesmeBekcisi ben(this);
  IletisimSorgulari::DurumDegisimi d;
  d.idler = QStringList{eslesmeKayitId(eslesmeId)};
  d.durum = QStringLiteral("kapatildi");
  d.eskiDurumlar = QStringList{QStringLiteral("bekliyor")};
  d.yon = QStringLiteral("gelen");
  auto degistir = b_.db->iletisim().iletisimDurumDegistir(d);
  const QStringList degisen = co_await degistir;
  if (!ben || degisen.isEmpty())
    co_return;
  // The content, password digest included, is emptied only for the ids that really changed state.
  // Using the full id list here would also wipe the content of a request that was already
  // answered.
  IletisimKayitlariCompanion bos;
  bos.icerik = QString();
  auto temizle = b_.db->iletisim().iletisimGuncelle(degisen, bos);
  co_await temizle;
  if (!ben)
    co_return;
  degisti(QString());
}

// Rebuilds the request from its record. The sender's device, display name and time come from the
// record's own columns, the rest from the JSON in `icerik`. Content that is no JSON object, or has
// no non-empty `eslesmeId`, gives nullopt; other missing fields become empty strings, except the
// category, which becomes "kendim".
std::optional<GelenEslesmeIstegi> IletisimServisi::eslesmeIstegiCoz(const IletisimKaydi &kayit) {
  const QJsonDocument d = QJsonDocument::fromJson(kayit.icerik.toUtf8());
  if (!d.isObject())
    return std::nullopt;
  const QJsonObject o = d.object();
  const QJsonValue id = o.value(QStringLiteral("eslesmeId"));
  if (!id.isString() || id.toString().isEmpty())
    return std::nullopt;
  GelenEslesmeIstegi i;
  i.eslesmeId = id.toString();
  i.gonderenCihazId = kayit.esCihazId;
  i.gonderenKullaniciId = o.value(QStringLiteral("kullaniciId")).toString();
  i.gonderenKullaniciAdi = kayit.dosyaAdi;
  i.gonderenHandle = o.value(QStringLiteral("handle")).toString();
  const QString kategori = o.value(QStringLiteral("kategori")).toString();
  i.kategori = kategori.isEmpty() ? QStringLiteral("kendim") : kategori;
  i.hesapKurtarma = false;
  i.sifreOzet = o.value(QStringLiteral("sifreOzet")).toString();
  i.zaman = kayit.zaman.toMSecsSinceEpoch();
  return i;
}

// Answers a waiting request with "kabul", "red" or "engelle"; another word is refused at once. An
// acceptance goes out through its hook before the record changes. A refusal changes the record
// first, then informs the block service, and calls the refusal hook last.
QCoro::Task<bool> IletisimServisi::eslesmeYanitla(IletisimKaydi kayit, QString karar) {
  if (karar != u"kabul" && karar != u"red" && karar != u"engelle")
    co_return false;
  EslesmeBekcisi ben(this);
  // The stored record, not the caller's copy: it may have been answered meanwhile.
  auto oku = b_.db->iletisim().iletisimKaydiGetir(kayit.id);
  const std::optional<IletisimKaydi> k = co_await oku;
  if (!ben || !k || k->tur != u"eslesme" || k->yon != u"gelen" || k->durum != u"bekliyor")
    co_return false;
  const std::optional<GelenEslesmeIstegi> istek = eslesmeIstegiCoz(*k);
  // `yanitlananEslesmeler_` holds the ids being answered right now. The record stays `bekliyor`
  // while the acceptance is awaited, so the state check alone would let a second call through. No
  // co_await may be put between this test and the insert below, or two calls could both pass.
  if (!istek || yanitlananEslesmeler_.contains(k->id))
    co_return false;
  yanitlananEslesmeler_.insert(k->id);
  // Releases the id on every way out of the coroutine, so a request whose acceptance failed can be
  // answered again. It holds a QPointer because the service may be gone by the time the destructor
  // runs.
  struct Bitis {
    EslesmeBekcisi s;
    QString id;
    ~Bitis() {
      if (s)
        s->yanitlananEslesmeler_.remove(id);
    }
  } bitis{ben, k->id};
  const bool kabul = karar == u"kabul";
  if (kabul) {
    // Without an acceptance hook nothing can be sent, so the record stays waiting instead of
    // showing an acceptance that never left.
    if (!eslesmeIstegiKabul) {
      birKezYaz(QStringLiteral("Iletisim/eslesmeKabul"),
                QStringLiteral("Iletisim: eşleşme kabulü yok → istek yanıtlanmadı."));
      co_return false;
    }
    auto kabulEt = eslesmeIstegiKabul(*istek, k->dosyaAdi);
    const bool gitti = co_await kabulEt;
    if (!ben || !gitti)
      co_return false;
  }
  IletisimSorgulari::DurumDegisimi d;
  d.idler = QStringList{k->id};
  d.durum = kabul ? QStringLiteral("indirildi") : QStringLiteral("reddedildi");
  // The change is tied to `bekliyor` because eslesmeIptalGeldi may have closed the record during
  // the await above. The closed state then wins, `degisen` is empty and the content is not
  // rewritten, but the steps after it still run.
  d.eskiDurumlar = QStringList{QStringLiteral("bekliyor")};
  d.yon = QStringLiteral("gelen");
  auto degistir = b_.db->iletisim().iletisimDurumDegistir(d);
  const QStringList degisen = co_await degistir;
  if (!ben)
    co_return false;
  if (!degisen.isEmpty()) {
    IletisimKayitlariCompanion yanit;
    yanit.icerik = _json(_yanitBicimi(*istek));
    auto yaz = b_.db->iletisim().iletisimGuncelle(degisen, yanit);
    co_await yaz;
    if (!ben)
      co_return false;
    degisti(QString());
  }
  _eslesmeYaz(QStringLiteral("eşleşme isteği yanıtlandı (%1): %2").arg(karar, k->esCihazId));
  if (kabul)
    co_return true;
  // Blocks and refusals are counted against the account when it is known, else against the device.
  // Example: account "" and device "D1" give the key "D1".
  const QString anahtar = istek->gonderenKullaniciId.isEmpty() ? istek->gonderenCihazId : istek->gonderenKullaniciId;
  if (b_.engel) {
    if (karar == u"engelle") {
      const QString etiket = istek->gonderenHandle.isEmpty() ? k->dosyaAdi : u'@' + istek->gonderenHandle;
      auto engelle = b_.engel->engelle(anahtar, etiket);
      co_await engelle;
    } else {
      auto say = b_.engel->reddedildi(anahtar);
      co_await say;
    }
    // The decision is already stored at this point, so the result is true even though the refusal
    // hook can no longer be called.
    if (!ben)
      co_return true;
  }
  // Reached for both "red" and "engelle". Its result is not awaited, so a refusal that does not
  // arrive leaves the local record refused.
  if (eslesmeReddet)
    eslesmeReddet(istek->eslesmeId);
  co_return true;
}

// ---- Outgoing ----

QCoro::Task<void> IletisimServisi::gidenEslesmeKaydet(QString hedefCihazId, QString gorunenAd, QString kategori) {
  if (hedefCihazId.isEmpty())
    co_return;
  EslesmeBekcisi ben(this);
  // The id depends only on the target, so there is one outgoing record per device. The previous
  // one is deleted first, and a new request starts again at `gonderiliyor` instead of inheriting
  // an old outcome.
  const QString id = gidenEslesmeId(hedefCihazId);
  auto sil = b_.db->iletisim().iletisimSilKalici({id});
  co_await sil;
  if (!ben)
    co_return;
  const QDateTime simdi = saat().simdi();
  auto c = IletisimKayitlariCompanion::insert(id, hedefCihazId, QStringLiteral("giden"), id, QStringLiteral("eslesme"),
                                              QStringLiteral("gonderiliyor"), simdi, simdi);
  c.dosyaAdi = gorunenAd;
  c.icerik = _json({{QStringLiteral("kategori"), _kategori(kategori)}});
  auto ekle = b_.db->iletisim().iletisimKaydet(c);
  co_await ekle;
  if (!ben)
    co_return;
  degisti(QString());
}

// Maps the server's word to a state: "beklemede" gives `ulasti`, "onaylandi" gives `indirildi`,
// and any other word, the empty one included, gives `reddedildi`. Example: `gonderiliyor` becomes
// `ulasti`, then `indirildi`; a "beklemede" arriving after that matches no old state and changes
// nothing.
QCoro::Task<void> IletisimServisi::gidenEslesmeSonucu(QString hedefCihazId, QString sonuc) {
  EslesmeBekcisi ben(this);
  auto hazir = dbHazirBekle();
  const bool basladi = co_await hazir;
  if (!ben || !basladi || hedefCihazId.isEmpty())
    co_return;
  // "Waiting" moves only a request just sent; an outcome, one sent or waiting. A late
  // word never undoes an outcome or a withdrawal.
  IletisimSorgulari::DurumDegisimi d;
  d.idler = QStringList{gidenEslesmeId(hedefCihazId)};
  d.yon = QStringLiteral("giden");
  d.esCihazId = hedefCihazId;
  if (sonuc == u"beklemede") {
    d.durum = QStringLiteral("ulasti");
    d.eskiDurumlar = QStringList{QStringLiteral("gonderiliyor")};
  } else {
    d.durum = sonuc == u"onaylandi" ? QStringLiteral("indirildi") : QStringLiteral("reddedildi");
    d.eskiDurumlar = QStringList{QStringLiteral("gonderiliyor"), QStringLiteral("ulasti")};
  }
  auto degistir = b_.db->iletisim().iletisimDurumDegistir(d);
  const QStringList degisen = co_await degistir;
  if (ben && !degisen.isEmpty())
    degisti(QString());
}

// Withdraws an outgoing request that has no outcome yet. The caller's copy of the record may be
// out of date, so the database decides through `eskiDurumlar` whether it can still be closed.
QCoro::Task<void> IletisimServisi::gidenEslesmeGeriCek(IletisimKaydi kayit) {
  if (kayit.tur != u"eslesme" || kayit.yon != u"giden")
    co_return;
  EslesmeBekcisi ben(this);
  IletisimSorgulari::DurumDegisimi d;
  d.idler = QStringList{kayit.id};
  d.durum = QStringLiteral("kapatildi");
  d.eskiDurumlar = QStringList{QStringLiteral("gonderiliyor"), QStringLiteral("ulasti")};
  d.yon = QStringLiteral("giden");
  d.esCihazId = kayit.esCihazId;
  auto degistir = b_.db->iletisim().iletisimDurumDegistir(d);
  const QStringList degisen = co_await degistir;
  if (!ben || degisen.isEmpty())
    co_return;
  // Called only after the record really moved, so a request that was already approved or refused
  // is not withdrawn on the other side.
  if (eslesmeGeriCekKancasi)
    eslesmeGeriCekKancasi(kayit.esCihazId);
  degisti(QString());
}

} // namespace kavilo
