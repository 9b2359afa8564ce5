// Downloads: serving a peer's download request with file transfers (at most four per
// peer at once), taking the transfers this device asked for into the peer's folder,
// following their progress and completion, sending a batch again, and the folders of
// received files.

#include "servisler/iletisim/iletisim_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/tarih_agaci.h"
#include "indeks/yedek_klasor_adlari.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/iletisim/iletisim_klasorleri.h"
#include "servisler/iletisim/iletisim_yollari.h"
#include "servisler/senkron/senkron_hedef_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QStorageInfo>

#include <sys/stat.h>

#include <array>
#include <utility>

namespace kavilo {

namespace {

void _aktarimYaz(const QString &metin) { qInfo().noquote() << QStringLiteral("Iletisim: ") + metin; }

using AktarimBekcisi = QPointer<IletisimServisi>;

// 64 MiB, or 67,108,864 bytes. A larger ownership file is not read and counts as naming nobody.
constexpr qint64 kSahiplikDosyasiSiniri = 64LL << 20;
// Counted in UTF-8 bytes, not characters, as common Linux file systems limit names to 255 bytes;
// "ş" takes two.
constexpr int kKlasorAdiBayt = 200;

// A regular file that is no link.
bool duzDosyaMi(const QString &yol) {
  // lstat looks at the link itself where stat would follow it, so a link to a regular file does
  // not pass.
  struct stat st {};
  return ::lstat(QFile::encodeName(yol).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// A peer folder's name: cleaned of the Windows folder-name characters and of control
// characters; "", "." ,".." and dots only give "bilinmeyen-cihaz"; at most 200 bytes.
QString esKlasorAdiTemizle(const QString &ad) {
  QString t = klasorAdiTemizle(ad);
  t.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c == QChar(0); });
  t = t.trimmed();
  QByteArray u = t.toUtf8();
  if (u.size() > kKlasorAdiBayt) {
    // Cut on a character's start.
    qsizetype n = kKlasorAdiBayt;
    // Bytes of the form 10xxxxxx continue a character. With 199 ASCII letters and then "ş" (bytes
    // 199 and 200), byte 200 is a continuation, n steps back to 199 and the whole "ş" is dropped
    // instead of half of it.
    while (n > 0 && (quint8(u[n]) & 0xC0) == 0x80)
      --n;
    t = QString::fromUtf8(u.left(n)).trimmed();
  }
  bool noktalar = !t.isEmpty();
  for (QChar c : std::as_const(t))
    noktalar = noktalar && c == u'.';
  if (t.isEmpty() || noktalar)
    return hedef_bicim::kBilinmeyenCihaz;
  return t;
}

// The device a folder already belongs to, from its conversation file or its device file
// ("" when neither names one).
QString klasorSahibi(const QString &klasor) {
  // A missing, oversized, unopenable or undecodable file gives "", the same as a file without the
  // field, so the caller simply tries the next source.
  const auto oku = [](const QString &yol, auto &&al) -> QString {
    QFile f(yol);
    if (f.size() > kSahiplikDosyasiSiniri || !f.open(QIODevice::ReadOnly))
      return {};
    return al(QJsonDocument::fromJson(f.readAll()).object());
  };
  QString s = oku(klasor + QStringLiteral("/.iletisim.json"), [](const QJsonObject &o) {
    return o.value(QStringLiteral("es")).toObject().value(QStringLiteral("cihazId")).toString();
  });
  if (s.isEmpty())
    s = oku(klasor + u'/' + hedef_bicim::kCihazDosyasi,
            [](const QJsonObject &o) { return o.value(QStringLiteral("cihazId")).toString(); });
  return s;
}

} // namespace

namespace iletisim_klasor {

bool altindaMi(const QString &yol, const QString &kok) {
  // Canonical paths resolve links and "..", and are empty for a path that does not exist, so both
  // must exist already. The added slash keeps "/a/gelen2" from counting as below "/a/gelen"; the
  // root is not below itself.
  const QString y = QFileInfo(yol).canonicalFilePath(), k = QFileInfo(kok).canonicalFilePath();
  return !y.isEmpty() && !k.isEmpty() && y.startsWith(k + u'/');
}

bool icindeOlustur(const QString &kok, const QString &klasor) {
  if (!QDir().mkpath(kok) || !klasor.startsWith(kok + u'/'))
    return false;
  QString yol = kok;
  // Goes down one folder at a time and checks each after making it. An existing link that leads
  // out of the root is found before anything is created beneath it, which a single mkpath over the
  // whole path could not do.
  for (const QString &parca : klasor.mid(kok.size() + 1).split(u'/', Qt::SkipEmptyParts)) {
    if (parca == u"." || parca == u"..")
      return false;
    yol += u'/' + parca;
    if (!QFileInfo(yol).exists() && !QDir().mkdir(yol))
      return false;
    if (!QFileInfo(yol).isDir() || !altindaMi(yol, kok))
      return false;
  }
  return true;
}

} // namespace iletisim_klasor

// ---- Folders ----

QString IletisimServisi::gelenKoku() const {
  // The injected function wins, then the folder from the settings unless it is blank, then the
  // default. cleanPath drops a trailing slash, on which the prefix tests with `kok + '/'` depend.
  if (b_.gelenKok)
    return b_.gelenKok();
  if (b_.ayarlar)
    if (const auto e = b_.ayarlar->eslesmeKlasoru(); e && !e->trimmed().isEmpty())
      return QDir::cleanPath(*e);
  return gelenDosyaKlasoruYolu();
}

// Takes the date as it stands, so the caller must convert to local time first: 22:30 UTC belongs
// to the next day's folder at UTC+3.
QString IletisimServisi::tarihAgaci(const QDateTime &yerel) {
  const QDate g = yerel.date();
  return ayYolu(g) + u'/' + gunKlasorAdi(g);
}

// Builds the name in steps: display name, user name where needed, cleaning, then a check of who
// owns the folder. It creates nothing, and an empty result means the service went away during a
// wait.
QCoro::Task<QString> IletisimServisi::esKlasoru(QString cihazId) {
  AktarimBekcisi ben(this);
  auto adOku = esAdi(cihazId);
  QString ad = co_await adOku;
  if (!ben)
    co_return QString();
  auto satirOku = b_.db->cihazlar().cihazGetir(cihazId);
  const std::optional<Cihaz> satir = co_await satirOku;
  if (!ben)
    co_return QString();
  ad = klasorAdiTemizle(ad);
  if (!satir || satir->katman != 0) {
    QString kullanici = satir ? satir->kullaniciAdi.trimmed() : QString();
    if (kullanici.isEmpty()) {
      auto k = b_.db->klasorler().kaynakCihazGetir(cihazId);
      const std::optional<KaynakCihaz> kaynak = co_await k;
      if (!ben)
        co_return QString();
      kullanici = kaynak ? kaynak->kullaniciAdi.trimmed() : QString();
    }
    // "Ali" with user name ali1 becomes "Ali (@ali1)"; a name that already contains "@ali1" is
    // left alone, so the suffix is not doubled.
    if (!kullanici.isEmpty() && !ad.contains(u'@' + kullanici))
      ad = klasorAdiTemizle(ad + QStringLiteral(" (@") + kullanici + u')');
  }
  ad = esKlasorAdiTemizle(ad);
  const QString kok = gelenKoku();
  QString klasor = kok + u'/' + ad;
  // A folder that already belongs to another device is not taken.
  auto sahipOku = isciyeVer([klasor] { return klasorSahibi(klasor); });
  const QString sahip = co_await sahipOku;
  if (!ben)
    co_return QString();
  // Two devices with the same display name would otherwise share a folder. An ownerless folder, or
  // one not created yet, is taken under the plain name.
  if (!sahip.isEmpty() && sahip != cihazId)
    klasor = kok + u'/' + esKlasorAdiTemizle(ad + QStringLiteral(" (") + iletisim::kisaKimlik(cihazId) + u')');
  co_return klasor;
}

qint64 IletisimServisi::bosAlan(const QString &klasor) const {
  if (b_.bosAlan)
    return b_.bosAlan(klasor);
  QString var = klasor;
  // The target folder may not exist yet, so the nearest existing parent is measured: for /a/b/c
  // with only /a present, that is /a. A path that is its own parent ends the climb, and with no
  // folder found the answer is -1.
  while (!var.isEmpty() && !QFileInfo(var).isDir())
    var = QFileInfo(var).path() == var ? QString() : QFileInfo(var).path();
  return var.isEmpty() ? -1 : QStorageInfo(var).bytesAvailable();
}

// ---- The start of transfers ----

void IletisimServisi::aktarimlariBagla() {
  InternetDosyaTransferServisi *t = b_.transfer;
  if (!t) {
    birKezYaz(QStringLiteral("Iletisim/aktarim"),
              QStringLiteral("Iletisim: dosya aktarım servisi yok → gelen aktarımlar kabul edilmiyor, indirmeler "
                             "sunulmuyor."));
    return;
  }
  AktarimBekcisi ben(this);
  // The hooks are stored in the transfer service, so they hold a weak pointer and refuse once this
  // service is gone. Captures of a coroutine lambda live in the lambda and not in the coroutine
  // frame, so `ben` is read only before the wait.
  t->teklifKabulKancasi = [ben](DosyaTeklifi teklif) -> QCoro::Task<std::optional<QString>> {
    if (!ben)
      co_return std::nullopt;
    auto k = ben->kabulKancasi(std::move(teklif));
    co_return co_await k;
  };
  t->topluGonderimKancasi = [ben](QStringList dosyalar, QString cihazId) -> QCoro::Task<bool> {
    if (!ben)
      co_return false;
    auto g = ben->gonder(std::move(cihazId), std::move(dosyalar));
    co_return co_await g > 0;
  };
  abonelikler_.push_back(t->tamamlananlar().dinle(this, [this](const TransferTamamlandi &s) { transferBitti(s); }));
  abonelikler_.push_back(t->ilerlemeler().dinle(this, [this](const TransferIlerleme &i) { indirmeIlerledi(i); }));
}

// ---- Serving a download request (the offering side) ----

bool IletisimServisi::sunulabilirMi(const QString &id) const {
  // gonderilenler_ has three cases: no entry, free to offer; -1, an offer is running; otherwise
  // the monotonic time at which it ended, which blocks the record until kYenidenSunmaMs has
  // passed.
  const auto i = gonderilenler_.constFind(id);
  return i == gonderilenler_.cend() || (*i >= 0 && saat().monotonMs() - *i >= kYenidenSunmaMs);
}

QCoro::Task<void> IletisimServisi::indirIstegiGeldi(QString gonderen, QStringList ids) {
  // Sorts the requested ids into those to offer, those whose final state is told to the peer, and
  // those whose own record must change; the rest are passed over silently. Every wait is followed
  // by a check of `ben`, since the service may close at any of them.
  AktarimBekcisi ben(this);
  // The requester must be trusted now.
  auto guven = guvenilirEs(gonderen);
  const bool guvenilir = co_await guven;
  if (!ben || !guvenilir)
    co_return;
  if (!b_.transfer) {
    birKezYaz(QStringLiteral("Iletisim/indir"),
              QStringLiteral("Iletisim: dosya aktarım servisi yok → indirme istekleri karşılanmıyor."));
    _aktarimYaz(QStringLiteral("[iletisim_indir] %1: %2 kayıt istendi, sunulmadı.").arg(gonderen).arg(ids.size()));
    co_return;
  }
  QStringList sunulacak;
  QStringList hatalar, uyeOlmayan;
  std::map<QString, QStringList> sonDurumlar;
  for (const QString &id : std::as_const(ids)) {
    if (!sunulabilirMi(id))
      continue;
    auto oku = b_.db->iletisim().iletisimKaydiGetir(id);
    const std::optional<IletisimKaydi> k = co_await oku;
    if (!ben)
      co_return;
    // The record must be an outgoing item addressed to this very requester; an id from another
    // peer's conversation gets no answer.
    if (!k || k->yon != u"giden" || k->esCihazId != gonderen || k->tur != u"oge")
      continue;
    // The peer still asks for something that is over here, so it is told the final state instead
    // of being offered the file.
    if (k->durum == u"silindi" || k->durum == u"reddedildi" || k->durum == u"suresi_doldu") {
      sonDurumlar[k->durum] << id;
      continue;
    }
    if (k->durum != u"gonderiliyor" && k->durum != u"ulasti")
      continue;
    // A group's item only to a device still in the group: a late acknowledgement from a
    // removed member brings its expired record back to `ulasti`.
    if (!k->kumeId.isEmpty()) {
      auto uye = grup_->uyeMi(k->kumeId, gonderen);
      const bool uyeMi = co_await uye;
      if (!ben)
        co_return;
      if (!uyeMi) {
        sonDurumlar[QStringLiteral("suresi_doldu")] << id;
        uyeOlmayan << id;
        continue;
      }
    }
    const QString yol = k->yerelYol;
    // The disk is looked at on a worker. An empty path, a missing file, a folder and a link all
    // count as gone.
    auto bak = isciyeVer([yol] { return !yol.isEmpty() && duzDosyaMi(yol); });
    const bool var = co_await bak;
    if (!ben)
      co_return;
    if (var)
      sunulacak << id;
    else
      hatalar << id;
  }
  for (const auto &[durum, l] : sonDurumlar)
    for (const QString &id : l) {
      auto g = mesajGonder(gonderen, iletisim::durumMesaji({id}, durum), false);
      co_await g;
      if (!ben)
        co_return;
    }
  // Records of a peer that is no longer a member expire; those whose file is gone fail.
  const std::array<std::pair<QStringList, QString>, 2> sonlar{
      std::pair{uyeOlmayan, QStringLiteral("suresi_doldu")}, std::pair{hatalar, QStringLiteral("hata")}};
  for (const auto &[idler, durum] : sonlar) {
    if (idler.isEmpty())
      continue;
    IletisimSorgulari::DurumDegisimi d;
    d.idler = idler;
    d.durum = durum;
    // The records were read several waits ago. Naming the expected old states leaves alone one
    // that has moved on since, for example because it was deleted.
    d.eskiDurumlar = QStringList{QStringLiteral("gonderiliyor"), QStringLiteral("ulasti")};
    d.esCihazId = gonderen;
    d.yon = QStringLiteral("giden");
    auto degistir = b_.db->iletisim().iletisimDurumDegistir(d);
    const QStringList degisen = co_await degistir;
    if (!ben)
      co_return;
    if (degisen.isEmpty())
      continue;
    if (durum == u"hata")
      _aktarimYaz(QStringLiteral("[iletisim_indir] %1: %2 dosya yok → hata.").arg(gonderen).arg(degisen.size()));
    degisti(gonderen);
  }
  if (sunulacak.isEmpty())
    co_return;
  // The newest request's rest replaces the queue; the running ones stay.
  const QStringList sira = sunulacak;
  // With c and d still waiting, a new request for d and e leaves d and e; c is offered only if it
  // is asked for again.
  siralar_.insert(gonderen, sira);
  _aktarimYaz(QStringLiteral("[iletisim_indir] %1: %2 kayıt sunulacak (%3 aktarım sürüyor).")
                  .arg(gonderen)
                  .arg(sira.size())
                  .arg(akanlar_.value(gonderen)));
  // Returns at once when a starter is already running for this peer; that one reads siralar_ anew
  // on every round and so picks up the new queue.
  auto baslat = siradakileriBaslat(gonderen);
  co_await baslat;
}

QCoro::Task<void> IletisimServisi::siradakileriBaslat(QString es) {
  // One starter per peer; transfers that end meanwhile are filled by it.
  if (baslatanlar_.value(es))
    co_return;
  // No wait lies between the test and this line, so two calls cannot both become the starter.
  baslatanlar_.insert(es, true);
  AktarimBekcisi ben(this);
  while (akanlar_.value(es) < kEsBasinaAktarim && !siralar_.value(es).isEmpty()) {
    // Taken out before the first wait, because a new request may replace the whole queue while
    // this transfer is being started.
    const QString id = siralar_[es].takeFirst();
    // Asked again at its turn: an id listed twice in one request was started by its first copy and
    // is dropped here.
    if (!sunulabilirMi(id))
      continue;
    auto b = aktarimBaslat(es, id);
    const bool denendi = co_await b;
    if (!ben)
      co_return;
    if (denendi) {
      co_await bekle(kAktarimAraligiMs);
      if (!ben)
        co_return;
    }
  }
  // Reached without a wait after the loop's last test, so a transfer ending later finds the flag
  // cleared and can start the queue itself.
  baslatanlar_.remove(es);
  if (siralar_.value(es).isEmpty())
    siralar_.remove(es);
}

// True means that an offer was attempted, even a failed one, and makes the caller pause before the
// next; false means the record no longer qualifies and the next can follow at once.
QCoro::Task<bool> IletisimServisi::aktarimBaslat(QString es, QString id) {
  AktarimBekcisi ben(this);
  // The record is read again: it may have changed while it waited.
  auto oku = b_.db->iletisim().iletisimKaydiGetir(id);
  const std::optional<IletisimKaydi> k = co_await oku;
  if (!ben || !k || k->esCihazId != es || k->yon != u"giden" ||
      (k->durum != u"gonderiliyor" && k->durum != u"ulasti") || !b_.transfer)
    co_return false;
  // Record and place are both claimed before the wait below. Otherwise a second request could
  // offer the same file again, or the count could pass the limit while the offer is under way.
  gonderilenler_.insert(id, -1);
  akanlar_[es] += 1;
  std::optional<QString> transferId;
  QString hata;
  try {
    auto g = b_.transfer->dosyaGonder(k->yerelYol, es, QJsonObject{{QStringLiteral("iletisimId"), id}});
    transferId = co_await std::move(g);
    if (!transferId)
      hata = QStringLiteral("dosya sunulamadı");
  } catch (...) {
    hata = hataMetni(std::current_exception());
  }
  if (!ben)
    co_return true;
  if (!transferId) {
    qInfo().noquote() << QStringLiteral("Iletisim[%1]: aktarım başlatılamadı: %2").arg(id, hata);
    // A failed start gives its place back here, since no completion will arrive for it, and the
    // record waits as long as after a finished transfer instead of being retried at once.
    gonderilenler_.insert(id, saat().monotonMs());
    if (--akanlar_[es] <= 0)
      akanlar_.remove(es);
    co_return true;
  }
  // transferBitti() finds the record and the peer through this entry, and frees the place claimed
  // above.
  gidenTransferler_.insert(*transferId, {id, es});
  b_.transfer->gonderimiIzle(*transferId, QFileInfo(k->yerelYol).size(), k->dosyaAdi, es);
  _aktarimYaz(QStringLiteral("[aktarim] %1 başladı: kayıt %2 → %3 (%4 sürüyor).")
                  .arg(*transferId, id, es)
                  .arg(akanlar_.value(es)));
  co_return true;
}

// ---- Taking a transfer (the receiving side) ----

QCoro::Task<std::optional<QString>> IletisimServisi::kabulKancasi(DosyaTeklifi teklif) {
  AktarimBekcisi ben(this);
  const QString id = teklif.ek ? teklif.ek->value(QStringLiteral("iletisimId")).toString() : QString();
  const QString es = teklif.gonderenCihazId;
  // An offer without our record id, one before the start, and a repeated transfer id are refused
  // before the database is asked.
  if (id.isEmpty() || !basladi_ || gelenTransferler_.contains(teklif.transferId))
    co_return std::nullopt;
  auto oku = b_.db->iletisim().iletisimKaydiGetir(id);
  const std::optional<IletisimKaydi> k = co_await oku;
  if (!ben)
    co_return std::nullopt;
  // Only a record that asked for this sender's file and still waits on it.
  if (!k || k->yon != u"gelen" || k->esCihazId != es || k->tur != u"oge" || !k->indirIstendi ||
      k->durum != u"bekliyor") {
    _aktarimYaz(QStringLiteral("[aktarim] %1: istenmemiş aktarım reddedildi (%2).").arg(es, teklif.transferId));
    co_return std::nullopt;
  }
  auto klasorOku = esKlasoru(es);
  const QString esKlasor = co_await klasorOku;
  if (!ben || esKlasor.isEmpty())
    co_return std::nullopt;
  const QString kok = gelenKoku();
  // The day is that of the record, not of the download: an item sent on Monday and fetched on
  // Friday lies in Monday's folder.
  const QString klasor = esKlasor + u'/' + tarihAgaci(k->zaman.toLocalTime());
  auto hazirla = isciyeVer([klasor, kok] { return iletisim_klasor::icindeOlustur(kok, klasor); });
  const bool icinde = co_await hazirla;
  if (!ben)
    co_return std::nullopt;
  if (!icinde) {
    _aktarimYaz(QStringLiteral("[%1]: hedef klasör alıcı kökünün dışında → reddedildi.").arg(id));
    co_return std::nullopt;
  }
  IletisimSorgulari::DurumDegisimi d;
  d.idler = QStringList{id};
  d.durum = QStringLiteral("indiriliyor");
  // Decides between two offers for one record: both may pass the check above, but only the first
  // still finds `bekliyor`; the other gets an empty result and is refused.
  d.eskiDurumlar = QStringList{QStringLiteral("bekliyor")};
  d.esCihazId = es;
  d.yon = QStringLiteral("gelen");
  auto degistir = b_.db->iletisim().iletisimDurumDegistir(d);
  const QStringList degisen = co_await degistir;
  if (!ben || degisen.isEmpty())
    co_return std::nullopt;
  // Entered before the folder is returned, so progress and completion of this transfer can be
  // matched to the record.
  gelenTransferler_.insert(teklif.transferId, id);
  sonIndirenEs_ = es;
  // Received and expected bytes. An offer that gives no size falls back on the size in the record.
  indirmeBaytlari_.insert(id, {0, teklif.boyut >= 1 ? teklif.boyut : k->boyut});
  degisti(es);
  co_return klasor;
}

void IletisimServisi::indirmeIlerledi(const TransferIlerleme &i) {
  const auto t = gelenTransferler_.constFind(i.transferId);
  // Progress of transfers this service did not accept is ignored, and a total of 0 would divide by
  // zero below.
  if (t == gelenTransferler_.cend() || i.toplam <= 0)
    return;
  indirmeBaytlari_.insert(*t, {i.aktarilan, i.toplam});
  QHash<QString, double> m = indirmeIlerlemesi_.deger();
  m.insert(*t, std::clamp(double(i.aktarilan) / double(i.toplam), 0.0, 1.0));
  indirmeIlerlemesi_.ayarla(std::move(m));
  const qint64 simdi = saat().monotonMs();
  // The map above follows every report, the notification only after at least 800 ms: reports at 0,
  // 300 and 900 ms refresh it at 0 and 900, if the first was due.
  if (simdi - sonIlerlemeBildirimi_ > 799) {
    sonIlerlemeBildirimi_ = simdi;
    indirmeBildirimiGuncelle();
  }
}

void IletisimServisi::indirmeBitti(const QString &id, bool basarili) {
  if (const auto i = indirmeBaytlari_.constFind(id); i != indirmeBaytlari_.cend()) {
    if (basarili) {
      // Adds the full size to both sums, as the last progress report may have stopped short of it.
      // With A (100 bytes) done and B at 50 of 100, the sums hold 100 each and the map holds B
      // alone; a failed download adds nothing.
      bitenAlinan_ += i->second;
      bitenToplam_ += i->second;
    }
    indirmeBaytlari_.erase(i);
  }
  if (indirmeIlerlemesi_.deger().contains(id)) {
    QHash<QString, double> m = indirmeIlerlemesi_.deger();
    m.remove(id);
    indirmeIlerlemesi_.ayarla(std::move(m));
  }
  // The last running download closes the round, so the next one counts from zero.
  if (indirmeBaytlari_.isEmpty()) {
    bitenAlinan_ = 0;
    bitenToplam_ = 0;
  }
  indirmeBildirimiGuncelle();
}

// ---- Completion ----

void IletisimServisi::transferBitti(const TransferTamamlandi &s) {
  // The offering side: the place frees; a failed transfer is served again at once, a
  // finished one after 120 s (unless the receiver then reports it downloaded).
  if (const auto g = gidenTransferler_.constFind(s.transferId); g != gidenTransferler_.cend()) {
    // Copied out before the erase, which invalidates the iterator.
    const auto [id, es] = *g;
    gidenTransferler_.erase(g);
    if (s.basarili)
      gonderilenler_.insert(id, saat().monotonMs());
    else
      gonderilenler_.remove(id);
    _aktarimYaz(QStringLiteral("[aktarim] %1 bitti: kayıt %2, %3.")
                    .arg(s.transferId, id, s.basarili ? QStringLiteral("başarılı") : QStringLiteral("başarısız")));
    // Matches the increment in aktarimBaslat(); a peer with nothing running keeps no entry.
    if (--akanlar_[es] <= 0)
      akanlar_.remove(es);
    if (!siralar_.value(es).isEmpty())
      arkaPlandaBaslat(siradakileriBaslat(es), QStringLiteral("Iletisim"));
    return;
  }
  const auto g = gelenTransferler_.constFind(s.transferId);
  // Unknown transfers are left alone, as is a completion that names a peer but is not marked as
  // received.
  if (g == gelenTransferler_.cend() || (!s.karsiCihazId.isEmpty() && !s.alinan))
    return;
  const QString id = *g;
  gelenTransferler_.erase(g);
  // Progress is cleared right away, before gelenBitti() waits on the database, so a finished
  // download does not linger in the map.
  indirmeBitti(id, s.basarili && s.dosyaYolu);
  arkaPlandaBaslat(gelenBitti(s, id), QStringLiteral("Iletisim"));
}

QCoro::Task<void> IletisimServisi::gelenBitti(TransferTamamlandi s, QString id) {
  AktarimBekcisi ben(this);
  auto oku = b_.db->iletisim().iletisimKaydiGetir(id);
  const std::optional<IletisimKaydi> k = co_await oku;
  if (!ben || !k)
    co_return;
  const QString es = k->esCihazId;
  IletisimSorgulari::DurumDegisimi d;
  d.idler = QStringList{id};
  d.eskiDurumlar = QStringList{QStringLiteral("indiriliyor")};
  d.esCihazId = es;
  d.yon = QStringLiteral("gelen");
  const bool basarili = s.basarili && s.dosyaYolu && !s.dosyaYolu->isEmpty();
  if (basarili) {
    // The file is kept in the record whatever became of it meanwhile.
    IletisimKayitlariCompanion c;
    c.yerelYol = *s.dosyaYolu;
    auto yaz = b_.db->iletisim().iletisimGuncelle({id}, c);
    co_await yaz;
    if (!ben)
      co_return;
  }
  // A failure puts the record back to `bekliyor` and leaves its download request untouched here,
  // so kabulKancasi() can accept a new offer for it. The path was stored first, so a record seen
  // as `indirildi` already has its file.
  d.durum = basarili ? QStringLiteral("indirildi") : QStringLiteral("bekliyor");
  auto degistir = b_.db->iletisim().iletisimDurumDegistir(d);
  const QStringList degisen = co_await degistir;
  if (!ben)
    co_return;
  _aktarimYaz(QStringLiteral("[aktarim] %1: kayıt %2 %3.")
                  .arg(s.transferId, id, basarili ? QStringLiteral("indirildi") : QStringLiteral("beklemeye döndü")));
  // The record left `indiriliyor` in the meantime. The peer gets no message then, but a stored
  // path still has to reach the screen.
  if (degisen.isEmpty()) {
    if (basarili)
      degisti(es);
    co_return;
  }
  degisti(es);
  if (basarili) {
    auto g = mesajGonder(es, iletisim::durumMesaji({id}, QStringLiteral("indirildi")), false);
    co_await g;
  }
}

// ---- Sending a batch again ----

QCoro::Task<int> IletisimServisi::tekrarGonder(QString cihazId, QString grupId) {
  // Sends the expired and failed items of one batch as new records, then deletes the old ones. Of
  // five items with three delivered and two expired, one of whose files is gone, one is sent and
  // two old records go.
  if (!basladi_)
    co_return 0;
  AktarimBekcisi ben(this);
  IletisimSorgulari::IletisimSorgusu s;
  s.esCihazId = cihazId;
  s.yon = QStringLiteral("giden");
  s.grupDahil = true;
  auto sorgu = b_.db->iletisim().iletisimSorgu(s);
  const std::vector<IletisimKaydi> kayitlar = co_await sorgu;
  if (!ben)
    co_return 0;
  QStringList eskiler, dosyalar;
  QString kumeId;
  for (const IletisimKaydi &k : kayitlar) {
    if (k.grupId != grupId || (k.durum != u"suresi_doldu" && k.durum != u"hata"))
      continue;
    // The group is taken from the first matching record and applies to the whole batch.
    if (eskiler.isEmpty())
      kumeId = k.kumeId;
    eskiler << k.id;
    if (!k.yerelYol.isEmpty() && QFileInfo(k.yerelYol).isFile())
      dosyalar << k.yerelYol;
  }
  if (eskiler.isEmpty())
    co_return 0;
  // A group batch goes again only to a device still in the group.
  if (!kumeId.isEmpty()) {
    auto uye = grup_->uyeMi(kumeId, cihazId);
    const bool uyeMi = co_await uye;
    if (!ben || !uyeMi)
      co_return 0;
  }
  int yeni = 0;
  // With no file left on disk the send is skipped, the old records are still deleted and the
  // result is 0.
  if (!dosyalar.isEmpty()) {
    GonderimSecenekleri g;
    g.kumeId = kumeId;
    g.kullaniciEylemi = true;
    auto gonderim = gonder(cihazId, dosyalar, g);
    yeni = co_await gonderim;
    if (!ben)
      co_return 0;
    // A dismissed question stores nothing: the batch keeps its history.
    if (yeni == 0)
      co_return 0;
  }
  // Deleted only after the new records exist, so a failed or dismissed send does not cost the
  // batch its history.
  auto sil = b_.db->iletisim().iletisimSilKalici(eskiler);
  co_await sil;
  if (!ben)
    co_return yeni;
  _aktarimYaz(QStringLiteral("[tekrar] %1: %2 eski kayıt, %3 yeni.").arg(cihazId).arg(eskiler.size()).arg(yeni));
  degisti(cihazId);
  co_return yeni;
}

} // namespace kavilo
