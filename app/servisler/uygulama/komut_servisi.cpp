/*
 * Answers LIST and SEND lines that carry the right key. baslat has a worker prepare the key file,
 * keeps the key in anahtar_ and installs the handler; isle then checks each line's key and either
 * lists the paired devices or decodes the payload for gonder. gonder filters the files, finds the
 * one matching device and queues the send, makes a conversation offer, or starts a batch and
 * relays its progress until a summary or the time limit. Replies go out through `yaz`, and an
 * error thrown on the way becomes an "ERR: " line in isle.
 */
#include "servisler/uygulama/komut_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/json_metni.h"
#include "cekirdek/kripto.h"
#include "cekirdek/saat.h"
#include "cekirdek/sirali_json.h"
#include "platform/atomik_dosya.h"
#include "platform/uygulama_klasorleri.h"
#include "cekirdek/tek_seferlik_yanit.h"
#include "servisler/internet/internet_dosya_transfer_servisi.h"
#include "servisler/yedek/bekleyen_gonderim_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace kavilo {

namespace {

void kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("KomutServisi: ") + metin; }

// The key file: made owner-only with its folder when missing, never rewritten; an
// existing one that others may read is made owner-only. Runs on a worker (a new key is
// synced to disk), so it reports instead of logging: the trimmed content, or the error.
struct HazirAnahtar {
  QString anahtar;
  QString hata;       // empty when the key is ready
  QStringList notlar; // lines for the log
};

// A failed step sets `hata` and returns at once with `anahtar` empty; trouble with the permissions
// only adds a note, and the key is still read.
HazirAnahtar anahtariHazirla(const QString &yol) {
  HazirAnahtar h;
  if (yol.isEmpty()) {
    h.hata = QStringLiteral("uygulama veri klasörü yok");
    return h;
  }
  if (!QFileInfo::exists(yol)) {
    const QString klasor = QFileInfo(yol).absolutePath();
    if (!klasorler::olustur(klasor, true)) {
      h.hata = QStringLiteral("klasör oluşturulamadı: ") + klasor;
      return h;
    }
    const QByteArray hex = kripto::rastgeleHex(KomutServisi::kAnahtarBaytlari).toLatin1();
    if (!atomikYaz(yol, hex, true, &h.hata)) {
      // baslat takes an empty `hata` as success, so a failed write must leave some text here.
      if (h.hata.isEmpty())
        h.hata = QStringLiteral("anahtar dosyası yazılamadı");
      return h;
    }
  }
  QFile f(yol);
  if (!f.open(QIODevice::ReadOnly)) {
    h.hata = f.errorString();
    return h;
  }
  const QFileDevice::Permissions baskalari = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                             QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  // One group or other bit is enough: 0640 is narrowed to 0600, while 0600 is left alone.
  if (f.permissions() & baskalari) {
    if (f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
      h.notlar << QStringLiteral("anahtar dosyası başkalarına açıktı → yalnızca sahibine açıldı.");
    else
      h.notlar << QStringLiteral("anahtar dosyası başkalarına açık ve kısıtlanamadı: ") + f.errorString();
  }
  h.anahtar = QString::fromLatin1(f.readAll()).trimmed();
  return h;
}

// The payload of SEND: base64, then UTF-8, then a JSON object.
QJsonObject yukuCoz(const QString &parca) {
  // Each failed step here throws, and isle turns that into the reply. Decoding is strict: a stray
  // character fails the request, where the default would skip it.
  const auto b64 = QByteArray::fromBase64Encoding(parca.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!b64)
    throw std::runtime_error("yük base64 değil");
  // Stateless makes a sequence cut off at the end count as an error instead of being held back for
  // more input.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString yazi = utf8.decode(*b64);
  if (utf8.hasError())
    throw std::runtime_error("yük UTF-8 değil");
  QJsonParseError hata{};
  const QJsonDocument belge = QJsonDocument::fromJson(yazi.toUtf8(), &hata);
  if (hata.error != QJsonParseError::NoError)
    throw std::runtime_error(("yük JSON değil: " + hata.errorString()).toStdString());
  if (!belge.isObject())
    throw std::runtime_error("yük bir JSON nesnesi değil");
  return belge.object();
}

// LIST and SEND both ask here, so the "cevrimici" flag and the choice between queueing and sending
// follow the same decision.
CihazBaglantiDurumu durum(const Cihaz &c) {
  return KomutServisi::durumSor ? KomutServisi::durumSor(c) : baglantiDurumu(c);
}

// LIST and the target search both filter by this, so SEND finds no device that LIST leaves out.
bool eslesmis(const Cihaz &c) { return !c.eslesmeKoptu && !c.guvenToken.isEmpty(); }

QString etiket(const Cihaz &c) { return c.kullaniciAdi + u'\\' + c.ad; }

// Pending-send ids: microseconds since the epoch, never the same twice in a process.
qint64 mikroSaniye() {
  // The clock counts milliseconds, so two calls within one would give the same number: at 5 ms the
  // first returns 5000 and the second 5001. When the clock is set back, ids go on counting up from
  // the last one.
  static qint64 son = 0;
  qint64 m = saat().simdiMs() * 1000;
  if (m <= son)
    m = son + 1;
  son = m;
  return m;
}

} // namespace

QString KomutServisi::anahtarYolu() {
  const QString destek = klasorler::destek();
  // An empty folder stays an empty path, which anahtariHazirla reports, instead of becoming
  // "/komut.anahtar".
  return destek.isEmpty() ? QString() : destek + u'/' + QLatin1String(kAnahtarDosyasi);
}

QString KomutServisi::temiz(const QString &metin) {
  QString s = metin.trimmed();
  // The first '@' goes wherever it stands, later ones stay: "@Ali@Ev" becomes "ali@ev".
  const qsizetype at = s.indexOf(u'@');
  if (at >= 0)
    s.remove(at, 1);
  return s.toLower();
}

QCoro::Task<void> KomutServisi::baslat(Veritabani &db) {
  // The file work (a first start writes and syncs a new key) is off the UI thread.
  auto hazirlik = isciyeVer([yol = anahtarYolu()] { return anahtariHazirla(yol); });
  const HazirAnahtar h = co_await hazirlik;
  for (const QString &satir : h.notlar)
    kaydet(satir);
  if (!h.hata.isEmpty()) {
    kaydet(QStringLiteral("anahtar hazırlanamadı: ") + h.hata);
    co_return;
  }
  // Set before the handler is installed, so that the first request already finds the key.
  anahtar_ = h.anahtar;
  // The handler keeps only this pointer, so the database must live as long as requests can arrive.
  Veritabani *v = &db;
  TekilCalismaServisi::komutIsleyici = [v](QString satir, TekilCalismaServisi::YanitYazici yaz) {
    return isle(*v, std::move(satir), std::move(yaz));
  };
}

QCoro::Task<void> KomutServisi::isle(Veritabani &db, QString satir, TekilCalismaServisi::YanitYazici yaz) {
  const QStringList parcalar = satir.split(u' ');
  // The empty-key test is needed besides the comparison: with a blank key file, a line with two
  // spaces after LIST has an empty second word, which would equal the empty key.
  if (parcalar.size() < 2 || anahtar_.isEmpty() ||
      !kripto::sabitZamanliEsit(parcalar[1].toLatin1(), anahtar_.toLatin1())) {
    yaz(QStringLiteral("ERR: yetkisiz (anahtar uyuşmuyor)"));
    co_return;
  }
  const QString komut = parcalar[0].toUpper();
  // The awaited calls are inside the try as well, so a failing database read or send still gets
  // its answer.
  try {
    if (komut == QLatin1String("LIST")) {
      auto okuma = db.cihazlar().tumCihazlar();
      const std::vector<Cihaz> cihazlar = co_await okuma;
      SiraliJson dizi = SiraliJson::dizi();
      for (const Cihaz &c : cihazlar) {
        if (!eslesmis(c))
          continue;
        // The order of these calls is the key order that the tool receives.
        SiraliJson o = SiraliJson::nesne();
        o.ekle(QStringLiteral("kullanici"), SiraliJson::metin(c.kullaniciAdi))
            .ekle(QStringLiteral("cihaz"), SiraliJson::metin(c.ad))
            .ekle(QStringLiteral("katman"), SiraliJson::sayi(c.katman))
            .ekle(QStringLiteral("platform"), SiraliJson::metin(c.platform))
            .ekle(QStringLiteral("cevrimici"), SiraliJson::mantiksal(durum(c) != CihazBaglantiDurumu::yok));
        dizi.ekle(std::move(o));
      }
      yaz(QStringLiteral("LIST: ") + QString::fromUtf8(dizi.sikisik()));
    } else if (komut == QLatin1String("SEND") && parcalar.size() >= 3) {
      const QJsonObject yuk = yukuCoz(parcalar[2]);
      auto g = gonder(db, yuk, yaz);
      co_await g;
    } else {
      // A SEND without a third word ends here too.
      yaz(QStringLiteral("ERR: bilinmeyen komut"));
    }
  } catch (...) {
    yaz(QStringLiteral("ERR: ") + hataMetni(std::current_exception()));
  }
}

QCoro::Task<void> KomutServisi::gonder(Veritabani &db, QJsonObject yuk, TekilCalismaServisi::YanitYazici yaz) {
  const QJsonValue kisi = yuk.value(QStringLiteral("kisi"));
  const QString hedef = kisi.isUndefined() ? QString() : jsonDegeriMetni(kisi).trimmed();

  QStringList yollar;
  // Paths that are not existing files drop out without a message, and only an empty rest is an
  // error: of three paths with one missing, two are sent and the replies count 2.
  for (const QJsonValue &d : yuk.value(QStringLiteral("dosyalar")).toArray()) {
    const QString yol = jsonDegeriMetni(d);
    if (!yol.isEmpty() && QFileInfo(yol).isFile())
      yollar << yol;
  }
  if (yollar.isEmpty()) {
    yaz(QStringLiteral("ERR: gönderilecek var olan dosya yok"));
    co_return;
  }

  // A backslash wins over a slash: "ali\ev/pc" splits into the user "ali" and the device "ev/pc".
  // Without either, the whole text is the name and the user stays empty.
  qsizetype ayirici = hedef.indexOf(u'\\');
  if (ayirici < 0)
    ayirici = hedef.indexOf(u'/');
  const QString kullanici = ayirici < 0 ? QString() : temiz(hedef.left(ayirici));
  const QString cihazAdi = temiz(ayirici < 0 ? hedef : hedef.mid(ayirici + 1));

  auto okuma = db.cihazlar().tumCihazlar();
  const std::vector<Cihaz> cihazlar = co_await okuma;
  // These point into `cihazlar`, which must stay unchanged and alive across the awaits below.
  std::vector<const Cihaz *> uyanlar;
  for (const Cihaz &c : cihazlar) {
    if (!eslesmis(c))
      continue;
    const QString ad = temiz(c.ad);
    const QString kAdi = temiz(c.kullaniciAdi);
    // The device name matches by containment, the user name only as a whole. "ali" finds all
    // devices of the user ali and also a device called "salih-pc"; "ali\pc" needs the user ali and
    // "pc" somewhere in the device name.
    const bool uyar = kullanici.isEmpty() ? (ad.contains(cihazAdi) || kAdi == cihazAdi)
                                          : (kAdi == kullanici && ad.contains(cihazAdi));
    if (uyar)
      uyanlar.push_back(&c);
  }
  const QString tirnakli = u'"' + hedef + u'"';
  if (uyanlar.empty()) {
    yaz(QStringLiteral("ERR: ") + tirnakli +
        QStringLiteral(" eşleşmiş cihazlarda bulunamadı (kavilo cihazlar ile bak)"));
    co_return;
  }
  // An exact name gets no preference: with devices "pc" and "pc2", the target "pc" is ambiguous.
  if (uyanlar.size() > 1) {
    QStringList etiketler;
    for (const Cihaz *c : uyanlar)
      etiketler << etiket(*c);
    yaz(QStringLiteral("ERR: ") + tirnakli + QStringLiteral(" birden çok cihaza uyuyor: ") +
        etiketler.join(QStringLiteral(", ")));
    co_return;
  }

  const Cihaz &c = *uyanlar.front();
  const QString l = etiket(c);
  if (durum(c) == CihazBaglantiDurumu::yok) {
    BekleyenGonderim g;
    // The time part keeps two sends to the same device apart.
    g.id = QString::number(mikroSaniye()) + u'_' + c.cihazId;
    g.dosyalar = yollar;
    g.ad = l;
    g.olusturma = saat().simdi();
    g.cihazId = c.cihazId;
    BekleyenGonderimServisi &kuyruk = bekleyenler ? *bekleyenler : BekleyenGonderimServisi::instance();
    auto ekle = kuyruk.ekle(std::move(g));
    const bool kaydedildi = co_await ekle;
    if (!kaydedildi) {
      // Queued in memory only: the tool must not take it as kept across a restart.
      yaz(QStringLiteral("ERR: gönderim kuyruğa yazılamadı; ") + l +
          QStringLiteral(" çevrimdışı, gönderim yalnız bu oturumda bekliyor"));
      co_return;
    }
    yaz(QStringLiteral("KUYRUK: ") + l +
        QStringLiteral(" çevrimdışı; çevrimiçi olunca gönderilecek (karşıda onay çıkar)"));
    co_return;
  }

  // A reachable device: the files are offered through the internet file transfer and
  // the tool hears of the approval, then of the batch's summary. Once the conversations
  // take sends of files, the send is one conversation offer: stored, it is done.
  if (internetDosyaTransfer == nullptr) {
    birKezYaz(QStringLiteral("KomutServisi/aktarim"),
              QStringLiteral("KomutServisi: internet dosya aktarım servisi yok → çevrimiçi cihaza gönderilemiyor."));
    yaz(QStringLiteral("ERR: internet dosya aktarım servisi yok; ") + l +
        QStringLiteral(" çevrimiçi ama dosyalar gönderilemiyor"));
    co_return;
  }
  // Only in this branch does the result of topluGonderimBaslat decide the reply; the batch below
  // is judged by its summary.
  if (internetDosyaTransfer->topluGonderimKancasi) {
    auto teklif = internetDosyaTransfer->topluGonderimBaslat(yollar, c.cihazId);
    const bool kaydedildi = co_await std::move(teklif);
    yaz(kaydedildi ? QStringLiteral("TAMAM: ") + QString::number(yollar.size()) + QStringLiteral(" dosya ") + l +
                         QStringLiteral(" sohbetine teklif edildi")
                   : QStringLiteral("ERR: ") + l + QStringLiteral(" sohbetine teklif kaydedilemedi"));
    co_return;
  }
  const QString k = c.katman == 0 ? QStringLiteral("kendi cihazım")
                    : c.katman == 1 ? QStringLiteral("ailem")
                                    : QStringLiteral("arkadaşlarım");
  const QJsonValue bekleDegeri = yuk.value(QStringLiteral("bekle"));
  // Only a JSON number counts: the string "30" gives the default of 120, and 2.9 is cut to 2.
  qint64 w = bekleDegeri.isDouble() ? qint64(bekleDegeri.toDouble()) : kVarsayilanBekleme;
  // Between one second and 24 hours, then at least 60 for an own device: a "bekle" of 10 waits 60
  // seconds there and 10 elsewhere.
  w = std::clamp<qint64>(w, 1, 24 * 3600);
  if (c.katman == 0)
    w = qMax<qint64>(w, 60);
  auto sonuc = std::make_shared<TekSeferlikYanit<QString>>();
  std::vector<Abonelik> abonelikler;
  // Both subscriptions are made before the batch starts, so that a summary or an approval change
  // during the start is not missed.
  abonelikler.push_back(internetDosyaTransfer->topluOzetler().dinle(
      nullptr, [sonuc](const QString &ozet) { sonuc->tamamla(QStringLiteral("TAMAM: ") + ozet); }));
  // The last state told to the tool. Starting from false, a first state that waits for nobody is
  // not announced as accepted; the states false, true, true, false write two lines, one at the
  // first true and one at the last false.
  auto sonOnay = std::make_shared<bool>(false);
  abonelikler.push_back(internetDosyaTransfer->topluDurum().dinle(
      nullptr, [sonOnay, yaz, l, k](const std::optional<TopluGonderimDurumu> &d) {
        if (!d || d->onayBekleniyor == *sonOnay)
          return;
        *sonOnay = d->onayBekleniyor;
        yaz(d->onayBekleniyor ? QStringLiteral("INFO: ") + l + QStringLiteral(" (") + k +
                                    QStringLiteral(") onayı bekleniyor…")
                              : QStringLiteral("INFO: kabul edildi, gönderiliyor…"));
      }));
  yaz(QStringLiteral("INFO: ") + QString::number(yollar.size()) + QStringLiteral(" dosya → ") + l +
      QStringLiteral(" (") + k + u')');
  auto baslat = internetDosyaTransfer->topluGonderimBaslat(yollar, c.cihazId);
  co_await std::move(baslat);
  // The time starts only after the start call has finished; `w` is in seconds, so 120 becomes
  // 120000 ms.
  auto bekleme = sonuc->bekle(w * 1000);
  const std::optional<QString> sonMetin = co_await std::move(bekleme);
  // The subscriptions go before the closing line is written, so that no "INFO: " line follows it.
  abonelikler.clear();
  // No value means that the time ran out; nothing is cancelled here.
  yaz(sonMetin.value_or(QStringLiteral("ZAMAN: onay/aktarım ") +
                        (c.katman != 0 ? QStringLiteral("karşı taraftan ") : QString()) +
                        QStringLiteral("beklenirken süre doldu; gönderim uygulamada beklemeye devam ediyor")));
}

} // namespace kavilo
