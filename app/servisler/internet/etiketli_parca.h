#pragma once

// The tagged piece of a chunk request on a data channel, one binary message: the bytes
// "MPV2", the request's tag (unsigned 32-bit, big-endian), then 1 to kVeriEnFazla data
// bytes. A message shorter than 8 bytes is never a tagged piece. Any thread.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace kavilo::etiketli_parca {

inline constexpr qsizetype kBaslik = 8;
inline constexpr qsizetype kVeriEnFazla = 61'440;

// The message of `veri` (at most kVeriEnFazla bytes; the caller cuts) under `etiket`.
QByteArray yaz(quint32 etiket, QByteArrayView veri);

struct Parca {
  quint32 etiket = 0;
  QByteArrayView veri; // into the message
};
// The tag and data of a tagged piece; none for any other message.
std::optional<Parca> oku(QByteArrayView mesaj);

} // namespace kavilo::etiketli_parca
