#pragma once

// A CastV2 receiver for the tests, built on the library's own framing: TLS with a
// certificate made at test time, every message it receives kept, answers from a script
// each test sets.

#include "telvora/cast_message.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>

#include <functional>
#include <memory>

namespace telvora::test {

class TestAlici {
public:
  using Betik = std::function<void(TestAlici &, const CastMessage &, const QJsonObject &)>;

  TestAlici();
  ~TestAlici();

  quint16 port() const { return port_; }
  // The answers of the default media player: PING → PONG, LAUNCH → its RECEIVER_STATUS
  // (transport "web-1"), LOAD → PLAYING with media session 1, GET_STATUS → the same.
  static void oyuncu(TestAlici &alici, const CastMessage &m, const QJsonObject &yuk);
  void betikAyarla(Betik betik) { betik_ = std::move(betik); }

  void gonder(const QString &ns, const QString &kaynak, const QString &yuk, const QString &hedef = "sender-0");
  // An answer to `m`: from its destination to its sender.
  void yanitla(const CastMessage &m, const QString &ns, const QString &yuk) {
    gonder(ns, m.destinationId, yuk, m.sourceId);
  }
  void baglantiyiKes();
  bool bagli() const { return soket_ && soket_->state() == QAbstractSocket::ConnectedState; }

  const QList<CastMessage> &alinanlar() const { return alinanlar_; }
  // The received payloads of one type ("LAUNCH", "PING", …).
  QList<QJsonObject> turdekiler(const QString &tur) const;
  int baglantiSayisi() const { return baglantiSayisi_; }

private:
  void okunabilir();

  QSslServer sunucu_;
  QPointer<QSslSocket> soket_;
  CastFrameParser cozucu_;
  QList<CastMessage> alinanlar_;
  Betik betik_;
  quint16 port_ = 0;
  int baglantiSayisi_ = 0;
};

// The receiver's own JSON forms.
QString aliciDurumu(const QJsonArray &uygulamalar, double seviye = 1.0, std::optional<qint64> istek = std::nullopt);
QString medyaDurumu(qint64 oturum, const QString &durum, std::optional<qint64> istek = std::nullopt,
                    const QString &bosNedeni = {}, double zaman = 0);
QString jsonMetni(const QJsonObject &o);

} // namespace telvora::test
