/*
 * Runs a real nginx as a child process for the lifetime of one object, with its configuration,
 * logs and served files in one temporary folder. The constructor prepares the folders and tries to
 * start until the port answers; a test then puts files in the served folder, requests them by
 * address and reads back the logged lines. Check calisiyor() before using an address. The ffmpeg
 * helper is independent of the server and can write its stream into the served folder.
 */
#pragma once

// nginx on a free loopback port serving a folder of its own, logging each request's
// headers, and HLS made by ffmpeg for it: for tests of the players' network entry.

#include "destek/test_ortami.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <utility>

namespace kavilo::test {

using namespace Qt::StringLiterals;

// nginx serving a folder on a free loopback port and logging, per request,
// "$uri|$http_referer|$http_origin|$http_user_agent|$http_cookie".
// `ekHttp` and `ekSunucu` are further lines for the http and server blocks ("%1" is the
// root folder), for a test's own locations and logs.
class BaslikNginx {
public:
  explicit BaslikNginx(QString ekHttp = {}, QString ekSunucu = {})
      : ekHttp_(std::move(ekHttp)), ekSunucu_(std::move(ekSunucu)) {
    QDir().mkpath(kok() + u"/d"_s);
    QDir().mkpath(kok() + u"/g"_s);
    // QTemporaryDir gives access to its owner alone; nginx started as root serves from workers of
    // another user, who must be able to enter the folder.
    QFile::setPermissions(kok(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                     QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    QFile::setPermissions(kok() + u"/d"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                               QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    // With explicit paths, only these two folders are searched, not PATH.
    program_ = QStandardPaths::findExecutable(u"nginx"_s, {u"/usr/sbin"_s, u"/usr/bin"_s});
    // Another process can take the port between the probe and nginx's own bind, so each attempt
    // picks a new one.
    for (int d = 0; d < 5 && !calisiyor_; ++d)
      calisiyor_ = baslat();
  }
  ~BaslikNginx() {
    if (p_.state() != QProcess::NotRunning) {
      p_.terminate();
      if (!p_.waitForFinished(5000))
        p_.kill();
      p_.waitForFinished(2000);
    }
  }
  bool calisiyor() const { return calisiyor_; }
  QString kok() const { return dir_.path(); }
  QString klasor() const { return kok() + u"/d"_s; }
  QString adres(const QString &ad) const { return u"http://127.0.0.1:%1/%2"_s.arg(port_).arg(ad); }
  // nginx logs a request once it has finished, so a line can appear slightly after the client has
  // its answer.
  QStringList satirlar() const {
    QFile f(kok() + u"/erisim.log"_s);
    if (!f.open(QIODevice::ReadOnly))
      return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }

private:
  bool baslat() {
    if (program_.isEmpty())
      return false;
    {
      // The inner scope closes this probe, freeing the port before nginx binds it.
      QTcpServer s;
      if (!s.listen(QHostAddress::LocalHost, 0))
        return false;
      port_ = s.serverPort();
    }
    // "daemon off" keeps nginx as the direct child, so that p_ sees its exit and can stop it. The
    // extra lines get their "%1" replaced first, on copies, and enter together in the last arg()
    // call, which does not scan inserted text for markers.
    const QString ayar = uR"(daemon off;
worker_processes 1;
pid %1/nginx.pid;
error_log %1/hata.log warn;
events { worker_connections 64; }
http {
  log_format b '$uri|$http_referer|$http_origin|$http_user_agent|$http_cookie';
  access_log %1/erisim.log b;
  client_body_temp_path %1/g/a;
  proxy_temp_path %1/g/b;
  fastcgi_temp_path %1/g/c;
  uwsgi_temp_path %1/g/d;
  scgi_temp_path %1/g/e;
  types { application/vnd.apple.mpegurl m3u8; video/mp2t ts; }
  %3
  server {
    listen 127.0.0.1:%2;
    location / { root %1/d; }
    %4
  }
}
)"_s.arg(kok())
                             .arg(port_)
                             .arg(QString(ekHttp_).replace(u"%1"_s, kok()), QString(ekSunucu_).replace(u"%1"_s, kok()));
    QFile f(kok() + u"/nginx.conf"_s);
    if (!f.open(QIODevice::WriteOnly))
      return false;
    f.write(ayar.toUtf8());
    f.close();
    p_.setProgram(program_);
    p_.setArguments({u"-p"_s, kok(), u"-e"_s, kok() + u"/hata.log"_s, u"-c"_s, kok() + u"/nginx.conf"_s});
    p_.start();
    if (!p_.waitForStarted(5000))
      return false;
    // A refused connection means nginx is not listening yet; an early exit ends the wait at once.
    for (int i = 0; i < 200; ++i) {
      if (p_.state() == QProcess::NotRunning)
        return false;
      QTcpSocket s;
      s.connectToHost(QHostAddress::LocalHost, port_);
      if (s.waitForConnected(100))
        return true;
      olaylariIsle(20);
    }
    return false;
  }
  // Declared before p_, so the folder is removed only after the process object is destroyed.
  QTemporaryDir dir_;
  QString ekHttp_;
  QString ekSunucu_;
  QString program_;
  quint16 port_ = 0;
  QProcess p_;
  bool calisiyor_ = false;
};

// An HLS VOD of `saniye` s at 160×120 in 1 s segments, made by ffmpeg into `klasor`/`ad`.
inline bool hlsYap(const QString &klasor, int saniye = 4, const QString &ad = QStringLiteral("hls")) {
  QDir().mkpath(klasor + u'/' + ad);
  QProcess p;
  // Ten frames per second with a keyframe every 10 frames lets each segment be cut at exactly 1 s:
  // 4 s gives p0.ts to p3.ts.
  p.start(u"ffmpeg"_s, {u"-v"_s,
                        u"error"_s,
                        u"-y"_s,
                        u"-f"_s,
                        u"lavfi"_s,
                        u"-i"_s,
                        u"testsrc=size=160x120:rate=10:duration=%1"_s.arg(saniye),
                        u"-c:v"_s,
                        u"mpeg2video"_s,
                        u"-g"_s,
                        u"10"_s,
                        u"-f"_s,
                        u"hls"_s,
                        u"-hls_time"_s,
                        u"1"_s,
                        u"-hls_playlist_type"_s,
                        u"vod"_s,
                        u"-hls_segment_filename"_s,
                        klasor + u'/' + ad + u"/p%d.ts"_s,
                        klasor + u'/' + ad + u"/v.m3u8"_s});
  // Requiring the second segment proves the stream was really split, so `saniye` must be at least
  // 2.
  return p.waitForFinished(60000) && p.exitCode() == 0 && QFile::exists(klasor + u'/' + ad + u"/p1.ts"_s);
}

} // namespace kavilo::test
