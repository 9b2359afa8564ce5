#pragma once

// The client side of the data channels of the internet sync: the pool that lends the
// channels of each peer's client session, their authentication with the pair's trust
// token, requests and the router that hands every arriving message to what waits for it.
//
// The pool: at most 4 channels per session, opened on demand in the order of their
// numbers; ordinary borrowers hold at most 3 at once, thumbnail borrowers may take any
// free one. A borrower that finds none waits in a queue (a priority one at the front,
// the others at the end); a channel given back goes straight to the first waiter. A
// channel that starts closing leaves the pool at once, lent or not (its give-back then
// does nothing) and waiters get another open channel or a new one; so a closed channel
// never counts toward the four nor reaches a borrower. A borrower may name free channels
// to leave for last: it gets one of them only when no other is free.
//
// Answers are matched by `istekId` and by the peer that was asked: an answer from
// another peer, whatever id it names, completes nothing. Text over the channel's message
// limit goes as frames (mesaj_parcalari.h) and is reassembled per channel before the
// router; a wait for an answer counts from the last frame that arrived on its channel.
//
// The session itself (setting up, closing) belongs to the sync service, which gives its
// steps as hooks. UI thread; times from saat().

#include "cekirdek/sirali_json.h"
#include "cekirdek/tek_seferlik_yanit.h"
#include "servisler/internet/mesaj_parcalari.h"
#include "servisler/internet_erisim.h"
#include "veritabani/kayitlar.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace kavilo {

class WebrtcVeriKanali;

inline constexpr int istemciKanalSiniri = 4;
inline constexpr int siradanOduncSiniri = 3;
// Text sends pause while more than this is queued on the channel.
inline constexpr qint64 kanalTamponSiniri = 1024 * 1024;
// A paused send resumes once the queue has fallen to this (the low-water report), so the
// channel never runs dry while it waits.
inline constexpr qint64 kanalTamponAltEsigi = kanalTamponSiniri / 2;

// How a borrower asks for a channel.
struct KanalOduncu {
  bool oncelikli = false;             // waits at the front of the queue
  bool thumbnailIcin = false;         // may take the fourth channel
  std::optional<qint64> zamanAsimiMs; // the longest wait in the queue
  // Free channels to take only when no other is free (one still bringing the pieces of
  // an earlier request, which a new answer would queue behind).
  std::set<WebrtcVeriKanali *> sonaBirak;
};

// A borrowed channel as flow control sees it (kanalTamponu): the buffered amount that
// webrtcbin reports; once the channel has gone, its last report, and the query throws.
class KanalTutamaci final : public VeriKanali {
public:
  explicit KanalTutamaci(WebrtcVeriKanali *kanal);
  QCoro::Task<qint64> tamponMiktari() override;
  qint64 sonBildirilenTampon() const override { return son_; }

private:
  QPointer<WebrtcVeriKanali> kanal_;
  qint64 son_ = 0;
};

// Waits until the channel reports a change of state or a low buffered amount, or `enCokMs`
// of real time pass (a poll of flow control, not a rule of time).
QCoro::Task<void> kanalOlayiniBekle(QPointer<WebrtcVeriKanali> kanal, int enCokMs);

class IstemciKanallari : public QObject {
public:
  struct Kancalar {
    // The peer's client session exists and is neither failed, disconnected nor closed.
    std::function<bool(const QString &)> oturumKullanilabilir;
    // The peer's client session exists.
    std::function<bool(const QString &)> oturumVar;
    // Online check and session set-up (cevrimiciMi, then _yeniOturumKur); false: none.
    std::function<QCoro::Task<bool>(QString)> oturumHazirla;
    // Opens channel `numara` on the peer's session through its chain of operations; the
    // open channel, or nullptr. The pool appends what it gets.
    std::function<QCoro::Task<WebrtcVeriKanali *>(QString, int)> kanalAc;
    // Closes the peer's client session (it then calls oturumKapandi).
    std::function<QCoro::Task<void>(QString)> oturumuKapat;
    // The peer's device row.
    std::function<QCoro::Task<std::optional<Cihaz>>(QString)> cihazGetir;
  };

  using Odunc = KanalOduncu;

  explicit IstemciKanallari(Kancalar kancalar, QObject *ebeveyn = nullptr);
  ~IstemciKanallari() override;

  // A channel of the peer's session that opened (the first one comes from the session's
  // set-up): it joins the pool, and its messages go to the router.
  void kanalEklendi(const QString &peer, WebrtcVeriKanali *kanal);

  QCoro::Task<WebrtcVeriKanali *> oduncAl(QString peer, Odunc odunc = {});
  // The borrow with a limit: none when `limitMs` + 2 s pass; a channel that comes later
  // goes straight back.
  QCoro::Task<WebrtcVeriKanali *> oduncAlSinirli(QString peer, qint64 limitMs, bool thumbnailIcin = false,
                                                 std::set<WebrtcVeriKanali *> sonaBirak = {});
  void geriVer(const QString &peer, WebrtcVeriKanali *kanal);

  // Makes sure the channel passed senkron_auth (3 s, 3 s, 20 s tries). Callers that come
  // while a handshake of the channel is in flight wait for it and share its result.
  QCoro::Task<bool> yetkiliMiSagla(QString peer, WebrtcVeriKanali *kanal, QString token);
  bool yetkiliMi(WebrtcVeriKanali *kanal) const { return yetkili_.count(kanal) > 0; }

  // Sends `istek` (its members in order, without istekId) and waits for the answer. Frames
  // arriving on the channel push the limit on (a long answer comes in frames), never
  // beyond ten times the limit: other traffic on the channel cannot hold the wait open.
  QCoro::Task<std::optional<QJsonObject>> istekGonderVeYanitBekle(QString peer, WebrtcVeriKanali *kanal,
                                                                  SiraliJson istek, QString tip,
                                                                  qint64 zamanAsimiMs = 20000);
  // The same, the answer as the bytes that came (a large answer is read by its owner on
  // a worker, never as a document on this thread).
  QCoro::Task<std::optional<QByteArray>> istekGonderVeHamYanitBekle(QString peer, WebrtcVeriKanali *kanal,
                                                                    SiraliJson istek, QString tip,
                                                                    qint64 zamanAsimiMs = 20000);
  QString yeniIstekId();

  // The session of the peer was closed: its channels, lent set, waiters and kept state go.
  void oturumKapandi(const QString &peer);
  // Every waiting borrower of every peer gets none (durdur).
  void hepsiniBirak();

  // The last senkron_red of the peer, in ms of saat(); `authReddedildi` records one that
  // came to a request sent outside yetkiliMiSagla (the health probe).
  std::optional<qint64> authRedZamani(const QString &peer) const;
  void authReddedildi(const QString &peer);

  // Inspection (tests, the health pass).
  int kanalSayisi(const QString &peer) const;
  int oduncSayisi(const QString &peer) const;
  int bekleyenSayisi(const QString &peer) const;
  std::vector<WebrtcVeriKanali *> kanallar(const QString &peer) const;
  // A pooled open channel of the peer, not lent and approved; nullptr when none.
  WebrtcVeriKanali *bosYetkiliKanal(const QString &peer);
  // When a message (text or binary) last came from the peer on a client channel (ms of
  // saat()), or none.
  std::optional<qint64> sonMesajZamani(const QString &peer) const;
  int bekleyenIstekSayisi() const { return int(bekleyenIstekler_.size()); }
  // Binary messages refused at send for being over the message limit.
  int sinirUstuIkiliSayisi() const { return sinirUstuIkili_; }
  // Sends binary data on a channel (refused, and counted, when over its limit).
  bool ikiliGonder(WebrtcVeriKanali *kanal, const QByteArray &veri);

  // Sends a text on a channel: in frames when over its limit, pausing while more than
  // 1 MiB is queued. False when the channel closed or refused a frame.
  static QCoro::Task<bool> metinGonder(QPointer<WebrtcVeriKanali> kanal, QByteArray metin, qint64 mesajId);
  // The same with the frames already made (metniParcala, on a worker for a large text).
  static QCoro::Task<bool> parcalariGonder(QPointer<WebrtcVeriKanali> kanal, QList<QByteArray> parcalar);

  // ---- transfers (istemci_aktarimlari.cpp)
  // What waits for the messages of one transfer request (thumb_meta, thumb_yok,
  // dosya_meta, dosya_eof, dosya_yok with its istekId, from its peer on its channel) and
  // for the plain binary messages of its channel from its meta on. `mesaj` gets "kapandi"
  // when the channel goes.
  struct AktarimDinleyicisi {
    QString peer;
    WebrtcVeriKanali *kanal = nullptr;
    std::function<void(const QString &tip, const QJsonObject &mesaj)> mesaj;
    std::function<void(const QByteArray &veri)> veri;
  };
  void aktarimKaydet(const QString &istekId, AktarimDinleyicisi d);
  void aktarimSil(const QString &istekId);
  int aktarimSayisi() const { return int(aktarimlar_.size()); }
  // Sends a small JSON text on the channel (false when it did not go).
  static bool kisaMetinGonder(WebrtcVeriKanali *kanal, const SiraliJson &j);
  // The chunk requests' router (the sync service installs it): a transfer kind's text
  // naming one of its request ids, and every tagged piece (a binary message of 8 bytes or
  // more starting "MPV2", never data of a whole-file transfer), from the peer `peer`.
  // The text hook answers whether the message was a chunk request's.
  std::function<bool(const QString &peer, const QString &istekId, const QString &tip, const QJsonObject &m)>
      parcaMetni;
  std::function<void(const QString &peer, QByteArrayView mesaj)> parcaIkilisi;

  // A request waiting at least this long through which the peer sent nothing at all on
  // any channel closes the session (a killed peer's session stays "connected").
  static constexpr qint64 kSessizOturumMs = 20000;

  // An answer at least this long is routed without a document on this thread: by the
  // `istekId` this program's peers write last, else after a worker has read it.
  static constexpr qsizetype kBuyukYanit = 256 * 1024;

private:
  struct Havuz {
    std::vector<QPointer<WebrtcVeriKanali>> kanallar; // opened order
    std::set<WebrtcVeriKanali *> odunc;
    std::deque<TekSeferlikYanitPtr<WebrtcVeriKanali *>> bekleyenler;
    int aciliyor = 0; // channels being opened now
  };
  // An answer as it came and, for one read here, as an object.
  struct Yanit {
    QJsonObject nesne;
    QByteArray ham;
  };
  struct BekleyenIstek {
    QString peer;
    WebrtcVeriKanali *kanal = nullptr;
    bool ayniKanal = false; // only an answer on the same channel counts (senkron_auth)
    bool hamIstendi = false; // the waiter reads the bytes itself
    TekSeferlikYanitPtr<Yanit> yanit;
  };
  struct KanalDurumu {
    QString peer;
    ParcaBirlestirici birlestirici;
    qint64 sonParcaMs = 0;
    bool parcaHatasiYazildi = false;
  };

  QCoro::Task<WebrtcVeriKanali *> siraBekle(QString peer, std::optional<qint64> zamanAsimiMs, bool oncelikli);
  WebrtcVeriKanali *bosKanal(Havuz &h, const std::set<WebrtcVeriKanali *> &sonaBirak = {});
  void kanalKapaniyor(WebrtcVeriKanali *kanal);
  QCoro::Task<void> bekleyenleriDoldur(QString peer);
  void mesajAlindi(WebrtcVeriKanali *kanal, const QByteArray &metin);
  // Hands an answer to its waiter: `nesne` none when it was not read (a large one).
  void yonlendir(WebrtcVeriKanali *kanal, const QString &peer, const QString &istekId, const QString &tip,
                 std::optional<QJsonObject> nesne, QByteArray ham);
  QCoro::Task<void> buyukYanitiYonlendir(QPointer<WebrtcVeriKanali> kanal, QString peer, QByteArray ham,
                                         std::optional<QString> istekId);
  QCoro::Task<std::optional<Yanit>> istekGonderVeBekle(QString peer, WebrtcVeriKanali *kanal, SiraliJson istek,
                                                       QString tip, qint64 zamanAsimiMs, bool ham);
  QCoro::Task<bool> yetkiTokalasmasi(QString peer, WebrtcVeriKanali *kanal, QString token);
  void ikiliAlindi(WebrtcVeriKanali *kanal, const QByteArray &veri);
  void kanaliUnut(WebrtcVeriKanali *kanal);
  void aktarimYonlendir(WebrtcVeriKanali *kanal, const QString &peer, const QString &istekId, const QString &tip,
                        const QJsonObject &nesne);
  void aktarimKanaliGitti(WebrtcVeriKanali *kanal);

  Kancalar k_;
  std::map<QString, Havuz> havuzlar_;
  std::set<WebrtcVeriKanali *> yetkili_;
  std::map<WebrtcVeriKanali *, TekSeferlikYanitPtr<bool>> yetkiSurenler_; // handshakes in flight
  std::map<WebrtcVeriKanali *, KanalDurumu> kanalDurumlari_;
  std::map<QString, BekleyenIstek> bekleyenIstekler_;
  std::map<QString, qint64> authRedZamanlari_;
  std::map<QString, qint64> sonMesaj_;
  qint64 istekSayaci_ = 0;
  qint64 mesajSayaci_ = 0;
  int sinirUstuIkili_ = 0;
  std::map<QString, AktarimDinleyicisi> aktarimlar_;
  std::map<WebrtcVeriKanali *, QString> kanalAktarimi_; // channel → the transfer whose meta came last
  std::shared_ptr<bool> canli_ = std::make_shared<bool>(true);
};

} // namespace kavilo
