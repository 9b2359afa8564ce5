#pragma once

// Profile photos: the own photo in two JPEG squares and a cache of other users' photos,
// all in the folder "avatar" under the application-support folder.
//
//   benim.jpg      own photo, 512 × 512, JPEG quality 88 (or the bytes downloaded)
//   benim_sd.jpg   own photo, 128 × 128, JPEG quality 80 (or the same bytes)
//   <key>.jpg      another user's photo; the key is a device id or a user id
//
// A key names a file only when `anahtarGecerli` allows it; any other key has no cache
// file, a download for it stores nothing and a removal does nothing.
//
// Decoding, cropping and encoding run on a worker (`QImageReader`, EXIF orientation
// applied); every file is written with `atomikYaz`, so a reader sees the old photo or the
// new one. Photos come over HTTPS from the account server (base address: the signalling
// client's `hesapApiAdresi`; plain http only to a loopback host) or from a full address a
// caller gives; a body over 204,800 bytes is a failure and the old file stays.
// `degisimSayaci` rises by one, in a queued call, each time the own files change.
//
// Failures end the operation with none and one log line. UI thread only, except the
// pure helpers and `benimSdBaytlari`.

#include "cekirdek/akis.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kavilo {

class ProfilFotoServisi {
public:
  // The process's one instance.
  static ProfilFotoServisi &ornek;
  // Raised by one after every write or removal of the own photo files.
  static Gozlenebilir<int> degisimSayaci;

  // Size limit of a downloaded photo.
  static constexpr qsizetype kIndirmeSiniri = 204'800;
  // Whether `anahtar` may name a cache file: not empty, no "/", "\", ":" or "..", no
  // control character, and not the name of an own photo file ("benim", "benim_sd").
  static bool anahtarGecerli(const QString &anahtar);
  // Whether photos may be fetched from `adres`: https with a host, or http to a
  // loopback host.
  static bool adresIzinli(const QUrl &adres);
  // The avatar address of `kullaniciId` on the server at `tabanAdres`: the base, "/avatar/"
  // and the id (percent-encoded); none for an empty id or a base that is not allowed.
  static std::optional<QUrl> avatarAdresi(const QString &tabanAdres, const QString &kullaniciId);
  // The same on the account server's address (`InternetEslesmeServisi::hesapApiAdresi`);
  // none (logged once) without the signalling client or an address.
  static std::optional<QUrl> hesapAvatarAdresi(const QString &kullaniciId);

  // The avatar folder, created with its parents; none without an application-support folder.
  std::optional<QString> dizin();
  // Paths of "benim.jpg" and "benim_sd.jpg" (empty without an avatar folder).
  QString benimTamYolu();
  QString benimSdYolu();
  // Path of the key's cache file; none for a key that may not name a file.
  std::optional<QString> uzakYolu(const QString &anahtar);

  // Makes both own photo files from the image file `dosya` (any readable format, turned
  // upright, the largest centred square scaled). Returns the small JPEG's bytes, or none
  // when the file cannot be read or decoded or a write fails.
  QCoro::Task<std::optional<QByteArray>> ayarla(QString dosya);
  // Deletes both own photo files (failures ignored) and raises the counter.
  void kaldir();
  // Deletes the key's cache file (failures ignored).
  void kaldirPeer(const QString &anahtar);
  // Bytes of "benim_sd.jpg"; none when it is missing or unreadable. Any thread.
  std::optional<QByteArray> benimSdBaytlari();

  // Installs what drops a file's decoded sizes from the UI's image cache after it was
  // rewritten or removed (start-up installs `goruntu_onbellegi::at`; none: nothing is
  // cached that needs dropping).
  static void onbellekTemizleyiciAyarla(std::function<void(const QString &)> temizleyici);

  // Downloads the own photo of `kullaniciId` from the account server into both own files;
  // the path of "benim.jpg", or none (the old files stay).
  QCoro::Task<std::optional<QString>> benimIndir(QString kullaniciId);
  // Downloads a photo from `adres` into the key's cache file; its path, or none (the old
  // file stays).
  QCoro::Task<std::optional<QString>> uzakIndir(QString anahtar, QString adres);
  // One GET with the time limits and the size limit (redirects checked as `adres` is);
  // the body, or none.
  static QCoro::Task<std::optional<QByteArray>> indir(QUrl adres);

private:
  ProfilFotoServisi() = default;

  // Drops every decoded size of `yol` from the UI's image cache, through the installed hook.
  static void onbellegiTemizle(const QString &yol);
  // Raises `degisimSayaci` by one in a queued call, so that a listener never runs inside
  // the drawing or layout that happened to start the change.
  static void guvenliArttir();
};

} // namespace kavilo
