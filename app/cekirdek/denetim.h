#pragma once

// Small habits shared by every layer.
//
// KAVILO_ASSERT(kosul, eylem...): a broken precondition writes one warning line naming
// the file, the line and the condition, then runs `eylem` (`return`, `co_return {}`,
// `continue`, ...). It never aborts: a fault in one operation must not end the program.
//
// birKezYaz(anahtar, satir): an info line written the first time its key is seen in
// this process, for things that would otherwise repeat on every call (a service that
// this build does not have, a setting that is out of range). Any thread.
//
// hataMetni(e): the text of a caught failure for a log line ("bilinmeyen hata" for one
// that is not a std::exception). Any thread.

#include <QString>

#include <exception>

namespace kavilo {

namespace detail {
void denetimTutmadi(const char *dosya, int satir, const char *kosul);
} // namespace detail

// Writes `satir` at info level the first time `anahtar` is seen; returns whether it did.
bool birKezYaz(const QString &anahtar, const QString &satir);
// The line is its own key.
inline bool birKezYaz(const QString &satir) { return birKezYaz(satir, satir); }
// Forgets every key seen so far: each line is written once more. For tests that count
// such a line while sharing the process with others that may have written it.
void birKezleriUnut();

QString hataMetni(std::exception_ptr e);

} // namespace kavilo

#define KAVILO_ASSERT(kosul, ...)                                                                                      \
  if (kosul) [[likely]] {                                                                                              \
  } else {                                                                                                             \
    ::kavilo::detail::denetimTutmadi(__FILE__, __LINE__, #kosul);                                                      \
    __VA_ARGS__;                                                                                                       \
  }
