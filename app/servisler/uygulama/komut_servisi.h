#pragma once

// Local commands: a tool of the same user lists the paired devices and sends files to
// one of them without touching the window. The single-instance guard's loopback port
// (tekil_calisma_servisi.h) forwards every line that begins with "LIST " or "SEND " here:
//
//   "LIST <key>"             -> "LIST: " + JSON array of {"kullanici","cihaz","katman",
//                               "platform","cevrimici"}, in that order
//   "SEND <key> <base64>"    -> "INFO: " lines, then one of "KUYRUK: ", "TAMAM: ",
//                               "ZAMAN: " or "ERR: "
//
// The payload of SEND is base64 of the UTF-8 JSON object {"kisi", "bekle", "dosyalar"}:
// the target ("user\device", "user/device" or a device name, either may start with '@'),
// the seconds to wait, and the paths. Every failure ends in one "ERR: " line; a wrong or
// missing key never says which part was wrong, and it is compared in constant time.
//
// The key is a secret of the user: 32 random bytes as 64 lower-case hexadecimal
// characters in "komut.anahtar" in the application-support folder (the folder the
// Windows form keeps under APPDATA\kavilo), created owner-only (0600) with its folder
// when missing and never rewritten; a key file others can read is made owner-only.
//
// A send to an offline device joins the pending sends (BekleyenGonderimServisi) and the
// reply is "KUYRUK: …". A send to a reachable device goes through the internet file
// transfer (`internetDosyaTransfer`): "INFO: " lines while the receiver is asked and
// accepts, then "TAMAM: " with the batch's summary, or "ZAMAN: …" when "bekle" seconds
// (at least 60 for an own device) pass first; the batch goes on in the program. Without
// that service the reply is an "ERR: " line saying so (logged once).
//
// All members are static; UI thread only.

#include "servisler/uygulama/tekil_calisma_servisi.h"
#include "servisler/yedek/cihaz_baglanti_durumu.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kavilo {

class BekleyenGonderimServisi;
class Veritabani;
struct Cihaz;

class KomutServisi {
public:
  KomutServisi() = delete;

  static constexpr const char *kAnahtarDosyasi = "komut.anahtar";
  static constexpr int kAnahtarBaytlari = 32;
  static constexpr int kVarsayilanBekleme = 120;

  // Prepares the key and installs TekilCalismaServisi::komutIsleyici. When the key cannot
  // be made or read, logs it and installs nothing (the guard then answers LIST and SEND
  // with "ERR: komut sistemi hazır değil").
  static QCoro::Task<void> baslat(Veritabani &db);

  // The key file's path; empty when the platform gives no application-support folder.
  static QString anahtarYolu();

  // A name fit for matching: trimmed, its first '@' removed, lower case.
  static QString temiz(const QString &metin);

  // How a device can be reached now; unset: baglantiDurumu (the views' decision).
  static inline std::function<CihazBaglantiDurumu(const Cihaz &)> durumSor;
  // Where offline sends go; null: BekleyenGonderimServisi::instance().
  static inline BekleyenGonderimServisi *bekleyenler = nullptr;

private:
  // Serves one request line (as the guard received it, trimmed); `yaz` writes one line.
  static QCoro::Task<void> isle(Veritabani &db, QString satir, TekilCalismaServisi::YanitYazici yaz);
  static QCoro::Task<void> gonder(Veritabani &db, QJsonObject yuk, TekilCalismaServisi::YanitYazici yaz);

  static inline QString anahtar_;
};

} // namespace kavilo
