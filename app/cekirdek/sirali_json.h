#pragma once

// JSON whose byte form is fixed: object members in the order they were added (Qt's
// writer sorts them), written compactly or indented by one blank per level. Strings are
// escaped as Qt's writer escapes them (jsonMetniEkle); numbers are whole numbers.
//
// Indented form: each element of a non-empty object or array on its own line, ","
// at the end of every element's line but the last, the closing bracket on its own line
// at its parent's indentation, ": " between key and value, "{}" and "[]" when empty, no
// line break at the end. Plain values; any thread.

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace kavilo {

class SiraliJson {
public:
  static SiraliJson nesne();
  static SiraliJson dizi();
  static SiraliJson metin(QString s);
  static SiraliJson sayi(qint64 n);
  static SiraliJson mantiksal(bool b);
  // A real in its shortest form that reads back to the same double, with ".0" on a whole
  // value (48.0, 1.4, 2.5e-07); null when it is not finite (JSON has no NaN).
  static SiraliJson gercek(double d);
  // A value already encoded (null, a fraction, an object kept as it came): written as
  // given, compact, in both forms.
  static SiraliJson ham(QByteArray json);

  // Appends a member to an object (a key is not checked for repeats).
  SiraliJson &ekle(const QString &anahtar, SiraliJson deger);
  // Appends an element to an array.
  SiraliJson &ekle(SiraliJson deger);

  QByteArray sikisik() const;
  QByteArray girintili() const;

private:
  struct Nesne {
    std::vector<std::pair<QString, SiraliJson>> uyeler;
  };
  struct Dizi {
    std::vector<SiraliJson> ogeler;
  };
  struct Ham {
    QByteArray json;
  };
  using Deger = std::variant<QString, qint64, bool, Nesne, Dizi, Ham>;
  explicit SiraliJson(Deger d) : d_(std::make_shared<Deger>(std::move(d))) {}
  void yaz(QByteArray &o, int girinti, bool girintili) const;

  std::shared_ptr<Deger> d_;
};

} // namespace kavilo
