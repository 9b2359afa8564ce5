#pragma once

// A map of texts that keeps the order keys were first inserted in (TXT records, the DLNA
// metadata), so that JSON and logs show them as the device gave them.

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace telvora {

class StringMap {
public:
  StringMap() = default;
  StringMap(std::initializer_list<std::pair<QString, QString>> entries) {
    for (const auto &[k, v] : entries)
      insert(k, v);
  }

  // A key already present keeps its place and takes the new value.
  void insert(const QString &key, const QString &value) {
    for (auto &e : entries_)
      if (e.first == key) {
        e.second = value;
        return;
      }
    entries_.append({key, value});
  }
  std::optional<QString> value(const QString &key) const {
    for (const auto &e : entries_)
      if (e.first == key)
        return e.second;
    return std::nullopt;
  }
  bool contains(const QString &key) const { return value(key).has_value(); }
  qsizetype size() const { return entries_.size(); }
  bool isEmpty() const { return entries_.isEmpty(); }
  const QList<std::pair<QString, QString>> &entries() const { return entries_; }
  bool operator==(const StringMap &) const = default;

private:
  QList<std::pair<QString, QString>> entries_;
};

} // namespace telvora
