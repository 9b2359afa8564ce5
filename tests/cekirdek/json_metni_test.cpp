#include "cekirdek/json_metni.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// Qt's writer's form of one string value.
QByteArray qtBicimi(const QString &s) {
  const QByteArray d = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
  return d.mid(1, d.size() - 2);
}

} // namespace

// Every text is written as Qt's writer writes it and reads back whole; escapes at the
// start, the end and side by side, and long runs between them.
TEST(JsonMetni, QtYazicisiGibiVeGeriOkunur) {
  const QString uzun(5000, u'a');
  const QStringList metinler{
      QString(),
      QStringLiteral("düz metin"),
      QStringLiteral("\"baş"),
      QStringLiteral("son\\"),
      QStringLiteral("\"\\\"\\"),
      QStringLiteral("a\tb\nc\rd\be\ff"),
      QString(QChar(0x01)) + QStringLiteral("x") + QChar(0x1F) + QChar(0x7F),
      QStringLiteral("Perşembe 😀 ") + uzun + QStringLiteral("\"") + uzun,
      QStringLiteral("\u202Egpj.exe"),
      QString(QChar(0)) + QStringLiteral("sıfır"),
  };
  for (const QString &m : metinler) {
    QByteArray o;
    jsonMetniEkle(o, m);
    EXPECT_EQ(o, qtBicimi(m)) << m.left(40).toStdString();
    const QJsonDocument d = QJsonDocument::fromJson("[" + o + "]");
    EXPECT_EQ(d.array().at(0).toString(), m) << m.left(40).toStdString();
  }
}

// A text that begins with a byte order mark keeps it through Qt's reader.
TEST(JsonMetni, BasindakiBomKacisla) {
  const QString m = QChar(0xFEFF) + QStringLiteral("a\"b");
  QByteArray o = "x";
  jsonMetniEkle(o, m);
  EXPECT_EQ(o, QByteArray("x\"\\ufeffa\\\"b\""));
  EXPECT_EQ(QJsonDocument::fromJson("[" + o.mid(1) + "]").array().at(0).toString(), m);
}

// Text beyond ASCII is written as QString::toUtf8 writes it, lone surrogates included,
// wherever it stands beside plain text and escapes: what link files and sync answers
// held before stays byte for byte the same.
TEST(JsonMetni, AsciiDisiKosularToUtf8Gibi) {
  const QChar yuksek(char16_t(0xD83D)), alcak(char16_t(0xDE00));
  const QList<QString> metinler{
      QString(yuksek),
      QString(alcak) + QStringLiteral("a"),
      QStringLiteral("a") + yuksek + QStringLiteral("b"),
      QStringLiteral("a") + yuksek,
      QString(yuksek) + yuksek + alcak,
      QString(alcak) + yuksek,
      QStringLiteral("ş") + yuksek + alcak + QStringLiteral("ğ") + yuksek,
      QStringLiteral("ü\"ö\\ç\nı"),
      QStringLiteral("x") + QChar(0xFEFF) + QStringLiteral("y"),
  };
  for (const QString &m : metinler) {
    QByteArray o = "<";
    jsonMetniEkle(o, m);
    QByteArray beklenen = m.toUtf8();
    beklenen.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n");
    EXPECT_EQ(o, "<\"" + beklenen + '"') << QStringView(m).toUtf8().toHex().toStdString();
  }
}
