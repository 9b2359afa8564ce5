#pragma once

// JSON written with its keys in the order they were added (QJsonDocument sorts them, and
// receivers are written against the order the wire uses). Reals take their shortest
// round-trip form, with ".0" on whole numbers so that they stay reals.

#include <QByteArray>
#include <QString>

namespace telvora {

class OrderedJson {
public:
  static OrderedJson object();
  static OrderedJson array();

  OrderedJson &add(const QString &key, const QString &text);
  OrderedJson &add(const QString &key, const char *text) { return add(key, QString::fromUtf8(text)); }
  OrderedJson &add(const QString &key, qint64 number);
  OrderedJson &add(const QString &key, int number) { return add(key, qint64(number)); }
  OrderedJson &addReal(const QString &key, double number);
  OrderedJson &add(const QString &key, bool value);
  OrderedJson &add(const QString &key, const OrderedJson &value);
  // A value that is JSON text already.
  OrderedJson &addRaw(const QString &key, const QByteArray &json);

  // Array elements.
  OrderedJson &append(const OrderedJson &value);

  QByteArray toBytes() const;
  QString toString() const { return QString::fromUtf8(toBytes()); }

  static QByteArray quote(const QString &text);
  static QByteArray real(double number);

private:
  explicit OrderedJson(bool isArray) : isArray_(isArray) {}
  void key(const QString &key);

  bool isArray_;
  QByteArray body_;
  bool empty_ = true;
};

} // namespace telvora
