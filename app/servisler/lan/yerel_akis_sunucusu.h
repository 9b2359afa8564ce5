#pragma once

// The loopback stream server: it hands this device's own player what arrives from other
// devices (a remote video's sparse cache, a relayed whole stream) as plain HTTP with
// byte ranges, on 127.0.0.1 only and on a port the system picks.
//
// Every path begins with a secret made anew for each process (32 random bytes in hex):
// "/{secret}/video_parca/{key}", "/{secret}/video_akis/{key}", "/{secret}/ses_akis/{key}".
// A wrong or missing secret is 404 before anything is looked up, compared in constant
// time. Each new connection's owner is looked up (platform/soket_sahibi.h): a connection
// of another user of this machine is closed before a byte of it is read. URLs are made
// only by url(); neither they nor the secret reach a log line.
//
// What is served is registered by route and item key (`kaynakKoy`): a source of known
// length answers ranges as the LAN media port does (servisler/lan/lan_medya_bicim.h; past
// the end 416); one of open length answers 200 with the bytes as they come. A range the
// source holds whole in a file goes out from that file (sendfile); other bytes are
// taken from the source's reader on the server's thread; while it has none, the
// connection is suspended and resumed by the reader's wake-up, so no server thread waits
// on a peer. A reader that ends short ends the answer short (the connection is closed).
//
// Any thread; the sources are called on the server's threads.

#include "cekirdek/akis_okuyucusu.h"

#include <QString>

#include <memory>

namespace kavilo {

// A complete file on disk as a source: its length when made, sent from the file.
class DosyaAkisKaynagi final : public AkisKaynagi {
public:
  // None when `yol` is not a regular file that can be opened.
  static std::shared_ptr<DosyaAkisKaynagi> ac(const QString &yol);
  ~DosyaAkisKaynagi() override;
  qint64 boyut() const override { return boyut_; }
  std::unique_ptr<AkisOkuyucusu> okuyucu(qint64 bas, qint64 son) override;
  int dosyaTanimlayicisi(qint64 bas, qint64 son) override;

private:
  DosyaAkisKaynagi(int fd, qint64 boyut) : fd_(fd), boyut_(boyut) {}
  int fd_;
  qint64 boyut_;
};

class YerelAkisSunucusu {
public:
  enum class Rota {
    videoParca,
    videoAkis,
    sesAkis
  };
  static constexpr unsigned kBaglantiEnFazla = 32;
  // A connection with no traffic (not one waiting for its source) is closed after this.
  static constexpr unsigned kBostaSuresiSn = 60;

  YerelAkisSunucusu();
  ~YerelAkisSunucusu();
  YerelAkisSunucusu(const YerelAkisSunucusu &) = delete;
  YerelAkisSunucusu &operator=(const YerelAkisSunucusu &) = delete;

  // Listens on 127.0.0.1 on a free port; true when listening. Never raises.
  bool baslat();
  // Closes the server; open answers are cut. The secret stays for the process's life.
  void durdur();
  bool dinliyorMu() const;
  quint16 port() const;

  // The URL of `anahtar`'s stream on `rota`; "" while stopped or for a key that is not
  // 32 lowercase hexadecimal characters.
  QString url(Rota rota, const QString &anahtar) const;
  // What every URL of this server begins with; "" while stopped. The player's gate.
  QString onek() const;
  static QString rotaAdi(Rota rota);

  // Serves `kaynak` at `rota`/`anahtar` (replacing what was there); answers already
  // running keep their reader.
  void kaynakKoy(Rota rota, const QString &anahtar, std::shared_ptr<AkisKaynagi> kaynak);
  void kaynakKaldir(Rota rota, const QString &anahtar);
  // The source at `rota`/`anahtar`, or none.
  std::shared_ptr<AkisKaynagi> kaynak(Rota rota, const QString &anahtar) const;

  struct Ic;

private:
  std::shared_ptr<Ic> ic_;
};

// The process's loopback stream server (start-up makes and starts it), or nullptr.
extern YerelAkisSunucusu *yerelAkis;

} // namespace kavilo
