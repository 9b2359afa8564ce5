/*
 * Holds the block list, the refusal counts and the waiting complaints in memory, filled from the
 * preference store in the constructor and written back as whole values. A change edits memory
 * first and awaits the store afterwards, so a synchronous question such as engelliMi() sees it at
 * once. The longest path is bildir(): it reads the device row and the evidence, sends or queues
 * the complaint, then goes through kisiyiEngelle(), which picks the id, to engelle(). The queue is
 * tried again by bekleyenleriGonder() when the signalling path reports a connection.
 */
#include "servisler/iletisim/engel_servisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/sirali_json.h"
#include "indeks/yedek_klasor_adlari.h"
#include "platform/tercih_deposu.h"
#include "servisler/iletisim/iletisim_yollari.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>

namespace kavilo {

namespace {

EngelServisi *_ornek = nullptr;

void _kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("EngelServisi: ") + metin; }

QString _l1(const char *s) { return QString::fromLatin1(s); }

} // namespace

// Also the check list of bildir(), which answers `gecersiz` for a code that is not here. The codes
// are sent and queued as written, so renaming one also concerns complaints already stored.
const QStringList &EngelServisi::sebepler() {
  static const QStringList l{QStringLiteral("istenmeyen"), QStringLiteral("taciz"), QStringLiteral("yasa_disi"),
                             QStringLiteral("spam"), QStringLiteral("diger")};
  return l;
}

EngelServisi::EngelServisi(TercihDeposu &tercihler, Veritabani *db, IletisimSinyalYolu *sinyal, QObject *ebeveyn)
    : QObject(ebeveyn), tercihler_(tercihler), db_(db), sinyal_(sinyal) {
  // Loaded before subscribing, so the first connection already finds the complaints that an
  // earlier run left in the queue.
  yukle();
  if (sinyal_)
    baglanti_ = sinyal_->baglantiKuruldu().dinle(this, [this](const std::monostate &) {
      // An empty queue starts no task, which would otherwise rewrite the stored value on every
      // connection.
      if (!bekleyenler_.isEmpty())
        arkaPlandaBaslat(bekleyenleriGonder(), QStringLiteral("EngelServisi"));
    });
}

EngelServisi::~EngelServisi() {
  // Only the registered instance clears the pointer; destroying another one leaves the current
  // registration in place.
  if (_ornek == this)
    _ornek = nullptr;
}

EngelServisi *EngelServisi::ornek() { return _ornek; }

void EngelServisi::ornekAyarla(EngelServisi *servis) { _ornek = servis; }

void EngelServisi::yukle() {
  const QString metin = tercihler_.metin(_l1(kListeAnahtari)).value_or(QString());
  if (!metin.trimmed().isEmpty()) {
    QJsonParseError hata{};
    const QJsonDocument d = QJsonDocument::fromJson(metin.toUtf8(), &hata);
    // A failed parse leaves a document whose array() is empty, so the loop below is skipped and
    // only the flag remains. Blank text never gets here and does not count as damaged.
    bool bozuk = hata.error != QJsonParseError::NoError || !d.isArray();
    for (const QJsonValue &v : d.array()) {
      const QJsonObject o = v.toObject();
      const QJsonValue id = o.value(QStringLiteral("id"));
      // One unusable element marks the text as damaged but costs only itself. A missing name or
      // time is no damage: the id stands in for the name and 0 for the time.
      if (!v.isObject() || !id.isString() || id.toString().isEmpty()) {
        bozuk = true;
        continue;
      }
      EngelliKullanici e;
      e.id = id.toString();
      const QJsonValue ad = o.value(QStringLiteral("ad"));
      e.ad = ad.isString() ? ad.toString() : e.id;
      const QJsonValue t = o.value(QStringLiteral("t"));
      e.t = t.isDouble() ? qint64(t.toDouble()) : 0;
      // Keeps one entry per id, with the later one winning its place: stored A, B, A loads as B,
      // A.
      liste_.removeIf([&e](const EngelliKullanici &x) { return x.id == e.id; });
      liste_.append(e);
    }
    // The raw text is kept aside once; the next change writes the list anew.
    if (bozuk && tercihler_.metin(_l1(kBozukAnahtari)) != metin) {
      _kaydet(QStringLiteral("engelli listesi çözülemedi → ham metin %1 altında saklandı, %2 girdi okundu.")
                  .arg(_l1(kBozukAnahtari))
                  .arg(liste_.size()));
      // The lambda object dies at the end of this statement while its coroutine may still be
      // suspended. It therefore captures nothing and takes its values as parameters, which are
      // copied into the coroutine frame.
      arkaPlandaBaslat(
          [](TercihDeposu *t, QString m) -> QCoro::Task<void> {
            auto yaz = t->metinYaz(_l1(kBozukAnahtari), m);
            co_await yaz;
          }(&tercihler_, metin),
          QStringLiteral("EngelServisi"));
    }
  }
  // Unreadable text gives an empty object here, and an empty array for the queue below; entries of
  // the wrong type are skipped. Unlike the block list, neither keeps a copy of damaged text.
  const QJsonObject redler =
      QJsonDocument::fromJson(tercihler_.metin(_l1(kRedAnahtari)).value_or(QString()).toUtf8()).object();
  for (auto it = redler.begin(); it != redler.end(); ++it)
    if (it.value().isDouble())
      redler_.insert(it.key(), qint64(it.value().toDouble()));
  for (const QJsonValue &v :
       QJsonDocument::fromJson(tercihler_.metin(_l1(kBekleyenAnahtari)).value_or(QString()).toUtf8()).array())
    if (v.isObject())
      bekleyenler_.append(v);
}

bool EngelServisi::engelliMi(const QString &id) const {
  if (id.isEmpty())
    return false;
  return std::any_of(liste_.begin(), liste_.end(), [&id](const EngelliKullanici &e) { return e.id == id; });
}

bool EngelServisi::cihazEngelliMi(const QString &cihazId, const std::optional<Cihaz> &satir) const {
  return engelliMi(cihazId) || (satir && engelliMi(satir->kullaniciId));
}

QCoro::Task<bool> EngelServisi::listeyiYaz() {
  SiraliJson dizi = SiraliJson::dizi();
  for (const EngelliKullanici &e : std::as_const(liste_)) {
    SiraliJson o = SiraliJson::nesne();
    o.ekle(QStringLiteral("id"), SiraliJson::metin(e.id));
    o.ekle(QStringLiteral("ad"), SiraliJson::metin(e.ad));
    o.ekle(QStringLiteral("t"), SiraliJson::sayi(e.t));
    dizi.ekle(o);
  }
  // Published once liste_ is changed but before the store answers, so listeners read the new list
  // without waiting for the disk. The returned bool speaks of the store alone.
  degisimler_.yayinla(std::monostate{});
  auto yaz = tercihler_.metinYaz(_l1(kListeAnahtari), QString::fromUtf8(dizi.sikisik()));
  co_return co_await yaz;
}

QCoro::Task<bool> EngelServisi::redleriYaz() {
  QJsonObject o;
  for (auto it = redler_.cbegin(); it != redler_.cend(); ++it)
    o.insert(it.key(), it.value());
  auto yaz = tercihler_.metinYaz(_l1(kRedAnahtari), QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
  co_return co_await yaz;
}

QCoro::Task<bool> EngelServisi::bekleyenleriYaz() {
  auto yaz = tercihler_.metinYaz(_l1(kBekleyenAnahtari),
                                 QString::fromUtf8(QJsonDocument(bekleyenler_).toJson(QJsonDocument::Compact)));
  co_return co_await yaz;
}

QCoro::Task<bool> EngelServisi::engelle(QString id, QString ad) {
  if (id.isEmpty())
    co_return false;
  // Removing first keeps the id unique: with A, B listed, blocking A again gives B, A with a new
  // time.
  liste_.removeIf([&id](const EngelliKullanici &e) { return e.id == id; });
  liste_.append({id, ad, saat().simdiMs()});
  auto yaz = listeyiYaz();
  co_return co_await yaz;
}

QCoro::Task<bool> EngelServisi::engeliKaldir(QString id) {
  liste_.removeIf([&id](const EngelliKullanici &e) { return e.id == id; });
  redler_.remove(id);
  // QCoro tasks run as soon as they are called, so both writes are under way before the first
  // wait. Both are awaited before the results are joined, so a failed list write does not skip the
  // other.
  auto liste = listeyiYaz();
  auto redler = redleriYaz();
  const bool a = co_await liste;
  const bool b = co_await redler;
  co_return a &&b;
}

QCoro::Task<bool> EngelServisi::reddedildi(QString id) {
  if (id.isEmpty())
    co_return false;
  // An unknown id starts from 0, so its first refusal is stored as 1.
  redler_[id] += 1;
  auto yaz = redleriYaz();
  co_return co_await yaz;
}

QCoro::Task<bool> EngelServisi::kisiyiEngelle(QString cihazId, QString ad) {
  std::optional<Cihaz> satir;
  if (db_) {
    auto oku = db_->cihazlar().cihazGetir(cihazId);
    satir = co_await oku;
  }
  // With device d1 and row user u7 the list gets u7; with no row, or an empty user id in it, it
  // gets d1.
  const QString id = satir && !satir->kullaniciId.isEmpty() ? satir->kullaniciId : cihazId;
  if (ad.trimmed().isEmpty())
    ad = satir ? cihazGorunenAd(satir) : cihazId;
  _kaydet(QStringLiteral("engellendi: %1 (%2)")
              .arg(cihazId, id == cihazId ? QStringLiteral("cihaz") : QStringLiteral("hesap")));
  auto engel = engelle(id, ad);
  co_return co_await engel;
}

QCoro::Task<EngelServisi::Bildirim> EngelServisi::bildir(QString cihazId, QString sebep, QString ad) {
  if (!sebepler().contains(sebep) || cihazId.isEmpty())
    co_return Bildirim::gecersiz;
  // The service can be destroyed during any of the waits below; members may be touched again only
  // after this pointer was checked.
  QPointer<EngelServisi> ben(this);
  std::optional<Cihaz> satir;
  QJsonArray kanit;
  if (db_) {
    auto oku = db_->cihazlar().cihazGetir(cihazId);
    satir = co_await oku;
    IletisimSorgulari::IletisimSorgusu s;
    s.esCihazId = cihazId;
    s.yon = QStringLiteral("gelen");
    auto sorgu = db_->iletisim().iletisimSorgu(s);
    std::vector<IletisimKaydi> kayitlar = co_await sorgu;
    if (!ben)
      co_return Bildirim::gecersiz;
    // The latest first; records of one second keep their stored order.
    std::stable_sort(kayitlar.begin(), kayitlar.end(),
                     [](const IletisimKaydi &a, const IletisimKaydi &b) { return a.zaman > b.zaman; });
    for (const IletisimKaydi &k : kayitlar) {
      if (kanit.size() >= kKanitSiniri)
        break;
      // The evidence describes the files by name, kind and size; neither their content nor a path
      // goes along.
      kanit.append(QJsonObject{
          {QStringLiteral("ad"), k.dosyaAdi}, {QStringLiteral("tur"), k.tur}, {QStringLiteral("boyut"), k.boyut}});
    }
  }
  const QString kullaniciId = satir ? satir->kullaniciId : QString();
  const bool gitti = sinyal_ && sinyal_->sikayetGonder(cihazId, kullaniciId, kanit, sebep);
  if (!gitti) {
    bekleyenler_.append(QJsonObject{{QStringLiteral("hedefCihazId"), cihazId},
                                    {QStringLiteral("hedefKullaniciId"), kullaniciId},
                                    {QStringLiteral("sebep"), sebep},
                                    {QStringLiteral("ogeler"), kanit}});
    // A loop rather than one removal, because yukle() does not trim: 23 stored complaints and this
    // one make 24, and the four oldest go.
    while (bekleyenler_.size() > kBekleyenSiniri)
      bekleyenler_.removeFirst();
    auto yaz = bekleyenleriYaz();
    co_await yaz;
    if (!ben)
      co_return Bildirim::sirada;
  }
  _kaydet(QStringLiteral("şikâyet %1: %2 (%3 kanıt)")
              .arg(gitti ? QStringLiteral("gönderildi") : QStringLiteral("sırada"), cihazId)
              .arg(kanit.size()));
  auto engel = kisiyiEngelle(cihazId, ad);
  co_await engel;
  // The result tells only what became of the complaint; whether the block was stored is not part
  // of it.
  co_return gitti ? Bildirim::gonderildi : Bildirim::sirada;
}

QCoro::Task<void> EngelServisi::bekleyenleriGonder() {
  if (!sinyal_)
    co_return;
  QJsonArray kalan;
  int giden = 0;
  // Nothing suspends between this loop and the assignment after it, so bildir() cannot append in
  // between and have its complaint overwritten. Those that fail keep their order: of three with
  // the second refused, that one alone remains.
  for (const QJsonValue &v : std::as_const(bekleyenler_)) {
    const QJsonObject o = v.toObject();
    if (sinyal_->sikayetGonder(
            o.value(QStringLiteral("hedefCihazId")).toString(), o.value(QStringLiteral("hedefKullaniciId")).toString(),
            o.value(QStringLiteral("ogeler")).toArray(), o.value(QStringLiteral("sebep")).toString()))
      ++giden;
    else
      kalan.append(v);
  }
  bekleyenler_ = kalan;
  _kaydet(QStringLiteral("sıradaki şikâyetler gönderildi: %1, kalan %2").arg(giden).arg(kalan.size()));
  auto yaz = bekleyenleriYaz();
  co_await yaz;
}

} // namespace kavilo
