// Album-share invitations: the owner invites a paired peer, the peer answers in the
// conversation, the owner grants or withdraws the view permission in its sync settings,
// and either side closes the share.
//
// Only the first answer counts: the owner takes an answer while its record is still
// `gonderiliyor` or `ulasti`, and the invited side answers only a `bekliyor` record, so a
// peer that accepts and then refuses keeps the permission of its first word and the
// balloon that says so.

#include "servisler/iletisim/iletisim_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "servisler/iletisim/iletisim_yollari.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/sql_deger.h"
#include "veritabani/veritabani.h"

#include <QJsonArray>
#include <QPointer>
#include <QTextBoundaryFinder>

namespace kavilo {

namespace {

void _albumYaz(const QString &metin) { qInfo().noquote() << QStringLiteral("Iletisim: ") + metin; }

using AlbumBekcisi = QPointer<IletisimServisi>;

// The album name a peer sent, for the notification: control characters removed, at most
// 1,000 units (the record keeps 120).
constexpr qsizetype kDavetAdiSiniri = 1000;

// The limit counts the units kept, not the units read, so control characters at the front don't
// use it up: 5 of them followed by 1,000 letters still give all 1,000 letters. A value that is not
// a JSON string gives an empty name.
QString _davetAdi(const QJsonValue &v) {
  QString ad;
  if (!v.isString())
    return ad;
  const QString ham = v.toString();
  for (QChar c : ham) {
    if (ad.size() >= kDavetAdiSiniri)
      break;
    if (c.category() != QChar::Other_Control)
      ad += c;
  }
  return ad;
}

// Reads the album number that the owner's record keeps as decimal text in `icerik`. Text that is
// not a whole number gives none, and albumIzni then returns without writing a permission.
std::optional<qint64> _albumNo(const QString &icerik) {
  bool tamam = false;
  const qint64 n = icerik.toLongLong(&tamam);
  return tamam ? std::optional<qint64>(n) : std::nullopt;
}

// The states in which albumIzniKapandi closes an outgoing invitation: not yet answered, or
// accepted. `reddedildi` is left out, so a refused invitation still reads as refused after the
// permission is withdrawn.
const QStringList kAcikDavet{QStringLiteral("gonderiliyor"), QStringLiteral("ulasti"), QStringLiteral("indirildi")};

} // namespace

// Cuts at a grapheme boundary, so an emoji or a letter with combining marks is dropped whole
// instead of being split. With a limit of 120 and an emoji taking the units 119 and 120, counted
// from 0, position 120 falls inside it; the cut moves back to 119 and 119 units remain.
QString IletisimServisi::albumAdiKes(const QString &ad) {
  if (ad.size() <= kAlbumAdiSiniri)
    return ad;
  QTextBoundaryFinder bulucu(QTextBoundaryFinder::Grapheme, ad);
  bulucu.setPosition(int(kAlbumAdiSiniri));
  if (!bulucu.isAtBoundary())
    bulucu.toPreviousBoundary();
  // The finder reports -1 when it has no position. It is turned into 0 because QString::left
  // returns the whole string for a negative count, which would undo the cut.
  const qsizetype son = bulucu.position() < 0 ? 0 : bulucu.position();
  return ad.left(son);
}

// ---- Inviting ----

QCoro::Task<void> IletisimServisi::albumDavetGonder(QString cihazId, QString albumAdi, qint64 albumId,
                                                    qint64 toplamBoyut, QString kapakYolu, qint64 ogeSayisi) {
  if (!basladi_ || cihazId.isEmpty())
    co_return;
  // While a co_await is suspended the event loop runs on and the service may be destroyed. The
  // guarded pointer is null then, so it is tested after an await before `b_` or another member is
  // used.
  AlbumBekcisi ben(this);
  const QString kendi = b_.sinyal ? b_.sinyal->kendiCihazId() : QString();
  const QString ortak = iletisim::grupKimligi(kendi, yeniMikro());
  // The invited side stores its record under this same id, so answers, acknowledgements and
  // closings name the invitation by one id on both devices.
  const QString id = ortak + QStringLiteral("_0");
  QString onizleme;
  // The preview is made before the record so that the insert and the message hold the same one.
  // Without a cover it stays empty and the message has no `onz` key.
  if (!kapakYolu.isEmpty()) {
    auto uret = onizlemeUret(QString(), kapakYolu, QString());
    onizleme = co_await uret;
    if (!ben)
      co_return;
  }
  const QDateTime simdi = saat().simdi();
  auto c = IletisimKayitlariCompanion::insert(id, cihazId, QStringLiteral("giden"), ortak, QStringLiteral("album"),
                                              QStringLiteral("gonderiliyor"), simdi, simdi);
  c.dosyaAdi = albumAdi;
  c.boyut = std::max<qint64>(0, toplamBoyut);
  // On an album record `ogeTuru` holds the number of items as decimal text, and albumDavetiYolla
  // parses it back for the message. A negative count is stored as 0.
  c.ogeTuru = QString::number(std::max<qint64>(0, ogeSayisi));
  c.onizleme = onizleme;
  // The local album number is kept for albumIzni, which needs it once the peer answers or the
  // share closes. albumDavetiYolla does not send it.
  c.icerik = QString::number(albumId);
  // What the message carries, as stored (the time to the second, as the table keeps it):
  // the record is new, so it holds these values and is not read back.
  IletisimKaydi kayit;
  kayit.id = id;
  kayit.grupId = ortak;
  // These fields are read from the companion before it is moved into the insert below; after the
  // move they could no longer be relied on.
  kayit.dosyaAdi = *c.dosyaAdi;
  kayit.boyut = *c.boyut;
  kayit.ogeTuru = *c.ogeTuru;
  kayit.onizleme = onizleme;
  kayit.zaman = vt::saniyeTarih(vt::tarihSaniye(simdi));
  auto ekle = b_.db->iletisim().iletisimYoksaEkle({std::move(c)});
  const IletisimSorgulari::YoksaEkleSonucu r = co_await ekle;
  // The invitation is sent after its record is stored, and not at all when the insert added
  // nothing, because a later answer is matched against that record.
  if (!ben || r.yeniler.isEmpty())
    co_return;
  albumDavetiYolla(cihazId, kayit);
  degisti(cihazId);
  _albumYaz(QStringLiteral("[iletisim_album_davet] %1: davet kaydedildi.").arg(cihazId));
}

// Builds the message from the record alone and leaves the record's state as it is. Without
// `b_.sinyal` nothing is sent and the record stays as stored.
void IletisimServisi::albumDavetiYolla(const QString &cihazId, const IletisimKaydi &k) {
  if (!b_.sinyal)
    return;
  bool sayi = false;
  const qint64 ogeSayisi = k.ogeTuru.toLongLong(&sayi);
  QJsonObject m{{QStringLiteral("asama"), QStringLiteral("iletisim_album_davet")},
                {QStringLiteral("id"), k.id},
                {QStringLiteral("grupId"), k.grupId},
                {QStringLiteral("ad"), k.dosyaAdi},
                {QStringLiteral("ogeSayisi"), sayi ? ogeSayisi : 0},
                {QStringLiteral("boyut"), k.boyut},
                {QStringLiteral("zaman"), k.zaman.toMSecsSinceEpoch()},
                {QStringLiteral("kimlik"), benimKimlik().json()}};
  if (!k.onizleme.isEmpty())
    m.insert(QStringLiteral("onz"), k.onizleme);
  // Sent in the background so that the caller can refresh the conversation without waiting for the
  // network. The values are passed as parameters, not captured: a coroutine copies its parameters
  // into its own frame, while captures would die with the temporary lambda at the first
  // suspension.
  arkaPlandaBaslat(
      [](AlbumBekcisi ben, QString es, QJsonObject m) -> QCoro::Task<void> {
        if (!ben)
          co_return;
        auto g = ben->mesajGonder(es, m, true);
        co_await g;
      }(AlbumBekcisi(this), cihazId, m),
      QStringLiteral("Iletisim"));
}

// ---- Receiving an invitation ----

QCoro::Task<void> IletisimServisi::albumDavetiGeldi(QString gonderen, QJsonObject veri, std::optional<Cihaz> satir) {
  AlbumBekcisi ben(this);
  // The sender's identity is stored while the record is: its read is queued on the
  // database right before the record's write, so both take one trip to the worker.
  std::optional<QCoro::Task<void>> kimlik;
  // A QCoro task starts running when it is called, so the identity's read is queued here although
  // the task is awaited further down.
  if (const std::optional<iletisim::Kimlik> k = iletisim::kimlikOku(veri.value(QStringLiteral("kimlik"))))
    kimlik.emplace(kimlikKaydet(gonderen, *k, esliMi(satir)));
  const std::optional<QString> id = iletisim::idOku(veri.value(QStringLiteral("id")));
  // Without a valid id there is nothing to store or acknowledge, but the sender's identity is
  // still saved and waited for.
  if (!id) {
    if (kimlik)
      co_await *kimlik;
    co_return;
  }
  const QString ad = _davetAdi(veri.value(QStringLiteral("ad")));
  const qint64 simdiMs = saat().simdiMs();
  const QDateTime zaman =
      QDateTime::fromMSecsSinceEpoch(iletisim::zamanOku(veri.value(QStringLiteral("zaman")), simdiMs));
  QString grupId = iletisim::kisaMetinOku(veri.value(QStringLiteral("grupId")));
  if (grupId.isEmpty())
    grupId = *id;
  // The record starts as `bekliyor`, the one state from which albumYanitla accepts an answer.
  auto c =
      IletisimKayitlariCompanion::insert(*id, gonderen, QStringLiteral("gelen"), grupId, QStringLiteral("album"),
                                         QStringLiteral("bekliyor"), zaman, QDateTime::fromMSecsSinceEpoch(simdiMs));
  c.dosyaAdi = albumAdiKes(ad);
  c.boyut = iletisim::boyutOku(veri.value(QStringLiteral("boyut")));
  c.ogeTuru = QString::number(iletisim::boyutOku(veri.value(QStringLiteral("ogeSayisi"))));
  c.onizleme = iletisim::onizlemeOku(veri.value(QStringLiteral("onz")));
  // The invited side has no local album behind the invitation, so there is no number to keep here.
  c.icerik = QString();
  auto ekle = b_.db->iletisim().iletisimYoksaEkle({c});
  if (kimlik) {
    co_await *kimlik;
    if (!ben)
      co_return;
  }
  const IletisimSorgulari::YoksaEkleSonucu r = co_await ekle;
  if (!ben)
    co_return;
  // A second delivery of the same invitation adds no record, so it causes neither a refresh nor
  // another notification.
  if (!r.yeniler.isEmpty()) {
    degisti(gonderen);
    _albumYaz(QStringLiteral("[iletisim_album_davet] %1: davet geldi.").arg(gonderen));
    if (bildirimGoster) {
      auto b = bildirimKimligi(gonderen);
      const QString baslik = co_await b;
      if (!ben)
        co_return;
      // Tested again because the callback may have been cleared while the title was being read;
      // calling an empty std::function throws.
      if (bildirimGoster)
        bildirimGoster(gonderen, baslik,
                       AppL10n::t(QStringLiteral("iletisim_album_davet_metin"), {{QStringLiteral("ad"), ad}}),
                       QString());
    } else {
      birKezYaz(QStringLiteral("Iletisim/bildirim"), QStringLiteral("Iletisim: bildirim kancası yok → bildirilmedi."));
    }
  }
  // Acknowledged also when it was stored already, unless another peer's record holds the id.
  if (r.eslesenler.contains(*id)) {
    auto g = mesajGonder(gonderen,
                         QJsonObject{{QStringLiteral("asama"), QStringLiteral("iletisim_alindi")},
                                     {QStringLiteral("ids"), QJsonArray{*id}}},
                         false);
    co_await g;
  }
}

// ---- Answering ----

QCoro::Task<void> IletisimServisi::albumYanitla(IletisimKaydi kayit, bool kabul) {
  if (!basladi_ || kayit.tur != u"album" || kayit.yon != u"gelen")
    co_return;
  AlbumBekcisi ben(this);
  IletisimSorgulari::DurumDegisimi d;
  d.idler = QStringList{kayit.id};
  d.durum = kabul ? QStringLiteral("indirildi") : QStringLiteral("reddedildi");
  // The old state is checked inside the update itself. If the user accepts twice quickly, the
  // second call finds the record at `indirildi`, gets an empty list back and sends no second
  // answer.
  d.eskiDurumlar = QStringList{QStringLiteral("bekliyor")};
  d.esCihazId = kayit.esCihazId;
  d.yon = QStringLiteral("gelen");
  auto degistir = b_.db->iletisim().iletisimDurumDegistir(d);
  const QStringList degisen = co_await degistir;
  if (!ben || degisen.isEmpty())
    co_return;
  degisti(kayit.esCihazId);
  if (b_.sinyal) {
    auto g = mesajGonder(kayit.esCihazId,
                         QJsonObject{{QStringLiteral("asama"), QStringLiteral("iletisim_album_yanit")},
                                     {QStringLiteral("id"), kayit.id},
                                     {QStringLiteral("kabul"), kabul}},
                         false);
    co_await g;
  }
}

QCoro::Task<void> IletisimServisi::albumYanitiGeldi(QString gonderen, QString id, bool kabul) {
  AlbumBekcisi ben(this);
  auto oku = b_.db->iletisim().iletisimKaydiGetir(id);
  const std::optional<IletisimKaydi> k = co_await oku;
  // The id comes from the peer, so it proves nothing by itself: the record must be an album
  // invitation that this side sent to that same peer. Otherwise one peer could answer an
  // invitation meant for another.
  if (!ben || !k || k->tur != u"album" || k->yon != u"giden" || k->esCihazId != gonderen || !k->kumeId.isEmpty())
    co_return;
  IletisimSorgulari::DurumDegisimi d;
  d.idler = QStringList{id};
  d.durum = kabul ? QStringLiteral("indirildi") : QStringLiteral("reddedildi");
  // `gonderiliyor` is accepted as well, since an answer can arrive before the record has moved on
  // to `ulasti`.
  d.eskiDurumlar = QStringList{QStringLiteral("gonderiliyor"), QStringLiteral("ulasti")};
  d.esCihazId = gonderen;
  d.yon = QStringLiteral("giden");
  auto degistir = b_.db->iletisim().iletisimDurumDegistir(d);
  const QStringList degisen = co_await degistir;
  if (!ben || degisen.isEmpty())
    co_return;
  _albumYaz(QStringLiteral("[iletisim_album_yanit] %1: %2.").arg(gonderen, d.durum));
  // The permission is written before the conversation is refreshed. albumIzni logs its own
  // failures instead of throwing, so the refresh follows either way. A refusal writes no
  // permission.
  if (kabul) {
    auto izin = albumIzni(gonderen, _albumNo(k->icerik), true);
    co_await izin;
    if (!ben)
      co_return;
  }
  degisti(gonderen);
}

// ---- The permission ----

QCoro::Task<void> IletisimServisi::albumIzni(QString cihazId, std::optional<qint64> albumId, bool ver) {
  if (!albumId)
    co_return;
  AlbumBekcisi ben(this);
  try {
    // Lives in the coroutine's frame, so it outlasts the suspended write below.
    SenkronAyarlariServisi ayarlar(*b_.db);
    auto yaz = ayarlar.albumAyariniKaydet(*albumId, cihazId, ver ? IzinTuru::goruntuleme : IzinTuru::yok);
    co_await yaz;
    if (!ben)
      co_return;
    // The album's items are stamped after the permission is written, for a grant and a withdrawal
    // alike. An empty album has nothing to stamp and goes straight on to the notice.
    auto uuidler = b_.db->klasorler().albumOgeUuidleri(*albumId);
    const QStringList l = co_await uuidler;
    if (!ben)
      co_return;
    if (!l.isEmpty()) {
      auto damga = b_.db->ogeler().ogelerDamgala(l);
      co_await damga;
      if (!ben)
        co_return;
    }
  } catch (...) {
    // A failure in the permission or in the stamping ends here, and the peer is not called to
    // sync.
    _albumYaz(QStringLiteral("albüm izni yazılamadı: ") + hataMetni(std::current_exception()));
    co_return;
  }
  if (!paylasimDegisti) {
    birKezYaz(QStringLiteral("Iletisim/paylasimDegisti"),
              QStringLiteral("Iletisim: paylaşım bildirimi yok → eş hemen eşitlemeye çağrılmadı."));
    co_return;
  }
  // The permission is stored by now, so an exception from the callback is dropped and the caller
  // goes on to its refresh and message.
  try {
    auto bildir = paylasimDegisti(cihazId);
    co_await bildir;
  } catch (...) {
  }
}

// ---- Closing ----

QCoro::Task<void> IletisimServisi::albumPaylasiminiKapat(IletisimKaydi kayit) {
  if (!basladi_ || kayit.tur != u"album" || !kayit.kumeId.isEmpty())
    co_return;
  AlbumBekcisi ben(this);
  IletisimSorgulari::DurumDegisimi d;
  d.idler = QStringList{kayit.id};
  d.durum = QStringLiteral("kapatildi");
  // `kapatildi` is missing from the list on purpose of the check below: closing a closed share
  // changes nothing and sends nothing. No direction is set in the query because either side may
  // close.
  d.eskiDurumlar = QStringList{QStringLiteral("gonderiliyor"), QStringLiteral("ulasti"), QStringLiteral("bekliyor"),
                               QStringLiteral("indirildi"), QStringLiteral("reddedildi")};
  d.esCihazId = kayit.esCihazId;
  auto degistir = b_.db->iletisim().iletisimDurumDegistir(d);
  const QStringList degisen = co_await degistir;
  if (!ben || degisen.isEmpty())
    co_return;
  // Only the owner has a permission to take back. It is withdrawn before the peer is told, so a
  // failed message does not keep the album open.
  if (kayit.yon == u"giden") {
    auto izin = albumIzni(kayit.esCihazId, _albumNo(kayit.icerik), false);
    co_await izin;
    if (!ben)
      co_return;
  }
  degisti(kayit.esCihazId);
  if (b_.sinyal) {
    auto g = mesajGonder(kayit.esCihazId,
                         QJsonObject{{QStringLiteral("asama"), QStringLiteral("iletisim_album_kapat")},
                                     {QStringLiteral("ids"), QJsonArray{kayit.id}}},
                         false);
    co_await g;
  }
}

QCoro::Task<void> IletisimServisi::albumKapatGeldi(QString gonderen, QStringList ids) {
  AlbumBekcisi ben(this);
  for (const QString &id : std::as_const(ids)) {
    auto oku = b_.db->iletisim().iletisimKaydiGetir(id);
    const std::optional<IletisimKaydi> k = co_await oku;
    if (!ben)
      co_return;
    // Each id is judged alone: an unknown id or another peer's record is skipped and the rest of
    // the list is still handled.
    if (!k || k->tur != u"album" || k->esCihazId != gonderen || !k->kumeId.isEmpty())
      continue;
    IletisimSorgulari::DurumDegisimi d;
    d.idler = QStringList{id};
    d.durum = QStringLiteral("kapatildi");
    d.eskiDurumlar = QStringList{QStringLiteral("gonderiliyor"), QStringLiteral("ulasti"), QStringLiteral("bekliyor"),
                                 QStringLiteral("indirildi"), QStringLiteral("reddedildi")};
    d.esCihazId = gonderen;
    auto degistir = b_.db->iletisim().iletisimDurumDegistir(d);
    const QStringList degisen = co_await degistir;
    if (!ben)
      co_return;
    // The permission is withdrawn only when this message closed the record. A late repeat of an
    // old closing therefore leaves alone the permission that a newer invitation for the same album
    // has received.
    if (!degisen.isEmpty() && k->yon == u"giden") {
      auto izin = albumIzni(gonderen, _albumNo(k->icerik), false);
      co_await izin;
      if (!ben)
        co_return;
    }
  }
  degisti(gonderen);
}

// Closes the open invitations of one album for one peer and tells the peer. Unlike
// albumPaylasiminiKapat it does not write the permission.
QCoro::Task<void> IletisimServisi::albumIzniKapandi(QString cihazId, qint64 albumId) {
  if (!basladi_ || cihazId.isEmpty())
    co_return;
  AlbumBekcisi ben(this);
  IletisimSorgulari::IletisimSorgusu s;
  s.esCihazId = cihazId;
  s.yon = QStringLiteral("giden");
  s.durumlar = kAcikDavet;
  auto sorgu = b_.db->iletisim().iletisimSorgu(s);
  const std::vector<IletisimKaydi> kayitlar = co_await sorgu;
  if (!ben)
    co_return;
  IletisimSorgulari::DurumDegisimi d;
  d.durum = QStringLiteral("kapatildi");
  // The states are checked again in the update because a record found by the query may have been
  // refused or closed in the meantime.
  d.eskiDurumlar = kAcikDavet;
  d.esCihazId = cihazId;
  d.yon = QStringLiteral("giden");
  const QString no = QString::number(albumId);
  // Both numbers are text made by QString::number, so comparing the strings compares the numbers:
  // album 12 matches `12` and not `120`.
  for (const IletisimKaydi &k : kayitlar)
    if (k.tur == u"album" && k.kumeId.isEmpty() && k.icerik == no)
      d.idler << k.id;
  if (d.idler.isEmpty())
    co_return;
  auto degistir = b_.db->iletisim().iletisimDurumDegistir(d);
  const QStringList degisen = co_await degistir;
  if (!ben || degisen.isEmpty())
    co_return;
  degisti(cihazId);
  QStringList kapanan; // in the records' order
  // The peer is told just about the records that changed. If the query found a, b and c and b was
  // refused meanwhile, the message names a and c.
  for (const QString &id : std::as_const(d.idler))
    if (degisen.contains(id))
      kapanan << id;
  if (b_.sinyal) {
    auto g = mesajGonder(cihazId,
                         QJsonObject{{QStringLiteral("asama"), QStringLiteral("iletisim_album_kapat")},
                                     {QStringLiteral("ids"), QJsonArray::fromStringList(kapanan)}},
                         false);
    co_await g;
  }
}

} // namespace kavilo
