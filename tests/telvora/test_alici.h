#pragma once

// The casting tests' receiver: tests/telvora/alici/alici.js, castv2's Server (the npm
// package as alici/package-lock.json pins it) over TLS with a certificate made at test
// time. Every message it receives comes back here; it answers from a named script the
// test chooses, and sends or drops when told.

#include "telvora/cast_message.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

namespace telvora::test {

class TestAlici {
public:
  TestAlici();
  ~TestAlici();

  // Why the receiver could not start (no node, packages not installed, …); empty when running.
  const QString &neden() const { return neden_; }
  bool calisiyor() const { return neden_.isEmpty(); }
  quint16 port() const { return port_; }

  // The answers from now on, by the names alici.js gives them: "oyuncu" (the default media
  // player: PING → PONG, LAUNCH → transport "web-1", LOAD → PLAYING as media session 1,
  // GET_STATUS → the same at 2.5 s), "sessiz", "uc_uygulama", "ilk_load_basarisiz",
  // "load_bitti", "load_keser", "load_reddeder", "load_sessiz". Each call returns once the
  // receiver has it.
  void betikAyarla(const QString &ad);
  void gonder(const QString &ns, const QString &kaynak, const QString &yuk, const QString &hedef = "sender-0");
  void baglantiyiKes();
  // SIGKILL to the receiver: the kernel closes its end; nothing is said on the channel.
  void oldur();
  bool bagli() const { return !sonBaglanti_.isEmpty(); }

  const QList<CastMessage> &alinanlar() const { return alinanlar_; }
  // The received payloads of one type ("LAUNCH", "PING", …).
  QList<QJsonObject> turdekiler(const QString &tur) const;
  int baglantiSayisi() const { return baglantiSayisi_; }

private:
  void komut(QJsonObject k);
  void oku();

  QTemporaryDir klasor_;
  QProcess node_;
  QByteArray tampon_;
  QString neden_;
  QString sonBaglanti_;
  QList<CastMessage> alinanlar_;
  quint16 port_ = 0;
  int baglantiSayisi_ = 0;
  int sira_ = 0;
  int tamamlanan_ = 0;
};

// The receiver's own JSON forms.
QString aliciDurumu(const QJsonArray &uygulamalar, double seviye = 1.0, std::optional<qint64> istek = std::nullopt);
QString medyaDurumu(qint64 oturum, const QString &durum, std::optional<qint64> istek = std::nullopt,
                    const QString &bosNedeni = {}, double zaman = 0);
QString jsonMetni(const QJsonObject &o);

} // namespace telvora::test
