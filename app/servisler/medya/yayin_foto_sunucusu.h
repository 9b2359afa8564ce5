#pragma once

// The casting controller's picture server: the TV fetches each picture it is shown from
// here, at "http://" + the address facing the TV + ":" + port + "/f/" + token + ".jpg".
// Tokens are 16 hex digits from a secure random source; the four newest pictures are
// kept and any older token answers 404, as does every other path. Every method gets the
// same HTTP/1.0 answer (HEAD without the body), the connection closed after it.
//
// libmicrohttpd on its own thread; the pictures are shared with it under a lock. At most
// 16 connections, 4 per address, 10 s of silence closes one. No token reaches a log line.

#include <QByteArray>
#include <QString>

#include <memory>

namespace kavilo {

class YayinFotoSunucusu {
public:
  static constexpr int kEnFazlaResim = 4;

  YayinFotoSunucusu();
  ~YayinFotoSunucusu();
  YayinFotoSunucusu(const YayinFotoSunucusu &) = delete;
  YayinFotoSunucusu &operator=(const YayinFotoSunucusu &) = delete;

  // Starts the server on first use, bound to `yerelAdres` (an IPv4 address of this
  // machine; empty: any) on a port the system picks, and keeps the picture. The URL, or
  // empty when the server cannot start.
  QString ekle(QByteArray jpeg, const QString &yerelAdres);
  // Closes the server (open connections dropped) and forgets every picture.
  void kapat();
  bool calisiyor() const;
  // "http://address:port", empty while closed.
  QString taban() const;

  // The token of a request path: the second of exactly two segments, the first "f",
  // with every ".jpg" removed; else empty.
  static QString yoldanJeton(const QString &yol);
  // 16 lower-case hex digits from a secure random source.
  static QString yeniJeton();

private:
  struct Ic;
  std::unique_ptr<Ic> ic_;
};

} // namespace kavilo
