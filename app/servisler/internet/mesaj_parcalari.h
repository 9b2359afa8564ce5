#pragma once

// Text messages over a data channel's message limit. webrtcbin never delivers a message
// larger than the negotiated max-message-size (64 KiB here), so a text over it travels
// as back-to-back frames, each under the limit:
//
//   {"tip":"mesaj_parcasi","mesajId":n,"sira":i,"toplam":k,"veri":"<Base64>"}
//
// with `sira` 0 … k-1 in order. Text that fits goes unchanged. The frames carry no
// `istekId`: a peer that does not know them drops them, as it drops any such text.
//
// The receiving side reassembles per channel, before the router and the dispatcher see
// the message. Limits: a message of at most 256 MiB, at most 8 open at once, a frame
// count within the limit, frames in order; 30 s without a frame frees a message. A frame
// that breaks a rule frees its message. UI thread (time from saat()).

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>

namespace kavilo {

inline constexpr qint64 parcaliMesajSiniri = 256LL * 1024 * 1024;
inline constexpr int acikParcaliMesajSiniri = 8;
inline constexpr qint64 parcaToplamSiniri = 65536;
inline constexpr qint64 parcaBoslukSuresiMs = 30000;

// The frames of `metin` for a channel whose messages may be `sinir` bytes long: the text
// itself when it fits, else its frames under message id `mesajId`. Empty when `sinir` is
// too small for any frame.
QList<QByteArray> metniParcala(const QByteArray &metin, qint64 sinir, qint64 mesajId);

// Whether a text is a frame (cheap: its start as this side writes it, then the parse).
bool parcaMi(const QByteArray &metin);

class ParcaBirlestirici {
public:
  enum class Sonuc {
    mesaj,      // `mesaj` is a whole text: a message that was not a frame, or the last frame's whole
    parca,      // a frame was taken; the message is not complete yet
    reddedildi, // a bad frame: dropped, its message freed
  };
  struct Cikti {
    Sonuc sonuc = Sonuc::mesaj;
    QByteArray mesaj;
    QString neden; // for reddedildi
  };

  // Takes one text message of the channel.
  Cikti al(const QByteArray &metin);
  // Frees messages without a frame for 30 s; how many.
  int bayatlariAt();
  // Frees everything (the channel closed); how many were unfinished.
  int temizle();
  int acikSayisi() const { return int(acik_.size()); }

private:
  struct Acik {
    qint64 toplam = 0;
    qint64 sonraki = 0;
    qint64 sonMs = 0;
    QByteArray veri;
  };
  Cikti reddet(qint64 mesajId, bool varMi, const QString &neden);
  std::map<qint64, Acik> acik_;
};

} // namespace kavilo
