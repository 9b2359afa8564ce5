#pragma once

// One-off file offers between devices over the internet. Every file is one transfer:
// its own transfer id, its own WebRTC peer connection and one data channel "dosya". The
// four relayed signals ("teklif", "yanit", "aday", "red", in the `veri` of a relayed
// signal) find the peers; the channel carries the file as binary messages of at most
// 64 KiB, then the text "__EOF__"; the receiver answers "__EOF_ACK__" once the file is in
// place.
//
// The receiving side never trusts the offer:
// - offers are keyed by (sender, transfer id); a known key is ignored; at most 16 wait
//   per sender and 64 in all (more get "red"); a waiting offer expires after 10 min
//   ("red"); `boyut` must be a non-negative integer, `sdp` a text and `sdpType` "offer";
// - the name is cut to its last component ("/" and "\" both separate), "", "." and ".."
//   become "dosya", control characters refuse the offer, 255 bytes at most (the
//   extension kept); the joined path stays in its folder;
// - the bytes go to a hidden temporary beside the target (O_EXCL, 0644); at "__EOF__"
//   the length must equal `boyut`, then fsync and a rename that never replaces
//   (the next free name on a race); more bytes than offered, 30 s without a piece, a
//   closed channel or a failed connection remove the temporary and report a failure;
// - an offer larger than the target folder's free space less 256 MiB gets "red" and
//   one panel line.
// The sending side fails a transfer that nobody answered in 10 min, or whose channel
// closed or connection failed before the acknowledgement; only an open channel's 20 s of
// silence after "__EOF__" counts as done. A batch offers at most 16 files per target at
// once, of which at most 4 stream at a time; the next wave is offered when the last
// transfer of the wave ended. A file that cannot be offered counts as failed.
//
// UI thread; times and timers from saat(). Only the preview, the file reads and writes
// run on workers.

#include "cekirdek/akis.h"
#include "servisler/internet/internet_eslesme_kayitlari.h"
#include "veritabani/kayitlar.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kavilo {

class SenkronSinyalYolu;
class TekSeferlikBitis;
class WebrtcBaglantisi;
class WebrtcFabrikasi;
class WebrtcVeriKanali;
class Zamanlayici;
struct WebrtcAday;
struct WebrtcAyarlari;

struct DosyaTeklifi {
  QString gonderenCihazId;
  QString transferId;
  QString dosyaAdi; // already cleaned: one component
  qint64 boyut = 0;
  std::optional<QString> onizleme; // Base64 JPEG, at most 64 KiB decoded
  std::optional<QJsonObject> ek;
};

struct TransferIlerleme {
  QString transferId;
  qint64 aktarilan = 0;
  qint64 toplam = 0;
};

struct TransferTamamlandi {
  QString transferId;
  bool basarili = false;
  std::optional<QString> hata;
  std::optional<QString> dosyaYolu;     // receiving side, on success
  std::optional<QString> thumbnailYolu; // receiving side, on success
  // Beside the record: whether this device received (it accepted the offer), the peer
  // and the offered name, so a failed reception can be shown.
  bool alinan = false;
  QString karsiCihazId;
  QString dosyaAdi;
};

struct TopluGonderimDurumu {
  qint64 toplam = 0;
  qint64 tamamlanan = 0;
  qint64 hatali = 0;
  qint64 toplamBayt = 0;
  qint64 gonderilenBayt = 0;
  bool onayBekleniyor = false;
  QSet<QString> hedefler;
  QString dosyaAdi;
  double oran() const;
  bool operator==(const TopluGonderimDurumu &) const = default;
};

// How one file of a batch ended.
enum class DosyaGonderimSonucu {
  gonderildi,
  reddedildi,
  basarisiz
};
struct DosyaGonderimi {
  QString dosya;
  DosyaGonderimSonucu sonuc = DosyaGonderimSonucu::basarisiz;
};

namespace dosya_transfer {

inline constexpr qint64 kMesajBayt = 65536;
inline constexpr qint64 kTamponUst = 4LL << 20;
inline constexpr qint64 kTamponAlt = 1LL << 20;
inline constexpr qint64 kOnizlemeSiniri = 41'943'040;
inline constexpr qint64 kOnizlemeEnCok = 64 * 1024;
inline constexpr qint64 kIzlemeMs = 30'000;
inline constexpr qint64 kDurgunlukMs = 30'000;
inline constexpr qint64 kOnayMs = 20'000;
inline constexpr qint64 kBosalmaMs = 5'000;
// A receiver that acknowledged a file leaves the close to the sender this long: the
// acknowledgement may still be in the transport, which a close would drop.
inline constexpr qint64 kOnayKapanisMs = 5'000;
inline constexpr qint64 kTeklifOmruMs = 600'000;
inline constexpr qint64 kErkenAdayOmruMs = 60'000;
inline constexpr int kGondereninTeklifleri = 16;
inline constexpr int kTumTeklifler = 64;
inline constexpr int kKimlikBasinaAday = 32;
inline constexpr int kTumAdaylar = 256;
inline constexpr int kDalga = 16; // what a receiver keeps waiting per sender
inline constexpr int kAkan = 4;
inline constexpr qint64 kBosAlanPayi = 256LL << 20;

// The offered name as it may land: the last component, "dosya" for "", "." and "..";
// none (refuse the offer) for NUL or any control character; at most 255 bytes of UTF-8,
// shortened before the extension.
std::optional<QString> adTemizle(const QString &ad);
// `boyut` of an offer: a non-negative integral number that a 64-bit integer holds.
std::optional<qint64> boyutOku(const QJsonValue &v);
// The decoded preview: Base64 that decodes to at most 64 KiB; none otherwise.
std::optional<QByteArray> onizlemeCoz(const QJsonValue &v);

} // namespace dosya_transfer

class InternetDosyaTransferServisi final : public QObject {
  Q_OBJECT
public:
  struct Bagimliliklar {
    SenkronSinyalYolu *sinyal = nullptr;
    WebrtcFabrikasi *fabrika = nullptr;
    std::function<QCoro::Task<std::optional<Cihaz>>(QString)> cihazGetir;
    std::function<QString()> eslesmeKlasoru; // the preference eslesme_klasoru
    QStringList stunAdresleri;
    // The incoming-files folder; unset: gelenDosyaKlasoruYolu().
    std::function<QString()> gelenKlasor;
    // Records a received file (an item row, its thumbnail); the thumbnail path or none.
    std::function<QCoro::Task<std::optional<QString>>(QString yol, QString gonderen)> alinanKaydet;
    // Imports a received mask pack (".kvmask", any case).
    std::function<QCoro::Task<bool>(QString yol)> maskeIceAktar;
    // Reports bytes to the signalling server ("gonderilen", "alinan").
    std::function<void(qint64, QString)> transferBildir;
    // The access log's row and traffic counters; unset: none.
    std::function<void(qint64 bayt, QString cihazId, QString ad, bool gonderilen, QString yol)> erisimLogla;
    std::function<void(qint64 bayt)> baytSay;
    // The free bytes of the file system holding `klasor`; unset: QStorageInfo.
    std::function<qint64(QString klasor)> bosAlan;
    // A sender the user blocked, by its device id or by its row's account id (the
    // conversations' blocked list); unset: nobody.
    std::function<bool(const QString &cihazId, const std::optional<Cihaz> &satir)> engelliMi;
  };

  explicit InternetDosyaTransferServisi(Bagimliliklar b, QObject *ebeveyn = nullptr);
  ~InternetDosyaTransferServisi() override;

  void baslat();

  // Offers one file (under `ad` when given, else its own name); its transfer id once the
  // offer went out, none when the file cannot be offered (unreadable, no connection could
  // be made).
  QCoro::Task<std::optional<QString>> dosyaGonder(QString dosya, QString cihazId,
                                                 std::optional<QJsonObject> ek = std::nullopt,
                                                 std::optional<QString> ad = std::nullopt);
  // Completes when the first wave of the list has been offered; the rest follows. With
  // the bulk-send hook set, whether it stored offers (else true once handed on).
  QCoro::Task<bool> topluGonderimBaslat(QStringList dosyalar, QString cihazId);
  // The whole batch: completes when every file ended, with each file's outcome. With the
  // batch-send hook set, every file counts as sent when the hook stored offers, else as
  // failed.
  QCoro::Task<QList<DosyaGonderimi>> topluGonder(QStringList dosyalar, QString cihazId);
  // The same batch as one-off file offers, past the bulk-send hook (the test commands).
  QCoro::Task<QList<DosyaGonderimi>> topluTeklifEt(QStringList dosyalar, QString cihazId) {
    return topluGonderGercek(std::move(dosyalar), std::move(cihazId), nullptr);
  }
  void gonderimiIzle(const QString &transferId, qint64 boyut, const QString &dosyaAdi, const QString &cihazId);

  void teklifiKabulEt(const QString &gonderen, const QString &transferId,
                      std::optional<QString> hedefKlasorYolu = std::nullopt);
  void teklifiReddet(const QString &gonderen, const QString &transferId);
  // The folder an accepted offer of `gonderen` lands in (Algorithm of the target folder).
  QCoro::Task<QString> hedefKlasor(QString gonderen);

  // A path in `klasor` for `ad` that nothing occupies; none when 9,999 are taken.
  static std::optional<QString> cakismasizYol(const QString &klasor, const QString &ad);

  const Akis<DosyaTeklifi> &gelenTeklifler() const { return gelenTeklifler_; }
  const Akis<TransferIlerleme> &ilerlemeler() const { return ilerlemeler_; }
  const Akis<TransferTamamlandi> &tamamlananlar() const { return tamamlananlar_; }
  const Akis<QString> &topluOzetler() const { return topluOzetler_; }
  const Gozlenebilir<std::optional<TopluGonderimDurumu>> &topluDurum() const { return topluDurum_; }
  QSet<QString> sonTopluHedefler() const { return sonTopluHedefler_; }
  QStringList sonTopluDosyalar() const { return sonTopluDosyalar_; }
  qint64 sonTopluBayt() const { return sonTopluBayt_; }

  // Set by the conversations; unset until then. An offer whose `ek` has `iletisimId`
  // goes to the accept hook: a folder takes it, none declines it. A send of files to one
  // device goes to the bulk-send hook, which answers whether it stored offers.
  std::function<QCoro::Task<std::optional<QString>>(DosyaTeklifi)> teklifKabulKancasi;
  std::function<QCoro::Task<bool>(QStringList, QString)> topluGonderimKancasi;

  // Tests: transfers alive, offers waiting, early candidates kept.
  int transferSayisi() const { return int(transferler_.size()); }
  int bekleyenTeklifSayisi() const { return int(teklifler_.size()); }
  int erkenAdaySayisi() const;

private:
  struct Transfer;
  struct Teklif;

  QCoro::Task<void> sinyalAlindi(WebrtcSinyal s);
  QCoro::Task<void> teklifGeldi(QString gonderen, QJsonObject veri);
  QCoro::Task<void> kabulEt(QString anahtar, std::optional<QString> hedefKlasorYolu);
  QCoro::Task<void> yanitGeldi(QString gonderen, QJsonObject veri);
  QCoro::Task<void> adayGeldi(QString gonderen, QJsonObject veri);
  QCoro::Task<void> gonderimiAkit(QString anahtar);
  QCoro::Task<void> alimiBitir(QString anahtar);
  QCoro::Task<WebrtcAyarlari> iceSunuculari();
  QCoro::Task<void> adaylariUygula(QString anahtar);
  QCoro::Task<QList<DosyaGonderimi>> topluGonderGercek(QStringList dosyalar, QString cihazId,
                                                        std::shared_ptr<TekSeferlikBitis> ilkDalga);
  QCoro::Task<bool> akisYeriAl(QString hedef);
  void akisYeriBirak(const QString &hedef);

  Transfer *baglantiKur(const QString &anahtar, std::unique_ptr<WebrtcBaglantisi> pc);
  void kanalBagla(const QString &anahtar, WebrtcVeriKanali *kanal);
  void baytGeldi(const QString &anahtar, const QByteArray &veri);
  void izle(const QString &anahtar, qint64 ms, const QString &neden);
  void basarisiz(const QString &anahtar, const QString &neden);
  void bitir(const QString &anahtar, TransferTamamlandi olay);
  void temizle(const QString &anahtar);
  void ilerlemeYayinla(Transfer &t, bool son);
  void sinyalGonder(const QString &hedef, const QJsonObject &veri);
  void teklifSil(const QString &anahtar);

  void topluIlerleme(const TransferIlerleme &i);
  void topluTamamlandi(const TransferTamamlandi &t);
  void topluBitir();

  Bagimliliklar b_;
  std::map<QString, std::unique_ptr<Transfer>> transferler_; // sending: id; receiving: sender "\n" id
  std::map<QString, std::unique_ptr<Teklif>> teklifler_;     // sender "\n" id
  std::map<QString, std::vector<std::pair<qint64, QJsonObject>>> erkenAdaylar_;
  std::map<QString, std::shared_ptr<TekSeferlikBitis>> bitisler_;
  std::map<QString, TransferTamamlandi> sonuclar_;
  std::map<QString, int> akanlar_;
  std::map<QString, std::deque<std::shared_ptr<TekSeferlikBitis>>> akisSirasi_;
  std::deque<std::unique_ptr<WebrtcBaglantisi>> emekliler_;
  std::map<QString, qint64> sayilanBaytlar_;
  qint64 sonKimlikUs_ = 0;
  int teklifSayaci_ = 0;

  // Batch state.
  Gozlenebilir<std::optional<TopluGonderimDurumu>> topluDurum_{std::nullopt};
  QSet<QString> topluTransferler_;
  std::map<QString, qint64> topluGonderilenler_;
  qint64 topluBasarili_ = 0, topluHatali_ = 0;
  int topluSunulacak_ = 0; // files of running batch calls not offered yet
  QSet<QString> yanitlananlar_;
  QStringList topluDosyaAdlari_;
  QSet<QString> sonTopluHedefler_;
  QStringList sonTopluDosyalar_;
  qint64 sonTopluBayt_ = 0;

  Akis<DosyaTeklifi> gelenTeklifler_;
  Akis<TransferIlerleme> ilerlemeler_;
  Akis<TransferTamamlandi> tamamlananlar_;
  Akis<QString> topluOzetler_;
  std::vector<Abonelik> abonelikler_;
  bool basladi_ = false;
  std::shared_ptr<bool> canli_ = std::make_shared<bool>(true);
};

// The folder "KAVILO Gelen Dosyalar" in the user's Pictures folder ($HOME/Pictures when
// the desktop names none).
QString gelenDosyaKlasoruYolu();

// The process's file-transfer service (start-up step 17), or nullptr.
extern InternetDosyaTransferServisi *internetDosyaTransfer;

// Starts the process's file transfer once (the gated start and the end of setup).
void internetDosyaTransferiBaslat();

} // namespace kavilo
