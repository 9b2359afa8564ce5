#include "servisler/internet/internet_dosya_transfer_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "cekirdek/tek_seferlik_yanit.h"
#include "indeks/dosya_turleri.h"
#include "indeks/yedek_klasor_adlari.h"
#include "l10n/app_l10n.h"
#include "platform/indirme_dosyasi.h"
#include "platform/webrtc_baglantisi.h"
#include "platform/yazmadan_tasima.h"
#include "servisler/aktarim_olaylari.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/lan/lan_dosya_indirme.h"
#include "servisler/senkron/senkron_hedef_servisi.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QPointer>
#include <QStorageInfo>
#include <QThreadPool>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kavilo {

using namespace dosya_transfer;

InternetDosyaTransferServisi *internetDosyaTransfer = nullptr;

namespace {

QString onek(const QString &id) { return u"DosyaTransfer[%1]: "_s.arg(id); }
void yaz(const QString &id, const QString &metin) { qInfo().noquote() << onek(id) + metin; }

QString anahtarYap(const QString &gonderen, const QString &id) { return gonderen + u'\n' + id; }
QString anahtarKimligi(const QString &anahtar) { return anahtar.mid(anahtar.indexOf(u'\n') + 1); }

// Every write, clean-up and final rename of received files runs here, one job at a time
// in submission order, so the pieces of a file land in order without a lock.
QThreadPool &yaziHavuzu() {
  static QThreadPool *h = [] {
    auto *p = new QThreadPool;
    p->setMaxThreadCount(1);
    p->setExpiryTimeout(-1);
    return p;
  }();
  return *h;
}

template <typename F>
auto havuzda(F f) -> QCoro::Task<std::invoke_result_t<F>> {
  QFuture<std::invoke_result_t<F>> g = QtConcurrent::run(&yaziHavuzu(), std::move(f));
  co_return co_await g;
}

std::optional<WebrtcAday> adayOku(const QJsonValue &v) {
  if (!v.isObject())
    return std::nullopt;
  const QJsonObject o = v.toObject();
  const QJsonValue c = o.value(u"candidate"_s);
  if (!c.isString() || c.toString().toUtf8().size() > 1024)
    return std::nullopt;
  WebrtcAday a;
  a.candidate = c.toString();
  a.sdpMid = o.value(u"sdpMid"_s).toString();
  const QJsonValue satir = o.value(u"sdpMLineIndex"_s);
  if (!satir.isUndefined() && !satir.isNull()) {
    const double d = satir.toDouble(-1);
    if (!satir.isDouble() || d < 0 || d > 1024 || d != std::floor(d))
      return std::nullopt;
    a.sdpMLineIndex = int(d);
  }
  return a;
}

QJsonObject adayNesnesi(const WebrtcAday &a) {
  return QJsonObject{{u"candidate"_s, a.candidate}, {u"sdpMid"_s, a.sdpMid}, {u"sdpMLineIndex"_s, a.sdpMLineIndex}};
}

// The preview of an offered image: the longer side 96 pixels, EXIF orientation applied,
// JPEG at quality 55, Base64. Runs on a worker; empty on any failure.
QString onizlemeUret(const QString &yol) {
  QImageReader r(yol);
  r.setAutoTransform(true);
  const QSize boyut = r.size();
  if (boyut.isValid() && boyut.width() > 0 && boyut.height() > 0) {
    QSize hedef = boyut.width() < boyut.height() ? QSize(qMax(1, boyut.width() * 96 / boyut.height()), 96)
                                                 : QSize(96, qMax(1, boyut.height() * 96 / boyut.width()));
    // The orientation may swap the sides after scaling; the reader scales the stored
    // image, so the stored sides decide.
    r.setScaledSize(hedef);
  }
  QImage g = r.read();
  if (g.isNull())
    return {};
  if (qMax(g.width(), g.height()) != 96)
    g = g.width() < g.height() ? g.scaledToHeight(96, Qt::SmoothTransformation)
                               : g.scaledToWidth(96, Qt::SmoothTransformation);
  QByteArray jpeg;
  QBuffer b(&jpeg);
  b.open(QIODevice::WriteOnly);
  if (!g.save(&b, "JPEG", 55))
    return {};
  return QString::fromLatin1(jpeg.toBase64());
}

// Creates the hidden temporary of a reception in `klasor` for `ad` (O_EXCL, 0644); the
// path, or the reason after "!".
QString geciciOlustur(const QString &klasor, const QString &ad) {
  if (!QDir().mkpath(klasor))
    return u"!klasör oluşturulamadı: "_s + klasor;
  for (int n = 1; n <= 100; ++n) {
    const QString gecici = indirmeGeciciYolu(klasor + u'/' + bosAdAdayi(ad, n));
    const int fd = ::open(QFile::encodeName(gecici).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW,
                          0644);
    if (fd >= 0) {
      ::fchmod(fd, 0644);
      ::close(fd);
      return gecici;
    }
    if (errno != EEXIST)
      return u"!geçici dosya açılamadı: "_s + QString::fromLocal8Bit(std::strerror(errno));
  }
  return u"!geçici dosya adı bulunamadı"_s;
}

// Puts a complete temporary in place: its length must be `boyut`; synced, then renamed
// onto the first free name for `ad` in `klasor` without ever replacing a file (the next
// name when one appeared meanwhile). The final path, or the reason after "!".
QString yerineKoy(const QString &gecici, const QString &klasor, const QString &ad, qint64 boyut) {
  const QByteArray g = QFile::encodeName(gecici);
  const int fd = ::open(g.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return u"!geçici dosya yok"_s;
  struct stat st {};
  const bool tamam = ::fstat(fd, &st) == 0 && st.st_size == boyut && ::fsync(fd) == 0;
  ::close(fd);
  if (!tamam)
    return u"!boyut tutmuyor ya da diske yazılamadı"_s;
  for (int deneme = 0; deneme < 10'000; ++deneme) {
    const std::optional<QString> hedef = kavilo::cakismasizYol(klasor, ad);
    if (!hedef)
      return u"!boş ad kalmadı"_s;
    const QByteArray h = QFile::encodeName(*hedef);
    int r = ::renameat2(AT_FDCWD, g.constData(), AT_FDCWD, h.constData(), RENAME_NOREPLACE);
    if (r != 0 && errno == EINVAL) {
      // A file system without the flag: a hard link never replaces either.
      r = ::link(g.constData(), h.constData());
      if (r == 0)
        ::unlink(g.constData());
    }
    if (r == 0) {
      const int d = ::open(QFile::encodeName(klasor).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (d >= 0) {
        ::fsync(d);
        ::close(d);
      }
      return *hedef;
    }
    if (errno != EEXIST)
      return u"!yeniden adlandırılamadı: "_s + QString::fromLocal8Bit(std::strerror(errno));
  }
  return u"!boş ad kalmadı"_s;
}

// Reads up to `n` bytes at `konum`; a null array on error.
QByteArray oku(int fd, qint64 konum, qint64 n) {
  QByteArray b(n, Qt::Uninitialized);
  qint64 okunan = 0;
  while (okunan < n) {
    const ssize_t r = ::pread(fd, b.data() + okunan, size_t(n - okunan), off_t(konum + okunan));
    if (r < 0) {
      if (errno == EINTR)
        continue;
      return {};
    }
    if (r == 0)
      break;
    okunan += r;
  }
  b.truncate(okunan);
  if (b.isNull())
    b = QByteArray(""); // empty, not null: the end of the file
  return b;
}

DosyaGonderimSonucu sonucOku(const TransferTamamlandi &t) {
  if (t.basarili)
    return DosyaGonderimSonucu::gonderildi;
  return t.hata.value_or(QString()) == u"Karşı taraf reddetti"_s ? DosyaGonderimSonucu::reddedildi
                                                                 : DosyaGonderimSonucu::basarisiz;
}

} // namespace

double TopluGonderimDurumu::oran() const {
  if (toplamBayt < 1)
    return 0;
  return qBound(0.0, double(gonderilenBayt) / double(toplamBayt), 1.0);
}

namespace dosya_transfer {

std::optional<QString> adTemizle(const QString &ad) {
  for (const QChar c : ad)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
      return std::nullopt;
  QString son = ad.mid(qMax(ad.lastIndexOf(u'/'), ad.lastIndexOf(u'\\')) + 1);
  if (son.isEmpty() || son == u"."_s || son == u".."_s)
    son = u"dosya"_s;
  if (son.toUtf8().size() <= 255)
    return son;
  const qsizetype nokta = son.lastIndexOf(u'.');
  QString uzanti = nokta > 0 ? son.mid(nokta) : QString();
  if (uzanti.toUtf8().size() > 32)
    uzanti.clear();
  QString govde = uzanti.isEmpty() ? son : son.left(nokta);
  while (!govde.isEmpty() && (govde + uzanti).toUtf8().size() > 255) {
    govde.chop(1);
    if (!govde.isEmpty() && govde.back().isHighSurrogate())
      govde.chop(1);
  }
  return govde + uzanti;
}

std::optional<qint64> boyutOku(const QJsonValue &v) {
  if (!v.isDouble())
    return std::nullopt;
  const double d = v.toDouble();
  if (!(d >= 0) || d != std::floor(d) || d > 9.0e15)
    return std::nullopt;
  return qint64(d);
}

std::optional<QByteArray> onizlemeCoz(const QJsonValue &v) {
  if (!v.isString() || v.toString().size() > kOnizlemeEnCok * 4 / 3 + 8)
    return std::nullopt;
  const auto r = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!r || r.decoded.isEmpty() || r.decoded.size() > kOnizlemeEnCok)
    return std::nullopt;
  return r.decoded;
}

} // namespace dosya_transfer

QString gelenDosyaKlasoruYolu() { return QDir::homePath() + u"/Pictures/KAVILO Gelen Dosyalar"_s; }

struct InternetDosyaTransferServisi::Teklif {
  DosyaTeklifi teklif;
  WebrtcTanim tanim;
  std::vector<QJsonObject> adaylar;
  std::unique_ptr<Zamanlayici> omur;
};

struct InternetDosyaTransferServisi::Transfer {
  quint64 nesil = 0;
  bool gonderen = false;
  QString anahtar, id, karsi, dosyaAdi;
  std::unique_ptr<WebrtcBaglantisi> pc;
  QPointer<WebrtcVeriKanali> kanal;
  std::vector<QJsonObject> adaylar;
  bool uzakTanimVar = false;
  std::unique_ptr<Zamanlayici> izleme;
  qint64 toplam = 0, aktarilan = 0;
  qint64 sonIlerlemeMs = -1;
  bool bitti = false;
  // Sending.
  QString yol;
  bool akisBasladi = false, yerAldi = false, yanitAlindi = false, eofGonderildi = false;
  TekSeferlikYanitPtr<bool> onay = std::make_shared<TekSeferlikYanit<bool>>();
  // Receiving.
  QString klasor, gecici;
  std::shared_ptr<IndirmeDosyasi> yazici;
  std::shared_ptr<std::atomic<bool>> yaziHatasi = std::make_shared<std::atomic<bool>>(false);
  bool eofGeldi = false, yerinde = false;
};

namespace {
quint64 sonNesil = 0;
}

InternetDosyaTransferServisi::InternetDosyaTransferServisi(Bagimliliklar b, QObject *ebeveyn)
    : QObject(ebeveyn), b_(std::move(b)) {}

InternetDosyaTransferServisi::~InternetDosyaTransferServisi() {
  *canli_ = false;
  abonelikler_.clear();
  // Closing a connection reports its end at once: nothing of it reaches this object any
  // more, and the table is not walked while a report would change it.
  auto hepsi = std::move(transferler_);
  transferler_.clear();
  for (const auto &pc : emekliler_)
    QObject::disconnect(pc.get(), nullptr, this, nullptr);
  for (auto &[a, t] : hepsi) {
    if (t->kanal)
      QObject::disconnect(t->kanal.data(), nullptr, this, nullptr);
    if (t->pc) {
      QObject::disconnect(t->pc.get(), nullptr, this, nullptr);
      t->pc->kapat();
    }
    if (!t->gonderen && !t->gecici.isEmpty() && !t->yerinde) {
      yaziHavuzu().start([yazici = std::move(t->yazici), gecici = t->gecici]() mutable {
        yazici.reset();
        IndirmeDosyasi::sil(gecici);
      });
    }
  }
}

void InternetDosyaTransferServisi::baslat() {
  if (std::exchange(basladi_, true))
    return;
  if (b_.sinyal == nullptr) {
    birKezYaz(u"DosyaTransfer: sinyal istemcisi yok → dosya teklifleri alınmıyor."_s);
    return;
  }
  abonelikler_.push_back(b_.sinyal->webrtcSinyalleri().dinle(this, [this](const WebrtcSinyal &s) {
    arkaPlandaBaslat(sinyalAlindi(s), u"DosyaTransfer"_s);
  }));
  abonelikler_.push_back(ilerlemeler_.dinle(this, [this](const TransferIlerleme &i) {
    qint64 &sayilan = sayilanBaytlar_[i.transferId];
    if (i.aktarilan > sayilan) {
      if (b_.baytSay)
        b_.baytSay(i.aktarilan - sayilan);
      sayilan = i.aktarilan;
    }
    topluIlerleme(i);
  }));
  abonelikler_.push_back(tamamlananlar_.dinle(this, [this](const TransferTamamlandi &t) {
    sayilanBaytlar_.erase(t.transferId);
    topluTamamlandi(t);
  }));
}

int InternetDosyaTransferServisi::erkenAdaySayisi() const {
  int n = 0;
  for (const auto &[k, v] : erkenAdaylar_)
    n += int(v.size());
  return n;
}

std::optional<QString> InternetDosyaTransferServisi::cakismasizYol(const QString &klasor, const QString &ad) {
  return kavilo::cakismasizYol(klasor, ad);
}

void InternetDosyaTransferServisi::sinyalGonder(const QString &hedef, const QJsonObject &veri) {
  if (b_.sinyal)
    b_.sinyal->webrtcSinyalGonder(hedef, veri);
}

// ---- Signals ----

QCoro::Task<void> InternetDosyaTransferServisi::sinyalAlindi(WebrtcSinyal s) {
  const QString asama = s.veri.value(u"asama"_s).toString();
  const QJsonValue id = s.veri.value(u"transferId"_s);
  static const QStringList bizim{u"teklif"_s, u"yanit"_s, u"aday"_s, u"red"_s};
  if (!bizim.contains(asama) || !id.isString())
    co_return;
  qInfo().noquote() << u"DosyaTransfer: sinyal geldi (%1, aşama=%2, transferId=%3)"_s.arg(s.gonderenCihazId, asama,
                                                                                         id.toString());
  if (asama == u"teklif"_s) {
    auto g = teklifGeldi(s.gonderenCihazId, s.veri);
    co_await std::move(g);
  } else if (asama == u"yanit"_s) {
    auto g = yanitGeldi(s.gonderenCihazId, s.veri);
    co_await std::move(g);
  } else if (asama == u"aday"_s) {
    auto g = adayGeldi(s.gonderenCihazId, s.veri);
    co_await std::move(g);
  } else {
    const QString tid = id.toString();
    auto i = transferler_.find(tid);
    if (i == transferler_.end() || !i->second->gonderen || i->second->karsi != s.gonderenCihazId)
      co_return;
    yaz(tid, u"karşı taraf reddetti."_s);
    TransferTamamlandi t;
    t.transferId = tid;
    t.hata = u"Karşı taraf reddetti"_s;
    bitir(tid, std::move(t));
  }
}

QCoro::Task<void> InternetDosyaTransferServisi::teklifGeldi(QString gonderen, QJsonObject veri) {
  const QString id = veri.value(u"transferId"_s).toString();
  const QString anahtar = anahtarYap(gonderen, id);
  if (teklifler_.count(anahtar) || transferler_.count(anahtar)) {
    yaz(id, u"aynı teklif ikinci kez geldi — yok sayıldı."_s);
    co_return;
  }
  const auto red = [&](const QString &neden) {
    yaz(id, u"teklif reddedildi (%1)."_s.arg(neden));
    sinyalGonder(gonderen, {{u"asama"_s, u"red"_s}, {u"transferId"_s, id}});
  };
  const QJsonValue sdp = veri.value(u"sdp"_s);
  if (!sdp.isString() || veri.value(u"sdpType"_s) != u"offer"_s) {
    red(u"tanım yok"_s);
    co_return;
  }
  qint64 boyut = 0;
  if (veri.contains(u"boyut"_s)) {
    const auto b = boyutOku(veri.value(u"boyut"_s));
    if (!b) {
      red(u"boyut geçersiz"_s);
      co_return;
    }
    boyut = *b;
  }
  const QJsonValue adDegeri = veri.value(u"dosyaAdi"_s);
  const auto ad = adTemizle(adDegeri.isString() ? adDegeri.toString() : QString());
  if (!ad) {
    red(u"ad geçersiz"_s);
    co_return;
  }
  auto canli = canli_;
  if (!b_.engelliMi) {
    birKezYaz(u"DosyaTransfer/engel"_s, u"DosyaTransfer: engellenenler listesi yok → kimse engelli sayılmıyor."_s);
  } else {
    // Blocked by the device id or by the account of its row: every device of the person.
    std::optional<Cihaz> satir;
    if (b_.cihazGetir) {
      auto g = b_.cihazGetir(gonderen);
      satir = co_await std::move(g);
      if (!*canli)
        co_return;
    }
    if (b_.engelliMi(gonderen, satir)) {
      red(u"gönderen engelli"_s);
      co_return;
    }
  }
  DosyaTeklifi t;
  t.gonderenCihazId = gonderen;
  t.transferId = id;
  t.dosyaAdi = *ad;
  t.boyut = boyut;
  if (const auto o = onizlemeCoz(veri.value(u"onizleme"_s)))
    t.onizleme = QString::fromLatin1(o->toBase64());
  if (veri.value(u"ek"_s).isObject())
    t.ek = veri.value(u"ek"_s).toObject();

  // Room for it: the folder it would land in, its free space less the margin.
  auto klasorGorevi = hedefKlasor(gonderen);
  const QString klasor = co_await std::move(klasorGorevi);
  if (!*canli || teklifler_.count(anahtar) || transferler_.count(anahtar))
    co_return;
  int gonderenin = 0;
  for (const auto &[k, t] : teklifler_)
    gonderenin += t->teklif.gonderenCihazId == gonderen;
  if (gonderenin >= kGondereninTeklifleri || int(teklifler_.size()) >= kTumTeklifler) {
    red(u"bekleyen teklif sınırı"_s);
    co_return;
  }
  QString var = klasor;
  while (!var.isEmpty() && !QFileInfo(var).isDir())
    var = QFileInfo(var).path() == var ? QString() : QFileInfo(var).path();
  const qint64 bos = b_.bosAlan ? b_.bosAlan(var) : QStorageInfo(var).bytesAvailable();
  if (bos >= 0 && boyut > bos - kBosAlanPayi) {
    red(u"yer yok"_s);
    aktarim::olay(AppL10n::t(u"transfer_yer_yok"_s, {{u"ad"_s, *ad}}), true);
    co_return;
  }

  auto tk = std::make_unique<Teklif>();
  tk->teklif = t;
  tk->tanim = WebrtcTanim{sdp.toString(), u"offer"_s};
  auto erken = erkenAdaylar_.find(anahtar);
  if (erken != erkenAdaylar_.end()) {
    for (auto &[ms, a] : erken->second)
      tk->adaylar.push_back(a);
    erkenAdaylar_.erase(erken);
  }
  tk->omur = saat().zamanlayiciYap();
  tk->omur->baslat(kTeklifOmruMs, false, [this, anahtar, gonderen, id] {
    if (!teklifler_.count(anahtar))
      return;
    yaz(id, u"teklif 10 dakikada yanıtlanmadı — reddedildi."_s);
    teklifSil(anahtar);
    sinyalGonder(gonderen, {{u"asama"_s, u"red"_s}, {u"transferId"_s, id}});
  });
  teklifler_[anahtar] = std::move(tk);

  if (t.ek && t.ek->contains(u"iletisimId"_s) && teklifKabulKancasi) {
    auto kanca = teklifKabulKancasi(t);
    const std::optional<QString> hedef = co_await std::move(kanca);
    if (!*canli)
      co_return;
    if (hedef)
      teklifiKabulEt(gonderen, id, *hedef);
    else
      teklifiReddet(gonderen, id);
    co_return;
  }
  yaz(id, u"teklif geldi (%1, %2, %3 bayt)."_s.arg(gonderen, t.dosyaAdi).arg(t.boyut));
  gelenTeklifler_.yayinla(t);
}

void InternetDosyaTransferServisi::teklifSil(const QString &anahtar) { teklifler_.erase(anahtar); }

QCoro::Task<void> InternetDosyaTransferServisi::yanitGeldi(QString gonderen, QJsonObject veri) {
  const QString id = veri.value(u"transferId"_s).toString();
  auto i = transferler_.find(id);
  if (i == transferler_.end() || !i->second->pc) {
    yaz(id, u"yanıt geldi ama bu transferId için bir bağlantımız yok (zaten temizlenmiş olabilir)."_s);
    co_return;
  }
  Transfer &t = *i->second;
  if (!t.gonderen || t.karsi != gonderen || t.yanitAlindi)
    co_return;
  const QJsonValue sdp = veri.value(u"sdp"_s);
  if (!sdp.isString() || veri.value(u"sdpType"_s) != u"answer"_s)
    co_return;
  yanitlananlar_.insert(id);
  if (topluTransferler_.contains(id) && topluDurum_.deger() && topluDurum_.deger()->onayBekleniyor) {
    TopluGonderimDurumu d = *topluDurum_.deger();
    d.onayBekleniyor = false;
    topluDurum_.ayarla(d);
  }
  izle(id, kIzlemeMs, u"Bağlantı kurulamadı (zaman aşımı)"_s);
  t.yanitAlindi = true;
  const quint64 nesil = t.nesil;
  auto canli = canli_;
  const WebrtcTanim uzak{sdp.toString(), u"answer"_s};
  auto uygula = t.pc->uzakTanimAyarla(uzak);
  const QString hata = co_await std::move(uygula);
  if (!*canli)
    co_return;
  auto j = transferler_.find(id);
  if (j == transferler_.end() || j->second->nesil != nesil)
    co_return;
  if (!hata.isEmpty()) {
    basarisiz(id, u"Yanıt uygulanamadı: "_s + hata);
    co_return;
  }
  j->second->uzakTanimVar = true;
  auto g = adaylariUygula(id);
  co_await std::move(g);
}

QCoro::Task<void> InternetDosyaTransferServisi::adayGeldi(QString gonderen, QJsonObject veri) {
  const QString id = veri.value(u"transferId"_s).toString();
  const QJsonValue aday = veri.value(u"candidate"_s);
  if (!adayOku(aday))
    co_return;
  const QJsonObject a = aday.toObject();
  // The sending side's transfer (keyed by id), or the receiving side's (sender, id).
  QString anahtar;
  if (auto i = transferler_.find(id); i != transferler_.end()) {
    if (i->second->karsi != gonderen)
      co_return;
    anahtar = id;
  } else if (transferler_.count(anahtarYap(gonderen, id))) {
    anahtar = anahtarYap(gonderen, id);
  }
  if (anahtar.isEmpty()) {
    const QString k = anahtarYap(gonderen, id);
    if (auto t = teklifler_.find(k); t != teklifler_.end()) {
      if (int(t->second->adaylar.size()) < kKimlikBasinaAday)
        t->second->adaylar.push_back(a);
      co_return;
    }
    // Before any offer: kept a while, bounded.
    const qint64 simdi = saat().monotonMs();
    int toplam = 0;
    for (auto e = erkenAdaylar_.begin(); e != erkenAdaylar_.end();) {
      auto &v = e->second;
      v.erase(std::remove_if(v.begin(), v.end(), [&](const auto &p) { return simdi - p.first > kErkenAdayOmruMs; }),
              v.end());
      toplam += int(v.size());
      e = v.empty() ? erkenAdaylar_.erase(e) : std::next(e);
    }
    auto &liste = erkenAdaylar_[k];
    if (int(liste.size()) >= kKimlikBasinaAday || toplam >= kTumAdaylar) {
      if (liste.empty())
        erkenAdaylar_.erase(k);
      co_return;
    }
    yaz(id, u"aday geldi ama bağlantı henüz yok, kuyruğa alındı."_s);
    liste.emplace_back(simdi, a);
    co_return;
  }
  Transfer &t = *transferler_[anahtar];
  if (!t.uzakTanimVar) {
    if (int(t.adaylar.size()) < kKimlikBasinaAday)
      t.adaylar.push_back(a);
    co_return;
  }
  const quint64 nesil = t.nesil;
  auto canli = canli_;
  auto ekle = t.pc->adayEkle(*adayOku(a));
  const bool eklendi = co_await std::move(ekle);
  if (!*canli || eklendi)
    co_return;
  auto j = transferler_.find(anahtar);
  if (j != transferler_.end() && j->second->nesil == nesil && int(j->second->adaylar.size()) < kKimlikBasinaAday) {
    yaz(anahtarKimligi(anahtar), u"aday eklenemedi, kuyruğa alındı."_s);
    j->second->adaylar.push_back(a);
  }
}

QCoro::Task<void> InternetDosyaTransferServisi::adaylariUygula(QString anahtar) {
  auto i = transferler_.find(anahtar);
  if (i == transferler_.end())
    co_return;
  const quint64 nesil = i->second->nesil;
  std::vector<QJsonObject> liste = std::move(i->second->adaylar);
  i->second->adaylar.clear();
  auto canli = canli_;
  for (const QJsonObject &a : liste) {
    auto j = transferler_.find(anahtar);
    if (!*canli || j == transferler_.end() || j->second->nesil != nesil)
      co_return;
    auto ekle = j->second->pc->adayEkle(*adayOku(a));
    co_await std::move(ekle);
  }
}

// ---- Connections ----

QCoro::Task<WebrtcAyarlari> InternetDosyaTransferServisi::iceSunuculari() {
  WebrtcAyarlari a;
  a.stunAdresleri = b_.stunAdresleri;
  const QString ortam = qEnvironmentVariable("KAVILO_STUN");
  if (!ortam.isEmpty())
    a.stunAdresleri = ortam.split(u',', Qt::SkipEmptyParts);
  a.yalnizRelay = qEnvironmentVariable("KAVILO_ICE_YALNIZ_RELAY") == u"1"_s;
  // A peer that dies fails ICE, so nothing waits for it for ever.
  a.canliTutmaDenetimi = true;
  if (b_.sinyal != nullptr && b_.sinyal->bagliMi()) {
    auto canli = canli_;
    auto al = b_.sinyal->turnKimlikAl();
    const std::optional<QJsonObject> turn = co_await std::move(al);
    if (*canli && turn && turn->value(u"url"_s).isString()) {
      a.turnAdresi = turn->value(u"url"_s).toString();
      a.turnKullanici = turn->value(u"username"_s).toString();
      a.turnParola = turn->value(u"credential"_s).toString();
    }
  }
  co_return a;
}

InternetDosyaTransferServisi::Transfer *InternetDosyaTransferServisi::baglantiKur(const QString &anahtar,
                                                                                   std::unique_ptr<WebrtcBaglantisi> pc) {
  auto t = std::make_unique<Transfer>();
  t->nesil = ++sonNesil;
  t->anahtar = anahtar;
  t->id = anahtarKimligi(anahtar);
  t->pc = std::move(pc);
  WebrtcBaglantisi *p = t->pc.get();
  Transfer *ham = t.get();
  transferler_[anahtar] = std::move(t);
  const quint64 nesil = ham->nesil;
  auto bu = [this, anahtar, nesil]() -> Transfer * {
    auto i = transferler_.find(anahtar);
    return i == transferler_.end() || i->second->nesil != nesil ? nullptr : i->second.get();
  };
  auto adaySayisi = std::make_shared<int>(0);
  connect(p, &WebrtcBaglantisi::yerelAdayBulundu, this, [this, bu, adaySayisi](const WebrtcAday &a) {
    Transfer *t = bu();
    if (!t)
      return;
    sinyalGonder(t->karsi, {{u"asama"_s, u"aday"_s}, {u"transferId"_s, t->id}, {u"candidate"_s, adayNesnesi(a)}});
    yaz(t->id, u"%1. ICE adayı gönderildi."_s.arg(++*adaySayisi));
  });
  const auto durum = [this, bu](bool bagli, bool basarisizMi, bool kapali) {
    Transfer *t = bu();
    if (!t || t->bitti)
      return;
    // Past the acknowledgement (or the end mark on the receiving side) the end of the
    // connection is expected.
    if ((t->gonderen && t->onay->deger().value_or(false)) || (!t->gonderen && t->eofGeldi))
      return;
    // After the end mark the sender's wait for the acknowledgement reports it.
    if (t->gonderen && t->eofGonderildi && (basarisizMi || kapali)) {
      t->onay->tamamla(false);
      return;
    }
    if (bagli) {
      if (t->izleme)
        t->izleme->durdur();
      // The receiver waits for the first piece (the sender may wait for a free stream).
      if (!t->gonderen && t->aktarilan == 0)
        izle(t->anahtar, kTeklifOmruMs, u"Veri gelmedi (zaman aşımı)"_s);
    } else if (basarisizMi) {
      basarisiz(t->anahtar, u"Bağlantı kurulamadı (ICE başarısız)"_s);
    } else if (kapali) {
      basarisiz(t->anahtar, u"Bağlantı kapandı"_s);
    }
  };
  connect(p, &WebrtcBaglantisi::iceDurumuDegisti, this, [durum](WebrtcBaglantisi::IceDurumu d) {
    durum(d == WebrtcBaglantisi::IceDurumu::bagli || d == WebrtcBaglantisi::IceDurumu::tamamlandi,
          d == WebrtcBaglantisi::IceDurumu::basarisiz, false);
  });
  connect(p, &WebrtcBaglantisi::durumDegisti, this, [durum](WebrtcBaglantisi::Durum d) {
    durum(d == WebrtcBaglantisi::Durum::bagli, d == WebrtcBaglantisi::Durum::basarisiz,
          d == WebrtcBaglantisi::Durum::kapali);
  });
  return ham;
}

void InternetDosyaTransferServisi::kanalBagla(const QString &anahtar, WebrtcVeriKanali *kanal) {
  auto i = transferler_.find(anahtar);
  if (i == transferler_.end() || kanal == nullptr)
    return;
  Transfer &t = *i->second;
  t.kanal = kanal;
  const quint64 nesil = t.nesil;
  auto bu = [this, anahtar, nesil]() -> Transfer * {
    auto j = transferler_.find(anahtar);
    return j == transferler_.end() || j->second->nesil != nesil ? nullptr : j->second.get();
  };
  if (t.gonderen) {
    kanal->tamponEsigiAyarla(kTamponAlt);
    connect(kanal, &WebrtcVeriKanali::metinGeldi, this, [bu](const QByteArray &m) {
      if (Transfer *t = bu(); t && m == "__EOF_ACK__")
        t->onay->tamamla(true);
    });
  } else {
    connect(kanal, &WebrtcVeriKanali::baytGeldi, this,
            [this, anahtar, bu](const QByteArray &v) {
              if (bu())
                baytGeldi(anahtar, v);
            });
    connect(kanal, &WebrtcVeriKanali::metinGeldi, this, [this, anahtar, bu](const QByteArray &m) {
      Transfer *t = bu();
      if (t && m == "__EOF__" && !t->eofGeldi)
        arkaPlandaBaslat(alimiBitir(anahtar), u"DosyaTransfer"_s);
    });
  }
  const auto durum = [this, anahtar, bu](WebrtcVeriKanali::Durum d) {
    Transfer *t = bu();
    if (!t || t->bitti)
      return;
    if (d == WebrtcVeriKanali::Durum::acik && t->gonderen && !std::exchange(t->akisBasladi, true)) {
      arkaPlandaBaslat(gonderimiAkit(anahtar), u"DosyaTransfer"_s);
    } else if (d == WebrtcVeriKanali::Durum::kapali || d == WebrtcVeriKanali::Durum::kapaniyor) {
      if (t->gonderen) {
        // Streaming notices it on its own; a close before the acknowledgement fails.
        t->onay->tamamla(false);
        if (!t->akisBasladi)
          basarisiz(anahtar, u"Kanal kapandı"_s);
      } else if (!t->eofGeldi) {
        basarisiz(anahtar, u"Kanal kapandı"_s);
      }
    }
  };
  connect(kanal, &WebrtcVeriKanali::durumDegisti, this, durum);
  if (kanal->durum() != WebrtcVeriKanali::Durum::baglaniyor)
    durum(kanal->durum());
}

void InternetDosyaTransferServisi::izle(const QString &anahtar, qint64 ms, const QString &neden) {
  auto i = transferler_.find(anahtar);
  if (i == transferler_.end())
    return;
  Transfer &t = *i->second;
  if (!t.izleme)
    t.izleme = saat().zamanlayiciYap();
  const quint64 nesil = t.nesil;
  t.izleme->baslat(ms, false, [this, anahtar, neden, nesil] {
    auto j = transferler_.find(anahtar);
    if (j != transferler_.end() && j->second->nesil == nesil)
      basarisiz(anahtar, neden);
  });
}

void InternetDosyaTransferServisi::basarisiz(const QString &anahtar, const QString &neden) {
  auto i = transferler_.find(anahtar);
  if (i == transferler_.end() || i->second->bitti)
    return;
  yaz(i->second->id, neden);
  TransferTamamlandi t;
  t.transferId = i->second->id;
  t.hata = neden;
  bitir(anahtar, std::move(t));
}

void InternetDosyaTransferServisi::bitir(const QString &anahtar, TransferTamamlandi olay) {
  auto i = transferler_.find(anahtar);
  if (i == transferler_.end() || i->second->bitti)
    return;
  Transfer &t = *i->second;
  t.bitti = true;
  olay.alinan = !t.gonderen;
  olay.karsiCihazId = t.karsi;
  olay.dosyaAdi = t.dosyaAdi;
  if (t.gonderen) {
    olay.dosyaYolu.reset();
    olay.thumbnailYolu.reset();
  }
  temizle(anahtar);
  if (auto b = bitisler_.find(olay.transferId); b != bitisler_.end()) {
    sonuclar_[olay.transferId] = olay;
    b->second->tamamla();
    bitisler_.erase(b);
  }
  tamamlananlar_.yayinla(olay);
}

void InternetDosyaTransferServisi::temizle(const QString &anahtar) {
  auto i = transferler_.find(anahtar);
  if (i == transferler_.end())
    return;
  std::unique_ptr<Transfer> t = std::move(i->second);
  transferler_.erase(i);
  if (t->izleme)
    t->izleme->durdur();
  if (!t->gonderen && !t->gecici.isEmpty() && !t->yerinde) {
    // After the writes queued before it: the temporary goes.
    yaziHavuzu().start([yazici = std::move(t->yazici), gecici = t->gecici]() mutable {
      yazici.reset();
      IndirmeDosyasi::sil(gecici);
    });
  }
  if (t->gonderen && t->yerAldi)
    akisYeriBirak(t->karsi);
  if (t->pc) {
    // The channel's last message (the acknowledgement) leaves before the close: closed a
    // moment later, kept a while since a finishing coroutine may still hold a channel.
    WebrtcBaglantisi *pc = t->pc.get();
    QPointer<WebrtcVeriKanali> k = t->kanal;
    QTimer::singleShot(k && k->tamponMiktari() > 0 ? 500 : 0, pc, [pc] { pc->kapat(); });
    emekliler_.push_back(std::move(t->pc));
    while (emekliler_.size() > 16)
      emekliler_.pop_front();
  }
}

// ---- Sending ----

QCoro::Task<std::optional<QString>> InternetDosyaTransferServisi::dosyaGonder(QString dosya, QString cihazId,
                                                                             std::optional<QJsonObject> ek) {
  const QFileInfo fi(dosya);
  if (!fi.isFile() || !fi.isReadable()) {
    qInfo().noquote() << u"DosyaTransfer: dosya okunamıyor, gönderilmedi: "_s + dosya;
    co_return std::nullopt;
  }
  if (b_.fabrika == nullptr || !b_.fabrika->kullanilabilirMi()) {
    birKezYaz(u"DosyaTransfer/webrtc"_s, u"DosyaTransfer: WebRTC yok → dosya gönderilemiyor."_s);
    co_return std::nullopt;
  }
  sonKimlikUs_ = qMax(saat().simdiMs() * 1000, sonKimlikUs_ + 1);
  const QString id = QString::number(sonKimlikUs_) + u'_' + cihazId;
  const qint64 boyut = fi.size();
  auto canli = canli_;
  auto iceGorevi = iceSunuculari();
  const WebrtcAyarlari ayarlar = co_await std::move(iceGorevi);
  if (!*canli)
    co_return std::nullopt;
  std::unique_ptr<WebrtcBaglantisi> pc = b_.fabrika->yap(ayarlar);
  if (!pc) {
    yaz(id, u"bağlantı oluşturulamadı."_s);
    co_return std::nullopt;
  }
  Transfer *t = baglantiKur(id, std::move(pc));
  t->gonderen = true;
  t->karsi = cihazId;
  t->yol = fi.absoluteFilePath();
  t->dosyaAdi = fi.fileName();
  t->toplam = boyut;
  const quint64 nesil = t->nesil;
  kanalBagla(id, t->pc->kanalAc(u"dosya"_s));
  auto bu = [this, id, nesil]() -> Transfer * {
    auto i = transferler_.find(id);
    return i == transferler_.end() || i->second->nesil != nesil ? nullptr : i->second.get();
  };
  auto teklifGorevi = t->pc->teklifOlustur();
  const std::optional<WebrtcTanim> tanim = co_await std::move(teklifGorevi);
  if (!*canli || !bu())
    co_return std::nullopt;
  if (!tanim) {
    basarisiz(id, u"Teklif oluşturulamadı"_s);
    co_return std::nullopt;
  }
  QString onizleme;
  if (DosyaTurleri::turBul(t->yol).value_or(QString()) == u"resim"_s && boyut <= kOnizlemeSiniri) {
    const QString yol = t->yol;
    auto uret = isciyeVer([yol] { return onizlemeUret(yol); });
    onizleme = co_await std::move(uret);
    if (!*canli || !bu())
      co_return std::nullopt;
  }
  QJsonObject v{{u"asama"_s, u"teklif"_s}, {u"transferId"_s, id},        {u"sdp"_s, tanim->sdp},
                {u"sdpType"_s, tanim->tip},  {u"dosyaAdi"_s, fi.fileName()}, {u"boyut"_s, boyut}};
  if (!onizleme.isEmpty())
    v.insert(u"onizleme"_s, onizleme);
  if (ek)
    v.insert(u"ek"_s, *ek);
  sinyalGonder(cihazId, v);
  izle(id, kTeklifOmruMs, u"Karşı taraf yanıt vermedi"_s);
  co_return id;
}

QCoro::Task<bool> InternetDosyaTransferServisi::akisYeriAl(QString hedef) {
  int &n = akanlar_[hedef];
  if (n < kAkan) {
    ++n;
    co_return true;
  }
  auto b = std::make_shared<TekSeferlikBitis>();
  akisSirasi_[hedef].push_back(b);
  auto canli = canli_;
  co_await b->bekle();
  co_return *canli;
}

void InternetDosyaTransferServisi::akisYeriBirak(const QString &hedef) {
  auto s = akisSirasi_.find(hedef);
  if (s != akisSirasi_.end() && !s->second.empty()) {
    auto b = s->second.front();
    s->second.pop_front();
    b->tamamla(); // the place passes on
    return;
  }
  auto i = akanlar_.find(hedef);
  if (i != akanlar_.end() && --i->second <= 0)
    akanlar_.erase(i);
}

void InternetDosyaTransferServisi::ilerlemeYayinla(Transfer &t, bool son) {
  const qint64 simdi = saat().monotonMs();
  if (!son && t.sonIlerlemeMs >= 0 && simdi - t.sonIlerlemeMs < 250)
    return;
  t.sonIlerlemeMs = simdi;
  ilerlemeler_.yayinla(TransferIlerleme{t.id, t.aktarilan, t.toplam > 0 ? t.toplam : t.aktarilan});
}

QCoro::Task<void> InternetDosyaTransferServisi::gonderimiAkit(QString anahtar) {
  auto canli = canli_;
  auto i = transferler_.find(anahtar);
  if (i == transferler_.end())
    co_return;
  const quint64 nesil = i->second->nesil;
  auto bu = [this, anahtar, nesil]() -> Transfer * {
    auto j = transferler_.find(anahtar);
    return j == transferler_.end() || j->second->nesil != nesil ? nullptr : j->second.get();
  };
  // The stream's place is taken here and given back by the clean-up.
  const QString hedef = i->second->karsi;
  auto yer = akisYeriAl(hedef);
  const bool aldi = co_await std::move(yer);
  if (!*canli || !aldi)
    co_return;
  Transfer *t = bu();
  if (!t) {
    akisYeriBirak(hedef);
    co_return;
  }
  t->yerAldi = true;
  const QString id = t->id;
  const int ham = ::open(QFile::encodeName(t->yol).constData(), O_RDONLY | O_CLOEXEC);
  if (ham < 0) {
    basarisiz(anahtar, u"Dosya açılamadı"_s);
    co_return;
  }
  // Closed once the last read that holds it is done.
  const std::shared_ptr<int> fd(new int(ham), [](int *p) {
    ::close(*p);
    delete p;
  });
  const qint64 toplam = t->toplam;
  const qint64 bas = saat().monotonMs();
  constexpr qint64 okumaBayt = 1LL << 20;
  qint64 konum = 0;
  int mesajNo = 0;
  QFuture<QByteArray> sonraki = QtConcurrent::run([fd, n = qMin(okumaBayt, toplam)] { return oku(*fd, 0, n); });
  QString hata;
  while (konum < toplam && hata.isEmpty()) {
    QFuture<QByteArray> bu_ = sonraki;
    co_await bu_;
    const QByteArray parca = bu_.result();
    if (!*canli)
      co_return;
    if (!(t = bu()))
      co_return;
    if (parca.isNull() || parca.isEmpty()) {
      hata = parca.isNull() ? u"Dosya okunamadı"_s : u"Dosya okunurken kısaldı"_s;
      break;
    }
    konum += parca.size();
    if (konum < toplam)
      sonraki = QtConcurrent::run([fd, konum, n = qMin(okumaBayt, toplam - konum)] { return oku(*fd, konum, n); });
    for (qsizetype ofs = 0; ofs < parca.size() && hata.isEmpty(); ofs += kMesajBayt) {
      QPointer<WebrtcVeriKanali> k = t->kanal;
      if (!k || k->durum() != WebrtcVeriKanali::Durum::acik) {
        hata = u"Kanal kapandı"_s;
        break;
      }
      const QByteArray m = parca.mid(ofs, kMesajBayt);
      if (!k->baytGonder(m)) {
        hata = u"Gönderilemedi"_s;
        break;
      }
      t->aktarilan += m.size();
      ilerlemeYayinla(*t, t->aktarilan >= toplam);
      if (++mesajNo % 8 != 0 || k->tamponMiktari() <= kTamponUst)
        continue;
      const qint64 beklemeBas = saat().monotonMs();
      while (k && k->durum() == WebrtcVeriKanali::Durum::acik && k->tamponMiktari() > kTamponAlt) {
        co_await bekle(10);
        if (!*canli || !(t = bu()))
          co_return;
        if (saat().monotonMs() - beklemeBas > kDurgunlukMs) {
          hata = u"Alıcı veri almıyor (zaman aşımı)"_s;
          break;
        }
      }
    }
  }
  if (hata.isEmpty()) {
    const qint64 ms = qMax<qint64>(1, saat().monotonMs() - bas);
    yaz(id, u"kuyruğa basma bitti, %1 KB, %2 ms (%3 MB/sn, tampon boşalması dahil değil)."_s.arg(toplam / 1024)
                .arg(ms)
                .arg(double(toplam) / 1048576.0 / (double(ms) / 1000.0), 0, 'f', 2));
    if (toplam == 0)
      ilerlemeYayinla(*t, true);
    // The queue drains (the library reports it once empty), then the end mark; the
    // channel is ordered, so a drain that is not reported in time holds nothing back.
    // The receiver answers once the file is in place.
    QPointer<WebrtcVeriKanali> k = t->kanal;
    if (k)
      k->tamponEsigiAyarla(0);
    const qint64 bosalmaBas = saat().monotonMs();
    while (k && k->durum() == WebrtcVeriKanali::Durum::acik && k->tamponMiktari() > 0 &&
           saat().monotonMs() - bosalmaBas < kBosalmaMs) {
      co_await bekle(20);
      if (!*canli || !(t = bu()))
        co_return;
    }
    if (!k || k->durum() != WebrtcVeriKanali::Durum::acik || !k->metinGonder("__EOF__"))
      hata = u"Kanal kapandı"_s;
    else
      t->eofGonderildi = true;
  }
  if (!hata.isEmpty()) {
    yaz(id, u"gönderim hatası: "_s + hata);
    basarisiz(anahtar, hata);
    co_return;
  }
  TekSeferlikYanitPtr<bool> onay = t->onay;
  auto bekleme = onay->bekle(kOnayMs);
  const std::optional<bool> geldi = co_await std::move(bekleme);
  if (!*canli || !(t = bu()))
    co_return;
  if (geldi && !*geldi) {
    basarisiz(anahtar, u"Alıcı onaylamadan bağlantı kapandı"_s);
    co_return;
  }
  if (!geldi)
    yaz(id, u"alıcı onayı zaman aşımına uğradı, yine de tamamlandı sayılıyor."_s);
  if (b_.transferBildir)
    b_.transferBildir(toplam, u"gonderilen"_s);
  if (b_.erisimLogla)
    b_.erisimLogla(toplam, id.mid(id.lastIndexOf(u'_') + 1), t->dosyaAdi, true, t->yol);
  TransferTamamlandi son;
  son.transferId = id;
  son.basarili = true;
  bitir(anahtar, std::move(son));
}

// ---- Receiving ----

QCoro::Task<QString> InternetDosyaTransferServisi::hedefKlasor(QString gonderen) {
  std::optional<Cihaz> satir;
  if (b_.cihazGetir) {
    auto g = b_.cihazGetir(gonderen);
    satir = co_await std::move(g);
  }
  const QString ad = satir ? cihazGorunenAd(satir) : gonderen;
  const QString kok = b_.eslesmeKlasoru ? b_.eslesmeKlasoru() : QString();
  if (!kok.trimmed().isEmpty()) {
    HedefKlasorSecenekleri s;
    s.altKlasor = u"Paylaşılanlar"_s;
    const QString k = hedefKlasorHesapla(kok, ad, gonderen, s);
    if (!k.isEmpty())
      co_return k;
  }
  const QString gelen = b_.gelenKlasor ? b_.gelenKlasor() : gelenDosyaKlasoruYolu();
  QString alt = klasorAdiTemizle(ad);
  if (alt.isEmpty() || alt == u"."_s || alt == u".."_s)
    alt = u"bilinmeyen-cihaz"_s;
  co_return gelen + u'/' + alt;
}

void InternetDosyaTransferServisi::teklifiKabulEt(const QString &gonderen, const QString &transferId,
                                                 std::optional<QString> hedefKlasorYolu) {
  arkaPlandaBaslat(kabulEt(anahtarYap(gonderen, transferId), std::move(hedefKlasorYolu)), u"DosyaTransfer"_s);
}

void InternetDosyaTransferServisi::teklifiReddet(const QString &gonderen, const QString &transferId) {
  const QString anahtar = anahtarYap(gonderen, transferId);
  if (!teklifler_.count(anahtar))
    return;
  teklifSil(anahtar);
  yaz(transferId, u"teklif reddedildi."_s);
  sinyalGonder(gonderen, {{u"asama"_s, u"red"_s}, {u"transferId"_s, transferId}});
}

QCoro::Task<void> InternetDosyaTransferServisi::kabulEt(QString anahtar, std::optional<QString> hedefKlasorYolu) {
  const QString id = anahtarKimligi(anahtar);
  auto i = teklifler_.find(anahtar);
  if (i == teklifler_.end()) {
    yaz(id, u"teklifiKabulEt çağrıldı ama teklif bulunamadı."_s);
    co_return;
  }
  std::unique_ptr<Teklif> tk = std::move(i->second);
  teklifler_.erase(i);
  const DosyaTeklifi teklif = tk->teklif;
  const QString gonderen = teklif.gonderenCihazId;
  auto canli = canli_;
  const auto reddet = [&](const QString &neden) {
    yaz(id, neden);
    sinyalGonder(gonderen, {{u"asama"_s, u"red"_s}, {u"transferId"_s, id}});
    TransferTamamlandi t;
    t.transferId = id;
    t.hata = neden;
    t.alinan = true;
    t.karsiCihazId = gonderen;
    t.dosyaAdi = teklif.dosyaAdi;
    tamamlananlar_.yayinla(t);
  };
  if (b_.fabrika == nullptr || !b_.fabrika->kullanilabilirMi()) {
    reddet(u"WebRTC yok"_s);
    co_return;
  }
  QString klasor;
  if (hedefKlasorYolu && !hedefKlasorYolu->isEmpty()) {
    klasor = *hedefKlasorYolu;
  } else {
    auto k = hedefKlasor(gonderen);
    klasor = co_await std::move(k);
  }
  klasor = QDir::cleanPath(klasor);
  const QString birlesik = QDir::cleanPath(klasor + u'/' + teklif.dosyaAdi);
  if (!QDir::isAbsolutePath(klasor) || QFileInfo(birlesik).path() != klasor) {
    reddet(u"Hedef klasörün dışı"_s);
    co_return;
  }
  const QString ad = teklif.dosyaAdi;
  auto olustur = isciyeVer([klasor, ad] { return geciciOlustur(klasor, ad); });
  const QString gecici = co_await std::move(olustur);
  if (!*canli)
    co_return;
  if (gecici.startsWith(u'!')) {
    reddet(gecici.mid(1));
    co_return;
  }
  auto iceGorevi = iceSunuculari();
  const WebrtcAyarlari ayarlar = co_await std::move(iceGorevi);
  std::unique_ptr<WebrtcBaglantisi> pc = *canli ? b_.fabrika->yap(ayarlar) : nullptr;
  if (!pc) {
    IndirmeDosyasi::sil(gecici);
    if (*canli)
      reddet(u"Bağlantı oluşturulamadı"_s);
    co_return;
  }
  Transfer *t = baglantiKur(anahtar, std::move(pc));
  t->karsi = gonderen;
  t->dosyaAdi = ad;
  t->toplam = teklif.boyut;
  t->klasor = klasor;
  t->gecici = gecici;
  t->yazici = std::make_shared<IndirmeDosyasi>(gecici);
  t->adaylar = std::move(tk->adaylar);
  const quint64 nesil = t->nesil;
  connect(t->pc.get(), &WebrtcBaglantisi::kanalGeldi, this, [this, anahtar, nesil](WebrtcVeriKanali *k) {
    auto j = transferler_.find(anahtar);
    if (j == transferler_.end() || j->second->nesil != nesil || j->second->kanal || k->etiket() != u"dosya"_s) {
      k->kapat();
      return;
    }
    kanalBagla(anahtar, k);
  });
  izle(anahtar, kIzlemeMs, u"Bağlantı kurulamadı (zaman aşımı)"_s);
  auto bu = [this, anahtar, nesil]() -> Transfer * {
    auto j = transferler_.find(anahtar);
    return j == transferler_.end() || j->second->nesil != nesil ? nullptr : j->second.get();
  };
  auto uygula = t->pc->uzakTanimAyarla(tk->tanim);
  const QString hata = co_await std::move(uygula);
  if (!*canli || !(t = bu()))
    co_return;
  if (!hata.isEmpty()) {
    sinyalGonder(gonderen, {{u"asama"_s, u"red"_s}, {u"transferId"_s, id}});
    basarisiz(anahtar, u"Teklif uygulanamadı: "_s + hata);
    co_return;
  }
  t->uzakTanimVar = true;
  auto adaylar = adaylariUygula(anahtar);
  co_await std::move(adaylar);
  if (!*canli || !(t = bu()))
    co_return;
  auto yanitGorevi = t->pc->yanitOlustur();
  const std::optional<WebrtcTanim> yanit = co_await std::move(yanitGorevi);
  if (!*canli || !(t = bu()))
    co_return;
  if (!yanit) {
    sinyalGonder(gonderen, {{u"asama"_s, u"red"_s}, {u"transferId"_s, id}});
    basarisiz(anahtar, u"Yanıt oluşturulamadı"_s);
    co_return;
  }
  sinyalGonder(gonderen,
               {{u"asama"_s, u"yanit"_s}, {u"transferId"_s, id}, {u"sdp"_s, yanit->sdp}, {u"sdpType"_s, yanit->tip}});
}

void InternetDosyaTransferServisi::baytGeldi(const QString &anahtar, const QByteArray &veri) {
  auto i = transferler_.find(anahtar);
  if (i == transferler_.end())
    return;
  Transfer &t = *i->second;
  if (t.gonderen || t.eofGeldi || t.bitti)
    return;
  if (t.aktarilan + veri.size() > t.toplam) {
    basarisiz(anahtar, u"Beklenenden fazla veri"_s);
    return;
  }
  t.aktarilan += veri.size();
  yaziHavuzu().start([d = t.yazici, h = t.yaziHatasi, veri] {
    if (!*h && !d->ekle(veri))
      *h = true;
  });
  ilerlemeYayinla(t, t.aktarilan >= t.toplam);
  izle(anahtar, kDurgunlukMs, u"Veri gelmedi (zaman aşımı)"_s);
}

QCoro::Task<void> InternetDosyaTransferServisi::alimiBitir(QString anahtar) {
  auto i = transferler_.find(anahtar);
  if (i == transferler_.end())
    co_return;
  Transfer *t = i->second.get();
  const quint64 nesil = t->nesil;
  t->eofGeldi = true;
  if (t->izleme)
    t->izleme->durdur();
  if (t->aktarilan != t->toplam) {
    basarisiz(anahtar, u"Eksik veri (%1/%2 bayt)"_s.arg(t->aktarilan).arg(t->toplam));
    co_return;
  }
  auto canli = canli_;
  // After every queued write: close, check, sync and put in place.
  std::shared_ptr<IndirmeDosyasi> yazici = std::move(t->yazici);
  auto hataVar = t->yaziHatasi;
  const QString gecici = t->gecici, klasor = t->klasor, ad = t->dosyaAdi;
  const qint64 boyut = t->toplam;
  auto koy = havuzda([yazici, hataVar, gecici, klasor, ad, boyut]() mutable -> QString {
    yazici.reset();
    if (*hataVar)
      return u"!diske yazılamadı"_s;
    return yerineKoy(gecici, klasor, ad, boyut);
  });
  const QString sonuc = co_await std::move(koy);
  if (!*canli)
    co_return;
  auto j = transferler_.find(anahtar);
  if (j == transferler_.end() || j->second->nesil != nesil) {
    // Failed meanwhile: a file put in place stays (it is whole), nothing else is done.
    co_return;
  }
  t = j->second.get();
  if (sonuc.startsWith(u'!')) {
    basarisiz(anahtar, sonuc.mid(1));
    co_return;
  }
  t->yerinde = true;
  const QString id = t->id, gonderen = t->karsi;
  yaz(id, u"alım tamamlandı (%1 bayt) → %2"_s.arg(boyut).arg(sonuc));
  if (t->kanal)
    t->kanal->metinGonder("__EOF_ACK__");
  if (sonuc.endsWith(u".kvmask"_s, Qt::CaseInsensitive)) {
    if (b_.maskeIceAktar) {
      auto m = b_.maskeIceAktar(sonuc);
      co_await std::move(m);
    } else {
      birKezYaz(u"DosyaTransfer/maske"_s, u"DosyaTransfer: maske servisi yok → maske paketi içe aktarılmadı."_s);
    }
  }
  std::optional<QString> thumb;
  if (b_.erisimLogla)
    b_.erisimLogla(boyut, gonderen, QFileInfo(sonuc).fileName(), false, sonuc);
  if (b_.transferBildir)
    b_.transferBildir(boyut, u"alinan"_s);
  if (b_.alinanKaydet) {
    try {
      auto k = b_.alinanKaydet(sonuc, gonderen);
      thumb = co_await std::move(k);
      yaz(id, u"alınan öğe DB'ye kaydedildi (kaynak: %1)."_s.arg(gonderen));
    } catch (const std::exception &e) {
      yaz(id, u"alınan öğeyi DB'ye kaydetme hatası: "_s + QString::fromUtf8(e.what()));
    }
  }
  if (!*canli)
    co_return;
  TransferTamamlandi son;
  son.transferId = id;
  son.basarili = true;
  son.dosyaYolu = sonuc;
  if (thumb && !thumb->isEmpty())
    son.thumbnailYolu = thumb;
  bitir(anahtar, std::move(son));
}

// ---- Batches ----

QCoro::Task<void> InternetDosyaTransferServisi::topluGonderimBaslat(QStringList dosyalar, QString cihazId) {
  if (dosyalar.isEmpty())
    co_return;
  if (topluGonderimKancasi) {
    auto k = topluGonderimKancasi(dosyalar, cihazId);
    co_await std::move(k);
    co_return;
  }
  // Returns once the first wave is offered; the batch goes on.
  auto ilk = std::make_shared<TekSeferlikBitis>();
  arkaPlandaBaslat(
      [](InternetDosyaTransferServisi *s, QStringList d, QString c,
         std::shared_ptr<TekSeferlikBitis> i) -> QCoro::Task<void> {
        auto g = s->topluGonderGercek(std::move(d), std::move(c), i);
        co_await std::move(g);
        i->tamamla();
      }(this, dosyalar, cihazId, ilk),
      u"DosyaTransfer"_s);
  co_await ilk->bekle();
}

QCoro::Task<QList<DosyaGonderimi>> InternetDosyaTransferServisi::topluGonder(QStringList dosyalar, QString cihazId) {
  if (topluGonderimKancasi && !dosyalar.isEmpty()) {
    auto k = topluGonderimKancasi(dosyalar, cihazId);
    co_await std::move(k);
    QList<DosyaGonderimi> sonuc;
    for (const QString &d : dosyalar)
      sonuc.append({d, DosyaGonderimSonucu::gonderildi});
    co_return sonuc;
  }
  auto g = topluGonderGercek(std::move(dosyalar), std::move(cihazId), nullptr);
  co_return co_await std::move(g);
}

QCoro::Task<QList<DosyaGonderimi>>
InternetDosyaTransferServisi::topluGonderGercek(QStringList dosyalar, QString cihazId,
                                                std::shared_ptr<TekSeferlikBitis> ilkDalga) {
  QList<DosyaGonderimi> sonuc;
  if (dosyalar.isEmpty())
    co_return sonuc;
  qint64 toplamBayt = 0;
  for (const QString &d : dosyalar) {
    toplamBayt += qMax<qint64>(0, QFileInfo(d).size());
    topluDosyaAdlari_ << QFileInfo(d).fileName();
  }
  TopluGonderimDurumu d;
  if (!topluDurum_.deger() || (topluTransferler_.isEmpty() && topluSunulacak_ == 0)) {
    topluTransferler_.clear();
    topluGonderilenler_.clear();
    topluBasarili_ = topluHatali_ = 0;
    yanitlananlar_.clear();
    d.onayBekleniyor = true;
    d.dosyaAdi = QFileInfo(dosyalar.first()).fileName();
  } else {
    d = *topluDurum_.deger();
  }
  d.toplam += dosyalar.size();
  d.toplamBayt += toplamBayt;
  d.hedefler.insert(cihazId);
  topluDurum_.ayarla(d);
  topluSunulacak_ += int(dosyalar.size());
  auto canli = canli_;
  for (qsizetype bas = 0; bas < dosyalar.size(); bas += kDalga) {
    std::vector<std::pair<qsizetype, QString>> dalga;
    for (qsizetype i = bas; i < qMin<qsizetype>(dosyalar.size(), bas + kDalga); ++i) {
      sonuc.append({dosyalar[i], DosyaGonderimSonucu::basarisiz});
      auto g = dosyaGonder(dosyalar[i], cihazId);
      const std::optional<QString> id = co_await std::move(g);
      if (!*canli)
        co_return sonuc;
      --topluSunulacak_;
      if (!id || !transferler_.count(*id)) {
        // Not offered: a failure of the batch, and the loop goes on.
        ++topluHatali_;
        if (topluDurum_.deger()) {
          TopluGonderimDurumu h = *topluDurum_.deger();
          h.hatali = topluHatali_;
          topluDurum_.ayarla(h);
        }
        continue;
      }
      // Alive now: its end finds the waiter.
      bitisler_[*id] = std::make_shared<TekSeferlikBitis>();
      topluTransferler_.insert(*id);
      dalga.emplace_back(i, *id);
    }
    if (ilkDalga)
      ilkDalga->tamamla();
    if (topluTransferler_.isEmpty() && topluSunulacak_ == 0 && topluDurum_.deger())
      topluBitir();
    for (const auto &[sira, id] : dalga) {
      if (auto b = bitisler_.find(id); b != bitisler_.end()) {
        const std::shared_ptr<TekSeferlikBitis> bitis = b->second;
        co_await bitis->bekle();
        if (!*canli)
          co_return sonuc;
      }
      auto s = sonuclar_.find(id);
      if (s == sonuclar_.end())
        continue;
      sonuc[sira].sonuc = sonucOku(s->second);
      sonuclar_.erase(s);
    }
  }
  co_return sonuc;
}

void InternetDosyaTransferServisi::gonderimiIzle(const QString &transferId, qint64 boyut, const QString &dosyaAdi,
                                                const QString &cihazId) {
  if (!dosyaAdi.isEmpty())
    topluDosyaAdlari_ << dosyaAdi;
  TopluGonderimDurumu d;
  if (!topluDurum_.deger() || (topluTransferler_.isEmpty() && topluSunulacak_ == 0)) {
    topluTransferler_.clear();
    topluGonderilenler_.clear();
    topluBasarili_ = topluHatali_ = 0;
    yanitlananlar_.clear();
    d.toplam = 1;
    d.toplamBayt = boyut;
    if (!cihazId.isEmpty())
      d.hedefler.insert(cihazId);
    d.dosyaAdi = dosyaAdi;
  } else {
    d = *topluDurum_.deger();
    d.toplam += 1;
    d.toplamBayt += boyut;
    if (!cihazId.isEmpty())
      d.hedefler.insert(cihazId);
    if (!dosyaAdi.isEmpty())
      d.dosyaAdi = dosyaAdi;
  }
  d.onayBekleniyor = false;
  topluDurum_.ayarla(d);
  topluTransferler_.insert(transferId);
}

void InternetDosyaTransferServisi::topluIlerleme(const TransferIlerleme &i) {
  if (!topluTransferler_.contains(i.transferId) || !topluDurum_.deger())
    return;
  topluGonderilenler_[i.transferId] = i.aktarilan;
  qint64 toplam = 0;
  for (const auto &[k, v] : topluGonderilenler_)
    toplam += v;
  TopluGonderimDurumu d = *topluDurum_.deger();
  d.gonderilenBayt = toplam;
  topluDurum_.ayarla(d);
}

void InternetDosyaTransferServisi::topluTamamlandi(const TransferTamamlandi &t) {
  if (t.dosyaYolu || t.alinan || !topluTransferler_.remove(t.transferId))
    return;
  if (t.basarili)
    ++topluBasarili_;
  else
    ++topluHatali_;
  if (topluDurum_.deger()) {
    TopluGonderimDurumu d = *topluDurum_.deger();
    d.tamamlanan = topluBasarili_;
    d.hatali = topluHatali_;
    topluDurum_.ayarla(d);
  }
  if (topluTransferler_.isEmpty() && topluSunulacak_ == 0)
    topluBitir();
}

void InternetDosyaTransferServisi::topluBitir() {
  const qint64 a = topluBasarili_, c = topluHatali_;
  const QString ozet = c > 0 ? AppL10n::t(u"transfer_gonderildi_hata"_s, {{u"a"_s, QString::number(a)},
                                                                           {u"b"_s, QString::number(a + c)},
                                                                           {u"c"_s, QString::number(c)}})
                             : AppL10n::t(u"transfer_gonderildi"_s, {{u"n"_s, QString::number(a)}});
  const auto &d = topluDurum_.deger();
  sonTopluHedefler_ = d ? d->hedefler : QSet<QString>();
  sonTopluBayt_ = d ? d->toplamBayt : 0;
  sonTopluDosyalar_ = topluDosyaAdlari_;
  topluDosyaAdlari_.clear();
  topluOzetler_.yayinla(ozet);
  topluDurum_.ayarla(std::nullopt);
  topluBasarili_ = topluHatali_ = 0;
  topluGonderilenler_.clear();
  yanitlananlar_.clear();
}

// ---- The process's service ----

void internetDosyaTransferiBaslat() {
  static bool basladi = false;
  if (basladi)
    return;
  if (internetDosyaTransfer == nullptr) {
    birKezYaz(u"Baslangic: internet dosya aktarımı yok → atlandı."_s);
    return;
  }
  basladi = true;
  internetDosyaTransfer->baslat();
}

} // namespace kavilo
