#include "cekirdek/json_metni.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <random>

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

// Stored UTF-8 written without decoding gives the bytes the decoding path gives: for
// well-formed text beside escapes, for what fromUtf8 changes (a byte order mark at the
// start, malformed, overlong, surrogate and cut sequences, bytes past U+10FFFF), and
// for random bytes, plain letters half of them and the bytes of those cases a quarter.
TEST(JsonMetni, Utf8BaytlariCozulmusGibi) {
  const auto yaz = [](QByteArrayView b) {
    QByteArray o = "<";
    jsonUtf8MetniEkle(o, b);
    return o;
  };
  const auto coz = [](QByteArrayView b) {
    QByteArray o = "<";
    jsonMetniEkle(o, QString::fromUtf8(b));
    return o;
  };
  const QList<QByteArray> ornekler{
      QByteArray(),
      QByteArray("düz \"metin\"\\ \t\n\x01\x1f\x7f"),
      QByteArray("Perşembe 😀 ığüşöç ✓ \xEF\xBF\xBE \xEF\xBF\xBF \xF4\x8F\xBF\xBF"),
      QByteArray("\xEF\xBB\xBF"),
      QByteArray("\357\273\277a\"b"),
      QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx"),
      QByteArray("x\xEF\xBB\xBFy"),
      QByteArray("a\0b", 3),
      QByteArray("\xC0\xAF \xC1\xBF \xE0\x80\xAF \xF0\x80\x80\xAF"),
      QByteArray("\xED\xA0\x80\xED\xBF\xBF"),
      QByteArray("\xF4\x90\x80\x80 \xF5\x80\x80\x80 \xFF\xFE"),
      QByteArray("kesik \xE2\x82"),
      QByteArray("\xE2\x82 kesik"),
      QByteArray("\x80\xBF"),
      QByteArray("\xF0\x9F\x98"),
  };
  for (const QByteArray &b : ornekler)
    EXPECT_EQ(yaz(b), coz(b)) << b.toHex().toStdString();

  static constexpr unsigned char kHavuz[] = {'a',  '"',  '\\', '\n', 0x00, 0x1F, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                             0xBB, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  std::mt19937 rastgele(66);
  for (int i = 0; i < 20'000; ++i) {
    QByteArray b(int(rastgele() % 40), Qt::Uninitialized);
    for (char &c : b) {
      const unsigned zar = rastgele() % 8;
      c = char(zar < 4 ? 'a' + zar : zar < 6 ? kHavuz[rastgele() % sizeof kHavuz] : rastgele() % 256);
    }
    ASSERT_EQ(yaz(b), coz(b)) << b.toHex().toStdString();
  }
}
