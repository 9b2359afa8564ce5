/*
 * Keeps a queue of unsent file transfers in memory, mirrors it to a JSON file and hands entries
 * over once their target can take them. Every change copies the observable list, edits the copy,
 * publishes it whole and then rewrites the complete file, so memory is always ahead of disk. Two
 * paths hand sends over: the timed pass for entries bound to a device, and a new pairing for
 * entries bound to a person. Both mark the id in `yolda_` first and end in the same routine, which
 * decides what remains. Because coroutines suspend between steps, the code works on snapshots and
 * checks `yolda_` again after waiting.
 */
#include "servisler/yedek/bekleyen_gonderim_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/sirali_json.h"
#include "platform/atomik_dosya.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/yedek/cevrim_kontrol_servisi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace kavilo {

namespace {

void _yaz(const QString &metin) { qInfo().noquote() << QStringLiteral("BekleyenGonderim: ") + metin; }

// Carries no zone, so the text must be local time when written and is taken as local when read. At
// UTC+3, 12:00 UTC is written as 15:00:00.000 and read back as 15:00 local, the same instant.
const QString kTarihBicimi = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

// An absent value is written as an explicit null, so every key is present in each object;
// `_metinAlani` turns that null back into an absent value.
SiraliJson _metinYaDaBos(const std::optional<QString> &m) {
  return m ? SiraliJson::metin(*m) : SiraliJson::ham(QByteArrayLiteral("null"));
}

std::optional<QString> _metinAlani(const QJsonObject &o, const char *anahtar) {
  const QJsonValue v = o.value(QLatin1String(anahtar));
  if (!v.isString())
    return std::nullopt;
  return v.toString();
}

} // namespace

// ---- One send ----------------------------------------------------------------------------

QByteArray BekleyenGonderim::toJson() const {
  SiraliJson d = SiraliJson::dizi();
  for (const QString &y : dosyalar)
    d.ekle(SiraliJson::metin(y));
  SiraliJson o = SiraliJson::nesne();
  o.ekle(QStringLiteral("id"), SiraliJson::metin(id))
      .ekle(QStringLiteral("dosyalar"), std::move(d))
      .ekle(QStringLiteral("kullaniciId"), _metinYaDaBos(kullaniciId))
      .ekle(QStringLiteral("cihazId"), _metinYaDaBos(cihazId))
      .ekle(QStringLiteral("eposta"), _metinYaDaBos(eposta))
      .ekle(QStringLiteral("telefon"), _metinYaDaBos(telefon))
      .ekle(QStringLiteral("ad"), SiraliJson::metin(ad))
      .ekle(QStringLiteral("olusturma"), SiraliJson::metin(olusturma.toLocalTime().toString(kTarihBicimi)));
  return o.sikisik();
}

// Only the id is required, because removal and the in-progress set both work by id. Non-text
// entries in the file list are dropped without rejecting the send.
std::optional<BekleyenGonderim> BekleyenGonderim::fromJson(const QJsonObject &o, const QDateTime &simdi) {
  const QJsonValue id = o.value(QStringLiteral("id"));
  if (!id.isString())
    return std::nullopt;
  BekleyenGonderim g;
  g.id = id.toString();
  for (const QJsonValue &v : o.value(QStringLiteral("dosyalar")).toArray())
    if (v.isString())
      g.dosyalar << v.toString();
  g.kullaniciId = _metinAlani(o, "kullaniciId");
  g.cihazId = _metinAlani(o, "cihazId");
  g.eposta = _metinAlani(o, "eposta");
  g.telefon = _metinAlani(o, "telefon");
  g.ad = o.value(QStringLiteral("ad")).toString();
  const QDateTime t = QDateTime::fromString(o.value(QStringLiteral("olusturma")).toString(), Qt::ISODateWithMs);
  g.olusturma = t.isValid() ? t : simdi;
  return g;
}

// ---- The service -------------------------------------------------------------------------

BekleyenGonderimServisi &BekleyenGonderimServisi::instance() {
  // Allocated once and not deleted, so its destructor does not run at process exit.
  static BekleyenGonderimServisi *o = new BekleyenGonderimServisi;
  return *o;
}

BekleyenGonderimServisi::BekleyenGonderimServisi(QString dosyaYolu) : sabitYol_(std::move(dosyaYolu)) {}

// Coroutines still waiting on a transfer hold their own copy of this shared flag; reading false
// tells them that the members are gone.
BekleyenGonderimServisi::~BekleyenGonderimServisi() { *canli_ = false; }

QString BekleyenGonderimServisi::dosyaYolu() const {
  if (!sabitYol_.isEmpty())
    return sabitYol_;
  const QString destek = klasorler::destek();
  if (destek.isEmpty())
    return {};
  return QDir(destek).filePath(QLatin1String(kDosyaAdi));
}

QCoro::Task<void> BekleyenGonderimServisi::yukle() {
  const QString yol = dosyaYolu();
  if (yol.isEmpty() || !QFileInfo::exists(yol))
    co_return;
  QFile f(yol);
  if (!f.open(QIODevice::ReadOnly)) {
    _yaz(QStringLiteral("yükle hata ") + f.errorString());
    co_return;
  }
  const QByteArray bayt = f.readAll();
  if (bayt.trimmed() == "null")
    co_return; // a null document: no sends
  // Anything that parses but is not an array counts as undecodable too, so an object at the top
  // level also sets `bozuk_`.
  QJsonParseError hata;
  const QJsonDocument belge = QJsonDocument::fromJson(bayt, &hata);
  if (hata.error != QJsonParseError::NoError || (!belge.isNull() && !belge.isArray())) {
    _yaz(QStringLiteral("yükle hata ") +
         (hata.error != QJsonParseError::NoError ? hata.errorString() : QStringLiteral("dizi değil")));
    // Kept as it is until the next write, which first moves it aside.
    bozuk_ = true;
    co_return;
  }
  const QDateTime simdi = saat().simdi();
  QList<BekleyenGonderim> l;
  const QJsonArray dizi = belge.array();
  // The index in the log line counts from zero, matching the position in the array.
  for (qsizetype i = 0; i < dizi.size(); ++i) {
    const std::optional<BekleyenGonderim> g =
        dizi[i].isObject() ? BekleyenGonderim::fromJson(dizi[i].toObject(), simdi) : std::nullopt;
    if (!g) {
      _yaz(QStringLiteral("yükle hata %1. öğe bekleyen gönderim değil, atlandı").arg(i));
      continue;
    }
    l << *g;
  }
  gonderimler_.ayarla(std::move(l));
}

QCoro::Task<bool> BekleyenGonderimServisi::kaydet() {
  const QString yol = dosyaYolu();
  if (yol.isEmpty()) {
    birKezYaz(QStringLiteral("BekleyenGonderim/destek"),
              QStringLiteral("BekleyenGonderim: destek klasörü yok, gönderimler yalnızca bellekte."));
    co_return false;
  }
  // The undecodable file has to be out of the way before the atomic write replaces it. If the
  // rename fails, nothing is written and `bozuk_` stays set, so the next save tries again and the
  // old content survives.
  if (bozuk_) {
    const QString kenar = yol + QStringLiteral(".bozuk-") + saat().simdi().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (QFile::exists(yol) && !QFile::rename(yol, kenar)) {
      _yaz(QStringLiteral("kaydet hata bozuk dosya kenara alınamadı: ") + kenar);
      co_return false;
    }
    _yaz(QStringLiteral("çözülemeyen dosya kenara alındı: ") + kenar);
    bozuk_ = false;
  }
  // Elements are already compact JSON, so they are only joined: two sends give [a,b], and an empty
  // list gives [], which loads as no sends.
  QByteArray metin = "[";
  const QList<BekleyenGonderim> &l = gonderimler_.deger();
  for (qsizetype i = 0; i < l.size(); ++i) {
    if (i > 0)
      metin += ',';
    metin += l[i].toJson();
  }
  metin += ']';
  QDir().mkpath(QFileInfo(yol).absolutePath());
  QString hata;
  if (!atomikYaz(yol, metin, true, &hata)) {
    _yaz(QStringLiteral("kaydet hata ") + hata);
    co_return false;
  }
  co_return true;
}

QCoro::Task<bool> BekleyenGonderimServisi::ekle(BekleyenGonderim g) {
  QList<BekleyenGonderim> l = gonderimler_.deger();
  l << std::move(g);
  gonderimler_.ayarla(std::move(l));
  auto k = kaydet();
  co_return co_await k;
}

// Changes memory only; the caller must save. An unknown id leaves the list as it was.
void BekleyenGonderimServisi::listedenCikar(const QString &id) {
  QList<BekleyenGonderim> l = gonderimler_.deger();
  l.removeIf([&](const BekleyenGonderim &g) { return g.id == id; });
  gonderimler_.ayarla(std::move(l));
}

QCoro::Task<void> BekleyenGonderimServisi::sil(QString id) {
  listedenCikar(id);
  auto k = kaydet();
  co_await k;
}

// Folders and vanished paths are left out of the result, while the stored send keeps its full
// list.
QStringList BekleyenGonderimServisi::mevcutDosyalar(const BekleyenGonderim &g) {
  QStringList l;
  for (const QString &y : g.dosyalar)
    if (QFileInfo(y).isFile())
      l << y;
  return l;
}

// Keeps a pointer to `db`, so the database must outlive the timer. Calling this again replaces the
// previous timer.
void BekleyenGonderimServisi::cihazBeklemeyiBaslat(Veritabani &db) {
  db_ = &db;
  denemeZamanlayici_ = saat().zamanlayiciYap();
  denemeZamanlayici_->baslat(kDenemeAraligiMs, true, [this] {
    if (db_)
      arkaPlandaBaslat(cihazlariDene(*db_), QStringLiteral("BekleyenGonderim"));
  });
  // Without this the first attempt would wait a full interval.
  arkaPlandaBaslat(cihazlariDene(db), QStringLiteral("BekleyenGonderim"));
}

QCoro::Task<void> BekleyenGonderimServisi::cihazlariDene(Veritabani &db) {
  // The pass suspends at each reachability question, so the timer can fire while one is still
  // running; the second pass then ends at once.
  if (deneniyor_)
    co_return;
  deneniyor_ = true;
  // A snapshot, because the published list can be replaced while the loop is suspended.
  QList<BekleyenGonderim> adaylar;
  for (const BekleyenGonderim &g : gonderimler_.deger())
    if (g.cihazId && !yolda_.contains(g.id))
      adaylar << g;
  try {
    for (const BekleyenGonderim &g : std::as_const(adaylar)) {
      auto sor = erisilebilirMi ? erisilebilirMi(db, *g.cihazId) : CevrimKontrolServisi::sor(db, *g.cihazId);
      const bool erisilir = co_await sor;
      // Checked again because the send may have been taken during the wait for the answer.
      if (!erisilir || yolda_.contains(g.id))
        continue;
      const QStringList dosyalar = mevcutDosyalar(g);
      if (dosyalar.isEmpty()) {
        auto s = sil(g.id);
        co_await s;
        continue;
      }
      if (!teslimEt) {
        birKezYaz(QStringLiteral("BekleyenGonderim/teslim"),
                  QStringLiteral("BekleyenGonderim: internet dosya aktarım servisi yok → gönderimler bekliyor."));
        // Leaves the loop rather than the coroutine, so `deneniyor_` is still cleared below.
        break;
      }
      // Each hand-over runs on its own: a long transfer holds neither the pass nor the
      // sends to other devices; `yolda_` keeps it from being taken twice.
      yolda_.insert(g.id);
      arkaPlandaBaslat(teslimCalistir(g.id, dosyalar, *g.cihazId, nullptr), QStringLiteral("BekleyenGonderim"));
    }
  } catch (const std::exception &e) {
    _yaz(QStringLiteral("cihaz denemesi hata ") + QString::fromUtf8(e.what()));
  }
  // Reached after an exception as well; if it stayed set, no later pass would run.
  deneniyor_ = false;
}

// Expects `teslimEt` to be set and the id to be in `yolda_` already. The arguments are taken by
// value because a background run outlives the loop variables it was started from.
QCoro::Task<void> BekleyenGonderimServisi::teslimCalistir(QString id, QStringList dosyalar, QString cihazId,
                                                          int *gonderilen) {
  // Copied before the first suspension, since `canli_` itself cannot be read once the service is
  // destroyed.
  auto canli = canli_;
  QList<DosyaTeslimi> sonuc;
  try {
    auto teslim = teslimEt(dosyalar, cihazId);
    sonuc = co_await std::move(teslim);
  } catch (const std::exception &e) {
    // Releasing the id is enough for a retry: the list was not touched, so the next pass finds the
    // send whole.
    if (*canli)
      yolda_.remove(id);
    _yaz(QStringLiteral("teslim hata ") + id + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    co_return;
  }
  if (!*canli)
    co_return;
  yolda_.remove(id);
  // The send keeps only what failed; what was refused leaves with it.
  QStringList kalan;
  // With one file sent, one refused and one failed, `giden` and `reddedilen` are both 1 and
  // `kalan` holds the failed file, so the send stays queued with that file alone.
  int reddedilen = 0, giden = 0;
  for (const DosyaTeslimi &d : std::as_const(sonuc)) {
    if (d.sonuc == TeslimSonucu::basarisiz)
      kalan << d.dosya;
    reddedilen += d.sonuc == TeslimSonucu::reddedildi;
    giden += d.sonuc == TeslimSonucu::gonderildi;
  }
  // Points into the caller's coroutine frame, so a caller that passes it must await this task. A
  // hand-over that throws adds nothing.
  if (gonderilen)
    *gonderilen += giden;
  if (reddedilen > 0)
    _yaz(QStringLiteral("gönderim reddedildi, bırakıldı: %1 (%2 dosya)").arg(id).arg(reddedilen));
  if (kalan.isEmpty()) {
    auto s = sil(id);
    co_await s;
    co_return;
  }
  _yaz(QStringLiteral("gönderim kısmen başarısız, %1 dosya bekliyor: %2").arg(kalan.size()).arg(id));
  // The current list is read again after the transfer. If the send was deleted meanwhile, no id
  // matches and it does not come back.
  QList<BekleyenGonderim> l = gonderimler_.deger();
  for (BekleyenGonderim &g : l)
    if (g.id == id)
      g.dosyalar = kalan;
  gonderimler_.ayarla(std::move(l));
  auto k = kaydet();
  co_await k;
}

// A missing or empty person id returns 0 before any send is looked at, so it cannot match one.
QCoro::Task<int> BekleyenGonderimServisi::eslesmeKuruldu(QString cihazId, std::optional<QString> kullaniciId) {
  if (!kullaniciId || kullaniciId->isEmpty())
    co_return 0;
  QList<BekleyenGonderim> adaylar;
  for (const BekleyenGonderim &g : gonderimler_.deger())
    if (g.kullaniciId && *g.kullaniciId == *kullaniciId && !yolda_.contains(g.id))
      adaylar << g;
  int sayi = 0;
  auto canli = canli_;
  for (const BekleyenGonderim &g : std::as_const(adaylar)) {
    // Earlier rounds of this loop wait for whole transfers, during which a device pass may have
    // taken this send.
    if (yolda_.contains(g.id))
      continue;
    const QStringList dosyalar = mevcutDosyalar(g);
    if (dosyalar.isEmpty()) {
      auto s = sil(g.id);
      co_await s;
      continue;
    }
    if (!teslimEt) {
      birKezYaz(QStringLiteral("BekleyenGonderim/teslim"),
                QStringLiteral("BekleyenGonderim: internet dosya aktarım servisi yok → gönderimler bekliyor."));
      co_return sayi;
    }
    // Sent to the new device, the send belongs to it from now on.
    yolda_.insert(g.id);
    // Rebound before the transfer starts: if it fails, the timed pass now finds the send by its
    // device id, and clearing the person id keeps a later pairing from claiming it.
    QList<BekleyenGonderim> l = gonderimler_.deger();
    for (BekleyenGonderim &b : l)
      if (b.id == g.id) {
        b.cihazId = cihazId;
        b.kullaniciId.reset();
      }
    gonderimler_.ayarla(std::move(l));
    // Awaited, unlike in the timed pass, so transfers run one after the other and `sayi` stays
    // valid while it is being added to.
    auto t = teslimCalistir(g.id, dosyalar, cihazId, &sayi);
    co_await std::move(t);
    // From here on only locals may be used if the service was destroyed during the transfer.
    if (!*canli)
      co_return sayi;
  }
  co_return sayi;
}

} // namespace kavilo
