#pragma once

// Peer connections with data channels, as the internet sync uses them: one
// `WebrtcBaglantisi` is one peer connection (offer/answer, trickled candidates, ICE
// servers, statistics of the chosen pair), its `WebrtcVeriKanali`s are its data channels
// (ordered, reliable, text and binary messages, buffered amount).
//
// Both are interfaces: the program's implementation runs GStreamer's webrtcbin
// (webrtcBaglantiFabrikasi()); tests also wire two in-memory ends together. The
// objects live on the UI thread and every signal arrives there; no call blocks.
//
// A connection owns its channels: they stay valid until the connection is destroyed,
// also after they closed. Closing a connection closes its channels (each reports
// `kapali`) and stops every further signal of it.
//
// Received messages wait for the UI thread; a channel whose messages waiting there pass
// `teslimEdilmemisSiniri` (a peer sending faster than this side takes them in) is closed,
// and what waited for it is dropped.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kavilo {

// One ICE candidate as it travels in signals.
struct WebrtcAday {
  QString candidate;
  QString sdpMid;
  int sdpMLineIndex = 0;
};

// A session description: `tip` is "offer" or "answer".
struct WebrtcTanim {
  QString sdp;
  QString tip;
};

// The ICE servers and policy of a new connection.
struct WebrtcAyarlari {
  QStringList stunAdresleri; // "stun:host:port"
  QString turnAdresi;        // "turn:host:port[?transport=tcp]", empty for none
  QString turnKullanici;
  QString turnParola;
  bool yalnizRelay = false;                          // ICE transport policy "relay" instead of "all"
  bool canliTutmaDenetimi = false;                   // libnice's keepalive-conncheck (a dead peer fails ICE)
  qint64 teslimEdilmemisSiniri = 64LL * 1024 * 1024; // bytes received and not yet delivered, per channel
};

// The pair ICE chose, from the statistics: each side's candidate type ("host", "srflx",
// "prflx", "relay"; "bilinmiyor" when not reported).
struct WebrtcSeciliCift {
  QString yerelTur;
  QString uzakTur;
};

class WebrtcVeriKanali : public QObject {
  Q_OBJECT
public:
  enum class Durum {
    baglaniyor,
    acik,
    kapaniyor,
    kapali
  };

  using QObject::QObject;
  ~WebrtcVeriKanali() override = default;

  virtual QString etiket() const = 0;
  virtual Durum durum() const = 0;
  // Sends one message. False when it was not taken: the channel is not open, or the
  // message is over the largest one the peer accepts (enBuyukMesaj()).
  virtual bool metinGonder(const QByteArray &utf8) = 0;
  virtual bool baytGonder(const QByteArray &veri) = 0;
  // The largest message the negotiated session carries, in bytes.
  virtual qint64 enBuyukMesaj() const = 0;
  // The bytes queued and not yet sent, as last reported (updated after every send and
  // every report of the library).
  virtual qint64 tamponMiktari() const = 0;
  // `tamponAzaldi` is raised when the buffered amount falls to `esik` or below.
  virtual void tamponEsigiAyarla(qint64 esik) = 0;
  virtual void kapat() = 0;

signals:
  void metinGeldi(const QByteArray &utf8);
  void baytGeldi(const QByteArray &veri);
  void durumDegisti(kavilo::WebrtcVeriKanali::Durum durum);
  void tamponAzaldi();
};

class WebrtcBaglantisi : public QObject {
  Q_OBJECT
public:
  enum class Durum {
    yeni,
    baglaniyor,
    bagli,
    kopuk,
    basarisiz,
    kapali
  };
  enum class IceDurumu {
    yeni,
    denetleniyor,
    bagli,
    tamamlandi,
    basarisiz,
    kopuk,
    kapali
  };

  using QObject::QObject;
  ~WebrtcBaglantisi() override = default;

  virtual Durum durum() const = 0;
  virtual IceDurumu iceDurumu() const = 0;
  // No offer/answer exchange is open.
  virtual bool kararliMi() const = 0;

  // Creates an offer (answer) and applies it as the local description; none on failure,
  // with the reason in the log.
  virtual QCoro::Task<std::optional<WebrtcTanim>> teklifOlustur() = 0;
  virtual QCoro::Task<std::optional<WebrtcTanim>> yanitOlustur() = 0;
  // Applies the peer's description; the error text, or empty when applied.
  virtual QCoro::Task<QString> uzakTanimAyarla(WebrtcTanim tanim) = 0;
  // Adds a peer's candidate; false when refused.
  virtual QCoro::Task<bool> adayEkle(WebrtcAday aday) = 0;
  // A new in-band negotiated channel labelled `etiket` (ordered, reliable). Owned by the
  // connection; nullptr when the connection is closed.
  virtual WebrtcVeriKanali *kanalAc(const QString &etiket) = 0;
  // The chosen candidate pair, or none when not (yet) reported.
  virtual QCoro::Task<std::optional<WebrtcSeciliCift>> seciliCift() = 0;
  // Closes the connection and its channels; later calls do nothing.
  virtual void kapat() = 0;

  static QString durumAdi(Durum d);
  static QString iceDurumuAdi(IceDurumu d);

signals:
  void yerelAdayBulundu(const kavilo::WebrtcAday &aday);
  void durumDegisti(kavilo::WebrtcBaglantisi::Durum durum);
  void iceDurumuDegisti(kavilo::WebrtcBaglantisi::IceDurumu durum);
  // A channel the peer opened (the serving side); owned by this connection.
  void kanalGeldi(kavilo::WebrtcVeriKanali *kanal);
};

// Makes connections. The program's one is webrtcBaglantiFabrikasi(); tests install others.
class WebrtcFabrikasi {
public:
  virtual ~WebrtcFabrikasi() = default;
  // False when this process cannot make connections (the reason logged once).
  virtual bool kullanilabilirMi() = 0;
  // A new connection, or nullptr when none can be made.
  virtual std::unique_ptr<WebrtcBaglantisi> yap(const WebrtcAyarlari &ayarlar) = 0;
};

// The GStreamer webrtcbin connections of this process. GStreamer, its webrtc and nice
// elements are opened on first use; when any of them is missing kullanilabilirMi() says
// false, with one log line.
WebrtcFabrikasi &webrtcBaglantiFabrikasi();

// What the program's connections counted since the start: messages refused at send for
// being over the limit, and the largest message that arrived. UI thread.
struct WebrtcMesajSayaclari {
  qint64 sinirUstuGonderim = 0;
  qint64 enBuyukGelen = 0;
};
WebrtcMesajSayaclari webrtcMesajSayaclari();

} // namespace kavilo
