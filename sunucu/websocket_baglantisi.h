#pragma once

// What a session of the signalling server needs of its WebSocket: text out, messages
// in (text to its receiver, binary as a signal), a close with a code, the peer's
// address. The transport behind it owns its own lifetime (it outlives the session while
// its close completes); the session holds it by a guarded pointer. Server event loop
// only.

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <initializer_list>

namespace kavilo::sunucu {

// Who hears the text messages of a WebSocketBaglantisi. Called directly: on the server's
// busiest path the dispatch of a signal cost a share of the message's own handling.
class MetinAlicisi {
public:
  virtual void metinGeldi(const QByteArray &utf8) = 0;

protected:
  ~MetinAlicisi() = default;
};

class WebSocketBaglantisi : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  // Sends one text message (UTF-8); nothing once the connection closes.
  virtual void metinGonder(QByteArrayView utf8) = 0;
  // The same for a message given in parts, sent as one (the parts are copied at once).
  virtual void parcaliMetinGonder(std::initializer_list<QByteArrayView> utf8) = 0;
  // Starts the closing handshake with `kod` and `neden`; a peer that does not answer it
  // is cut off after a few seconds. kapandi() follows.
  virtual void kapat(quint16 kod, const QString &neden) = 0;
  virtual QHostAddress uzakAdres() const = 0;
  virtual quint16 uzakPort() const = 0;
  // The peer has registered: its connection no longer counts against its address's
  // room for connections that have not (the transport's, tls_dinleyici.h).
  virtual void kayitOldu() {}

  // Each whole text message (well-formed UTF-8) goes to `alici`; with none it is
  // dropped. The session sets itself and takes itself off before it goes.
  void metinAlicisiYap(MetinAlicisi *alici) { metinAlicisi_ = alici; }

signals:
  void ikiliGeldi();
  // The connection takes no more messages; once.
  void kapandi();

protected:
  void metinIlet(const QByteArray &utf8) {
    if (metinAlicisi_)
      metinAlicisi_->metinGeldi(utf8);
  }

private:
  MetinAlicisi *metinAlicisi_ = nullptr;
};

} // namespace kavilo::sunucu
