#pragma once

// The command line as the launcher and the full program both read it.

#include <QStringDecoder>
#include <QStringList>

// The arguments without the program path, as UTF-8 text; one that is not valid UTF-8
// becomes an empty string, so the count stays the same.
inline QStringList komutSatiri(int argc, char **argv) {
  QStringList sonuc;
  for (int i = 1; i < argc; ++i) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString arg = utf8(QByteArrayView(argv[i]));
    sonuc << (utf8.hasError() ? QString() : arg);
  }
  return sonuc;
}
